/* A host of the extended API built against the installed SDK: it links
 * every function of vantrel_ext.h (cdecl everywhere) and checks that the
 * library it loads converts, turns and repacks. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vantrel_ext.h"

/* Works one 16x8 I420 picture through conversion, rotation and repacking, all with a single
   engine. A failed CHECK is counted and the run goes on, so later steps still execute on whatever
   the buffers then hold, and main returns 1 if the count is not zero. The order matters: src and
   its yuv bytes feed every operation, and the sample changed for the rotation must come after the
   white checks. */
static int failures = 0;

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

/* Every entry point, so a missing export fails the link. */
static void (*const linked[])(void) = {
    (void (*)(void))vantrel_ext_version,
    (void (*)(void))vantrel_result_name,
    (void (*)(void))vantrel_picture_init,
    (void (*)(void))vantrel_picture_size,
    (void (*)(void))vantrel_picture_fill,
    (void (*)(void))vantrel_picture_crop,
    (void (*)(void))vantrel_engine_new,
    (void (*)(void))vantrel_engine_free,
    (void (*)(void))vantrel_scale,
    (void (*)(void))vantrel_convert,
    (void (*)(void))vantrel_rotate,
    (void (*)(void))vantrel_repack,
    (void (*)(void))vantrel_audio_config_init,
    (void (*)(void))vantrel_audio_stream_new,
    (void (*)(void))vantrel_audio_stream_free,
    (void (*)(void))vantrel_audio_stream_max_output,
    (void (*)(void))vantrel_audio_stream_process,
    (void (*)(void))vantrel_audio_stream_flush,
    (void (*)(void))vantrel_audio_stream_reset,
    (void (*)(void))vantrel_audio_stream_latency,
};

/* I420 takes 3/2 bytes a pixel, 192 here: 128 of luma, then two chroma planes of 32. BGRA takes
   four, so rgb has 512. */
static uint8_t yuv[16 * 8 * 3 / 2], rgb[16 * 8 * 4], turned[16 * 8 * 3 / 2], nv12[16 * 8 * 3 / 2];

int main(void) {
    VantrelPicture src, dst, rot, packed;
    VantrelEngine* engine;
    size_t bytes = 0, i;

    /* Walking the table also puts its entries to use at run time. */
    for (i = 0; i < sizeof linked / sizeof linked[0]; ++i) CHECK(linked[i] != 0);
    CHECK(vantrel_ext_version() == VANTREL_EXT_VERSION);
    CHECK(strcmp(vantrel_result_name(RESULT_INVALID_PARAM), "RESULT_INVALID_PARAM") == 0);
    CHECK(vantrel_picture_size(VANTREL_FORMAT_I420, 16, 8, &bytes) == RESULT_OK && bytes == sizeof yuv);

    CHECK(vantrel_picture_fill(&src, VANTREL_FORMAT_I420, 16, 8, yuv, sizeof yuv) == RESULT_OK);
    /* The samples are written after src was filled in, so the checks rely on src referring to yuv
       itself. The next line overwrites only the 128 luma bytes and leaves chroma at neutral 128. */
    memset(yuv, 128, sizeof yuv);
    memset(yuv, 235, 16 * 8); /* studio white: 253 in the seven exports' rule */
    src.matrix = VANTREL_MATRIX_BT601;
    CHECK(vantrel_picture_fill(&dst, VANTREL_FORMAT_BGRA, 16, 8, rgb, sizeof rgb) == RESULT_OK);
    engine = vantrel_engine_new();
    CHECK(engine != 0);
    CHECK(vantrel_convert(engine, &src, &dst) == RESULT_OK);
    CHECK(rgb[0] == 253 && rgb[1] == 253 && rgb[2] == 253 && rgb[3] == 255);
    src.matrix = VANTREL_MATRIX_BT709;
    CHECK(vantrel_convert(engine, &src, &dst) == RESULT_OK);
    /* Byte 510 is the red of the last pixel, since 510 % 4 is 2 in B, G, R, A order; the very last
       byte is alpha and would say nothing about the matrix. */
    CHECK(rgb[0] == 255 && rgb[sizeof rgb - 2] == 255);

    CHECK(vantrel_picture_fill(&rot, VANTREL_FORMAT_I420, 8, 16, turned, sizeof turned) == RESULT_OK);
    /* One luma sample that differs from the white around it makes the direction of the turn
       visible. In the 8-wide result the end of the first row is index 7. */
    yuv[0] = 1;
    CHECK(vantrel_rotate(engine, &src, &rot, VANTREL_ROTATE_90) == RESULT_OK);
    CHECK(turned[7] == 1); /* the top-left corner turns to the top right */
    CHECK(vantrel_picture_fill(&packed, VANTREL_FORMAT_NV12, 16, 8, nv12, sizeof nv12) == RESULT_OK);
    CHECK(vantrel_repack(engine, &src, &packed) == RESULT_OK);
    /* NV12 interleaves the chroma that I420 keeps in two planes, so this comparison would fail
       with chroma that varied. */
    CHECK(memcmp(nv12, yuv, sizeof yuv) == 0); /* grey chroma: I420 and NV12 bytes alike */
    CHECK(vantrel_convert(0, &src, &dst) == RESULT_INVALID_PARAM);
    vantrel_engine_free(engine);

    if (failures) {
        fprintf(stderr, "vantrel_ext_consumer: %d checks failed\n", failures);
        return 1;
    }
    printf("vantrel_ext_consumer: the extended API links and works\n");
    return 0;
}
