/* A small host: makes a frame, crops it through the library and says what it
 * did.  Uses nothing but vantrel.h and the exported functions. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantrel.h"

int main(void) {
    enum { W = 320, H = 240, CW = 160, CH = 120 };
    unsigned char *src = malloc(W * H * 3 / 2);
    unsigned char *dst = malloc(CW * CH * 3 / 2);
    if (!src || !dst) return 1;
    /* A luma gradient and flat chroma. */
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) src[y * W + x] = (unsigned char)(16 + (x + y) * 219 / (W + H));
    memset(src + W * H, 128, W * H / 2);

    VantrelHandle h = Vantrel_New();
    if (!h) return 1;
    uint32_t v = Vantrel_GetVersion();
    printf("Vantrel %u.%u.%u.%u\n", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);

    VideoFrame in = {VIDEO_FORMAT_YUV420, src, W * H * 3 / 2, W, H};
    VideoFrame out = {VIDEO_FORMAT_YUV420, dst, CW * CH * 3 / 2, CW, CH};
    int32_t r = Vantrel_YUVClip(h, &in, 80, 60, &out);
    printf("crop %ux%u at (80, 60) out of %ux%u: result %d, first luma byte %u (source %u)\n", CW, CH, W, H,
           (int)r, dst[0], src[60 * W + 80]);
    Vantrel_Delete(h);
    free(src);
    free(dst);
    return r == RESULT_OK ? 0 : 1;
}
