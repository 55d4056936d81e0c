/* The extended API's rotation: an I420 frame turned 90 degrees clockwise,
 * then mirrored; an I422 frame turned a quarter becomes I420. */
#include <stdlib.h>

#include "example_common.h"
#include "vantrel_ext.h"

#define W 6
#define H 4

static int check(const char* what, int32_t r) {
    if (r != RESULT_OK) return reportFailure(what, r);
    return 0;
}

int main(void) {
    static uint8_t a[W * H * 2], b[W * H * 2], c[W * H * 2];
    VantrelPicture src, turned, mirrored, i422, fromI422;
    VantrelEngine* engine = vantrel_engine_new();
    int x, y;
    if (!engine) return 1;

    if (check("fill", vantrel_picture_fill(&src, VANTREL_FORMAT_I420, W, H, a, sizeof a))) return 1;
    for (y = 0; y < H; ++y)
        for (x = 0; x < W; ++x) src.plane[0][y * W + x] = (uint8_t)(10 * y + x);
    /* Turned a quarter the sides swap: H x W. */
    if (check("fill", vantrel_picture_fill(&turned, VANTREL_FORMAT_I420, H, W, b, sizeof b))) return 1;
    if (check("rotate 90", vantrel_rotate(engine, &src, &turned, VANTREL_ROTATE_90))) return 1;
    /* Source column 0 read upwards is the top row: 30 20 10 0. */
    printf("turned, top row: %u %u %u %u\n", turned.plane[0][0], turned.plane[0][1], turned.plane[0][2],
           turned.plane[0][3]);
    if (turned.plane[0][0] != 30 || turned.plane[0][3] != 0) return 1;

    if (check("fill", vantrel_picture_fill(&mirrored, VANTREL_FORMAT_I420, W, H, c, sizeof c))) return 1;
    if (check("mirror", vantrel_rotate(engine, &src, &mirrored, VANTREL_MIRROR))) return 1;
    printf("mirrored, top row starts: %u %u\n", mirrored.plane[0][0], mirrored.plane[0][1]);

    /* I422 at 90 degrees: 4:4:0 chroma has no format, so dst is I420. */
    if (check("fill", vantrel_picture_fill(&i422, VANTREL_FORMAT_I422, W, H, a, sizeof a))) return 1;
    if (check("fill", vantrel_picture_fill(&fromI422, VANTREL_FORMAT_I420, H, W, b, sizeof b))) return 1;
    if (check("rotate I422", vantrel_rotate(engine, &i422, &fromI422, VANTREL_ROTATE_270))) return 1;
    fromI422.format = VANTREL_FORMAT_I422;
    fromI422.width = H;
    printf("I422 turned to I422: %s\n",
           vantrel_result_name(vantrel_rotate(engine, &i422, &fromI422, VANTREL_ROTATE_270)));
    vantrel_engine_free(engine);
    return 0;
}
