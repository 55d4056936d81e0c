/*
 * Vantrel extended API: pictures as decoders and frameworks hand them out,
 * and audio streams of any call size.
 *
 * A second interface beside the seven exports of vantrel.h, in a library of
 * its own (VantrelExt.dll on Windows, libvantrel_ext.so elsewhere), with the
 * same promises: every result is the same bytes on every processor and
 * target, every argument is checked before a byte is written, nothing
 * outside a destination's declared planes is touched, no exception leaves
 * the library, and it keeps no global state.  It shares the result codes of
 * vantrel.h (RESULT_OK and the negative RESULT_* codes).
 *
 * Valid C99 and C++.  Every function uses the platform's default C calling
 * convention (cdecl on 32-bit Windows) and is exported under its plain name.
 *
 * Pictures.  A VantrelPicture describes planes the host owns: a pointer and
 * a signed stride in bytes for each plane.  A negative stride walks the rows
 * upwards, so a bottom-up picture is its last row's address with a negative
 * stride.  Cropping is a pointer offset (vantrel_picture_crop computes it),
 * so no copy is ever needed to reach a window of a frame.
 *
 * Engines.  A VantrelEngine holds the kernels chosen for the processor
 * and the work buffers of the picture operations; calls on one engine must
 * not overlap, different engines may run on different threads at once.
 * Audio streams are objects of their own, with the same rule.
 *
 * docs/api.md gives the rule of every operation: formats, matrices, the
 * fixed-point arithmetic of the conversion, the scaler's methods and the
 * audio stream's qualities.
 */
#ifndef VANTREL_EXT_H
#define VANTREL_EXT_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Version of this interface, major in the top byte: 1.0.0.0. */
#define VANTREL_EXT_VERSION 0x01000000u

/** Returns VANTREL_EXT_VERSION of the library actually loaded. */
uint32_t vantrel_ext_version(void);

/** The name of a result code ("RESULT_OK", "RESULT_INVALID_PARAM", ...), or
 *  "RESULT_UNKNOWN" for a value that is none of them.  Never null. */
const char* vantrel_result_name(int32_t result);

/* ------------------------------------------------------------------------ */
/* Pictures                                                                 */

/** Pixel formats (VantrelPicture.format).  All 8 bits a sample.  Chroma
 *  planes of subsampled formats have ceil(width/2) columns and, for 4:2:0,
 *  ceil(height/2) rows. */
enum {
    VANTREL_FORMAT_I420 = 1, /**< planes Y, U, V; 4:2:0 */
    VANTREL_FORMAT_YV12 = 2, /**< planes Y, V, U; 4:2:0 (plane[1] is V) */
    VANTREL_FORMAT_NV12 = 3, /**< planes Y, interleaved UV; 4:2:0 */
    VANTREL_FORMAT_NV21 = 4, /**< planes Y, interleaved VU; 4:2:0 */
    VANTREL_FORMAT_I422 = 5, /**< planes Y, U, V; chroma half width, full height */
    VANTREL_FORMAT_I444 = 6, /**< planes Y, U, V; chroma at full size */
    /* Packed RGB, one plane; named by byte order in memory. */
    VANTREL_FORMAT_BGRA = 16,  /**< B, G, R, A=255 (Windows' and GStreamer's BGRA/BGRx) */
    VANTREL_FORMAT_RGBA = 17,  /**< R, G, B, A=255 (canvas, numpy, most ML tools) */
    VANTREL_FORMAT_ARGB = 18,  /**< A=255, R, G, B */
    VANTREL_FORMAT_ABGR = 19,  /**< A=255, B, G, R */
    VANTREL_FORMAT_RGB24 = 20, /**< R, G, B: 3 bytes a pixel */
    VANTREL_FORMAT_BGR24 = 21  /**< B, G, R: 3 bytes a pixel */
};

/** YUV matrix of a picture (VantrelPicture.matrix): the ITU-T H.273
 *  MatrixCoefficients code points. */
enum {
    VANTREL_MATRIX_BT709 = 1,
    VANTREL_MATRIX_UNSPECIFIED = 2, /**< chosen from the size: BT.709 when width >= 1280 or height > 576, else BT.601 */
    VANTREL_MATRIX_BT601 = 6,       /**< also accepted as 5 (BT.470 BG), the same matrix */
    VANTREL_MATRIX_BT2020_NCL = 9
};

/** Sample range of a YUV picture (VantrelPicture.range). */
enum {
    VANTREL_RANGE_LIMITED = 0, /**< studio range: Y 16..235, U and V 16..240 */
    VANTREL_RANGE_FULL = 1     /**< Y, U and V 0..255 (JPEG) */
};

