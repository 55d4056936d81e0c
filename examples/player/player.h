/* vantrel-player: what its parts share.  The player is a host of the
 * libraries like any other: pictures and sound go through the extended API
 * (vantrel_ext.h), the version through the exports of vantrel.h. */
#ifndef VANTREL_PLAYER_H
#define VANTREL_PLAYER_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>

#include "../result_name.h"
#include "vantrel.h"
#include "vantrel_ext.h"

/* Exit status: 0 played, 1 a decoding or library failure, 2 usage. */
enum { EXIT_PLAYED = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

/* One clear line on stderr, "vantrel-player: ...". */
void fail(const char* fmt, ...);
/* Informational line on stdout, unless --quiet. */
void say(const char* fmt, ...);
extern int quietMode;
double nowSeconds(void);
/* A file's name for messages: 'name' in quotes, or standard input for -. */
const char* quotedName(const char* path);
/* SIGINT, SIGTERM, SIGHUP or SIGPIPE came: stop, close the files, then die
 * of it as a shell expects (status 128 + the signal's number). */
extern volatile sig_atomic_t stopSignal;

/* ---- media.c: demuxing and decoding with FFmpeg ---- */

typedef struct PacketQueue {
    AVPacket** items;
    int head, count, capacity;
} PacketQueue;

typedef struct Media {
    AVFormatContext* format;
    int videoIndex, audioIndex;
    AVCodecContext *video, *audio;
    PacketQueue videoPackets, audioPackets;
    int demuxEnded; /* the last packet has been read */
    int truncated;  /* it came before the header's length */
    double lastPacketEnd;
    int64_t lastPacketByte; /* where in the file the last packet ends */
    /* Formats whose timestamps may restart (MPEG-TS end to end): what is
     * added to each stream's timestamps to make them go on, [0] video and
     * [1] audio, and where the next packet should lie. */
    int64_t shift[2], next[2];
    int haveNext[2];
    int videoDrained, audioDrained;
    int videoEnded, audioEnded;
    double videoDecodeSeconds; /* inside avcodec_send_packet/receive_frame */
    uint64_t videoFramesDecoded;
} Media;

int mediaOpen(Media* m, const char* path);
/* Next decoded frame of the stream: 1 a frame, 0 the stream ended, -1 a
 * failure already reported. */
int mediaNextVideo(Media* m, AVFrame* frame);
int mediaNextAudio(Media* m, AVFrame* frame);
int mediaSeek(Media* m, double seconds);
double mediaVideoTime(const Media* m, const AVFrame* frame);
double mediaAudioTime(const Media* m, const AVFrame* frame);
void mediaClose(Media* m);

/* ---- picture.c: the video steps ---- */

typedef struct Picture {
    VantrelEngine* engine; /* the extended API's, for every picture step */
    /* The decoder's frame as the library sees it: its own planes and
     * strides (a reference to it held in `held`), or libswscale's 8-bit
     * 4:2:0 for the formats the library does not take. */
    int decodedWidth, decodedHeight, decodedFormat, decodedRange, decodedSpace;
    uint32_t format;        /* VANTREL_FORMAT_* of `decoded` */
    struct SwsContext* sws; /* only for formats the library does not take */
    AVFrame* held;
    uint8_t* converted; /* libswscale's output */
    VantrelPicture decoded;
    /* The display matrix as a turn or mirror of the picture: x' = a x + c y,
     * y' = b x + d y, each -1, 0 or 1 (see pictureOrient), done by
     * vantrel_rotate with `transform` into `turned`. */
    int turnA, turnB, turnC, turnD, turning;
    uint32_t transform;
    /* The stream's matrix (NULL for none), the last one a decoded frame
     * brought (it holds for the frames after it), and the one the picture
     * is turned by now (the identity for none). */
    const int32_t* streamMatrix;
    int32_t frameMatrix[9], orientedBy[9];
    int haveFrameMatrix;
    uint8_t* turnedPlanes;
    VantrelPicture source;  /* decoded, or turned: what is cropped and scaled */
    uint32_t width, height; /* the source's size */
    /* --crop: a view of the source, no copy */
    int cropping;
    uint32_t cropLeft, cropTop, cropWidth, cropHeight;
    /* Scaled to the window (vantrel_scale), then converted by pictureConvert. */
    uint32_t outWidth, outHeight;
    uint8_t* scaledPlanes;
    size_t scaledCapacity;
    VantrelPicture scaled;
    uint8_t* rgb; /* bottom-up BGRA for --dump */
    size_t rgbCapacity;
    const char* path; /* "copy", "fast path" or "general scaler" */
    double hostSeconds, librarySeconds, scaleSeconds, rgbSeconds;
    int haveSource;
    int replan; /* a new source size: fit it to the window again */
} Picture;

/* Takes the stream's display matrix (AV_PKT_DATA_DISPLAYMATRIX, NULL for
 * none) as the nearest quarter turn, mirrored where it mirrors. */
void pictureOrient(Picture* p, const int32_t* matrix);
/* Notes a decoded frame's own matrix (AV_FRAME_DATA_DISPLAYMATRIX), shown
 * or not: it takes the stream's place from that frame on. */
void pictureNoteFrame(Picture* p, const AVFrame* frame);
/* Turns by the matrix the next frame takes (pictureTake does it too): 1
 * when the turn changes. */
int pictureFollowMatrix(Picture* p);
/* Takes a decoded frame (a reference to its planes, turned when the stream
 * says so); -1 on failure. */
int pictureTake(Picture* p, const AVFrame* frame);
/* The size the picture gets in a window of windowWidth x windowHeight. */
void pictureFit(Picture* p, int windowWidth, int windowHeight, double sampleAspect);
/* Crop and scale; -1 on a library failure (reported). */
int pictureRender(Picture* p);
/* The rendered picture as BGRA rows at `pixels`, `stride` bytes apart
 * (negative: bottom-up), with the source's matrix and range; -1 on a
 * library failure (reported). */
int pictureConvert(Picture* p, uint8_t* pixels, ptrdiff_t stride);
/* The rendered picture as bottom-up BGRA in p->rgb, for --dump. */
int pictureConvertForDump(Picture* p);
void pictureFree(Picture* p);

/* ---- sound.c: the audio steps ---- */

/* A layout above two channels that SDL has, in SDL's order: each slot names
 * the speaker it feeds. */
typedef struct SurroundLayout {
    const char* name;
    uint32_t channels;
    enum AVChannel slot[8];
} SurroundLayout;

/* The SDL layout whose speakers are exactly those of `layout` (in any
 * order), or NULL: 2.1, quad, quad with LFE, 5.1, 5.1(side), 6.1, 7.1. */
const SurroundLayout* surroundLayoutOf(const AVChannelLayout* layout);
/* WAVE_FORMAT_EXTENSIBLE's speaker mask of it; SDL's order is the mask's. */
uint32_t surroundWaveMask(const SurroundLayout* layout);

typedef struct Sound {
    /* Host side: the decoder's samples as interleaved S16, S32 or F32. */
    int decodedFormat, decodedRate, decodedChannels;
    AVChannelLayout decodedLayout;
    SwrContext* swr;
    uint32_t inFormat, inRate, channels, sampleBytes;
    uint32_t outRate, outChannels; /* the device's, set by the caller */
    /* The device's layout above two channels, set by the caller (NULL: one
     * or two channels, more are downmixed to stereo). */
    const SurroundLayout* surround;
    /* Slot k of a frame in the stream's order comes from the host samples'
     * channel map[k]; `arranging` when that is not as they stand. */
    int map[8];
    int arranging;
    uint32_t quality; /* VANTREL_QUALITY_*, set by the caller */
    VantrelAudioStream* stream;
    uint32_t latencyFrames; /* output frames the stream holds back */
    uint8_t* converted;     /* host conversion output */
    size_t convertedCapacity;
    uint8_t* arranged; /* interleaved in the stream's order */
    size_t arrangedCapacity;
    int16_t* out;    /* what one call may write */
    int16_t* mapped; /* out in the device's channels */
    uint32_t outCapacity;
    uint64_t fedFrames, producedFrames;
    double origin; /* stream time of the first input frame */
    int started;
    double librarySeconds;
    /* Where the library's output goes. */
    void (*deliver)(void* opaque, const int16_t* samples, uint32_t frames);
    void* opaque;
} Sound;

int soundTake(Sound* s, const AVFrame* frame, double time);
/* Ends the stream: the stream's flush writes its tail, round(fed * out /
 * in) frames in all. */
int soundFlush(Sound* s);
/* After a seek: the stream forgets what it holds. */
int soundRestart(Sound* s);
/* The time of the end of the sound handed out so far. */
double soundEndTime(const Sound* s);
/* How much sound the stream holds back for its filter (its latency). */
double soundHeldTime(const Sound* s);
void soundFree(Sound* s);

/* ---- dump.c: --dump ---- */

int dumpFrame(const char* dir, uint64_t index, const uint8_t* pixels, uint32_t width, uint32_t height);
/* Each failure is said in one line with its reason; a bitmap not written
 * whole is removed. */
typedef struct WavFile {
    int fd, opened; /* unbuffered: what was written whole is known */
    char path[4200];
    uint32_t rate, channels;
    uint32_t mask;        /* speakers above two channels (WAVE_FORMAT_EXTENSIBLE) */
    uint32_t headerBytes; /* 44, or 68 with the extensible format */
    uint64_t bytes;       /* of samples written whole */
    int broken;           /* a write failed: the rest is left out */
} WavFile;
/* A channel mask (above two channels) makes it WAVE_FORMAT_EXTENSIBLE. */
int wavOpen(WavFile* w, const char* dir, uint32_t rate, uint32_t channels, uint32_t mask);
int wavWrite(WavFile* w, const int16_t* samples, uint32_t frames);
/* Keeps only the first `frames` frames. */
void wavCut(WavFile* w, uint64_t frames);
/* The header gets the length of what was written whole. */
int wavClose(WavFile* w);

#endif
