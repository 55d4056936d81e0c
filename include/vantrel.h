/*
 * Vantrel: post-processing of decoded media on behalf of a host.
 *
 * Crops, scales and converts planar YUV 4:2:0 frames to bottom-up 32-bit RGB,
 * and converts PCM audio to 16-bit samples in another channel layout and
 * sample rate.  Every call works on records and buffers that the host owns;
 * the library keeps nothing of them beyond the call.
 *
 * Valid C99 and C++.  On 32-bit Windows every export is __stdcall and is
 * exported from Vantrel.dll under its plain, undecorated name (ordinals 1 to
 * 7 in alphabetical order).  The 64-bit Vantrel.dll has the same names at the
 * same ordinals in the platform's one calling convention; natively the same
 * names come from libvantrel.so.
 *
 * Ownership.  The host owns every VideoFrame and AudioFrame record and every
 * buffer they point to; the library reads sources, writes destinations during
 * the call and keeps no pointer to either afterwards.  The library owns the
 * context behind a handle and everything in it (its engines and their work
 * buffers, which come from the companion library Corvane through
 * ZT_Aligned_Malloc), from Vantrel_New to Vantrel_Delete.
 *
 * Threads.  The library starts no threads and takes no locks; every call runs
 * on the caller's thread.  Calls on one context must not overlap (the host
 * serialises them, Vantrel_Delete included).  Different contexts share
 * nothing mutable and may be used from different threads at the same time.
 *
 * Errors.  Every processing call checks its handle, then its source record,
 * then its destination record, then what the operation itself requires, and
 * returns the first failure before it reads or writes a sample.  Nothing
 * outside a destination's declared size is ever written, and no exception
 * leaves the library.  See docs/api.md for the frame layouts, the audio
 * converter's latency and complete example hosts.
 */
#ifndef VANTREL_H
#define VANTREL_H

#include <stdint.h>

/** Calling convention of every export: __stdcall on 32-bit Windows. */
#if defined(_WIN32) && !defined(_WIN64)
#define VANTREL_CALL __stdcall
#else
#define VANTREL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Value returned by Vantrel_GetVersion: 1.0.0.2, major in the top byte. */
#define VANTREL_VERSION 0x01000002u

/**
 * Result codes.  Every export but Vantrel_New and Vantrel_GetVersion returns
 * one of these as an int32_t; 0 is success, every failure is negative, and no
 * other value is ever returned.  On any failure the destination's buffer and
 * its size field are left as they were.
 */
enum {
    /** The operation succeeded (and always from Vantrel_Delete). */
    RESULT_OK = 0,
    /** An engine of the context, or one of its work buffers (video scaler
     *  scratch, audio work buffer, sample-rate converter block), could not be
     *  allocated.  Nothing was written; the context stays usable and the next
     *  call tries the allocation again. */
    RESULT_NO_MEMORY = -10001,
    /** A format code the operation does not handle (video codes other than
     *  3, 4 and 7; audio codes other than 101 to 103; an audio output other
     *  than AUDIO_FORMAT_S16); a crop window that lies outside the source or
     *  is misaligned; a geometry the scalers refuse (among them same-aspect
     *  reductions to a size that is not a multiple of 4, such as 1920x1080
     *  to 480x270); an audio call the converter cannot take. */
    RESULT_UNSUPPORTED = -10002,
    /** Audio only: the sample-rate converter has taken this call's samples
     *  but has no output for them yet; they come out of later calls.  The
     *  output buffer and size are left as they were.  Not an error: the
     *  first call after every converter set-up answers this. */
    RESULT_NEED_MORE_INPUT = -10003,
    /** A null handle; a null record or data pointer; a video width or height
     *  below 16 or odd; a video buffer below the size its format requires
     *  (also for a destination); an audio record with size 0, a channel mode
     *  above 2 or a sample rate outside 8000..48000. */
    RESULT_INVALID_PARAM = -10007,
    /** Audio only: the output's size is smaller than the bytes the call may
     *  produce.  Nothing was taken: the call may be repeated with a larger
     *  buffer and the stream continues. */
    RESULT_BUFFER_TOO_SMALL = -10008
};

