/* Shared checks of the host programs: the library as a host sees it, through
 * the exported functions alone. */
#ifndef HOST_COMMON_H
#define HOST_COMMON_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantrel.h"

static int g_failures = 0;

#define CHECK(cond)                                                           \
    do {                                                                      \
        if (!(cond)) {                                                        \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++g_failures;                                                     \
        }                                                                     \
    } while (0)

/* A 64 x 48 planar frame whose every byte tells its plane, row and column. */
static void fillTestFrame(unsigned char *p, unsigned w, unsigned h) {
    unsigned i;
    for (i = 0; i < w * h * 3 / 2; ++i) p[i] = (unsigned char)(i * 7 + i / w);
}

/* The crop of (8, 4) of a 64 x 48 frame to 32 x 16, checked byte by byte. */
static int cropMatches(const unsigned char *src, const unsigned char *dst) {
    const unsigned ws = 64, hs = 48, wd = 32, hd = 16, left = 8, top = 4;
    unsigned r, c;
    for (r = 0; r < hd; ++r)
        for (c = 0; c < wd; ++c)
            if (dst[r * wd + c] != src[(top + r) * ws + left + c]) return 0;
    for (r = 0; r < hd / 2; ++r)
        for (c = 0; c < wd / 2; ++c) {
            unsigned sOff = (top / 2 + r) * (ws / 2) + left / 2 + c;
            unsigned dOff = r * (wd / 2) + c;
            if (dst[wd * hd + dOff] != src[ws * hs + sOff]) return 0;
            if (dst[wd * hd * 5 / 4 + dOff] != src[ws * hs * 5 / 4 + sOff]) return 0;
        }
    return 1;
}

#endif
