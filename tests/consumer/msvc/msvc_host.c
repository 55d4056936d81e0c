/* A host for the Microsoft toolchain's conventions, built with clang for
 * i686-pc-windows-msvc or x86_64-pc-windows-msvc and linked by lld-link
 * against the SDK's Vantrel.lib and Corvane.lib.  No C runtime: the entry point calls the exports and
 * reports through kernel32 alone. */
#include <stddef.h>

#include "corvane.h"
#include "vantrel.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);

/* The compiler may call these for plain loops; without a C runtime they are ours. */
void* memset(void* d, int c, size_t n) {
    volatile unsigned char* p = d;
    while (n--) *p++ = (unsigned char)c;
    return d;
}
void* memcpy(void* d, const void* s, size_t n) {
    volatile unsigned char* p = d;
    const unsigned char* q = s;
    while (n--) *p++ = *q++;
    return d;
}

static void say(const char* text) {
    unsigned long length = 0, written;
    while (text[length]) ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

enum { WS = 64, HS = 48, WD = 32, HD = 16 };
static unsigned char src[WS * HS * 3 / 2];
static unsigned char dst[WD * HD * 3 / 2];

int __stdcall hostEntry(void) {
    unsigned i, failures = 0;
    VideoFrame in = {VIDEO_FORMAT_YUV420, src, sizeof src, WS, HS};
    VideoFrame out = {VIDEO_FORMAT_YUV420, dst, sizeof dst, WD, HD};
    AudioFrame a = {AUDIO_FORMAT_S16, src, 64, CHANNEL_MODE_STEREO, 44100};
    VantrelHandle h;
    unsigned char* block;

    for (i = 0; i < sizeof src; ++i) src[i] = (unsigned char)(i * 7 + i / WS);
    failures += Vantrel_GetVersion() != VANTREL_VERSION;
    failures += Vantrel_YUVResample(0, &in, &out) != RESULT_INVALID_PARAM;
    failures += Vantrel_YUVToRGB(0, &in, &out) != RESULT_INVALID_PARAM;
    failures += Vantrel_PCMResample(0, &a, &a) != RESULT_INVALID_PARAM;
    h = Vantrel_New();
    failures += h == 0;
    failures += Vantrel_YUVClip(h, &in, 8, 4, &out) != RESULT_OK;
    /* First luma byte of the window, and the first of its V plane. */
    failures += dst[0] != src[4 * WS + 8];
    failures += dst[WD * HD] != src[WS * HS + 2 * (WS / 2) + 4];
    failures += Vantrel_Delete(h) != RESULT_OK;

    block = ZT_Aligned_Malloc(128, 64);
    failures += block == 0 || ((uintptr_t)block & 63) != 0;
    if (block) {
        ZT_MemoryCopy(block, src, 128);
        ZT_ZeroMemory(block, 64);
        failures += block[63] != 0 || block[64] != src[64];
        ZT_Aligned_Free(block);
    }

    say(failures ? "msvc host: FAILED\r\n" : "msvc host: Vantrel.lib and Corvane.lib link and run\r\n");
    ExitProcess(failures ? 1 : 0);
    return 0;
}
