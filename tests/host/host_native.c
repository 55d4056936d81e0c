/* Loads the shared library with dlopen, as a host would, and drives every
 * export through pointers looked up by name. */
#include <dlfcn.h>

#include "host_common.h"

typedef VantrelHandle (*NewFn)(void);
typedef int32_t (*DeleteFn)(VantrelHandle);
typedef uint32_t (*VersionFn)(void);
typedef int32_t (*PcmFn)(VantrelHandle, const AudioFrame *, AudioFrame *);
typedef int32_t (*ClipFn)(VantrelHandle, const VideoFrame *, uint32_t, uint32_t, VideoFrame *);
typedef int32_t (*VideoFn)(VantrelHandle, const VideoFrame *, VideoFrame *);

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "libvantrel.so";
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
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
    if (g_failures) return 1;
    /* Nothing but the seven names leaves the library. */
    CHECK(dlsym(lib, "_ZN7vantrel18validateVideoFrameEPK10VideoFrame") == NULL);

    CHECK(versionFn() == 0x01000002u);
    CHECK(deleteFn(NULL) == RESULT_OK);
    CHECK(clipFn(NULL, NULL, 0, 0, NULL) == RESULT_INVALID_PARAM);

    VantrelHandle h = newFn();
    CHECK(h != NULL);
    {
        unsigned char *src = (unsigned char *)malloc(64 * 48 * 3 / 2);
        unsigned char *dst = (unsigned char *)calloc(32 * 16 * 3 / 2, 1);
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
    CHECK(pcmFn(h, NULL, NULL) == RESULT_INVALID_PARAM);
    CHECK(deleteFn(h) == RESULT_OK);
    dlclose(lib);
    if (g_failures) {
        fprintf(stderr, "%d check(s) failed\n", g_failures);
        return 1;
    }
    printf("host: all checks passed\n");
    return 0;
}
