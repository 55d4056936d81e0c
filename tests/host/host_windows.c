/* Loads Vantrel.dll with LoadLibrary, as a Windows host would: every export
 * by name and by ordinal, real work through each of them, and the version
 * resource read back.  On 32-bit Windows the calls go through __stdcall
 * pointers from a stack at every 4-byte alignment; on 64-bit Windows, with
 * its one calling convention and 16-byte stack, through typed pointers. */
#include <windows.h>

#include "host_common.h"

#if defined(__i386__)
/* Calls fn with nargs 32-bit arguments from a stack lying `misalign` bytes
 * below a 16-byte boundary; *balanced tells whether the callee removed
 * exactly its arguments and kept the callee-saved registers. */
uint32_t callWithStack(const void* fn, const uintptr_t* args, uint32_t nargs, uint32_t misalign, uint32_t* balanced);
/* The function is cdecl, with its own arguments from 8(%ebp) up. It rounds esp down to 16,
   subtracts misalign and notes the result in ebx and ebp in edi, then pushes the arguments last to
   first. A stdcall callee removes them, so esp must equal ebx again after the call. The alignment
   is set before the pushes: with misalign 4 and three arguments, esp is back on a 16-byte boundary
   at the call. The callee's result stays in eax throughout, and restoring esp from ebp recovers
   even when arguments were left behind. */
__asm__(
    ".text\n"
    ".globl _callWithStack\n"
    "_callWithStack:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 8(%ebp), %eax\n"
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "    movl 20(%ebp), %edx\n"
    "    andl $-16, %esp\n"
    "    subl %edx, %esp\n"
    "    movl %esp, %ebx\n"
    "    movl %ebp, %edi\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    decl %ecx\n"
    "    pushl (%esi,%ecx,4)\n"
    "    jmp 1b\n"
    "2:  call *%eax\n"
    "    xorl %ecx, %ecx\n"
    "    cmpl %esp, %ebx\n"
    "    sete %cl\n"
    "    cmpl %ebp, %edi\n"
    "    je 3f\n"
    "    xorl %ecx, %ecx\n"
    "3:  movl 24(%ebp), %edx\n"
    "    movl %ecx, (%edx)\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");
#endif

/* The order is part of the test: entry i must be the export with ordinal i + 1, which main checks
   by looking each one up both ways. */
static const char* const kNames[7] = {"Vantrel_Delete",      "Vantrel_GetVersion", "Vantrel_New",
                                      "Vantrel_PCMResample", "Vantrel_YUVClip",    "Vantrel_YUVResample",
                                      "Vantrel_YUVToRGB"};
/* Indices into kNames and fn, so the order must follow the names. The plain word DELETE would
   clash with a macro of the Windows headers. */
enum { DELETE_, VERSION_, NEW_, PCM_, CLIP_, RESAMPLE_, RGB_ };
/* Filled by main before the first call; main stops if a lookup failed, so the call helpers do not
   test for null. */
static const void* fn[7];

#if defined(__i386__)
/* One call from a stack `misalign` bytes below a 16-byte boundary. */
static uintptr_t callOnce(int which, const uintptr_t* args, uint32_t nargs, uint32_t misalign) {
    uint32_t balanced = 0;
    /* On 32-bit x86 a handle, a signed result and the version all come back in eax, so one return
       type serves every export. */
    uintptr_t r = callWithStack(fn[which], args, nargs, misalign, &balanced);
    CHECK(balanced);
    return r;
}
#else
/* GetProcAddress gives no type to check against, so these must match the prototypes in the header. */
typedef VantrelHandle (*NewFn)(void);
typedef int32_t (*DeleteFn)(VantrelHandle);
typedef uint32_t (*VersionFn)(void);
typedef int32_t (*PcmFn)(VantrelHandle, const AudioFrame*, AudioFrame*);
typedef int32_t (*ClipFn)(VantrelHandle, const VideoFrame*, uint32_t, uint32_t, VideoFrame*);
typedef int32_t (*VideoFn)(VantrelHandle, const VideoFrame*, VideoFrame*);