/** Video format codes (VideoFrame.format). */
enum {
    /** Planar 4:2:0, one byte a sample: the luma plane (width*height bytes),
     *  then the V (Cr) plane at offset width*height, then the U (Cb) plane
     *  at width*height*5/4, each chroma plane (width/2)*(height/2) bytes;
     *  rows without gaps, top row first.  Size width*height*3/2. */
    VIDEO_FORMAT_YUV420 = 3,
    /** Handled exactly like VIDEO_FORMAT_YUV420 by every operation. */
    VIDEO_FORMAT_YUV420_ALT = 4,
    /** 4 bytes a pixel in memory order blue, green, red, green (the 4th byte
     *  is a copy of green, not alpha); rows of width*4 bytes without gaps,
     *  the bottom row of the picture first, as in a bottom-up Windows DIB.
     *  Size width*height*4. */
    VIDEO_FORMAT_RGB32 = 7
};

/** Audio sample format codes (AudioFrame.format); little-endian samples. */
enum {
    AUDIO_FORMAT_S16 = 101, /**< 16-bit signed integer; the only output format */
    AUDIO_FORMAT_S32 = 102, /**< 32-bit signed integer, full scale -2^31 .. 2^31-1 */
    AUDIO_FORMAT_F32 = 103  /**< 32-bit float, full scale -1.0 .. 1.0 */
};

/** Channel layout codes (AudioFrame.channelMode). */
enum {
    /** One channel; made from stereo it takes the left sample. */
    CHANNEL_MODE_MONO_LEFT = 0,
    /** One channel; made from stereo it takes the right sample. */
    CHANNEL_MODE_MONO_RIGHT = 1,
    /** Two channels interleaved: left, then right. */
    CHANNEL_MODE_STEREO = 2
};

/**
 * A video frame in a buffer the host owns: the natural C layout, 20 bytes
 * on 32-bit platforms and 32 on 64-bit ones (data at offset 8 after 4 bytes
 * of padding, and 4 more at the end to keep the pointer aligned in arrays).
 * Sources are only read.  Of a destination the library writes the buffer
 * and, where the operation says so, the size field; no other field.
 *
 * A frame is valid when the record and data are not null, width and height
 * are even and at least 16, format is 3, 4 or 7 (else RESULT_UNSUPPORTED),
 * and size holds at least the format's bytes (width*height*3/2 for 3 and 4,
 * width*height*4 for 7; else RESULT_INVALID_PARAM).  A frame so large that
 * width*height*5 does not fit in 32 bits is refused with
 * RESULT_INVALID_PARAM.  The dimension tests run before the format test.
 */
typedef struct VideoFrame {
    uint32_t format; /**< VIDEO_FORMAT_* */
    void* data;      /**< first byte of the frame's buffer, owned by the host */
    uint32_t size;   /**< source: bytes of the frame; destination: capacity of
                          data in bytes on entry, written back by some calls */
    uint32_t width;  /**< pixels per row: even, at least 16 */
    uint32_t height; /**< rows: even, at least 16 */
} VideoFrame;

/**
 * A buffer of PCM samples the host owns; stereo samples are interleaved;
 * 20 bytes on 32-bit platforms, 32 on 64-bit ones (the natural C layout, as
 * VideoFrame).  The input record and its buffer are only
 * read; of the output the library reads every field and writes the buffer
 * and size.
 */
typedef struct AudioFrame {
    uint32_t format;      /**< AUDIO_FORMAT_*; an output must be AUDIO_FORMAT_S16 */
    void* data;           /**< the sample buffer, owned by the host */
    uint32_t size;        /**< input: bytes of samples (not 0); output:
                               capacity on entry, bytes stored on success,
                               unchanged on any failure */
    uint32_t channelMode; /**< CHANNEL_MODE_* */
    uint32_t sampleRate;  /**< samples per second per channel, 8000..48000 */
} AudioFrame;

