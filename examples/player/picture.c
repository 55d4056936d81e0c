/* The video steps through the extended API: the decoder's planes described
 * as a VantrelPicture as they stand (no copy), vantrel_rotate for the
 * display matrix, vantrel_picture_crop, vantrel_scale and vantrel_convert
 * with the decoder's colour matrix and range. */
#include "player.h"

#include <math.h>

#include <libavutil/display.h>
#include <libavutil/pixdesc.h>

static int reallocate(uint8_t** buffer, size_t bytes) {
    av_freep(buffer);
    *buffer = av_malloc(bytes ? bytes : 1);
    return *buffer ? 0 : -1;
}

/* A tight picture of a format in `*buffer`, grown as needed. */
static int tightPicture(VantrelPicture* picture, uint32_t format, uint32_t w, uint32_t h, uint8_t** buffer,
                        size_t* capacity) {
    size_t bytes = 0;
    if (vantrel_picture_size(format, w, h, &bytes) != RESULT_OK) return -1;
    if (bytes > *capacity) {
        if (reallocate(buffer, bytes) < 0) {
            *capacity = 0;
            return -1;
        }
        *capacity = bytes;
    }
    return vantrel_picture_fill(picture, format, w, h, *buffer, *capacity) == RESULT_OK ? 0 : -1;
}

/* The decoder's formats the library takes as they are; 0 for the others. */
static uint32_t libraryFormat(int format) {
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: return VANTREL_FORMAT_I420;
    case AV_PIX_FMT_NV12: return VANTREL_FORMAT_NV12;
    case AV_PIX_FMT_NV21: return VANTREL_FORMAT_NV21;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P: return VANTREL_FORMAT_I422;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P: return VANTREL_FORMAT_I444;
    default: return 0;
    }
}

/* The decoder's matrix; one it does not state is chosen from the decoded
 * size as the extended API's UNSPECIFIED rule does, here, before scaling
 * changes the size the rule would see. */
static uint32_t libraryMatrix(enum AVColorSpace space, int width, int height) {
    switch (space) {
    case AVCOL_SPC_BT709: return VANTREL_MATRIX_BT709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return VANTREL_MATRIX_BT601;
    case AVCOL_SPC_BT2020_NCL: return VANTREL_MATRIX_BT2020_NCL;
    default: return width >= 1280 || height > 576 ? VANTREL_MATRIX_BT709 : VANTREL_MATRIX_BT601;
    }
}

static const char* matrixName(uint32_t matrix) {
    return matrix == VANTREL_MATRIX_BT709 ? "BT.709" : matrix == VANTREL_MATRIX_BT2020_NCL ? "BT.2020" : "BT.601";
}

static const int32_t identity[9] = {1 << 16, 0, 0, 0, 1 << 16, 0, 0, 0, 1 << 30};

/* `whose`: the stream's or a frame's, for the line that says so. */
static void orient(Picture* p, const int32_t* matrix, const char* whose) {
    double a, b, c, d, angle;
    int mirrored, quarter;
    const int wasTurning = p->turning;
    memcpy(p->orientedBy, matrix ? matrix : identity, sizeof p->orientedBy);
    p->turnA = p->turnD = 1;
    p->turnB = p->turnC = 0;
    p->turning = 0;
    p->transform = VANTREL_ROTATE_0;
    if (wasTurning && !matrix) say("video: upright from here, as %s display matrix says", whose);
    if (!matrix) return;
    a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    /* A mirrored matrix is a rotation followed by a horizontal flip (the
     * first column negated, as av_display_matrix_flip does): the rotation's
     * angle is read with the flip undone. */
    mirrored = a * d - b * c < 0;
    if (mirrored) {
        int32_t rotation[9];
        memcpy(rotation, matrix, sizeof rotation);
        rotation[0] = -rotation[0], rotation[3] = -rotation[3];
        angle = av_display_rotation_get(rotation);
    } else {
        angle = av_display_rotation_get(matrix);
    }
    if (isnan(angle)) {
        if (wasTurning) say("video: upright from here, as %s display matrix says", whose);
        return;
    }
    quarter = ((int)lround(angle / 90) % 4 + 4) % 4; /* counterclockwise */
    if (fabs(angle - 90.0 * lround(angle / 90)) > 1)
        say("video: the display matrix turns the picture by %.1f degrees; the player turns it by %d", angle,
            quarter * 90);
    /* Counterclockwise by quarter * 90 degrees in the picture's rows-down
     * coordinates: x' = cos x + sin y, y' = -sin x + cos y. */
    {
        static const int cosines[4] = {1, 0, -1, 0}, sines[4] = {0, 1, 0, -1};
        p->turnA = cosines[quarter], p->turnC = sines[quarter];
        p->turnB = -sines[quarter], p->turnD = cosines[quarter];
    }
    if (mirrored) p->turnA = -p->turnA, p->turnC = -p->turnC;
    p->turning = !(p->turnA == 1 && p->turnD == 1);
    /* vantrel_rotate turns clockwise and mirrors first: a counterclockwise
     * turn is the clockwise one the other way round, and a mirror after a
     * turn is a mirror before the opposite turn. */
    p->transform = mirrored ? VANTREL_MIRROR | (uint32_t)quarter : (uint32_t)((4 - quarter) % 4);
    if (p->turning)
        say("video: turned %d degrees counterclockwise%s, as %s display matrix says", quarter * 90,
            mirrored ? " and mirrored left to right" : "", whose);
    else if (wasTurning)
        say("video: upright from here, as %s display matrix says", whose);
}

