/* vantrel_scale: one picture through the three methods, a bottom-up
 * destination, a flat field that stays flat, and a refused call. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantrel_ext.h"

static int check(const char* what, int32_t r) {
    printf("%-40s %s\n", what, vantrel_result_name(r));
    return r == RESULT_OK ? 0 : 1;
}

int main(void) {
    enum { SW = 64, SH = 48, DW = 40, DH = 30 };
    uint8_t *src = malloc(SW * SH * 3 / 2), *dst = malloc(DW * DH * 3 / 2);
    VantrelEngine* engine = vantrel_engine_new();
    VantrelPicture in, out;
    int failures = 0, x, y;
    size_t i;
    if (!src || !dst || !engine) return 1;

    /* A tight I420 picture: a luma ramp, neutral chroma. */
    for (y = 0; y < SH; ++y)
        for (x = 0; x < SW; ++x) src[y * SW + x] = (uint8_t)(16 + 3 * x);
    memset(src + SW * SH, 128, SW * SH / 2);
    failures += check("fill source", vantrel_picture_fill(&in, VANTREL_FORMAT_I420, SW, SH, src, SW * SH * 3 / 2));
    failures +=
        check("fill destination", vantrel_picture_fill(&out, VANTREL_FORMAT_I420, DW, DH, dst, DW * DH * 3 / 2));

    failures += check("exact 64x48 -> 40x30", vantrel_scale(engine, &in, &out, VANTREL_SCALE_EXACT));
    printf("  first luma row: %d %d %d ... %d\n", dst[0], dst[1], dst[2], dst[DW - 1]);
    /* 64x48 -> 40x30 keeps the aspect but 40 is no multiple of 4 for the
     * seven exports: AUTO uses their tent filter instead of refusing. */
    failures += check("auto 64x48 -> 40x30", vantrel_scale(engine, &in, &out, VANTREL_SCALE_AUTO));
    printf("  first luma row: %d %d %d ... %d\n", dst[0], dst[1], dst[2], dst[DW - 1]);
    failures += check("fast 64x48 -> 40x30", vantrel_scale(engine, &in, &out, VANTREL_SCALE_FAST));
    printf("  first luma row: %d %d %d ... %d\n", dst[0], dst[1], dst[2], dst[DW - 1]);

    /* The same destination bottom-up: the last row first in memory, strides
     * negative.  Row 0 of the picture now lies at the end of each plane. */
    out.plane[0] = dst + (DH - 1) * DW;
    out.stride[0] = -DW;
    out.plane[1] = dst + DW * DH + (DH / 2 - 1) * (DW / 2);
    out.stride[1] = -(DW / 2);
    out.plane[2] = dst + DW * DH * 5 / 4 + (DH / 2 - 1) * (DW / 2);
    out.stride[2] = -(DW / 2);
    failures += check("exact, bottom-up destination", vantrel_scale(engine, &in, &out, VANTREL_SCALE_EXACT));
    printf("  last row in memory is the top: %d %d %d\n", dst[(DH - 1) * DW], dst[(DH - 1) * DW + 1],
           dst[(DH - 1) * DW + 2]);

    /* A flat field stays flat with the exact method, at any ratio. */
    memset(src, 16, SW * SH);
    failures += check("exact, flat luma 16", vantrel_scale(engine, &in, &out, VANTREL_SCALE_EXACT));
    for (i = 0; i < (size_t)DW * DH; ++i)
        if (dst[i] != 16) {
            printf("  not flat at %u: %d\n", (unsigned)i, dst[i]);
            ++failures;
            break;
        }

    /* Formats must match: nothing is written. */
    out.format = VANTREL_FORMAT_YV12;
    if (vantrel_scale(engine, &in, &out, VANTREL_SCALE_EXACT) != RESULT_UNSUPPORTED) ++failures;
    printf("%-40s %s\n", "I420 to YV12 (refused)", vantrel_result_name(RESULT_UNSUPPORTED));

    vantrel_engine_free(engine);
    free(src);
    free(dst);
    printf("%s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
