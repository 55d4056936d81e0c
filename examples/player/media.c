/* Demuxing and decoding: FFmpeg's side of the player.  Packets are read in
 * file order into one queue per stream, so that either decoder can be fed
 * while the other waits. */
#include "player.h"

#include <libavutil/avstring.h>
#include <libavutil/avutil.h>

/* A ring buffer that doubles when full. The queue owns the packet only when this returns 0; on -1
   the caller must free it. */
static int queuePush(PacketQueue* q, AVPacket* packet) {
    if (q->count == q->capacity) {
        int capacity = q->capacity ? 2 * q->capacity : 64;
        AVPacket** items = av_malloc_array((size_t)capacity, sizeof *items);
        int i;
        if (!items) return -1;
        /* Copies in queue order, so the oldest packet lands in slot 0. With 64 slots and head at
           60, item 3 comes from slot 63 and item 4 from slot 0. */
        for (i = 0; i < q->count; ++i) items[i] = q->items[(q->head + i) % q->capacity];
        av_free(q->items);
        q->items = items;
        q->capacity = capacity;
        q->head = 0;
    }
    q->items[(q->head + q->count) % q->capacity] = packet;
    ++q->count;
    return 0;
}

/* Hands the packet's ownership to the caller. The test for an empty queue also keeps the remainder
   below from dividing by a capacity of 0, as in a queue that was never filled. */
static AVPacket* queuePop(PacketQueue* q) {
    AVPacket* packet;
    if (q->count == 0) return NULL;
    packet = q->items[q->head];
    q->head = (q->head + 1) % q->capacity;
    --q->count;
    return packet;
}

/* Frees the packets but keeps the array, which is used again after a seek; mediaClose frees it. */
static void queueClear(PacketQueue* q) {
    AVPacket* packet;
    while ((packet = queuePop(q))) av_packet_free(&packet);
}

/* Returns NULL without a message on any failure. mediaOpen then treats the stream as absent and
   plays the other one if it can. */
static AVCodecContext* openDecoder(AVFormatContext* format, int index) {
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context;
    if (!codec) return NULL;
    context = avcodec_alloc_context3(codec);
    if (!context) return NULL;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, NULL) < 0) {
        avcodec_free_context(&context);
        return NULL;
    }
    context->pkt_timebase = stream->time_base;
    return context;
}

static int interrupted(void* unused) {
    (void)unused;
    return stopSignal != 0;
}

int mediaOpen(Media* m, const char* path) {
    char why[AV_ERROR_MAX_STRING_SIZE];
    AVDictionary* options = NULL;
    char* url;
    int r;
    memset(m, 0, sizeof *m);
    m->videoIndex = m->audioIndex = -1;
    /* The name is a file's, whatever it looks like: "file:" keeps FFmpeg from
     * reading "x:y.mp4" as another protocol, and the list keeps what a file
     * refers to (a playlist's parts, a reference) to files too. */
    url = strcmp(path, "-") ? av_asprintf("file:%s", path) : av_strdup("pipe:0");
    m->format = avformat_alloc_context();
    if (!url || !m->format || av_dict_set(&options, "protocol_whitelist", "file,pipe", 0) < 0) {
        av_free(url);
        fail("out of memory");
        return -1;
    }
    m->format->interrupt_callback.callback = interrupted;
    r = avformat_open_input(&m->format, url, NULL, &options);
    av_free(url);
    av_dict_free(&options);
    if (r < 0) { /* a signal that interrupted it needs no line */
        if (!stopSignal) fail("cannot open %s: %s", quotedName(path), av_make_error_string(why, sizeof why, r));
        return -1;
    }
    r = avformat_find_stream_info(m->format, NULL);
    if (r < 0) {
        if (!stopSignal)
            fail("cannot read the streams of %s: %s", quotedName(path), av_make_error_string(why, sizeof why, r));
        return -1;
    }
    r = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, NULL, 0);
    if (r >= 0 && (m->video = openDecoder(m->format, r))) m->videoIndex = r;
    r = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, m->videoIndex, NULL, 0);
    if (r >= 0 && (m->audio = openDecoder(m->format, r))) m->audioIndex = r;
    if (m->videoIndex < 0 && m->audioIndex < 0) {
        fail("%s has no video or audio stream that this player can decode", quotedName(path));
        return -1;
    }
    if (m->videoIndex >= 0 && m->audioIndex < 0) {
        /* FFmpeg's text demuxers (tty for .txt and the like, bintext) draw
         * any text as pictures of a terminal: not a video. */
        const enum AVCodecID id = m->format->streams[m->videoIndex]->codecpar->codec_id;
        if (id == AV_CODEC_ID_ANSI || id == AV_CODEC_ID_BINTEXT || id == AV_CODEC_ID_XBIN || id == AV_CODEC_ID_IDF) {
            fail("%s is text, which FFmpeg's %s demuxer would draw as pictures: nothing to play", quotedName(path),
                 m->format->iformat->name);
            return -1;
        }
    }
    m->videoEnded = m->videoIndex < 0;
    m->audioEnded = m->audioIndex < 0;
    return 0;
}