void pictureOrient(Picture* p, const int32_t* matrix) {
    p->streamMatrix = matrix;
    orient(p, matrix, "the stream's");
}

void pictureNoteFrame(Picture* p, const AVFrame* frame) {
    const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
    /* FFmpeg's H.264 decoder attaches an orientation message's matrix to
     * the frame that came with it only: it holds until another comes. */
    if (side && side->size >= sizeof p->frameMatrix) {
        memcpy(p->frameMatrix, side->data, sizeof p->frameMatrix);
        p->haveFrameMatrix = 1;
    }
}

int pictureFollowMatrix(Picture* p) {
    /* A frame's matrix in the stream's place, from the frame that brought it. */
    const int32_t* matrix = p->haveFrameMatrix ? p->frameMatrix : p->streamMatrix;
    if (!memcmp(matrix ? matrix : identity, p->orientedBy, sizeof p->orientedBy)) return 0;
    orient(p, matrix, matrix == p->frameMatrix ? "the frame's" : "the stream's");
    return 1;
}

/* The source for the turn: the decoded picture, or a tight one of the
 * turned size (4:2:2 turned a quarter is 4:2:0: vantrel_rotate's rule). */
static int planTurn(Picture* p) {
    p->source = p->decoded;
    if (p->turning) {
        const int quarter = p->turnA == 0;
        const uint32_t format = quarter && p->format == VANTREL_FORMAT_I422 ? VANTREL_FORMAT_I420 : p->format;
        const uint32_t w = quarter ? p->decoded.height : p->decoded.width;
        const uint32_t h = quarter ? p->decoded.width : p->decoded.height;
        size_t capacity = 0;
        av_freep(&p->turnedPlanes);
        if (tightPicture(&p->source, format, w, h, &p->turnedPlanes, &capacity) < 0) {
            fail("out of memory");
            return -1;
        }
        p->source.matrix = p->decoded.matrix;
        p->source.range = p->decoded.range;
    }
    p->width = p->source.width;
    p->height = p->source.height;
    p->haveSource = 0;
    p->replan = 1;
    return 0;
}

