/* Shared checks of the host programs: the library as a host sees it, through
 * the exported functions alone. */
#ifndef HOST_COMMON_H
#define HOST_COMMON_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantrel.h"

static int g_failures = 0;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++g_failures;                                                            \
        }                                                                            \
    } while (0)

/* A 64 x 48 planar frame whose every byte tells its plane, row and column. */
static void fillTestFrame(unsigned char* p, unsigned w, unsigned h) {
    unsigned i;
    for (i = 0; i < w * h * 3 / 2; ++i) p[i] = (unsigned char)(i * 7 + i / w);
}

/* The crop of (8, 4) of a 64 x 48 frame to 32 x 16, checked byte by byte. */
static int cropMatches(const unsigned char* src, const unsigned char* dst) {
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

/* A 64 x 48 frame of one value per plane (Y 50, V 100, U 200), which every
 * scaler must keep flat. */
static void fillFlatFrame(unsigned char* p, unsigned w, unsigned h) {
    memset(p, 50, w * h);
    memset(p + w * h, 100, w * h / 4);
    memset(p + w * h * 5 / 4, 200, w * h / 4);
}
static int isFlatFrame(const unsigned char* p, unsigned w, unsigned h) {
    unsigned i;
    for (i = 0; i < w * h * 3 / 2; ++i)
        if (p[i] != (i < w * h ? 50 : i < w * h * 5 / 4 ? 100 : 200)) return 0;
    return 1;
}

/* Stereo 16-bit samples at one rate: mono-left output is the left samples. */
enum { PCM_FRAMES = 64 };
static void fillStereo(int16_t* samples) {
    unsigned i;
    for (i = 0; i < 2 * PCM_FRAMES; ++i) samples[i] = (int16_t)(i % 2 ? -1000 - (int)i : 1000 + (int)i * 37);
}
static int isLeftOf(const int16_t* mono, const int16_t* stereo) {
    unsigned i;
    for (i = 0; i < PCM_FRAMES; ++i)
        if (mono[i] != stereo[2 * i]) return 0;
    return 1;
}

#endif