/**
 * A picture in planes the host owns.  Fill it with vantrel_picture_init
 * (or vantrel_picture_fill for a tight buffer), then set what differs.
 * The library reads every field and writes none.
 *
 * plane[i] and stride[i] are used for the format's planes only (3 for
 * I420, YV12, I422, I444; 2 for NV12, NV21; 1 for RGB); the others are
 * ignored.  |stride[i]| must be at least the bytes of one row of that plane.
 * Every operation checks the record first (structSize exactly
 * sizeof(VantrelPicture), a known format, sides 1 .. 16384, known matrix and
 * range codes for YUV, non-null planes, strides of at least a row, rows
 * inside the address space) and writes nothing when a check fails; source
 * and destination planes must not overlap (refused when they do).
 */
typedef struct VantrelPicture {
    uint32_t structSize; /**< sizeof(VantrelPicture), set by vantrel_picture_init */
    uint32_t format;     /**< VANTREL_FORMAT_* */
    uint32_t width;      /**< pixels, 1 .. 16384 */
    uint32_t height;     /**< rows, 1 .. 16384 */
    uint8_t* plane[4];   /**< first byte of each plane's top row */
    ptrdiff_t stride[4]; /**< bytes from one row to the next; negative: rows go upwards */
    uint32_t matrix;     /**< VANTREL_MATRIX_*; YUV formats; default UNSPECIFIED */
    uint32_t range;      /**< VANTREL_RANGE_*; YUV formats; default LIMITED */
} VantrelPicture;

/** Sets every field to its default: the given format and size, no planes,
 *  VANTREL_MATRIX_UNSPECIFIED, VANTREL_RANGE_LIMITED. */
void vantrel_picture_init(VantrelPicture* picture, uint32_t format, uint32_t width, uint32_t height);

/** Bytes a tight buffer of this format and size needs (planes one after the
 *  other, rows without gaps).  RESULT_OK, RESULT_UNSUPPORTED (format) or
 *  RESULT_INVALID_PARAM (size out of range, null pointer). */
int32_t vantrel_picture_size(uint32_t format, uint32_t width, uint32_t height, size_t* bytes);

/** vantrel_picture_init, then the planes laid out tight in buffer (at least
 *  vantrel_picture_size bytes, else RESULT_BUFFER_TOO_SMALL). */
int32_t vantrel_picture_fill(VantrelPicture* picture, uint32_t format, uint32_t width, uint32_t height, void* buffer,
                             size_t bufferSize);

/** A view of the window (x, y, width, height) of picture, written to
 *  window: the same planes offset, no copy.  For subsampled formats x (and
 *  y for 4:2:0) must be even, so the chroma planes start on a sample.
 *  RESULT_OK, RESULT_INVALID_PARAM or RESULT_UNSUPPORTED (odd offset). */
int32_t vantrel_picture_crop(const VantrelPicture* picture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                             VantrelPicture* window);

/* ------------------------------------------------------------------------ */
/* Engines and picture operations                                          */

typedef struct VantrelEngine_ VantrelEngine;

/** Creates an engine (kernels chosen for this processor, no buffers yet).
 *  Null when memory is exhausted. */
VantrelEngine* vantrel_engine_new(void);

/** Destroys an engine and its buffers; null does nothing. */
void vantrel_engine_free(VantrelEngine* engine);

/** Scaling methods (vantrel_scale). */
enum {
    /** Tent filter (antialiased), each plane at its own size; weights that
     *  sum to exactly one and rounding to nearest, so a flat area stays
     *  flat at every ratio.  The default. */
    VANTREL_SCALE_EXACT = 0,
    /** The fast same-aspect reduction (two-sample averages) where it
     *  applies, else VANTREL_SCALE_EXACT. */
    VANTREL_SCALE_FAST = 1,
    /** What Vantrel_YUVResample chooses, with its bytes for tight I420 and
     *  YV12; where it would refuse, the same tent filter as it uses. */
    VANTREL_SCALE_AUTO = 2
};

/** Scales src to dst's width and height; both of the same planar format.
 *  Any sizes from 1x1 up.  The buffers must not overlap. */
int32_t vantrel_scale(VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst, uint32_t method);

/** Converts a YUV picture (any planar format) to a packed RGB one of the
 *  same size, with src's matrix and range; alpha, where present, is 255.
 *  A negative dst stride gives bottom-up rows.  Subsampled chroma colours
 *  every pixel it covers (no interpolation); the fixed-point rule of each
 *  matrix is in docs/api.md (BT.601 limited is Vantrel_YUVToRGB's). */
int32_t vantrel_convert(VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst);

/** Rotations and mirror (vantrel_rotate): a rotation, optionally ORed with
 *  VANTREL_MIRROR, which mirrors left to right before rotating. */
enum {
    VANTREL_ROTATE_0 = 0,
    VANTREL_ROTATE_90 = 1, /**< clockwise */
    VANTREL_ROTATE_180 = 2,
    VANTREL_ROTATE_270 = 3,
    VANTREL_MIRROR = 4
};

