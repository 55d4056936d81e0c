/* The video steps: the decoder's frame into the library's layout (a host's
 * job), then Vantrel_YUVClip, Vantrel_YUVResample and Vantrel_YUVToRGB. */
#include "player.h"

#include <math.h>

#include <libavutil/display.h>
#include <libavutil/pixdesc.h>

/* Vantrel's 4:2:0 layout: Y, then V (Cr) at w*h, then U (Cb) at w*h*5/4,
 * rows without gaps. */
static size_t planarSize(uint32_t w, uint32_t h) { return (size_t)w * h * 3 / 2; }

static void copyPlane(uint8_t* dst, uint32_t width, uint32_t rows, const uint8_t* src, int lineSize) {
    uint32_t y;
    for (y = 0; y < rows; ++y) memcpy(dst + (size_t)y * width, src + (ptrdiff_t)y * lineSize, width);
}

static int reallocate(uint8_t** buffer, size_t bytes) {
    av_freep(buffer);
    *buffer = av_malloc(bytes ? bytes : 1);
    return *buffer ? 0 : -1;
}

void pictureOrient(Picture* p, const int32_t* matrix) {
    double a, b, c, d, angle;
    int mirrored, quarter;
    p->turnA = p->turnD = 1;
    p->turnB = p->turnC = 0;
    p->turning = 0;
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
    if (isnan(angle)) return;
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
    if (p->turning)
        say("video: turned %d degrees counterclockwise%s, as the stream's display matrix says", quarter * 90,
            mirrored ? " and mirrored left to right" : "");
}

/* One plane of w x h bytes turned as the matrix says: source pixel (x, y)
 * goes to (a x + c y, b x + d y), moved into the picture.  In tiles, so
 * that the writes of a quarter turn, a column apart, stay in the cache. */
static void turnPlane(const Picture* p, uint8_t* dst, const uint8_t* src, uint32_t w, uint32_t h) {
    enum { TILE = 64 };
    const ptrdiff_t dw = p->turnA != 0 ? (ptrdiff_t)w : (ptrdiff_t)h;
    const ptrdiff_t x0 = (p->turnA < 0 ? w - 1 : 0) + (p->turnC < 0 ? h - 1 : 0);
    const ptrdiff_t y0 = (p->turnB < 0 ? w - 1 : 0) + (p->turnD < 0 ? h - 1 : 0);
    const ptrdiff_t stepX = p->turnA + p->turnB * dw, stepY = p->turnC + p->turnD * dw;
    uint32_t tx, ty, x, y;
    for (ty = 0; ty < h; ty += TILE)
        for (tx = 0; tx < w; tx += TILE)
            for (y = ty; y < h && y < ty + TILE; ++y) {
                const uint8_t* s = src + (size_t)y * w;
                uint8_t* o = dst + y0 * dw + x0 + (ptrdiff_t)y * stepY;
                for (x = tx; x < w && x < tx + TILE; ++x) o[(ptrdiff_t)x * stepX] = s[x];
            }
}