/* Layout checks that hold in every language mode a host may use: C99 and
 * C++98 have no static assertion, so there a negative array size fails. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define VANTREL_STATIC_ASSERT(c, m) static_assert(c, m)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VANTREL_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
#define VANTREL_STATIC_ASSERT_NAME2(line) vantrel_layout_check_##line
#define VANTREL_STATIC_ASSERT_NAME(line) VANTREL_STATIC_ASSERT_NAME2(line)
#define VANTREL_STATIC_ASSERT(c, m) typedef char VANTREL_STATIC_ASSERT_NAME(__LINE__)[(c) ? 1 : -1]
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu
VANTREL_STATIC_ASSERT(sizeof(VideoFrame) == 20, "VideoFrame is five 32-bit words");
VANTREL_STATIC_ASSERT(sizeof(AudioFrame) == 20, "AudioFrame is five 32-bit words");
#else
/* 64-bit pointers: padded to 8-byte alignment on both sides of the pointer. */
VANTREL_STATIC_ASSERT(sizeof(void*) != 8 || sizeof(VideoFrame) == 32, "VideoFrame is 32 bytes");
VANTREL_STATIC_ASSERT(sizeof(void*) != 8 || sizeof(AudioFrame) == 32, "AudioFrame is 32 bytes");
#endif
#undef VANTREL_STATIC_ASSERT
#undef VANTREL_STATIC_ASSERT_NAME
#undef VANTREL_STATIC_ASSERT_NAME2

/** Opaque handle of a context; all state of the library lives in it.  Only a
 *  null handle is detected: a handle that was deleted, or a value that
 *  Vantrel_New did not return, must not be passed. */
typedef struct VantrelContext* VantrelHandle;

/** Creates a context.  No engine or buffer exists yet: each appears on the
 *  first call that needs it and lives until Vantrel_Delete.  Returns null
 *  when the context cannot be allocated. */
VantrelHandle VANTREL_CALL Vantrel_New(void);

/** Destroys a context and releases everything it holds (the video engine's
 *  buffer first, then the audio engine's).  A null handle does nothing.
 *  Always returns RESULT_OK; the handle is dead afterwards. */
int32_t VANTREL_CALL Vantrel_Delete(VantrelHandle handle);

/** Returns VANTREL_VERSION (0x01000002, 1.0.0.2), the same as the version
 *  resource of Vantrel.dll. */
uint32_t VANTREL_CALL Vantrel_GetVersion(void);

/**
 * Converts one buffer of PCM audio to 16-bit samples in the output's channel
 * layout and, when the two sample rates differ, at the output's rate.
 *
 * At equal rates the call is complete in itself: the converted samples are
 * copied to output->data and output->size becomes their byte count
 * (RESULT_BUFFER_TOO_SMALL, with nothing written, when it would not fit).
 *
 * Input bytes that do not make a whole sample (of every input channel) are
 * dropped; an input with no whole sample gives RESULT_INVALID_PARAM.
 *
 * At differing rates the context's sample-rate converter runs as a stream:
 * it is set up afresh (losing whatever it held) whenever the two rates, the
 * number of samples per call or the output's channel count (one or two)
 * change, so a stream must be fed in calls of equal size.  Stereo output runs
 * each channel through a converter of its own.  The first call after a
 * set-up returns RESULT_NEED_MORE_INPUT; from then on each call returns the
 * output for the previous call's input.  Output sample k of the stream lies
 * at input time k*in/out.  With n samples per channel per call, the output
 * buffer must hold 2*trunc(n*out/in + 10) bytes per channel (a little more
 * for calls of tens of thousands of samples), else RESULT_BUFFER_TOO_SMALL
 * and the stream is not disturbed.  Calls of more than about 131000 samples
 * per channel give RESULT_UNSUPPORTED.  To end a stream, feed calls of
 * silence and keep round(frames*out/in) samples in all.
 *
 * Returns RESULT_OK, RESULT_NEED_MORE_INPUT, RESULT_INVALID_PARAM (null
 * handle or a record failing its checks), RESULT_UNSUPPORTED (a format
 * outside 101..103, an output that is not AUDIO_FORMAT_S16, or a call the
 * converter cannot take), RESULT_BUFFER_TOO_SMALL or RESULT_NO_MEMORY.
 * On any result but RESULT_OK, output->size is unchanged.
 */