/* Sets up the description of a new kind of decoded frame. */
static int planSource(Picture* p, const AVFrame* frame) {
    const char* name = av_get_pix_fmt_name((enum AVPixelFormat)frame->format);
    const uint32_t direct = libraryFormat(frame->format);
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P ||
                          frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
    const uint32_t matrix = libraryMatrix(frame->colorspace, frame->width, frame->height);
    const int first = p->decodedWidth == 0;
    if (!first)
        say("picture changes from %dx%d %s to %dx%d %s", p->decodedWidth, p->decodedHeight,
            av_get_pix_fmt_name((enum AVPixelFormat)p->decodedFormat), frame->width, frame->height, name ? name : "?");
    p->decodedWidth = frame->width;
    p->decodedHeight = frame->height;
    p->decodedFormat = frame->format;
    p->decodedRange = frame->color_range;
    p->decodedSpace = frame->colorspace;
    if (frame->width < 1 || frame->height < 1 || frame->width > 16384 || frame->height > 16384) {
        fail("a %dx%d picture is outside the 1x1 to 16384x16384 the library takes", frame->width, frame->height);
        return -1;
    }
    sws_freeContext(p->sws);
    p->sws = NULL;
    p->format = direct ? direct : VANTREL_FORMAT_I420;
    vantrel_picture_init(&p->decoded, p->format, (uint32_t)frame->width, (uint32_t)frame->height);
    if (!direct) {
        /* To 8-bit 4:2:0 of the same matrix and range, which the picture
         * then states. */
        const int* coefficients = sws_getCoefficients(matrix == VANTREL_MATRIX_BT709        ? SWS_CS_ITU709
                                                      : matrix == VANTREL_MATRIX_BT2020_NCL ? SWS_CS_BT2020
                                                                                            : SWS_CS_ITU601);
        size_t bytes = 0;
        p->sws = sws_getContext(frame->width, frame->height, (enum AVPixelFormat)frame->format, frame->width,
                                frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, NULL, NULL, NULL);
        if (!p->sws) {
            fail("libswscale cannot convert %s to 8-bit 4:2:0", name ? name : "this pixel format");
            return -1;
        }
        sws_setColorspaceDetails(p->sws, coefficients, fullRange, coefficients, fullRange, 0, 1 << 16, 1 << 16);
        if (vantrel_picture_size(VANTREL_FORMAT_I420, p->decoded.width, p->decoded.height, &bytes) != RESULT_OK ||
            reallocate(&p->converted, bytes) < 0 ||
            vantrel_picture_fill(&p->decoded, VANTREL_FORMAT_I420, p->decoded.width, p->decoded.height, p->converted,
                                 bytes) != RESULT_OK) {
            fail("out of memory");
            return -1;
        }
    }
    p->decoded.matrix = matrix;
    p->decoded.range = fullRange ? VANTREL_RANGE_FULL : VANTREL_RANGE_LIMITED;
    if (planTurn(p) < 0) return -1;
    say("video: %dx%d %s%s, %s, %s", frame->width, frame->height, name ? name : "?", fullRange ? " full range" : "",
        matrixName(matrix),
        direct ? "the decoder's planes given to the library as they are" : "converted to 8-bit 4:2:0 by libswscale");
    return 0;
}

int pictureTake(Picture* p, const AVFrame* frame) {
    double start = nowSeconds(), library;
    const int turned = pictureFollowMatrix(p);
    int i;
    if (frame->width != p->decodedWidth || frame->height != p->decodedHeight || frame->format != p->decodedFormat ||
        (int)frame->color_range != p->decodedRange || (int)frame->colorspace != p->decodedSpace) {
        if (planSource(p, frame) < 0) return -1;
    } else if (turned && planTurn(p) < 0) {
        return -1;
    }
    if (!p->sws) {
        /* A reference keeps the decoder's planes for a redraw after the
         * next frame is decoded. */
        if (!p->held && !(p->held = av_frame_alloc())) {
            fail("out of memory");
            return -1;
        }
        av_frame_unref(p->held);
        if (av_frame_ref(p->held, frame) < 0) {
            fail("out of memory");
            return -1;
        }
        for (i = 0; i < 3; ++i) {
            p->decoded.plane[i] = p->held->data[i];
            p->decoded.stride[i] = p->held->linesize[i];
        }
    } else {
        uint8_t* planes[4] = {p->decoded.plane[0], p->decoded.plane[1], p->decoded.plane[2], NULL};
        int lineSizes[4] = {(int)p->decoded.stride[0], (int)p->decoded.stride[1], (int)p->decoded.stride[2], 0};
        sws_scale(p->sws, (const uint8_t* const*)frame->data, frame->linesize, 0, frame->height, planes, lineSizes);
    }
    library = nowSeconds();
    p->hostSeconds += library - start;
    if (p->turning) {
        const int32_t r = vantrel_rotate(p->engine, &p->decoded, &p->source, p->transform);
        if (r != RESULT_OK) {
            fail("vantrel_rotate %ux%u (transform %u): %s (%d)", p->decoded.width, p->decoded.height, p->transform,
                 resultName(r), (int)r);
            return -1;
        }
        p->librarySeconds += nowSeconds() - library;
    } else {
        p->source = p->decoded;
    }
    p->haveSource = 1;
    return 0;
}

/* The nearest whole size, but not past the window's side, and at least 1. */
static uint32_t sideWithin(double v, int window) {
    uint32_t n = (uint32_t)(v + 0.5);
    if (window > 0 && n > (uint32_t)window) n = (uint32_t)window;
    return n < 1 ? 1 : n > 16384 ? 16384 : n;
}