/* The ABI fixes the stack's alignment: nothing to vary. */
static uintptr_t callOnce(int which, const uintptr_t* a, uint32_t nargs, uint32_t misalign) {
    /* Calls without arguments pass a null array, so a[0] may be read only when nargs is not 0. */
    VantrelHandle h = nargs ? (VantrelHandle)a[0] : NULL;
    (void)misalign;
    switch (which) {
    case NEW_: return (uintptr_t)((NewFn)fn[NEW_])();
    /* The cast to uint32_t stops a negative result from being sign-extended to 64 bits: -1 becomes
       0xFFFFFFFF. Callers therefore compare with a uint32_t or cast back to int32_t. */
    case DELETE_: return (uint32_t)((DeleteFn)fn[DELETE_])(h);
    case VERSION_: return ((VersionFn)fn[VERSION_])();
    case PCM_: return (uint32_t)((PcmFn)fn[PCM_])(h, (const AudioFrame*)a[1], (AudioFrame*)a[2]);
    case CLIP_:
        return (uint32_t)((ClipFn)fn[CLIP_])(h, (const VideoFrame*)a[1], (uint32_t)a[2], (uint32_t)a[3],
                                             (VideoFrame*)a[4]);
    /* RESAMPLE_ and RGB_ share one signature, so the index picks the pointer. */
    default: return (uint32_t)((VideoFn)fn[which])(h, (const VideoFrame*)a[1], (VideoFrame*)a[2]);
    }
}
#endif

/* A call without side effects, from every entry alignment a caller may
 * give: the results must agree. */
static uintptr_t call(int which, const uintptr_t* args, uint32_t nargs) {
    uintptr_t result = 0;
    uint32_t misalign;
    /* The offsets are 0, 4, 8 and 12, and the first result is the reference. On 64-bit Windows
       this is the same call made four times. The descriptors are not reset between runs, so a call
       that changes a size in its output frame needs callOnce instead. */
    for (misalign = 0; misalign < 16; misalign += 4) {
        uintptr_t r = callOnce(which, args, nargs, misalign);
        if (misalign == 0) result = r;
        CHECK(r == result);
    }
    return result;
}

static void checkString(const void* info, const char* name, const char* expected) {
    char key[128];
    char* value = NULL;
    UINT length = 0;
    /* The path selects one string table by its language and code page; strings stored under
       another pair are not found. */
    snprintf(key, sizeof key, "\\StringFileInfo\\040904b0\\%s", name);
    CHECK(VerQueryValueA(info, key, (void**)&value, &length));
    /* A failed query leaves value null, and the comparison is skipped. On success it points into
       info, so it must not be freed on its own. */
    if (value) {
        /* CHECK prints only the expression, so the text actually found is shown here. */
        if (strcmp(value, expected) != 0) fprintf(stderr, "%s is \"%s\"\n", name, value);
        CHECK(strcmp(value, expected) == 0);
    }
}

