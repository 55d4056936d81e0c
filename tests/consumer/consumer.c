/* A host built against the installed SDK: it sees vantrel.h, corvane.h and
 * the libraries and nothing of the source tree.  It proves that the
 * package links (every export and the companion's four functions, with the
 * calling convention of the platform) and that the library it loads works. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "corvane.h"
#include "vantrel.h"

static int failures = 0;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

enum { WS = 64, HS = 48, WD = 32, HD = 16, LEFT = 8, TOP = 4 };

static unsigned char src[WS * HS * 3 / 2];
static unsigned char dst[WD * HD * 3 / 2];

/* The window (LEFT, TOP) of WD x HD in all three planes. */
static int cropIsRight(void) {
    unsigned x, y;
    for (y = 0; y < HD; ++y)
        for (x = 0; x < WD; ++x)
            if (dst[y * WD + x] != src[(TOP + y) * WS + LEFT + x]) return 0;
    for (y = 0; y < HD / 2; ++y)
        for (x = 0; x < WD / 2; ++x) {
            unsigned s = (TOP / 2 + y) * (WS / 2) + LEFT / 2 + x, d = y * (WD / 2) + x;
            if (dst[WD * HD + d] != src[WS * HS + s]) return 0;
            if (dst[WD * HD * 5 / 4 + d] != src[WS * HS * 5 / 4 + s]) return 0;
        }
    return 1;
}

int main(void) {
    unsigned i;
    VantrelHandle h;
    VideoFrame in = {VIDEO_FORMAT_YUV420, src, sizeof src, WS, HS};
    VideoFrame out = {VIDEO_FORMAT_YUV420, dst, sizeof dst, WD, HD};
    AudioFrame a = {AUDIO_FORMAT_S16, src, 64, CHANNEL_MODE_STEREO, 44100};
    unsigned char* block;

    CHECK(Vantrel_GetVersion() == VANTREL_VERSION);

    /* Every export is reachable; a null handle is refused before anything else. */
    CHECK(Vantrel_Delete(NULL) == RESULT_OK);
    CHECK(Vantrel_YUVClip(NULL, &in, 0, 0, &out) == RESULT_INVALID_PARAM);
    CHECK(Vantrel_YUVResample(NULL, &in, &out) == RESULT_INVALID_PARAM);
    CHECK(Vantrel_YUVToRGB(NULL, &in, &out) == RESULT_INVALID_PARAM);
    CHECK(Vantrel_PCMResample(NULL, &a, &a) == RESULT_INVALID_PARAM);

    for (i = 0; i < sizeof src; ++i) src[i] = (unsigned char)(i * 7 + i / WS);
    memset(dst, 0xAA, sizeof dst);
    h = Vantrel_New();
    CHECK(h != NULL);
    CHECK(Vantrel_YUVClip(h, &in, LEFT, TOP, &out) == RESULT_OK);
    CHECK(cropIsRight());
    CHECK(out.size == sizeof dst);
    /* A misaligned window is refused and writes nothing. */
    memset(dst, 0xAA, sizeof dst);
    CHECK(Vantrel_YUVClip(h, &in, 2, 0, &out) == RESULT_UNSUPPORTED);
    CHECK(dst[0] == 0xAA && dst[sizeof dst - 1] == 0xAA);
    CHECK(Vantrel_Delete(h) == RESULT_OK);

    /* The companion, called directly as a host may. */
    block = (unsigned char*)ZT_Aligned_Malloc(256, 64);
    CHECK(block != NULL);
    if (block) {
        CHECK(((uintptr_t)block & 63) == 0);
        ZT_MemoryCopy(block, src, 256);
        CHECK(memcmp(block, src, 256) == 0);
        ZT_ZeroMemory(block, 100);
        CHECK(block[0] == 0 && block[99] == 0 && block[100] == src[100]);
        ZT_Aligned_Free(block);
    }

    if (failures) {
        fprintf(stderr, "consumer: %d check(s) failed\n", failures);
        return 1;
    }
    printf("consumer: Vantrel %u.%u.%u.%u works from the installed package\n", VANTREL_VERSION >> 24,
           (VANTREL_VERSION >> 16) & 255u, (VANTREL_VERSION >> 8) & 255u, VANTREL_VERSION & 255u);
    return 0;
}
