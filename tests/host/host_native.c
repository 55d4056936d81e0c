/* Loads the shared library with dlopen, as a host would, and drives every
 * export through pointers looked up by name. */
#include <dlfcn.h>

#include "host_common.h"

/* dlsym returns an untyped pointer, so the compiler cannot compare these types with the exports.
   They must be kept in step with the prototypes by hand. */
typedef VantrelHandle (*NewFn)(void);
typedef int32_t (*DeleteFn)(VantrelHandle);
typedef uint32_t (*VersionFn)(void);
typedef int32_t (*PcmFn)(VantrelHandle, const AudioFrame*, AudioFrame*);
typedef int32_t (*ClipFn)(VantrelHandle, const VideoFrame*, uint32_t, uint32_t, VideoFrame*);
typedef int32_t (*VideoFn)(VantrelHandle, const VideoFrame*, VideoFrame*);

/* Exits with 1 if loading, lookup or any check fails. A failed CHECK only counts, so later checks
   still run and report. */
int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "libvantrel.so";
    /* RTLD_NOW resolves the library's undefined functions here, so a missing dependency shows as a
       load error and not in the middle of a call. RTLD_LOCAL keeps its symbols out of the global
       scope. */
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    NewFn newFn = (NewFn)dlsym(lib, "Vantrel_New");
    DeleteFn deleteFn = (DeleteFn)dlsym(lib, "Vantrel_Delete");
    VersionFn versionFn = (VersionFn)dlsym(lib, "Vantrel_GetVersion");
    PcmFn pcmFn = (PcmFn)dlsym(lib, "Vantrel_PCMResample");
    ClipFn clipFn = (ClipFn)dlsym(lib, "Vantrel_YUVClip");
    VideoFn resampleFn = (VideoFn)dlsym(lib, "Vantrel_YUVResample");
    VideoFn rgbFn = (VideoFn)dlsym(lib, "Vantrel_YUVToRGB");
    CHECK(newFn && deleteFn && versionFn && pcmFn && clipFn && resampleFn && rgbFn);
    /* Going on would call through a null pointer. */
    if (g_failures) return 1;
    /* Nothing but the seven names leaves the library. */
    CHECK(dlsym(lib, "_ZN7vantrel18validateVideoFrameEPK10VideoFrame") == NULL);

    /* The number is written out, not taken from the header, so a new version has to be entered
       here as well. */
    CHECK(versionFn() == 0x01000002u);
    CHECK(deleteFn(NULL) == RESULT_OK);
    CHECK(clipFn(NULL, NULL, 0, 0, NULL) == RESULT_INVALID_PARAM);

    VantrelHandle h = newFn();
    CHECK(h != NULL);
    {
        unsigned char* src = (unsigned char*)malloc(64 * 48 * 3 / 2);
        /* Zeroed, so an output byte the crop skips shows as a mismatch wherever the source byte is
           not 0. */
        unsigned char* dst = (unsigned char*)calloc(32 * 16 * 3 / 2, 1);
        VideoFrame s = {VIDEO_FORMAT_YUV420, src, 64 * 48 * 3 / 2, 64, 48};
        VideoFrame d = {VIDEO_FORMAT_YUV420, dst, 32 * 16 * 3 / 2, 32, 16};
        fillTestFrame(src, 64, 48);
        CHECK(clipFn(h, &s, 8, 4, &d) == RESULT_OK);
        CHECK(cropMatches(src, dst));
        CHECK(d.size == 32 * 16 * 3 / 2);
        free(src);
        free(dst);
    }
    CHECK(resampleFn(h, NULL, NULL) == RESULT_INVALID_PARAM);
    CHECK(rgbFn(h, NULL, NULL) == RESULT_INVALID_PARAM);
    {
        /* A flat frame halved (the fast path) and enlarged (the filter). */
        unsigned char src[64 * 48 * 3 / 2], half[32 * 24 * 3 / 2], large[80 * 60 * 3 / 2];
        /* The sizes are 4608, 1152 and 7200 bytes. Halving is an exact 2:1 step, while 80 x 60 is
           1.25 times the source. Flat planes make the expected output the same whatever weights
           the scaler uses. */
        VideoFrame s = {VIDEO_FORMAT_YUV420, src, sizeof src, 64, 48};
        VideoFrame dh = {VIDEO_FORMAT_YUV420, half, sizeof half, 32, 24};
        VideoFrame dl = {VIDEO_FORMAT_YUV420, large, sizeof large, 80, 60};
        fillFlatFrame(src, 64, 48);
        CHECK(resampleFn(h, &s, &dh) == RESULT_OK);
        CHECK(isFlatFrame(half, 32, 24));
        CHECK(resampleFn(h, &s, &dl) == RESULT_OK);
        CHECK(isFlatFrame(large, 80, 60));
    }
    {
        /* Equal rates: stereo in, the left channel out. */
        int16_t stereo[2 * PCM_FRAMES], mono[2 * PCM_FRAMES];
        AudioFrame in = {AUDIO_FORMAT_S16, stereo, sizeof stereo, CHANNEL_MODE_STEREO, 44100};
        /* The output has room for 128 samples but only 64 are due, so its size must drop from 256
           to 128 bytes. */
        AudioFrame out = {AUDIO_FORMAT_S16, mono, sizeof mono, CHANNEL_MODE_MONO_LEFT, 44100};
        fillStereo(stereo);
        CHECK(pcmFn(h, &in, &out) == RESULT_OK);
        CHECK(out.size == PCM_FRAMES * 2);
        CHECK(isLeftOf(mono, stereo));
    }
    {
        /* 40 x 16 of Y 128, U 255 (the last plane), V 128: every pixel is
         * blue 255, green 79, red 129, green 79. */
        unsigned char src[40 * 16 * 3 / 2];
        unsigned char dst[40 * 16 * 4];
        VideoFrame s = {VIDEO_FORMAT_YUV420, src, sizeof src, 40, 16};
        /* One byte more than the 2560 needed, so the size check below passes only if the export
           wrote the size itself. */
        VideoFrame d = {VIDEO_FORMAT_RGB32, dst, sizeof dst + 1, 40, 16};
        unsigned i;
        memset(src, 128, sizeof src);
        /* Y takes 640 bytes and V 160, so the last plane starts at 800 and runs for 160. */
        memset(src + 40 * 16 * 5 / 4, 255, 40 * 16 / 4);
        memset(dst, 0, sizeof dst);
        CHECK(rgbFn(h, &s, &d) == RESULT_OK);
        CHECK(d.size == sizeof dst);
        for (i = 0; i < 40 * 16; ++i)
            CHECK(dst[4 * i] == 255 && dst[4 * i + 1] == 79 && dst[4 * i + 2] == 129 && dst[4 * i + 3] == 79);
    }
    CHECK(pcmFn(h, NULL, NULL) == RESULT_INVALID_PARAM);
    /* The handle goes before dlclose, since the function pointers are dead once the library is
       unmapped. */
    CHECK(deleteFn(h) == RESULT_OK);
    dlclose(lib);
    if (g_failures) {
        fprintf(stderr, "%d check(s) failed\n", g_failures);
        return 1;
    }
    printf("host: all checks passed\n");
    return 0;
}