/* A file whose packets end well before the length its header gives has
 * been cut, when they end where its bytes do, or is damaged, when the
 * demuxer lost its way with bytes to go: what is there plays, and the end is
 * reported as a failure. */
static int checkLength(Media* m) {
    const int64_t size = m->format->pb ? avio_size(m->format->pb) : -1;
    double length, start = 0;
    if (m->format->duration == AV_NOPTS_VALUE || m->lastPacketEnd <= 0) return 0;
    if (m->format->start_time != AV_NOPTS_VALUE) start = m->format->start_time / (double)AV_TIME_BASE;
    length = m->format->duration / (double)AV_TIME_BASE;
    if (m->lastPacketEnd - start + 0.5 + 0.02 * length >= length) return 0;
    /* A cut leaves at most a packet's worth of bytes after the last whole
     * one. */
    if (size > 0 && m->lastPacketByte > 0 && m->lastPacketByte + FFMAX(size / 20, 65536) < size)
        fail("the file is damaged at %.2f s of its %.2f s (byte %lld of %lld): the rest cannot be read",
             m->lastPacketEnd - start, length, (long long)m->lastPacketByte, (long long)size);
    else
        fail("the file ends at %.2f s of its %.2f s: it is cut short", m->lastPacketEnd - start, length);
    m->truncated = 1;
    return 0;
}

/* A transport stream (or another format that says its timestamps may jump)
 * put together from parts restarts its timestamps at each join.  As ffplay
 * does, such a jump resets the clock: the stream goes on from where it was,
 * each of its later timestamps shifted by the jump.  A jump is a decoding
 * timestamp more than 0.1 s before the last packet's end or more than 1 s
 * after it. */
static void mendTimestamps(Media* m, AVPacket* packet) {
    const int k = packet->stream_index == m->videoIndex ? 0 : 1;
    const AVRational base = m->format->streams[packet->stream_index]->time_base;
    if (!(m->format->iformat->flags & AVFMT_TS_DISCONT)) return;
    if (packet->dts != AV_NOPTS_VALUE && m->haveNext[k]) {
        const double jump = (packet->dts + m->shift[k] - m->next[k]) * av_q2d(base);
        if (jump < -0.1 || jump > 1.0) {
            say("%s timestamps jump by %.3f s at %.3f s: they go on from there", k ? "audio" : "video", jump,
                m->next[k] * av_q2d(base));
            m->shift[k] = m->next[k] - packet->dts;
        }
    }
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += m->shift[k];
    if (packet->dts != AV_NOPTS_VALUE) {
        packet->dts += m->shift[k];
        m->next[k] = packet->dts + (packet->duration > 0 ? packet->duration : 0);
        m->haveNext[k] = 1;
    }
}

/* Reads one packet into its stream's queue; 0 at the end of the file. */
static int demuxOne(Media* m) {
    char why[AV_ERROR_MAX_STRING_SIZE];
    for (;;) {
        AVPacket* packet;
        int r;
        if (m->demuxEnded) return 0;
        packet = av_packet_alloc();
        if (!packet) {
            fail("out of memory");
            return -1;
        }
        r = av_read_frame(m->format, packet);
        if (r == AVERROR_EOF) {
            av_packet_free(&packet);
            m->demuxEnded = 1;
            return checkLength(m);
        }
        if (r < 0 && stopSignal) { /* interrupted: the player stops */
            av_packet_free(&packet);
            m->demuxEnded = 1;
            return 0;
        }
        if (r < 0) {
            av_packet_free(&packet);
            fail("the file breaks: %s", av_make_error_string(why, sizeof why, r));
            return -1;
        }
        if (packet->stream_index == m->videoIndex || packet->stream_index == m->audioIndex) {
            const AVStream* stream = m->format->streams[packet->stream_index];
            int64_t end = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            PacketQueue* q = packet->stream_index == m->videoIndex ? &m->videoPackets : &m->audioPackets;
            mendTimestamps(m, packet);
            if (packet->pos >= 0 && packet->pos + packet->size > m->lastPacketByte)
                m->lastPacketByte = packet->pos + packet->size;
            end = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (end != AV_NOPTS_VALUE) {
                double t = (end + packet->duration) * av_q2d(stream->time_base);
                if (t > m->lastPacketEnd) m->lastPacketEnd = t;
            }
            if (queuePush(q, packet) < 0) {
                av_packet_free(&packet);
                fail("out of memory");
                return -1;
            }
            return 1;
        }
        av_packet_free(&packet);
    }
}

