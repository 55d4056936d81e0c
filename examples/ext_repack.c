/* The extended API's repack: NV12 to I420 and back (nothing lost), and
 * I444 to NV21 through the chroma filter (the mean of each 2 x 2 block,
 * rounded half up). */
#include <stdlib.h>
#include <string.h>

#include "example_common.h"
#include "vantrel_ext.h"

#define W 5
#define H 3

int main(void) {
    static uint8_t nv12[64], i420[64], back[64], i444[64], nv21[64];
    VantrelPicture a, b, c, full, out;
    VantrelEngine* engine = vantrel_engine_new();
    size_t bytes = 0, i;
    int32_t r;
    if (!engine) return 1;

    /* 5 x 3: chroma 3 x 2 pairs, the odd sides rounded up. */
    r = vantrel_picture_size(VANTREL_FORMAT_NV12, W, H, &bytes);
    if (r != RESULT_OK) return reportFailure("vantrel_picture_size", r);
    printf("NV12 %dx%d: %u bytes\n", W, H, (unsigned)bytes);
    for (i = 0; i < bytes; ++i) nv12[i] = (uint8_t)(i * 7);
    vantrel_picture_fill(&a, VANTREL_FORMAT_NV12, W, H, nv12, sizeof nv12);
    vantrel_picture_fill(&b, VANTREL_FORMAT_I420, W, H, i420, sizeof i420);
    vantrel_picture_fill(&c, VANTREL_FORMAT_NV12, W, H, back, sizeof back);
    r = vantrel_repack(engine, &a, &b);
    if (r == RESULT_OK) r = vantrel_repack(engine, &b, &c);
    if (r != RESULT_OK) return reportFailure("vantrel_repack", r);
    printf("NV12 -> I420 -> NV12 gives the frame back: %s\n", memcmp(nv12, back, bytes) == 0 ? "yes" : "no");
    if (memcmp(nv12, back, bytes) != 0) return 1;

    vantrel_picture_fill(&full, VANTREL_FORMAT_I444, W, H, i444, sizeof i444);
    memset(i444, 0, sizeof i444);
    full.plane[1][0] = 1, full.plane[1][1] = 2, full.plane[1][W] = 2, full.plane[1][W + 1] = 2; /* U block */
    vantrel_picture_fill(&out, VANTREL_FORMAT_NV21, W, H, nv21, sizeof nv21);
    r = vantrel_repack(engine, &full, &out);
    if (r != RESULT_OK) return reportFailure("vantrel_repack I444", r);
    /* NV21 pairs are V, U: the first U is (1 + 2 + 2 + 2 + 2) / 4 = 2. */
    printf("first U of the 4:2:0 chroma: %u\n", out.plane[1][1]);
    vantrel_engine_free(engine);
    return out.plane[1][1] == 2 ? 0 : 1;
}
