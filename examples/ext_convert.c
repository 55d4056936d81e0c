/* The extended API's conversion: an NV12 frame as a decoder hands it out
 * (rows padded to 64 bytes) to bottom-up BGRA for a Windows bitmap and to
 * top-down RGB24, with the BT.709 matrix in limited range; then a window of
 * it, cropped by pointer offset, without a copy. */
#include <stdlib.h>

#include "example_common.h"
#include "vantrel_ext.h"

#define W 100
#define H 50
#define STRIDE 128

int main(void) {
    static uint8_t luma[STRIDE * H], chroma[STRIDE * (H / 2)];
    static uint8_t bgra[W * H * 4], rgb[W * H * 3];
    VantrelPicture src, bottomUp, topDown, window, small;
    VantrelEngine* engine;
    int32_t r;
    int x, y;

    /* A ramp of grey with a reddish chroma. */
    for (y = 0; y < H; ++y)
        for (x = 0; x < W; ++x) luma[y * STRIDE + x] = (uint8_t)(16 + x * 2);
    for (y = 0; y < H / 2; ++y)
        for (x = 0; x < W / 2; ++x) {
            chroma[y * STRIDE + 2 * x] = 110;     /* U */
            chroma[y * STRIDE + 2 * x + 1] = 170; /* V */
        }

    vantrel_picture_init(&src, VANTREL_FORMAT_NV12, W, H);
    src.plane[0] = luma;
    src.stride[0] = STRIDE;
    src.plane[1] = chroma;
    src.stride[1] = STRIDE;
    src.matrix = VANTREL_MATRIX_BT709;
    src.range = VANTREL_RANGE_LIMITED;

    /* Bottom-up: the last row's address and a negative stride. */
    vantrel_picture_init(&bottomUp, VANTREL_FORMAT_BGRA, W, H);
    bottomUp.plane[0] = bgra + (size_t)(H - 1) * W * 4;
    bottomUp.stride[0] = -(ptrdiff_t)(W * 4);
    r = vantrel_picture_fill(&topDown, VANTREL_FORMAT_RGB24, W, H, rgb, sizeof rgb);
    if (r != RESULT_OK) return reportFailure("vantrel_picture_fill", r);

    engine = vantrel_engine_new();
    if (!engine) return 1;
    r = vantrel_convert(engine, &src, &bottomUp);
    if (r != RESULT_OK) return reportFailure("vantrel_convert to BGRA", r);
    r = vantrel_convert(engine, &src, &topDown);
    if (r != RESULT_OK) return reportFailure("vantrel_convert to RGB24", r);
    /* The top-left pixel is the first of RGB24 and of BGRA's last row. */
    printf("top-left: RGB24 %u %u %u, BGRA %u %u %u %u\n", rgb[0], rgb[1], rgb[2], bgra[(H - 1) * W * 4],
           bgra[(H - 1) * W * 4 + 1], bgra[(H - 1) * W * 4 + 2], bgra[(H - 1) * W * 4 + 3]);
    if (rgb[0] != bgra[(H - 1) * W * 4 + 2] || rgb[2] != bgra[(H - 1) * W * 4] || bgra[3] != 255) return 1;

    /* A 40 x 20 window at (10, 4): x and y even for 4:2:0. */
    r = vantrel_picture_crop(&src, 10, 4, 40, 20, &window);
    if (r != RESULT_OK) return reportFailure("vantrel_picture_crop", r);
    r = vantrel_picture_fill(&small, VANTREL_FORMAT_RGB24, 40, 20, rgb, sizeof rgb);
    if (r == RESULT_OK) r = vantrel_convert(engine, &window, &small);
    if (r != RESULT_OK) return reportFailure("vantrel_convert of a window", r);
    printf("window's first pixel: %u %u %u\n", rgb[0], rgb[1], rgb[2]);

    /* An odd offset cannot start a chroma sample: refused, nothing written. */
    r = vantrel_picture_crop(&src, 11, 4, 40, 20, &window);
    printf("crop at x = 11: %s\n", vantrel_result_name(r));
    vantrel_engine_free(engine);
    return r == RESULT_UNSUPPORTED ? 0 : 1;
}