void pictureFit(Picture* p, int windowWidth, int windowHeight, double sampleAspect) {
    const uint32_t w = p->cropping ? p->cropWidth : p->width, h = p->cropping ? p->cropHeight : p->height;
    const double shown = w * (sampleAspect > 0 ? sampleAspect : 1.0);
    double scale = windowWidth / shown;
    if (windowHeight / (double)h < scale) scale = windowHeight / (double)h;
    /* Picture aspect kept: vantrel_scale takes any size. */
    p->outWidth = sideWithin(shown * scale, windowWidth);
    p->outHeight = sideWithin(h * scale, windowHeight);
}

/* The path VANTREL_SCALE_AUTO takes for a pair of sizes, as docs/api.md
 * gives it: equal sizes are copied; a reduction that keeps the aspect
 * ratio, from sides that are multiples of 4 to sides that are too, takes
 * the fast path; all else the general scaler. */
static const char* scalingPath(uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
    if (ws == wd && hs == hd) return "copy";
    if (wd <= ws && hd <= hs && ws % 4 == 0 && hs % 4 == 0 && wd % 4 == 0 && hd % 4 == 0 &&
        (float)ws / (float)hs == (float)wd / (float)hd)
        return "fast path";
    return "general scaler";
}

int pictureRender(Picture* p) {
    VantrelPicture in = p->source;
    double start = nowSeconds();
    int32_t r;
    if (p->cropping) {
        r = vantrel_picture_crop(&p->source, p->cropLeft, p->cropTop, p->cropWidth, p->cropHeight, &in);
        if (r != RESULT_OK) {
            fail("vantrel_picture_crop %ux%u at %u,%u of %ux%u: %s (%d)", p->cropWidth, p->cropHeight, p->cropLeft,
                 p->cropTop, p->width, p->height, resultName(r), (int)r);
            return -1;
        }
    }
    p->path = scalingPath(in.width, in.height, p->outWidth, p->outHeight);
    if (in.width == p->outWidth && in.height == p->outHeight) {
        p->scaled = in; /* nothing to scale: the source's planes themselves */
    } else {
        if (tightPicture(&p->scaled, in.format, p->outWidth, p->outHeight, &p->scaledPlanes, &p->scaledCapacity) < 0) {
            fail("out of memory");
            return -1;
        }
        p->scaled.matrix = in.matrix;
        p->scaled.range = in.range;
        /* AUTO: the seven exports' bytes where they took the size. */
        r = vantrel_scale(p->engine, &in, &p->scaled, VANTREL_SCALE_AUTO);
        if (r != RESULT_OK) {
            fail("vantrel_scale %ux%u to %ux%u: %s (%d)", in.width, in.height, p->outWidth, p->outHeight, resultName(r),
                 (int)r);
            return -1;
        }
    }
    p->scaleSeconds += nowSeconds() - start;
    p->librarySeconds += nowSeconds() - start;
    return 0;
}

int pictureConvert(Picture* p, uint8_t* pixels, ptrdiff_t stride) {
    double start = nowSeconds();
    VantrelPicture rgb;
    int32_t r;
    vantrel_picture_init(&rgb, VANTREL_FORMAT_BGRA, p->scaled.width, p->scaled.height);
    rgb.plane[0] = pixels;
    rgb.stride[0] = stride;
    r = vantrel_convert(p->engine, &p->scaled, &rgb);
    if (r != RESULT_OK) {
        fail("vantrel_convert %ux%u: %s (%d)", p->scaled.width, p->scaled.height, resultName(r), (int)r);
        return -1;
    }
    p->rgbSeconds += nowSeconds() - start;
    p->librarySeconds += nowSeconds() - start;
    return 0;
}

int pictureConvertForDump(Picture* p) {
    const size_t row = (size_t)p->outWidth * 4, bytes = row * p->outHeight;
    if (bytes > p->rgbCapacity) {
        if (reallocate(&p->rgb, bytes) < 0) {
            p->rgbCapacity = 0;
            fail("out of memory");
            return -1;
        }
        p->rgbCapacity = bytes;
    }
    /* A bitmap's rows go bottom-up: the library writes them so. */
    return pictureConvert(p, p->rgb + bytes - row, -(ptrdiff_t)row);
}

void pictureFree(Picture* p) {
    sws_freeContext(p->sws);
    av_frame_free(&p->held);
    av_freep(&p->converted);
    av_freep(&p->turnedPlanes);
    av_freep(&p->scaledPlanes);
    av_freep(&p->rgb);
}