/* Returns 1 with a frame, 0 at the end and -1 on error. The decoder is asked for a frame first and
   gets a new packet only when it says EAGAIN, because one packet may yield several frames or none. */
static int decodeNext(Media* m, AVCodecContext* decoder, PacketQueue* queue, int* drained, AVFrame* frame,
                      const char* what) {
    char why[AV_ERROR_MAX_STRING_SIZE];
    for (;;) {
        int r = avcodec_receive_frame(decoder, frame);
        AVPacket* packet;
        if (r == 0) return 1;
        if (r == AVERROR_EOF) return 0;
        if (r != AVERROR(EAGAIN)) {
            fail("cannot decode the %s: %s", what, av_make_error_string(why, sizeof why, r));
            return -1;
        }
        /* Reads until this stream has a packet or the file ends. Packets met on the way for the
           other stream wait in their own queue. */
        while (queue->count == 0 && !m->demuxEnded)
            if (demuxOne(m) < 0) return -1;
        /* NULL here means that the file has ended. Sending it puts the decoder into draining,
           which may be done once; drained remembers that until a seek. */
        packet = queuePop(queue);
        if (!packet) {
            if (*drained) return 0;
            *drained = 1; /* the decoder gives out the frames it holds */
        }
        r = avcodec_send_packet(decoder, packet);
        av_packet_free(&packet);
        if (r < 0 && r != AVERROR_EOF) {
            fail("cannot decode the %s: %s", what, av_make_error_string(why, sizeof why, r));
            return -1;
        }
    }
}

int mediaNextVideo(Media* m, AVFrame* frame) {
    double start = nowSeconds();
    int r;
    if (m->videoEnded) return 0;
    r = decodeNext(m, m->video, &m->videoPackets, &m->videoDrained, frame, "video");
    m->videoDecodeSeconds += nowSeconds() - start;
    if (r > 0) ++m->videoFramesDecoded;
    /* Later calls then return 0 without touching the decoder, until mediaSeek opens the stream
       again. */
    if (r == 0) m->videoEnded = 1;
    return r;
}

int mediaNextAudio(Media* m, AVFrame* frame) {
    int r;
    if (m->audioEnded) return 0;
    r = decodeNext(m, m->audio, &m->audioPackets, &m->audioDrained, frame, "audio");
    if (r == 0) m->audioEnded = 1;
    return r;
}

int mediaSeek(Media* m, double seconds) {
    int64_t target = (int64_t)(seconds * AV_TIME_BASE);
    if (target < 0) target = 0;
    if (avformat_seek_file(m->format, -1, INT64_MIN, target, target, 0) < 0) return -1;
    queueClear(&m->videoPackets);
    queueClear(&m->audioPackets);
    if (m->video) avcodec_flush_buffers(m->video);
    if (m->audio) avcodec_flush_buffers(m->audio);
    m->demuxEnded = m->videoDrained = m->audioDrained = 0;
    /* The seek went by the file's own timestamps. */
    m->shift[0] = m->shift[1] = 0;
    m->haveNext[0] = m->haveNext[1] = 0;
    m->videoEnded = m->videoIndex < 0;
    m->audioEnded = m->audioIndex < 0;
    return 0;
}

/* Gives seconds, or -1.0 for a frame with no timestamp. In a time base of 1/90000, a stamp of
   180000 is 2.0 s. */
static double frameTime(const AVFormatContext* format, int index, const AVFrame* frame) {
    int64_t t = frame->best_effort_timestamp;
    if (t == AV_NOPTS_VALUE) t = frame->pts;
    if (t == AV_NOPTS_VALUE) return -1.0;
    return t * av_q2d(format->streams[index]->time_base);
}

double mediaVideoTime(const Media* m, const AVFrame* frame) { return frameTime(m->format, m->videoIndex, frame); }

double mediaAudioTime(const Media* m, const AVFrame* frame) { return frameTime(m->format, m->audioIndex, frame); }

/* The packets must go before the arrays that hold them. FFmpeg's free functions accept null
   pointers, so streams that were never opened need no test. */
void mediaClose(Media* m) {
    queueClear(&m->videoPackets);
    queueClear(&m->audioPackets);
    av_free(m->videoPackets.items);
    av_free(m->audioPackets.items);
    avcodec_free_context(&m->video);
    avcodec_free_context(&m->audio);
    avformat_close_input(&m->format);
}
