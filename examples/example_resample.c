/* Scales a 640x360 frame three ways through one context: enlarged to
 * 1280x720 (tent filter), reduced to 320x180 with the same aspect (the fast
 * path), and to 400x400 (tent filter, aspect changed).  The context keeps
 * the scaler's scratch buffer between the calls. */
#include <stdlib.h>

#include "example_common.h"
#include "example_picture.h"

static int scaleTo(VantrelHandle h, const VideoFrame* in, uint32_t w, uint32_t hgt) {
    uint32_t bytes = w * hgt * 3 / 2;
    unsigned char* dst = malloc(bytes);
    VideoFrame out = {VIDEO_FORMAT_YUV420, dst, bytes, w, hgt};
    int32_t r;
    if (!dst) return 1;
    r = Vantrel_YUVResample(h, in, &out);
    if (r == RESULT_OK) {
        /* The centre pixel and the planes' first chroma samples. */
        printf("%ux%u -> %ux%u: luma at the centre %u, first V %u, first U %u\n", in->width, in->height, w, hgt,
               dst[(hgt / 2) * w + w / 2], dst[w * hgt], dst[w * hgt * 5 / 4]);
    }
    free(dst);
    return r == RESULT_OK ? 0 : reportFailure("Vantrel_YUVResample", r);
}

int main(void) {
    enum { W = 640, H = 360 };
    unsigned char* src = malloc(W * H * 3 / 2);
    VideoFrame in = {VIDEO_FORMAT_YUV420, NULL, W * H * 3 / 2, W, H};
    VantrelHandle h;
    int failed = 0;
    if (!src) return 1;
    fillPicture(src, W, H);
    in.data = src;

    h = Vantrel_New();
    if (!h) return reportFailure("Vantrel_New", RESULT_NO_MEMORY);
    failed |= scaleTo(h, &in, 1280, 720);
    failed |= scaleTo(h, &in, 320, 180);
    failed |= scaleTo(h, &in, 400, 400);
    {
        /* Same aspect, but 90 rows are not a multiple of 4: the fast path
         * refuses the size, and there is no fallback. */
        unsigned char dst[160 * 90 * 3 / 2];
        VideoFrame out = {VIDEO_FORMAT_YUV420, dst, sizeof dst, 160, 90};
        int32_t r = Vantrel_YUVResample(h, &in, &out);
        printf("640x360 -> 160x90: %s (expected RESULT_UNSUPPORTED)\n", resultName(r));
    }
    Vantrel_Delete(h);
    free(src);
    return failed;
}