/** Rotates and/or mirrors a picture of any format.  dst has src's format
 *  and the rotated size, except that I422 turned 90 or 270 degrees gives
 *  I420: the turn of src's I420 repack (4:4:0 has no format here).
 *  RESULT_UNSUPPORTED for another dst format, RESULT_INVALID_PARAM for a
 *  transform above 7 or a wrong size. */
int32_t vantrel_rotate(VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst, uint32_t transform);

/** Converts between planar layouts of the same size: any of I420, YV12,
 *  NV12, NV21, I422, I444 to I420, YV12, NV12 or NV21.  Between the 4:2:0
 *  layouts nothing changes but the places of the samples; I422 and I444
 *  reach 4:2:0 through the mean of the chroma samples each 4:2:0 sample
 *  covers, rounded half up (docs/api.md). */
int32_t vantrel_repack(VantrelEngine* engine, const VantrelPicture* src, const VantrelPicture* dst);

/* ------------------------------------------------------------------------ */
/* Audio streams                                                            */

/** Sample formats of a stream: the AUDIO_FORMAT_* codes of vantrel.h
 *  (S16, S32, F32 in; S16, F32 out), interleaved.  Input becomes 16 bits by
 *  the seven exports' rules in every quality. */

/** Converter qualities (VantrelAudioConfig.quality). */
enum {
    /** The seven exports' converter: fed in equal calls of their size, the
     *  stream gives their bytes.  Its time step is rounded (see docs). */
    VANTREL_QUALITY_COMPATIBLE = 0,
    /** The interpolated-coefficient filter, stepped exactly in time. */
    VANTREL_QUALITY_INTERPOLATED = 1,
    /** The high-quality filter, stepped exactly in time. */
    VANTREL_QUALITY_HIGH = 2
};

typedef struct VantrelAudioConfig {
    uint32_t structSize;   /**< sizeof(VantrelAudioConfig), set by vantrel_audio_config_init */
    uint32_t inputRate;    /**< 8000 .. 192000 */
    uint32_t outputRate;   /**< 8000 .. 192000 */
    uint32_t channels;     /**< 1 .. 8, interleaved; each converted on its own */
    uint32_t inputFormat;  /**< AUDIO_FORMAT_S16, _S32 or _F32 */
    uint32_t outputFormat; /**< AUDIO_FORMAT_S16 or _F32 */
    uint32_t quality;      /**< VANTREL_QUALITY_* */
} VantrelAudioConfig;

/** Defaults: the given rates and channels, S16 in and out, quality HIGH. */
void vantrel_audio_config_init(VantrelAudioConfig* config, uint32_t inputRate, uint32_t outputRate, uint32_t channels);

typedef struct VantrelAudioStream_ VantrelAudioStream;

/** Creates a stream for config.  RESULT_OK and *stream, or a failure code
 *  and *stream null. */
int32_t vantrel_audio_stream_new(const VantrelAudioConfig* config, VantrelAudioStream** stream);

/** Destroys a stream; null does nothing. */
void vantrel_audio_stream_free(VantrelAudioStream* stream);

/** A bound on the output frames a call with inputFrames frames writes, and
 *  on what vantrel_audio_stream_flush writes: a buffer of this many frames
 *  always suffices. */
int32_t vantrel_audio_stream_max_output(const VantrelAudioStream* stream, uint32_t inputFrames, uint32_t* outputFrames);

/** Takes inputFrames frames (any number, 0 included) and writes every output
 *  frame it can to output, whose capacity is outputCapacity frames, and their
 *  count to *outputFrames.  A capacity below the count this call writes (at
 *  most vantrel_audio_stream_max_output) gives RESULT_BUFFER_TOO_SMALL with
 *  nothing taken.  input may be null when inputFrames is 0, output when
 *  outputCapacity is 0. */
int32_t vantrel_audio_stream_process(VantrelAudioStream* stream, const void* input, uint32_t inputFrames, void* output,
                                     uint32_t outputCapacity, uint32_t* outputFrames);

/** Ends the stream: writes the filter's tail, so a stream of n input frames
 *  gives round(n * outputRate / inputRate) frames in all (compatible:
 *  round(n * 32768 / timeStep) with the exports' rounded step, see docs),
 *  then starts a new stream as vantrel_audio_stream_reset does.  A capacity
 *  below that tail gives RESULT_BUFFER_TOO_SMALL and changes nothing. */
int32_t vantrel_audio_stream_flush(VantrelAudioStream* stream, void* output, uint32_t outputCapacity,
                                   uint32_t* outputFrames);

/** Forgets everything taken (for seeks and discontinuities). */
int32_t vantrel_audio_stream_reset(VantrelAudioStream* stream);

/** The output frames the stream holds back for the filter's look-ahead:
 *  after n input frames it has written round(n * out / in) - latency frames,
 *  give or take one.  The output itself has no delay (frame k lies at input
 *  time k * in / out).  0 at equal rates. */
int32_t vantrel_audio_stream_latency(const VantrelAudioStream* stream, uint32_t* frames);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_EXT_H */
