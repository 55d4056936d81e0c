/* A planar 4:2:0 test picture for the video examples. */
#ifndef EXAMPLE_PICTURE_H
#define EXAMPLE_PICTURE_H

/* A luma ramp over flat-coloured quarters: Y, then V at w*h, then U at w*h*5/4. */
static void fillPicture(unsigned char* frame, unsigned w, unsigned h) {
    unsigned x, y;
    unsigned char *v = frame + w * h, *u = frame + w * h * 5 / 4;
    for (y = 0; y < h; ++y)
        for (x = 0; x < w; ++x) frame[y * w + x] = (unsigned char)(16 + (x + y) * 219 / (w + h));
    for (y = 0; y < h / 2; ++y)
        for (x = 0; x < w / 2; ++x) {
            int right = x >= w / 4, bottom = y >= h / 4;
            u[y * (w / 2) + x] = (unsigned char)(right ? 192 : 64);
            v[y * (w / 2) + x] = (unsigned char)(bottom ? 192 : 64);
        }
}

#endif
