/* The extended API for the Microsoft toolchain: built with clang for the
 * MSVC targets and linked by lld-link against the SDK's VantrelExt.lib
 * (cdecl, plain names).  No C runtime, as msvc_host.c. */
#include <stddef.h>

#include "vantrel_ext.h"

/* Converts a white 8x4 I444 picture to RGB24 and reports the outcome as text and as the exit code.
   With no runtime beneath it, the program declares the system calls it needs, supplies its own
   memory functions and starts in hostEntry. Failures add up without stopping the run, and only the
   end looks at the sum. */
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);

void* memset(void* d, int c, size_t n) {
    /* The compiler may emit calls to memset and memcpy by itself, so both must exist here. Without
       volatile it could turn the loop into a call to the very function it is in. */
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

static unsigned char yuv[8 * 4 * 3], rgb[8 * 4 * 3];

int __stdcall hostEntry(void) {
    unsigned i, failures = 0;
    size_t bytes = 0;
    VantrelPicture src, dst;
    VantrelEngine* engine;

    failures += vantrel_ext_version() != VANTREL_EXT_VERSION;
    /* The whole || expression is one 0 or 1, so a failed call and a wrong size count as one
       failure. */
    failures += vantrel_picture_size(VANTREL_FORMAT_I444, 8, 4, &bytes) != RESULT_OK || bytes != sizeof yuv;
    failures += vantrel_picture_fill(&src, VANTREL_FORMAT_I444, 8, 4, yuv, sizeof yuv) != RESULT_OK;
    failures += vantrel_picture_fill(&dst, VANTREL_FORMAT_RGB24, 8, 4, rgb, sizeof rgb) != RESULT_OK;
    /* The first 32 bytes are the 8x4 luma plane, the other 64 both chroma planes. */
    for (i = 0; i < sizeof yuv; ++i) yuv[i] = i < 32 ? 235 : 128;
    src.matrix = VANTREL_MATRIX_BT2020_NCL;
    engine = vantrel_engine_new();
    failures += engine == 0;
    failures += vantrel_convert(engine, &src, &dst) != RESULT_OK;
    failures += rgb[0] != 255 || rgb[sizeof rgb - 1] != 255;
    vantrel_engine_free(engine);

    say(failures ? "msvc ext host: FAILED\r\n" : "msvc ext host: VantrelExt.lib links and runs\r\n");
    /* ExitProcess does not come back; the return below only satisfies the int result. */
    ExitProcess(failures ? 1 : 0);
    return 0;
}