/* Sets up the host-side conversion for a new kind of decoded frame. */
static int planSource(Picture* p, const AVFrame* frame) {
    const char* name = av_get_pix_fmt_name((enum AVPixelFormat)frame->format);
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
    const int direct = frame->format == AV_PIX_FMT_YUV420P && !fullRange;
    const int first = p->decodedWidth == 0;
    if (!first)
        say("picture changes from %dx%d %s to %dx%d %s", p->decodedWidth, p->decodedHeight,
            av_get_pix_fmt_name((enum AVPixelFormat)p->decodedFormat), frame->width, frame->height, name ? name : "?");
    p->decodedWidth = frame->width;
    p->decodedHeight = frame->height;
    p->decodedFormat = frame->format;
    p->decodedRange = frame->color_range;
    /* The library takes even sides of at least 16: an odd last column or
     * row is left out. */
    p->width = (uint32_t)frame->width & ~1u;
    p->height = (uint32_t)frame->height & ~1u;
    if (p->width < 16 || p->height < 16) {
        fail("a %dx%d picture is smaller than the 16x16 the library takes", frame->width, frame->height);
        return -1;
    }
    if (reallocate(&p->source, planarSize(p->width, p->height)) < 0) return -1;
    if (p->turning && reallocate(&p->upright, planarSize(p->width, p->height)) < 0) return -1;
    sws_freeContext(p->sws);
    p->sws = NULL;
    if (!direct) {
        p->sws = sws_getContext((int)p->width, (int)p->height, (enum AVPixelFormat)frame->format, (int)p->width,
                                (int)p->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, NULL, NULL, NULL);
        if (!p->sws) {
            fail("libswscale cannot convert %s to 8-bit 4:2:0", name ? name : "this pixel format");
            return -1;
        }
        if (fullRange) { /* to the studio range the library's conversion expects */
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
            sws_setColorspaceDetails(p->sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        }
    }
    if (p->turnA == 0) { /* a quarter turn: the library gets the sides swapped */
        const uint32_t w = p->width;
        p->width = p->height;
        p->height = w;
    }
    say("video: %dx%d %s%s, %s", frame->width, frame->height, name ? name : "?", fullRange ? " full range" : "",
        direct ? "copied from the decoder's planes into the library's layout"
               : "converted to 8-bit 4:2:0 studio range by libswscale");
    p->geometryChecked = 0;
    p->haveSource = 0;
    p->replan = 1;
    return 0;
}

int pictureTake(Picture* p, const AVFrame* frame) {
    double start = nowSeconds();
    size_t luma;
    uint8_t* target;
    uint32_t w, h;
    if (frame->width != p->decodedWidth || frame->height != p->decodedHeight || frame->format != p->decodedFormat ||
        (int)frame->color_range != p->decodedRange)
        if (planSource(p, frame) < 0) return -1;
    w = (uint32_t)frame->width & ~1u, h = (uint32_t)frame->height & ~1u;
    luma = (size_t)w * h;
    target = p->turning ? p->upright : p->source;
    if (!p->sws) {
        /* The decoder's planes are padded (linesize >= width) and U comes
         * before V: row by row into the contiguous Y, V, U layout. */
        copyPlane(target, w, h, frame->data[0], frame->linesize[0]);
        copyPlane(target + luma, w / 2, h / 2, frame->data[2], frame->linesize[2]);
        copyPlane(target + luma * 5 / 4, w / 2, h / 2, frame->data[1], frame->linesize[1]);
    } else {
        uint8_t* planes[4] = {target, target + luma * 5 / 4, target + luma, NULL};
        int lineSizes[4] = {(int)w, (int)w / 2, (int)w / 2, 0};
        sws_scale(p->sws, (const uint8_t* const*)frame->data, frame->linesize, 0, (int)h, planes, lineSizes);
    }
    if (p->turning) { /* each plane on its own: 4:2:0 stays 4:2:0 */
        turnPlane(p, p->source, p->upright, w, h);
        turnPlane(p, p->source + luma, p->upright + luma, w / 2, h / 2);
        turnPlane(p, p->source + luma * 5 / 4, p->upright + luma * 5 / 4, w / 2, h / 2);
    }
    p->haveSource = 1;
    p->hostSeconds += nowSeconds() - start;
    return 0;
}

/* The nearest even size, but not past the window's side (17 gives 16, not
 * 18), and at least 16. */
static uint32_t evenWithin(double v, int window) {
    uint32_t n = (uint32_t)(v / 2 + 0.5) * 2;
    if (window > 0 && n > (uint32_t)window) n = (uint32_t)window & ~1u;
    return n < 16 ? 16 : n;
}

void pictureFit(Picture* p, int windowWidth, int windowHeight, double sampleAspect) {
    const uint32_t w = p->cropping ? p->cropWidth : p->width, h = p->cropping ? p->cropHeight : p->height;
    const double shown = w * (sampleAspect > 0 ? sampleAspect : 1.0);
    double scale = windowWidth / shown;
    if (windowHeight / (double)h < scale) scale = windowHeight / (double)h;
    /* Picture aspect kept, sides even: the library takes nothing else. */
    p->outWidth = evenWithin(shown * scale, windowWidth);
    p->outHeight = evenWithin(h * scale, windowHeight);
    p->geometryChecked = 0;
}

/* The path the library takes for a pair of sizes, as docs/api.md gives it:
 * equal sizes are copied; a reduction that keeps the aspect ratio, from
 * sides that are multiples of 4, takes the fast path; all else the general
 * scaler. */
static const char* scalingPath(uint32_t ws, uint32_t hs, uint32_t wd, uint32_t hd) {
    if (ws == wd && hs == hd) return "copy";
    if (wd <= ws && hd <= hs && ws % 4 == 0 && hs % 4 == 0 && (float)ws / (float)hs == (float)wd / (float)hd)
        return "fast path";
    return "general scaler";
}

static int scale(Picture* p, VideoFrame* in) {
    VideoFrame out = {VIDEO_FORMAT_YUV420, p->scaled, 0, p->outWidth, p->outHeight};
    uint32_t wantedWidth = p->outWidth, wantedHeight = p->outHeight, step;
    int32_t r;
    out.size = (uint32_t)planarSize(out.width, out.height);
    r = Vantrel_YUVResample(p->vantrel, in, &out);
    if (r != RESULT_UNSUPPORTED || p->geometryChecked) {
        if (r != RESULT_OK)
            fail("Vantrel_YUVResample %ux%u to %ux%u: %s (%d)", in->width, in->height, out.width, out.height,
                 resultName(r), (int)r);
        p->geometryChecked = r == RESULT_OK;
        return r == RESULT_OK ? 0 : -1;
    }
    /* Refused: a same-aspect reduction to sides that are not multiples of
     * 4 (1920x1080 to 480x270), which the fast path cannot take and nothing
     * else may.  The nearest sizes are one side 2, 4, ... pixels off, which
     * changes the aspect slightly and so goes to the general scaler; smaller
     * first, to stay inside the window.  A refusal writes nothing, so the
     * same frame is simply tried again. */
    for (step = 2; step <= 16 && r == RESULT_UNSUPPORTED; step += 2) {
        const uint32_t candidates[4][2] = {{wantedWidth, wantedHeight - step},
                                           {wantedWidth - step, wantedHeight},
                                           {wantedWidth, wantedHeight + step},
                                           {wantedWidth + step, wantedHeight}};
        int i;
        for (i = 0; i < 4 && r == RESULT_UNSUPPORTED; ++i) {
            if (candidates[i][0] < 16 || candidates[i][1] < 16) continue;
            out.width = candidates[i][0];
            out.height = candidates[i][1];
            out.size = (uint32_t)planarSize(out.width, out.height);
            r = Vantrel_YUVResample(p->vantrel, in, &out);
        }
    }
    if (r != RESULT_OK) {
        fail("Vantrel_YUVResample %ux%u to %ux%u: %s (%d)", in->width, in->height, wantedWidth, wantedHeight,
             resultName(r), (int)r);
        return -1;
    }
    say("the library refuses %ux%u to %ux%u (RESULT_UNSUPPORTED); the nearest size it takes is %ux%u", in->width,
        in->height, wantedWidth, wantedHeight, out.width, out.height);
    p->outWidth = out.width;
    p->outHeight = out.height;
    p->geometryChecked = 1;
    return 0;
}

int pictureRender(Picture* p) {
    VideoFrame in = {VIDEO_FORMAT_YUV420, p->source, (uint32_t)planarSize(p->width, p->height), p->width, p->height};
    VideoFrame rgb;
    double start = nowSeconds(), scaled;
    int32_t r;
    /* Room for the wanted size and the few pixels more the search may add. */
    if (!p->geometryChecked && (reallocate(&p->scaled, planarSize(p->outWidth + 16, p->outHeight + 16)) < 0 ||
                                reallocate(&p->rgb, (size_t)(p->outWidth + 16) * (p->outHeight + 16) * 4) < 0)) {
        fail("out of memory");
        return -1;
    }
    if (p->cropping && !p->cropped && reallocate(&p->cropped, planarSize(p->cropWidth, p->cropHeight)) < 0) {
        fail("out of memory");
        return -1;
    }
    if (p->cropping) {
        VideoFrame window = {VIDEO_FORMAT_YUV420, p->cropped, 0, p->cropWidth, p->cropHeight};
        window.size = (uint32_t)planarSize(p->cropWidth, p->cropHeight);
        r = Vantrel_YUVClip(p->vantrel, &in, p->cropLeft, p->cropTop, &window);
        if (r != RESULT_OK) {
            fail("Vantrel_YUVClip %ux%u at %u,%u of %ux%u: %s (%d)", p->cropWidth, p->cropHeight, p->cropLeft,
                 p->cropTop, p->width, p->height, resultName(r), (int)r);
            return -1;
        }
        in = window;
        in.size = (uint32_t)planarSize(p->cropWidth, p->cropHeight);
    }
    if (scale(p, &in) < 0) return -1;
    p->path = scalingPath(in.width, in.height, p->outWidth, p->outHeight);
    scaled = nowSeconds();
    rgb.format = VIDEO_FORMAT_RGB32;
    rgb.data = p->rgb;
    rgb.size = p->outWidth * p->outHeight * 4;
    rgb.width = p->outWidth;
    rgb.height = p->outHeight;
    {
        VideoFrame s = {VIDEO_FORMAT_YUV420, p->scaled, (uint32_t)planarSize(p->outWidth, p->outHeight), p->outWidth,
                        p->outHeight};
        r = Vantrel_YUVToRGB(p->vantrel, &s, &rgb);
    }
    if (r != RESULT_OK) {
        fail("Vantrel_YUVToRGB %ux%u: %s (%d)", p->outWidth, p->outHeight, resultName(r), (int)r);
        return -1;
    }
    p->scaleSeconds += scaled - start;
    p->rgbSeconds += nowSeconds() - scaled;
    p->librarySeconds += nowSeconds() - start;
    return 0;
}

void pictureFree(Picture* p) {
    sws_freeContext(p->sws);
    av_freep(&p->source);
    av_freep(&p->upright);
    av_freep(&p->cropped);
    av_freep(&p->scaled);
    av_freep(&p->rgb);
}
