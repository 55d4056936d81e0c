/* Converts a planar 4:2:0 frame to 32-bit RGB and, given a file name, saves
 * it as a Windows bitmap: the library's rows are already bottom-up, as a
 * BITMAPINFOHEADER with a positive height expects.
 *   example_rgb [picture.bmp] */
#include <stdlib.h>

#include "example_common.h"
#include "example_picture.h"

static void put32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

static int saveBitmap(const char* path, const unsigned char* pixels, uint32_t w, uint32_t h) {
    unsigned char header[54] = {'B', 'M'};
    FILE* f = fopen(path, "wb");
    int ok;
    if (!f) return 0;
    put32(header + 2, 54 + w * h * 4);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, w);
    put32(header + 22, h); /* positive: bottom-up rows */
    header[26] = 1;
    header[28] = 32;
    ok = fwrite(header, 1, sizeof header, f) == sizeof header &&
         fwrite(pixels, 1, (size_t)w * h * 4, f) == (size_t)w * h * 4;
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
    /* A width that is a multiple of 8: every column is converted. */
    enum { W = 320, H = 240 };
    unsigned char* src = malloc(W * H * 3 / 2);
    unsigned char* rgb = malloc(W * H * 4);
    VantrelHandle h;
    int32_t r;
    if (!src || !rgb) return 1;
    fillPicture(src, W, H);

    h = Vantrel_New();
    if (!h) return reportFailure("Vantrel_New", RESULT_NO_MEMORY);
    {
        VideoFrame in = {VIDEO_FORMAT_YUV420, src, W * H * 3 / 2, W, H};
        VideoFrame out = {VIDEO_FORMAT_RGB32, rgb, W * H * 4, W, H};
        r = Vantrel_YUVToRGB(h, &in, &out);
        if (r == RESULT_OK) {
            /* Memory row 0 is the picture's bottom row; bytes B, G, R, G. */
            const unsigned char* topLeft = rgb + (size_t)(H - 1) * W * 4;
            printf("rgb %ux%u: %u bytes; top-left pixel B %u G %u R %u (4th byte %u = G)\n", W, H, out.size, topLeft[0],
                   topLeft[1], topLeft[2], topLeft[3]);
            if (argc > 1 && !saveBitmap(argv[1], rgb, W, H)) {
                fprintf(stderr, "cannot write %s\n", argv[1]);
                r = RESULT_INVALID_PARAM;
            }
        } else {
            reportFailure("Vantrel_YUVToRGB", r);
        }
    }
    Vantrel_Delete(h);
    free(src);
    free(rgb);
    return r == RESULT_OK ? 0 : 1;
}
