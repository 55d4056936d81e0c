/* A host that defines the companion's four functions itself: the dynamic
 * linker must bind the library's calls to these, not to libcorvane. */
#include <stdint.h>

#include "host_common.h"

static unsigned g_copies = 0;
static unsigned g_mallocs = 0;

void* ZT_Aligned_Malloc(uint32_t size, uint32_t alignment) {
    void* p = NULL;
    ++g_mallocs;
    if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1)) return NULL;
    return p;
}
void ZT_Aligned_Free(void* p) { free(p); }
void ZT_MemoryCopy(void* d, const void* s, uint32_t n) {
    ++g_copies;
    memcpy(d, s, n);
}
void ZT_ZeroMemory(void* d, uint32_t n) { memset(d, 0, n); }

int main(void) {
    unsigned char src[64 * 48 * 3 / 2];
    unsigned char dst[32 * 16 * 3 / 2];
    VideoFrame s = {VIDEO_FORMAT_YUV420, src, sizeof src, 64, 48};
    VideoFrame d = {VIDEO_FORMAT_YUV420, dst, sizeof dst, 32, 16};
    VantrelHandle h = Vantrel_New();
    CHECK(h != NULL);
    fillTestFrame(src, 64, 48);
    CHECK(Vantrel_YUVClip(h, &s, 8, 4, &d) == RESULT_OK);
    CHECK(cropMatches(src, dst));
    /* 16 luma rows and 8 rows of each chroma plane, one copy each. */
    CHECK(g_copies == 16 + 8 + 8);
    CHECK(Vantrel_Delete(h) == RESULT_OK);
    (void)g_mallocs;
    if (g_failures) return 1;
    printf("interpose: the library called the host's memory services\n");
    return 0;
}
