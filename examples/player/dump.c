/* --dump: each shown frame as a bitmap and the sound as a WAV file, holding
 * exactly the bytes the library gave. */
#include "player.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

static void put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

int dumpFrame(const char* dir, uint64_t index, const uint8_t* pixels, uint32_t width, uint32_t height) {
    char path[4096];
    uint8_t header[54] = {'B', 'M'};
    const size_t bytes = (size_t)width * height * 4;
    FILE* f;
    int ok;
    int error;
    snprintf(path, sizeof path, "%s/frame-%05llu.bmp", dir, (unsigned long long)index);
    f = fopen(path, "wb");
    if (!f) {
        fail("cannot write %s: %s", quotedName(path), strerror(errno));
        return -1;
    }
    /* The library's rows, written bottom-up with 4 bytes a pixel, as a
     * BITMAPINFOHEADER with a positive height expects; its 4th byte (alpha
     * 255) is the one a 32-bit BI_RGB bitmap ignores. */
    put32(header + 2, (uint32_t)(54 + bytes));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, width);
    put32(header + 22, height);
    put16(header + 26, 1);
    put16(header + 28, 32);
    put32(header + 34, (uint32_t)bytes);
    ok = fwrite(header, 1, sizeof header, f) == sizeof header && fwrite(pixels, 1, bytes, f) == bytes && fflush(f) == 0;
    error = errno;
    if (fclose(f) != 0 && ok) ok = 0, error = errno;
    if (!ok) { /* a full disk: no part of a bitmap is left */
        unlink(path);
        fail("cannot write %s: %s", quotedName(path), strerror(error));
        return -1;
    }
    return 0;
}

/* Writes all of it; -1 with errno set when it cannot. */
static int writeAll(int fd, const uint8_t* bytes, size_t n, off_t at) {
    while (n > 0) {
        const ssize_t k = at >= 0 ? pwrite(fd, bytes, n, at) : write(fd, bytes, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k == 0) errno = ENOSPC;
            return -1;
        }
        bytes += k, n -= (size_t)k;
        if (at >= 0) at += k;
    }
    return 0;
}

/* PCM's 44 bytes for one or two channels; above, WAVE_FORMAT_EXTENSIBLE's
 * 68, whose channel mask names the speakers (the data in the mask's order,
 * which is SDL's). */
static int writeHeader(WavFile* w) {
    static const uint8_t pcmSubformat[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    uint8_t h[68] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    const uint32_t fmtBytes = w->headerBytes - 28; /* 16 or 40 */
    const uint32_t limit = 0xFFFFFFFFu - (w->headerBytes - 8);
    const uint32_t data = w->bytes > limit ? limit : (uint32_t)w->bytes;
    uint8_t* d = h + 20 + fmtBytes;
    put32(h + 4, w->headerBytes - 8 + data);
    put32(h + 16, fmtBytes);
    put16(h + 20, w->mask ? 0xFFFE : 1); /* WAVE_FORMAT_EXTENSIBLE or PCM */
    put16(h + 22, w->channels);
    put32(h + 24, w->rate);
    put32(h + 28, w->rate * w->channels * 2);
    put16(h + 32, w->channels * 2);
    put16(h + 34, 16);
    if (w->mask) {
        put16(h + 36, 22);
        put16(h + 38, 16); /* every bit valid */
        put32(h + 40, w->mask);
        memcpy(h + 44, pcmSubformat, sizeof pcmSubformat);
    }
    memcpy(d, "data", 4);
    put32(d + 4, data);
    return writeAll(w->fd, h, w->headerBytes, 0);
}

static int wavFailed(WavFile* w, int error) {
    if (!w->broken) fail("cannot write %s: %s", quotedName(w->path), strerror(error));
    w->broken = 1;
    return -1;
}

int wavOpen(WavFile* w, const char* dir, uint32_t rate, uint32_t channels, uint32_t mask) {
    snprintf(w->path, sizeof w->path, "%s/sound.wav", dir);
    w->rate = rate;
    w->channels = channels;
    w->mask = channels > 2 ? mask : 0;
    w->headerBytes = w->mask ? 68 : 44;
    w->bytes = 0;
    w->broken = 0;
    w->fd = open(w->path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    w->opened = w->fd >= 0;
    if (!w->opened || writeHeader(w) < 0 || lseek(w->fd, (off_t)w->headerBytes, SEEK_SET) < 0)
        return wavFailed(w, errno);
    return 0;
}

int wavWrite(WavFile* w, const int16_t* samples, uint32_t frames) {
    const size_t n = (size_t)frames * w->channels;
    uint8_t buffer[4096];
    size_t i = 0;
    if (!w->opened || w->broken) return 0;
    while (i < n) { /* little-endian whatever the host */
        size_t k = 0;
        for (; i < n && k + 2 <= sizeof buffer; ++i, k += 2) put16(buffer + k, (uint16_t)samples[i]);
        if (writeAll(w->fd, buffer, k, -1) < 0) return wavFailed(w, errno);
        w->bytes += k;
    }
    return 0;
}

void wavCut(WavFile* w, uint64_t frames) {
    const uint64_t bytes = frames * w->channels * 2;
    if (bytes < w->bytes) w->bytes = bytes;
}

int wavClose(WavFile* w) {
    int ok, error = 0;
    if (!w->opened) return 0;
    /* Nothing past what the header counts: a part written as the disk
     * filled, or what --frames cut. */
    ok = ftruncate(w->fd, (off_t)(w->headerBytes + w->bytes)) == 0 && writeHeader(w) == 0;
    if (!ok) error = errno;
    if (close(w->fd) != 0 && ok) ok = 0, error = errno;
    w->opened = 0;
    return ok ? 0 : wavFailed(w, error);
}
