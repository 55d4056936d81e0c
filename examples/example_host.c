/* A small host: reads the version, makes a frame, crops a window out of it
 * through the library and checks what it got.  Uses nothing but vantrel.h
 * and the exported functions. */
#include <stdlib.h>

#include "example_common.h"
#include "example_picture.h"

int main(void) {
    enum { W = 320, H = 240, CW = 160, CH = 120, LEFT = 80, TOP = 60 };
    unsigned char* src = malloc(W * H * 3 / 2);
    unsigned char* dst = malloc(CW * CH * 3 / 2);
    VantrelHandle h;
    uint32_t v;
    int32_t r;
    int failed = 0;
    if (!src || !dst) return 1;
    fillPicture(src, W, H);

    h = Vantrel_New();
    if (!h) return reportFailure("Vantrel_New", RESULT_NO_MEMORY);
    v = Vantrel_GetVersion();
    printf("Vantrel %u.%u.%u.%u\n", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);

    {
        /* left a multiple of 4, top even; the window lies inside the source. */
        VideoFrame in = {VIDEO_FORMAT_YUV420, src, W * H * 3 / 2, W, H};
        VideoFrame out = {VIDEO_FORMAT_YUV420, dst, CW * CH * 3 / 2, CW, CH};
        r = Vantrel_YUVClip(h, &in, LEFT, TOP, &out);
        if (r != RESULT_OK) {
            failed = reportFailure("Vantrel_YUVClip", r);
        } else {
            /* Luma row 0 of the window is source row TOP from column LEFT; the
             * V plane follows the luma plane, the U plane the V plane. */
            int same = memcmp(dst, src + TOP * W + LEFT, CW) == 0 &&
                       dst[CW * CH] == src[W * H + (TOP / 2) * (W / 2) + LEFT / 2] &&
                       dst[CW * CH * 5 / 4] == src[W * H * 5 / 4 + (TOP / 2) * (W / 2) + LEFT / 2];
            printf("crop %ux%u at (%u, %u) out of %ux%u: %s\n", CW, CH, LEFT, TOP, W, H,
                   same ? "the window's bytes" : "WRONG BYTES");
            failed = !same;
        }
        /* A misaligned window is refused and nothing is written. */
        r = Vantrel_YUVClip(h, &in, 2, 0, &out);
        printf("crop at left 2: %s (expected RESULT_UNSUPPORTED)\n", resultName(r));
        failed |= r != RESULT_UNSUPPORTED;
    }
    Vantrel_Delete(h);
    free(src);
    free(dst);
    return failed;
}
