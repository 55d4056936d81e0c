/*
 * Vantrel: post-processing of decoded media on behalf of a host.
 *
 * Crops, scales and converts planar YUV 4:2:0 frames to bottom-up 32-bit RGB,
 * and converts PCM audio to 16-bit samples in another channel layout and
 * sample rate.  Every call works on records and buffers that the host owns;
 * the library keeps nothing of them beyond the call.
 *
 * Valid C99 and C++.  On 32-bit Windows every export is __stdcall and is
 * exported from Vantrel.dll under its plain, undecorated name.
 */
#ifndef VANTREL_H
#define VANTREL_H

#include <stdint.h>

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
 * one of these; 0 is success, every failure is negative.
 */
enum {
    /** The operation succeeded. */
    RESULT_OK = 0,
    /** An engine or a buffer of the library could not be allocated. */
    RESULT_NO_MEMORY = -10001,
    /** A format the operation does not handle, a crop window outside the
     *  source or misaligned, or a geometry the scalers refuse. */
    RESULT_UNSUPPORTED = -10002,
    /** Audio: the sample-rate converter has taken the samples but has no
     *  output yet; they come out of a later call.  The output size is kept. */
    RESULT_NEED_MORE_INPUT = -10003,
    /** A null handle, a record that fails validation, or a buffer below the
     *  size its format requires. */
    RESULT_INVALID_PARAM = -10007,
    /** Audio: the output buffer is smaller than the call may produce. */
    RESULT_BUFFER_TOO_SMALL = -10008
};

/** Video format codes (VideoFrame.format). */
enum {
    /** Planar 4:2:0: luma plane, then the V (Cr) plane at width*height, then
     *  the U (Cb) plane at width*height*5/4; rows without gaps.  Size
     *  width*height*3/2. */
    VIDEO_FORMAT_YUV420 = 3,
    /** Handled exactly like VIDEO_FORMAT_YUV420. */
    VIDEO_FORMAT_YUV420_ALT = 4,
    /** 4 bytes a pixel: blue, green, red, green; bottom row first.  Size
     *  width*height*4. */
    VIDEO_FORMAT_RGB32 = 7
};

/** Audio sample format codes (AudioFrame.format); little-endian samples. */
enum {
    AUDIO_FORMAT_S16 = 101, /**< 16-bit signed integer */
    AUDIO_FORMAT_S32 = 102, /**< 32-bit signed integer */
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
 * A video frame in a buffer the host owns.  Sources are only read; of a
 * destination the library writes the buffer and, where the operation says
 * so, the size field.
 */
typedef struct VideoFrame {
    uint32_t format; /**< VIDEO_FORMAT_* */
    void *data;      /**< first byte of the frame's buffer */
    uint32_t size;   /**< source: bytes of the frame; destination: capacity */
    uint32_t width;  /**< pixels per row: even, at least 16 */
    uint32_t height; /**< rows: even, at least 16 */
} VideoFrame;

/**
 * A buffer of PCM samples the host owns; stereo samples are interleaved.
 */
typedef struct AudioFrame {
    uint32_t format;      /**< AUDIO_FORMAT_*; an output must be AUDIO_FORMAT_S16 */
    void *data;           /**< the sample buffer */
    uint32_t size;        /**< input: bytes of samples; output: capacity on
                               entry, bytes stored on success */
    uint32_t channelMode; /**< CHANNEL_MODE_* */
    uint32_t sampleRate;  /**< samples per second per channel, 8000..48000 */
} AudioFrame;

#if defined(__cplusplus)
#define VANTREL_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VANTREL_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu
VANTREL_STATIC_ASSERT(sizeof(VideoFrame) == 20, "VideoFrame is five 32-bit words");
VANTREL_STATIC_ASSERT(sizeof(AudioFrame) == 20, "AudioFrame is five 32-bit words");
#endif
#undef VANTREL_STATIC_ASSERT

/** Opaque handle of a context; all state of the library lives in it. */
typedef struct VantrelContext *VantrelHandle;

/** Creates a context.  Returns null when it cannot be allocated. */
VantrelHandle VANTREL_CALL Vantrel_New(void);

/** Destroys a context and everything it holds.  A null handle does nothing.
 *  Always returns RESULT_OK; the handle is dead afterwards. */
int32_t VANTREL_CALL Vantrel_Delete(VantrelHandle handle);

/** Returns VANTREL_VERSION. */
uint32_t VANTREL_CALL Vantrel_GetVersion(void);

/** Converts PCM audio to 16-bit samples in the output's channel layout and
 *  sample rate.  See docs for the converter's one-call latency. */
int32_t VANTREL_CALL Vantrel_PCMResample(VantrelHandle handle, const AudioFrame *input,
                                         AudioFrame *output);

/** Copies the window of the destination's size whose top-left corner is at
 *  (left, top) of the source.  left must be a multiple of 4, top even. */
int32_t VANTREL_CALL Vantrel_YUVClip(VantrelHandle handle, const VideoFrame *source,
                                     uint32_t left, uint32_t top, VideoFrame *destination);

/** Scales a planar 4:2:0 frame to the destination's size. */
int32_t VANTREL_CALL Vantrel_YUVResample(VantrelHandle handle, const VideoFrame *source,
                                         VideoFrame *destination);

/** Converts a planar 4:2:0 frame to bottom-up 32-bit pixels. */
int32_t VANTREL_CALL Vantrel_YUVToRGB(VantrelHandle handle, const VideoFrame *source,
                                      VideoFrame *destination);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_H */