static void checkVersionResource(const char* path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    CHECK(size != 0);
    /* A size of 0 means there is no version resource to read, and the remaining checks would have
       no data. */
    if (!size) return;
    void* info = malloc(size);
    CHECK(GetFileVersionInfoA(path, 0, size, info));
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    /* The root path "\\" yields the fixed block, again as a pointer into info. */
    CHECK(VerQueryValueA(info, "\\", (void**)&fixed, &length));
    if (fixed) {
        /* Each 32-bit half packs two 16-bit numbers: 0x00010000 is 1, 0 and 0x00000002 is 0, 2,
           which agrees with the "1, 0, 0, 2" strings below. */
        CHECK(fixed->dwFileVersionMS == 0x00010000u && fixed->dwFileVersionLS == 0x00000002u);
        CHECK(fixed->dwProductVersionMS == 0x00010000u && fixed->dwProductVersionLS == 0x00000002u);
        CHECK(fixed->dwFileType == VFT_DLL);
    }
    checkString(info, "FileVersion", "1, 0, 0, 2");
    checkString(info, "ProductVersion", "1, 0, 0, 2");
    checkString(info, "InternalName", "Vantrel");
    checkString(info, "OriginalFilename", "Vantrel.dll");
    /* Freed last, because fixed and the strings lie inside this block. */
    free(info);
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "Vantrel.dll";
    HMODULE lib = LoadLibraryA(path);
    if (!lib) {
        fprintf(stderr, "cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
        return 1;
    }
    int i;
    for (i = 0; i < 7; ++i) {
        FARPROC byName = GetProcAddress(lib, kNames[i]);
        /* Ordinals start at 1, hence i + 1. Both lookups must give the same address. */
        FARPROC byOrdinal = GetProcAddress(lib, MAKEINTRESOURCEA(i + 1));
        CHECK(byName != NULL);
        CHECK(byName == byOrdinal);
        fn[i] = (const void*)byName;
    }
    /* The calls below go through fn without a null test, so a missing export has to end the run
       here. */
    if (g_failures) return 1;

    CHECK(call(VERSION_, NULL, 0) == 0x01000002u);
    {
        uintptr_t args[1] = {0};
        /* Deleting a null handle releases nothing, so it can be repeated at every alignment. */
        CHECK(call(DELETE_, args, 1) == (uint32_t)RESULT_OK);
    }
    {
        /* One array of zeros serves both calls, but nargs must be each export's true count. A
           stdcall callee removes a fixed number of bytes, and a wrong count would fail the balance
           check. */
        uintptr_t args[5] = {0, 0, 0, 0, 0};
        CHECK((int32_t)call(CLIP_, args, 5) == RESULT_INVALID_PARAM);
        CHECK((int32_t)call(PCM_, args, 3) == RESULT_INVALID_PARAM);
    }

    /* Made once only: call would create four handles and return just the first, leaving three
       undeleted. */
    VantrelHandle h = (VantrelHandle)callOnce(NEW_, NULL, 0, 4);
    CHECK(h != NULL);
    {
        unsigned char* src = (unsigned char*)malloc(64 * 48 * 3 / 2);
        unsigned char* dst = (unsigned char*)calloc(32 * 16 * 3 / 2, 1);
        VideoFrame s = {VIDEO_FORMAT_YUV420, src, 64 * 48 * 3 / 2, 64, 48};
        VideoFrame d = {VIDEO_FORMAT_YUV420, dst, 32 * 16 * 3 / 2, 32, 16};
        /* The order is that of the export's parameters: handle, source, left 8, top 4,
           destination. The frames go in as addresses, so d is updated in place. */
        uintptr_t args[5] = {(uintptr_t)h, (uintptr_t)&s, 8, 4, (uintptr_t)&d};
        fillTestFrame(src, 64, 48);
        CHECK((int32_t)call(CLIP_, args, 5) == RESULT_OK);
        CHECK(cropMatches(src, dst));
        free(src);
        free(dst);
    }
    {
        uintptr_t args[3] = {(uintptr_t)h, 0, 0};
        CHECK((int32_t)call(RESAMPLE_, args, 3) == RESULT_INVALID_PARAM);
        CHECK((int32_t)call(RGB_, args, 3) == RESULT_INVALID_PARAM);
        CHECK((int32_t)call(PCM_, args, 3) == RESULT_INVALID_PARAM);
    }
    {
        /* A flat frame halved (the fast path) and enlarged (the filter). */
        unsigned char src[64 * 48 * 3 / 2], half[32 * 24 * 3 / 2], large[80 * 60 * 3 / 2];
        /* Both outputs are exactly full, 1152 and 7200 bytes, so the same descriptors can serve
           all four runs. */
        VideoFrame s = {VIDEO_FORMAT_YUV420, src, sizeof src, 64, 48};
        VideoFrame dh = {VIDEO_FORMAT_YUV420, half, sizeof half, 32, 24};
        VideoFrame dl = {VIDEO_FORMAT_YUV420, large, sizeof large, 80, 60};
        uintptr_t toHalf[3] = {(uintptr_t)h, (uintptr_t)&s, (uintptr_t)&dh};
        uintptr_t toLarge[3] = {(uintptr_t)h, (uintptr_t)&s, (uintptr_t)&dl};
        fillFlatFrame(src, 64, 48);
        CHECK((int32_t)call(RESAMPLE_, toHalf, 3) == RESULT_OK);
        CHECK(isFlatFrame(half, 32, 24));
        CHECK((int32_t)call(RESAMPLE_, toLarge, 3) == RESULT_OK);
        CHECK(isFlatFrame(large, 80, 60));
    }
    {
        /* Equal rates: stereo in, the left channel out. */
        int16_t stereo[2 * PCM_FRAMES], mono[2 * PCM_FRAMES];
        AudioFrame in = {AUDIO_FORMAT_S16, stereo, sizeof stereo, CHANNEL_MODE_STEREO, 44100};
        AudioFrame out = {AUDIO_FORMAT_S16, mono, sizeof mono, CHANNEL_MODE_MONO_LEFT, 44100};
        uintptr_t args[3] = {(uintptr_t)h, (uintptr_t)&in, (uintptr_t)&out};
        fillStereo(stereo);
        /* A single call, since success cuts out.size from 256 to 128 and a repeat would start with
           a smaller capacity. */
        CHECK((int32_t)callOnce(PCM_, args, 3, 12) == RESULT_OK);
        CHECK(out.size == PCM_FRAMES * 2);
        CHECK(isLeftOf(mono, stereo));
    }
    {
        /* 40 x 16 of Y 128, U 255 (the last plane), V 128: every pixel is
         * blue 255, green 79, red 129, green 79.  Run from every stack
         * alignment, through the SIMD kernels this processor has. */
        unsigned char src[40 * 16 * 3 / 2];
        unsigned char dst[40 * 16 * 4];
        VideoFrame s = {VIDEO_FORMAT_YUV420, src, sizeof src, 40, 16};
        VideoFrame d = {VIDEO_FORMAT_RGB32, dst, sizeof dst + 1, 40, 16};
        uintptr_t args[3] = {(uintptr_t)h, (uintptr_t)&s, (uintptr_t)&d};
        unsigned i, misalign;
        memset(src, 128, sizeof src);
        memset(src + 40 * 16 * 5 / 4, 255, 40 * 16 / 4);
        for (misalign = 0; misalign < 16; misalign += 4) {
            memset(dst, 0, sizeof dst);
            /* The previous run left the exact size of 2560 here. Without the reset, the size check
               would pass even if the export wrote nothing to it. Clearing dst likewise keeps old
               pixels from passing as new ones. */
            d.size = sizeof dst + 1;
            CHECK((int32_t)callOnce(RGB_, args, 3, misalign) == RESULT_OK);
            CHECK(d.size == sizeof dst);
            for (i = 0; i < 40 * 16; ++i)
                CHECK(dst[4 * i] == 255 && dst[4 * i + 1] == 79 && dst[4 * i + 2] == 129 && dst[4 * i + 3] == 79);
        }
    }
    {
        uintptr_t args[1] = {(uintptr_t)h};
        /* Once only, because the handle is no longer valid after the first delete. */
        CHECK(callOnce(DELETE_, args, 1, 8) == (uint32_t)RESULT_OK);
    }
    /* Reads the resource through the path, not through the loaded module. */
    checkVersionResource(path);
    FreeLibrary(lib);
    if (g_failures) {
        fprintf(stderr, "%d check(s) failed\n", g_failures);
        return 1;
    }
    printf("host: all checks passed\n");
    return 0;
}