int32_t VANTREL_CALL Vantrel_PCMResample(VantrelHandle handle, const AudioFrame* input, AudioFrame* output);

/**
 * Copies the window of the destination's size whose top-left corner lies at
 * column left, row top of the source, in all three planes (the chroma window
 * at left/2, top/2).  Both frames are read and written as planar 4:2:0,
 * whatever their format codes.  left must be a multiple of 4 and top even;
 * the window must lie inside the source.
 *
 * When both frames have the same size the whole source buffer is copied
 * (source->size bytes, at most destination->size) and destination->size
 * becomes the count copied; otherwise destination->size is not written.
 *
 * Returns RESULT_OK, RESULT_INVALID_PARAM (null handle, an invalid frame),
 * RESULT_UNSUPPORTED (an unsupported format code, a window outside the
 * source, a misaligned left or top) or RESULT_NO_MEMORY (the video engine
 * could not be created).  The buffers must not overlap.
 */
int32_t VANTREL_CALL Vantrel_YUVClip(VantrelHandle handle, const VideoFrame* source, uint32_t left, uint32_t top,
                                     VideoFrame* destination);

/**
 * Scales a planar 4:2:0 frame to the destination's width and height, both
 * read and written as planar 4:2:0 whatever their format codes.
 *
 * Equal sizes are copied as Vantrel_YUVClip copies them (and set
 * destination->size).  A reduction that keeps the aspect ratio, from a source
 * whose sides are multiples of 4, takes a fast integer path (two-sample
 * averages); it needs destination sides that are multiples of 4 too, else
 * RESULT_UNSUPPORTED.  Every other pair of sizes goes through a separable
 * tent filter; its scratch buffer is kept in the context and grows as needed.
 * Scaling does not write destination->size.  The output bytes are the same
 * on every processor and platform.
 *
 * Returns RESULT_OK, RESULT_INVALID_PARAM, RESULT_UNSUPPORTED (an unsupported
 * format code, a geometry the scalers refuse) or RESULT_NO_MEMORY (engine or
 * scratch buffer; nothing written, the next call tries again).  The buffers
 * must not overlap.
 */
int32_t VANTREL_CALL Vantrel_YUVResample(VantrelHandle handle, const VideoFrame* source, VideoFrame* destination);

/**
 * Converts a planar 4:2:0 frame (studio-range BT.601) to 32-bit pixels in
 * the layout of VIDEO_FORMAT_RGB32: bytes blue, green, red, green; the last
 * source row first in memory.  Each chroma sample colours 2x2 pixels.  Both
 * frames must have the same width and height and the destination must hold
 * width*height*4 bytes (give it format VIDEO_FORMAT_RGB32); a call where that
 * does not hold gets RESULT_INVALID_PARAM before anything is written.  Every
 * column is converted.  On success destination->size becomes width*height*4.
 *
 * Returns RESULT_OK, RESULT_INVALID_PARAM (null handle, an invalid frame, a
 * pair of frames outside the limits above), RESULT_UNSUPPORTED (an
 * unsupported format code) or RESULT_NO_MEMORY (the video engine could not
 * be created).
 */
int32_t VANTREL_CALL Vantrel_YUVToRGB(VantrelHandle handle, const VideoFrame* source, VideoFrame* destination);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_H */
