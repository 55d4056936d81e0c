/* vantrel-player: plays a media file through FFmpeg's decoders, Vantrel and
 * SDL2.  The integration example of the library: see docs/player.md.
 *   vantrel-player [options] FILE */
#include "player.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <SDL.h>

int quietMode;
volatile sig_atomic_t stopSignal;

const char* quotedName(const char* path) {
    static char name[4200];
    if (!strcmp(path, "-")) return "standard input";
    snprintf(name, sizeof name, "'%s'", path);
    return name;
}

static const char* plural(uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

void fail(const char* fmt, ...) {
    va_list args;
    fputs("vantrel-player: ", stderr);
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
    fputc('\n', stderr);
}

/* The flush after each line lets the output appear at once even when stdout is a pipe or a file. */
void say(const char* fmt, ...) {
    va_list args;
    if (quietMode) return;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    putchar('\n');
    fflush(stdout);
}

double nowSeconds(void) { return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency(); }

typedef struct Options {
    const char *file, *dumpDir;
    long maxFrames;
    int width, height, audioRate;
    int audioQuality; /* VANTREL_QUALITY_* + 1; 0: high */
    int cropping;
    int downmix; /* --downmix: a mono or stereo device whatever the stream */
    unsigned cropLeft, cropTop, cropWidth, cropHeight;
} Options;

typedef struct Player {
    Options options;
    VantrelHandle vantrel;
    Media media;
    Picture picture;
    Sound sound;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    uint32_t textureWidth, textureHeight;
    SDL_AudioDeviceID device;
    uint32_t deviceRate, deviceChannels, deviceLatency;
    const SurroundLayout* surround; /* the device's layout above two channels */
    WavFile wav;
    AVFrame *videoFrame, *audioFrame;
    int havePending; /* videoFrame holds the next frame to show */
    double pendingTime, frameDuration, sampleAspect;
    double clockPts, clockTime; /* the clock when audio does not drive it */
    /* The device takes the sound a block at a time: the frames it had taken
     * at the last step, and when that step was seen. */
    uint64_t stepFrames;
    double stepTime, pausedAt;
    int stepSeen;
    int paused, audioFlushed, quit, failed;
    double lastShownTime;
    int soundCut; /* --frames: the sound ends with the last frame shown */
    double seekTarget;
    uint64_t shown, dropped, shownSinceSeek, soundFrames;
    double presentSeconds; /* into the texture and onto the screen */
    const char* titlePath;
} Player;

static void printUsage(FILE* to) {
    fprintf(to,
            "usage: vantrel-player [options] FILE\n"
            "  FILE               a media file, or - for standard input\n"
            "  --frames N         stop after N shown frames\n"
            "  --dump DIR         write each shown frame (BMP) and the sound (WAV) into DIR, new or empty\n"
            "  --crop L,T,W,H     show only this window of the picture (L and T even for 4:2:0)\n"
            "  --size WxH         the window's size at start (default: the picture's)\n"
            "  --audio-rate HZ    ask the sound device for this rate (8000 to 192000)\n"
            "  --audio-quality Q  the converter: high (default), interpolated or compatible\n"
            "  --downmix          sound in stereo (or mono) even when the device takes more channels\n"
            "  --quiet            print nothing but errors\n"
            "  --help, --version  this text, the version\n"
            "an option's value may also follow it after =, as in --frames=10; -- ends the options\n"
            "keys: space pause, f fullscreen, q or Escape quit, left/right arrow seek 10 s\n");
}

/* A usage error: the reason in one line, then the usage; status 2. */
static int usageError(const char* fmt, ...) {
    va_list args;
    fputs("vantrel-player: ", stderr);
    va_start(args, fmt);
    vfprintf(stderr, fmt, args);
    va_end(args);
    fputc('\n', stderr);
    printUsage(stderr);
    return EXIT_USAGE;
}

/* Whether the first `length` characters of a are the whole of name. */
static int named(const char* a, size_t length, const char* name) {
    return strlen(name) == length && !strncmp(a, name, length);
}

/* -1 to play, else the exit status. */
static int parseOptions(int argc, char** argv, Options* o) {
    static const char* const valued[] = {"--frames", "--dump", "--crop", "--size", "--audio-rate", "--audio-quality"};
    int i, optionsEnded = 0;
    memset(o, 0, sizeof *o);
    for (i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char *v, *equals, *name;
        char end;
        size_t k, length;
        if (optionsEnded || a[0] != '-' || !strcmp(a, "-")) { /* - is standard input */
            if (o->file) return usageError("one file at a time ('%s' and '%s')", o->file, a);
            o->file = a;
            continue;
        }
        if (!strcmp(a, "--")) {
            optionsEnded = 1;
            continue;
        }
        if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            printUsage(stdout);
            return EXIT_PLAYED;
        }
        if (!strcmp(a, "--version")) {
            const uint32_t version = Vantrel_GetVersion();
            printf("vantrel-player (library %u.%u.%u.%u)\n", version >> 24, (version >> 16) & 0xFF,
                   (version >> 8) & 0xFF, version & 0xFF);
            return EXIT_PLAYED;
        }
        if (!strcmp(a, "--quiet")) {
            quietMode = 1;
            continue;
        }
        if (!strcmp(a, "--downmix")) {
            o->downmix = 1;
            continue;
        }
        equals = strchr(a, '=');
        length = equals ? (size_t)(equals - a) : strlen(a);
        for (k = 0; k < sizeof valued / sizeof *valued; ++k)
            if (named(a, length, valued[k])) break;
        if (a[1] != '-' || k == sizeof valued / sizeof *valued) {
            if (equals && (named(a, length, "--quiet") || named(a, length, "--downmix") || named(a, length, "--help") ||
                           named(a, length, "--version")))
                return usageError("'%.*s' takes no value", (int)length, a);
            return usageError("unknown option '%.*s'", (int)length, a);
        }
        name = valued[k];
        if (equals) {
            v = equals + 1;
        } else if (i + 1 < argc) {
            v = argv[++i];
        } else {
            return usageError("%s lacks its value", name);
        }
        if (!strcmp(name, "--frames")) {
            if (sscanf(v, "%ld%c", &o->maxFrames, &end) != 1 || o->maxFrames <= 0)
                return usageError("--frames takes a positive count, not '%s'", v);
        } else if (!strcmp(name, "--dump")) {
            if (!*v) return usageError("--dump takes a folder");
            o->dumpDir = v;
        } else if (!strcmp(name, "--crop")) {
            if (sscanf(v, "%u,%u,%u,%u%c", &o->cropLeft, &o->cropTop, &o->cropWidth, &o->cropHeight, &end) != 4)
                return usageError("--crop takes L,T,W,H, not '%s'", v);
            o->cropping = 1;
        } else if (!strcmp(name, "--size")) {
            if (sscanf(v, "%dx%d%c", &o->width, &o->height, &end) != 2 || o->width < 16 || o->height < 16 ||
                o->width > 16384 || o->height > 16384)
                return usageError("--size takes WxH, each side 16 to 16384, not '%s'", v);
        } else if (!strcmp(name, "--audio-quality")) {
            if (!strcmp(v, "compatible"))
                o->audioQuality = 1 + VANTREL_QUALITY_COMPATIBLE;
            else if (!strcmp(v, "interpolated"))
                o->audioQuality = 1 + VANTREL_QUALITY_INTERPOLATED;
            else if (!strcmp(v, "high"))
                o->audioQuality = 1 + VANTREL_QUALITY_HIGH;
            else
                return usageError("--audio-quality takes compatible, interpolated or high, not '%s'", v);
        } else {
            if (sscanf(v, "%d%c", &o->audioRate, &end) != 1 || o->audioRate < 8000 || o->audioRate > 192000)
                return usageError("--audio-rate takes 8000 to 192000, not '%s'", v);
        }
    }
    if (!o->file) return usageError("no file given");
    return -1;
}

/* ---- sound device ---- */

static void deliverSound(void* opaque, const int16_t* samples, uint32_t frames) {
    Player* p = opaque;
    const uint32_t bytes = frames * p->deviceChannels * 2;
    if (p->device && SDL_QueueAudio(p->device, samples, bytes) != 0) fail("SDL cannot queue sound: %s", SDL_GetError());
    if (wavWrite(&p->wav, samples, frames) < 0) {
        p->failed = p->quit = 1; /* said once by wavWrite */
        return;
    }
    p->soundFrames += frames;
}

/* SDL takes 1 to 8 channels: a device of the stream's own layout where SDL
 * has it and the device grants it, else stereo (or mono), downmixed. */
static void openSoundDevice(Player* p) {
    const AVCodecParameters* par = p->media.format->streams[p->media.audioIndex]->codecpar;
    const int channels = par->ch_layout.nb_channels;
    const SurroundLayout* surround = channels > 2 && !p->options.downmix ? surroundLayoutOf(&par->ch_layout) : NULL;
    const int rateFlag = p->options.audioRate ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    SDL_AudioSpec want, have;
    char layout[64] = "?";
    av_channel_layout_describe(&par->ch_layout, layout, sizeof layout);
    if (par->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        snprintf(layout, sizeof layout, "%d channel%s", channels, channels == 1 ? "" : "s");
    if (channels > 2 && p->options.downmix)
        say("audio: %s downmixed to stereo (--downmix)", layout);
    else if (channels > 2 && !surround)
        say("audio: %s has no SDL channel layout: downmixed to stereo", layout);
    p->deviceChannels = surround ? surround->channels : channels >= 2 ? 2 : 1;
    p->deviceRate = p->options.audioRate ? (uint32_t)p->options.audioRate : 48000;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        say("no sound device (%s): playing without sound", SDL_GetError());
        return;
    }
    memset(&want, 0, sizeof want);
    want.freq = (int)p->deviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = (Uint8)p->deviceChannels;
    want.samples = 1024;
    /* The device's own rate, when it lies in the stream's 8000..192000;
     * else SDL converts from 48000.  Its own channels, when it has fewer
     * than the stream: those are taken as stereo. */
    p->device = SDL_OpenAudioDevice(NULL, 0, &want, &have, rateFlag | (surround ? SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0));
    if (surround && (!p->device || have.channels != want.channels)) {
        if (p->device)
            say("audio: the sound device takes %d channels, not %u: %s downmixed to stereo", have.channels,
                surround->channels, surround->name);
        else
            say("audio: the sound device does not take %u channels (%s): %s downmixed to stereo", surround->channels,
                SDL_GetError(), surround->name);
        if (p->device) SDL_CloseAudioDevice(p->device);
        surround = NULL;
        p->deviceChannels = 2;
        want.channels = 2;
        p->device = SDL_OpenAudioDevice(NULL, 0, &want, &have, rateFlag);
    }
    if (p->device && (have.freq < 8000 || have.freq > 192000)) {
        SDL_CloseAudioDevice(p->device);
        p->device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    }
    if (!p->device) {
        say("no sound device (%s): playing without sound", SDL_GetError());
        return;
    }
    p->deviceRate = (uint32_t)have.freq;
    p->deviceLatency = have.samples;
    p->surround = surround;
}

/* ---- the clock ---- */

static int audioDrivesClock(Player* p) {
    /* Until the stream is flushed, an empty queue does not take the clock away from audio: the
       pictures wait for the sound. After the flush, the clock passes to wall time once the queue
       has run dry. */
    return p->device && p->sound.started && !(p->audioFlushed && SDL_GetQueuedAudioSize(p->device) == 0);
}

/* Audio drives it: the time of the sample the device plays now.  Output
 * sample k of a converted stream lies at input time k*in/out, so the time is
 * the stream's origin plus the samples handed out minus those still queued
 * and the block the device plays.  That moves only when the device takes its
 * next block (1024 frames: 21 ms at 48 kHz, 128 ms at 8 kHz), so between two
 * blocks the clock runs on by the wall clock, for at most one block: frames
 * are shown on time instead of in bursts after each step, the late ones
 * dropped. */
static double masterClock(Player* p) {
    const double now = nowSeconds();
    if (p->paused) return p->clockPts;
    if (audioDrivesClock(p)) {
        const uint64_t queued = SDL_GetQueuedAudioSize(p->device) / (2 * p->deviceChannels);
        const uint64_t taken = p->sound.producedFrames > queued ? p->sound.producedFrames - queued : 0;
        const double block = (double)p->deviceLatency / p->deviceRate;
        double since;
        if (!p->stepSeen || taken != p->stepFrames) {
            p->stepFrames = taken;
            p->stepTime = now;
            p->stepSeen = 1;
        }
        since = now - p->stepTime;
        p->clockPts = soundEndTime(&p->sound) - (double)(queued + p->deviceLatency) / p->deviceRate +
                      (since < block ? since : block);
        p->clockTime = now;
        return p->clockPts;
    }
    return p->clockPts + (now - p->clockTime);
}

/* ---- picture on screen ---- */

/* The stream's pixel aspect, as a quarter turn of the picture makes it. */
static double shownAspect(const Player* p) { return p->picture.turnA == 0 ? 1 / p->sampleAspect : p->sampleAspect; }

static void fitToWindow(Player* p) {
    int w, h;
    SDL_GetRendererOutputSize(p->renderer, &w, &h);
    pictureFit(&p->picture, w, h, shownAspect(p));
}

static void setTitle(Player* p) {
    const char* name = strrchr(p->options.file, '/');
    char title[512];
    name = !strcmp(p->options.file, "-") ? "standard input" : name ? name + 1 : p->options.file;
    if (p->picture.path)
        snprintf(title, sizeof title, "%s - Vantrel %s, %ux%u to %ux%u", name, p->picture.path,
                 p->picture.cropping ? p->picture.cropWidth : p->picture.width,
                 p->picture.cropping ? p->picture.cropHeight : p->picture.height, p->picture.outWidth,
                 p->picture.outHeight);
    else
        snprintf(title, sizeof title, "%s - sound only", name);
    SDL_SetWindowTitle(p->window, title);
    p->titlePath = p->picture.path;
}

static int present(Player* p) {
    int w, h, pitch;
    void* pixels;
    double start, converting;
    SDL_Rect where;
    if (!p->texture || p->textureWidth != p->picture.outWidth || p->textureHeight != p->picture.outHeight) {
        if (p->texture) SDL_DestroyTexture(p->texture);
        /* RGB888 is 32-bit XRGB: in memory blue, green, red, then a byte SDL
         * ignores, where the library's BGRA has its alpha. */
        p->texture = SDL_CreateTexture(p->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                       (int)p->picture.outWidth, (int)p->picture.outHeight);
        if (!p->texture) {
            fail("SDL cannot make a texture: %s", SDL_GetError());
            return -1;
        }
        p->textureWidth = p->picture.outWidth;
        p->textureHeight = p->picture.outHeight;
        setTitle(p);
    }
    if (p->titlePath != p->picture.path) setTitle(p);
    start = nowSeconds();
    converting = p->picture.rgbSeconds;
    /* The library converts straight into the texture's rows, top-down at
     * the texture's pitch: no copy of the player's own. */
    if (SDL_LockTexture(p->texture, NULL, &pixels, &pitch) != 0) {
        fail("SDL cannot fill a texture: %s", SDL_GetError());
        return -1;
    }
    if (pictureConvert(&p->picture, pixels, pitch) < 0) {
        SDL_UnlockTexture(p->texture);
        return -1;
    }
    SDL_UnlockTexture(p->texture);
    SDL_GetRendererOutputSize(p->renderer, &w, &h);
    where.w = (int)p->picture.outWidth;
    where.h = (int)p->picture.outHeight;
    where.x = (w - where.w) / 2;
    where.y = (h - where.h) / 2;
    SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 255);
    SDL_RenderClear(p->renderer);
    SDL_RenderCopy(p->renderer, p->texture, NULL, &where);
    SDL_RenderPresent(p->renderer);
    p->presentSeconds += nowSeconds() - start - (p->picture.rgbSeconds - converting);
    return 0;
}

static int showFrame(Player* p) {
    if (pictureTake(&p->picture, p->videoFrame) < 0) return -1;
    if (p->picture.replan) {
        fitToWindow(p);
        p->picture.replan = 0;
    }
    if (pictureRender(&p->picture) < 0 || present(p) < 0) return -1;
    ++p->shown;
    ++p->shownSinceSeek;
    if (p->options.dumpDir &&
        (pictureConvertForDump(&p->picture) < 0 ||
         dumpFrame(p->options.dumpDir, p->shown, p->picture.rgb, p->picture.outWidth, p->picture.outHeight) < 0))
        return -1;
    return 0;
}

/* The window changed: the same picture again at the new size. */
static int redraw(Player* p) {
    /* No picture has been taken yet, or the file has only sound: there is nothing to scale, so the
       window is just cleared. */
    if (!p->picture.haveSource) {
        SDL_RenderClear(p->renderer);
        SDL_RenderPresent(p->renderer);
        return 0;
    }
    /* The fit also resets geometryChecked, which makes pictureRender allocate its buffers again
       for the new size. */
    fitToWindow(p);
    return pictureRender(&p->picture) < 0 || present(p) < 0 ? -1 : 0;
}

/* ---- playing ---- */

static int feedSound(Player* p) {
    if (p->media.audioIndex < 0) return 0;
    /* Sound is decoded until the stream has taken 0.25 s past the clock:
     * what it has handed out plus what it holds back for its filter. */
    while (!p->media.audioEnded &&
           (!p->sound.started || soundEndTime(&p->sound) + soundHeldTime(&p->sound) < masterClock(p) + 0.25)) {
        int r = mediaNextAudio(&p->media, p->audioFrame);
        double t;
        if (r < 0) return -1;
        if (r == 0) break;
        t = mediaAudioTime(&p->media, p->audioFrame);
        if (t + (double)p->audioFrame->nb_samples / p->audioFrame->sample_rate >= p->seekTarget &&
            soundTake(&p->sound, p->audioFrame, t) < 0)
            return -1;
        av_frame_unref(p->audioFrame);
    }
    if (p->media.audioEnded && !p->audioFlushed) {
        p->audioFlushed = 1;
        if (soundFlush(&p->sound) < 0) return -1;
    }
    return 0;
}

/* Decodes the next frame to show, leaving out what lies before a seek's
 * target. */
static int nextPicture(Player* p) {
    while (!p->havePending && !p->media.videoEnded) {
        int r = mediaNextVideo(&p->media, p->videoFrame);
        if (r < 0) return -1;
        if (r == 0) break;
        /* Every decoded frame's matrix, shown or not: one it brings holds. */
        pictureNoteFrame(&p->picture, p->videoFrame);
        p->pendingTime = mediaVideoTime(&p->media, p->videoFrame);
        if (p->pendingTime + p->frameDuration / 2 < p->seekTarget) {
            av_frame_unref(p->videoFrame);
            continue;
        }
        p->havePending = 1;
    }
    return 0;
}

static int seekBy(Player* p, double seconds) {
    const double target = masterClock(p) + seconds;
    if (mediaSeek(&p->media, target < 0 ? 0 : target) < 0) {
        say("cannot seek to %.1f s", target);
        return 0;
    }
    if (p->havePending) av_frame_unref(p->videoFrame);
    p->havePending = 0;
    if (p->device) SDL_ClearQueuedAudio(p->device);
    if (p->media.audioIndex >= 0 && soundRestart(&p->sound) < 0) return -1;
    p->audioFlushed = 0;
    p->seekTarget = target < 0 ? 0 : target;
    p->clockPts = p->seekTarget;
    p->clockTime = nowSeconds();
    p->stepSeen = 0;
    p->shownSinceSeek = 0;
    return 0;
}

static void togglePause(Player* p) {
    if (!p->paused) {
        p->clockPts = masterClock(p);
        p->paused = 1;
        p->pausedAt = nowSeconds();
    } else {
        p->paused = 0;
        p->clockTime = nowSeconds();
        p->stepTime += p->clockTime - p->pausedAt; /* the block stood still too */
    }
    if (p->device) SDL_PauseAudioDevice(p->device, p->paused);
}

static int handleEvents(Player* p) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) p->quit = 1;
        /* SDL sends this event both when the user drags the border and when the f key switches to
           or from fullscreen. */
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && redraw(p) < 0) return -1;
        if (e.type != SDL_KEYDOWN) continue;
        switch (e.key.keysym.sym) {
        case SDLK_q:
        case SDLK_ESCAPE: p->quit = 1; break;
        case SDLK_SPACE: togglePause(p); break;
        case SDLK_f:
            SDL_SetWindowFullscreen(p->window, SDL_GetWindowFlags(p->window) & SDL_WINDOW_FULLSCREEN_DESKTOP
                                                   ? 0
                                                   : SDL_WINDOW_FULLSCREEN_DESKTOP);
            break;
        case SDLK_LEFT:
            if (seekBy(p, -10) < 0) return -1;
            break;
        case SDLK_RIGHT:
            if (seekBy(p, 10) < 0) return -1;
            break;
        default: break;
        }
    }
    return 0;
}

static int play(Player* p) {
    if (nextPicture(p) < 0 || feedSound(p) < 0) return -1;
    p->clockPts = p->havePending ? p->pendingTime : p->sound.origin;
    p->clockTime = nowSeconds();
    if (p->device) SDL_PauseAudioDevice(p->device, 0);
    while (!p->quit && !stopSignal) {
        double wait = 0.005;
        if (handleEvents(p) < 0) return -1;
        if (p->quit || stopSignal) break;
        if (p->paused) {
            SDL_Delay(10);
            continue;
        }
        if (feedSound(p) < 0 || nextPicture(p) < 0) return -1;
        if (p->havePending) {
            const double clock = masterClock(p);
            if (p->shownSinceSeek > 0 && p->pendingTime < clock - p->frameDuration) {
                ++p->dropped; /* late: the clock has passed the next frame's time too */
                av_frame_unref(p->videoFrame);
                p->havePending = 0;
                continue;
            }
            if (p->pendingTime <= clock || p->shownSinceSeek == 0) {
                int r = showFrame(p);
                av_frame_unref(p->videoFrame);
                p->havePending = 0;
                p->lastShownTime = p->pendingTime;
                if (r < 0) return -1;
                if (p->options.maxFrames && p->shown >= (uint64_t)p->options.maxFrames) {
                    p->soundCut = 1;
                    break;
                }
                continue;
            }
            wait = p->pendingTime - clock;
        } else if (p->media.videoEnded && !audioDrivesClock(p) && (p->media.audioIndex < 0 || p->audioFlushed)) {
            break; /* all shown and heard */
        }
        if (wait > 0.005) wait = 0.005;
        if (wait >= 0.001) SDL_Delay((Uint32)(wait * 1000));
    }
    return 0;
}

/* --frames N: the sound up to the end of the last frame shown, not the
 * quarter second fed ahead of it. */
static void cutSound(Player* p) {
    const double end = (p->lastShownTime + p->frameDuration - p->sound.origin) * p->deviceRate;
    const uint64_t keep = end > 0 ? (uint64_t)(end + 0.5) : 0;
    if (!p->soundCut || !p->sound.started) return;
    if (keep < p->soundFrames) p->soundFrames = keep;
    wavCut(&p->wav, keep);
}

static void report(Player* p) {
    const double shown = p->shown ? (double)p->shown : 1.0;
    const double decoded = p->media.videoFramesDecoded ? (double)p->media.videoFramesDecoded : 1.0;
    const char* frames = plural(p->shown, "frame", "frames");
    if (p->media.audioIndex >= 0)
        say("played: %llu %s shown, %llu dropped; sound %llu %s at %u Hz", (unsigned long long)p->shown, frames,
            (unsigned long long)p->dropped, (unsigned long long)p->soundFrames,
            plural(p->soundFrames, "frame", "frames"), p->deviceRate);
    else
        say("played: %llu %s shown, %llu dropped; no sound", (unsigned long long)p->shown, frames,
            (unsigned long long)p->dropped);
    if (p->media.videoIndex >= 0)
        say("time per frame: decoding %.3f ms, host copy or conversion %.3f ms, library %.3f ms (scaling %.3f, "
            "RGB %.3f), SDL %.3f ms",
            1000 * p->media.videoDecodeSeconds / decoded, 1000 * p->picture.hostSeconds / shown,
            1000 * p->picture.librarySeconds / shown, 1000 * p->picture.scaleSeconds / shown,
            1000 * p->picture.rgbSeconds / shown, 1000 * p->presentSeconds / shown);
    if (p->media.audioIndex >= 0 && p->soundFrames)
        say("time per second of sound: library %.3f ms",
            1000 * p->sound.librarySeconds / ((double)p->soundFrames / p->deviceRate));
}

static int openWindow(Player* p) {
    int w = p->options.width, h = p->options.height;
    if (!w) {
        if (p->media.videoIndex >= 0) {
            const AVCodecParameters* par = p->media.format->streams[p->media.videoIndex]->codecpar;
            const int quarter = p->picture.turnA == 0; /* turned a quarter: the sides swap */
            double width = p->options.cropping ? p->options.cropWidth : (unsigned)(quarter ? par->height : par->width);
            w = (int)(width * shownAspect(p) / 2 + 0.5) * 2;
            h = p->options.cropping ? (int)p->options.cropHeight : (quarter ? par->width : par->height) & ~1;
        } else {
            w = 480, h = 270;
        }
        if (w < 16) w = 16;
        if (h < 16) h = 16;
    }
    p->window = SDL_CreateWindow("vantrel-player", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                 SDL_WINDOW_RESIZABLE);
    if (!p->window || !(p->renderer = SDL_CreateRenderer(p->window, -1, 0))) {
        fail("SDL cannot open a window: %s", SDL_GetError());
        return -1;
    }
    setTitle(p);
    SDL_SetRenderDrawColor(p->renderer, 0, 0, 0, 255);
    SDL_RenderClear(p->renderer);
    SDL_RenderPresent(p->renderer);
    return 0;
}

static int setUp(Player* p) {
    if (mediaOpen(&p->media, p->options.file) < 0) return -1;
    p->vantrel = Vantrel_New();
    if (!p->vantrel) {
        fail("Vantrel_New: out of memory");
        return -1;
    }
    p->picture.engine = vantrel_engine_new();
    if (!p->picture.engine) {
        fail("vantrel_engine_new: out of memory");
        return -1;
    }
    {
        const uint32_t v = Vantrel_GetVersion();
        say("Vantrel %u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    p->frameDuration = 1.0 / 25;
    p->sampleAspect = 1.0;
    if (p->media.videoIndex >= 0) {
        AVStream* stream = p->media.format->streams[p->media.videoIndex];
        AVRational rate = av_guess_frame_rate(p->media.format, stream, NULL);
        AVRational aspect = av_guess_sample_aspect_ratio(p->media.format, stream, NULL);
        if (rate.num > 0 && rate.den > 0) p->frameDuration = av_q2d(av_inv_q(rate));
        if (aspect.num > 0 && aspect.den > 0) p->sampleAspect = av_q2d(aspect);
        pictureOrient(&p->picture, (const int32_t*)av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, NULL));
        p->picture.cropping = p->options.cropping;
        p->picture.cropLeft = p->options.cropLeft;
        p->picture.cropTop = p->options.cropTop;
        p->picture.cropWidth = p->options.cropWidth;
        p->picture.cropHeight = p->options.cropHeight;
    }
    /* SIGINT and SIGTERM are the player's own (see main), not SDL's quit
     * event. */
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        fail("SDL cannot start: %s", SDL_GetError());
        return -1;
    }
    p->videoFrame = av_frame_alloc();
    p->audioFrame = av_frame_alloc();
    if (!p->videoFrame || !p->audioFrame) {
        fail("out of memory");
        return -1;
    }
    p->seekTarget = -1e9;
    /* The first picture before the window: a matrix of its own (from a
     * frame, not the stream) turns the window's sides too. */
    if (nextPicture(p) < 0) return -1;
    pictureFollowMatrix(&p->picture);
    if (openWindow(p) < 0) return -1;
    if (p->media.audioIndex >= 0) {
        openSoundDevice(p);
        p->sound.outRate = p->deviceRate;
        p->sound.outChannels = p->deviceChannels;
        p->sound.surround = p->surround;
        p->sound.quality = p->options.audioQuality ? (uint32_t)p->options.audioQuality - 1 : VANTREL_QUALITY_HIGH;
        p->sound.deliver = deliverSound;
        p->sound.opaque = p;
        if (p->options.dumpDir && wavOpen(&p->wav, p->options.dumpDir, p->deviceRate, p->deviceChannels,
                                          p->surround ? surroundWaveMask(p->surround) : 0) < 0)
            return -1;
    }
    return 0;
}

static void tearDown(Player* p) {
    if (p->device) SDL_CloseAudioDevice(p->device);
    if (wavClose(&p->wav) < 0) p->failed = 1;
    av_frame_free(&p->videoFrame);
    av_frame_free(&p->audioFrame);
    pictureFree(&p->picture);
    vantrel_engine_free(p->picture.engine);
    soundFree(&p->sound);
    Vantrel_Delete(p->vantrel);
    if (p->texture) SDL_DestroyTexture(p->texture);
    if (p->renderer) SDL_DestroyRenderer(p->renderer);
    if (p->window) SDL_DestroyWindow(p->window);
    SDL_Quit();
    mediaClose(&p->media);
}

static void onSignal(int sig) {
    if (stopSignal) { /* a second one: no more waiting */
        signal(sig, SIG_DFL);
        raise(sig);
    }
    stopSignal = sig;
}

/* --dump takes a new or empty folder: frames of an earlier run would lie
 * beside the new ones, and the player deletes nothing it did not make. */
static int prepareDumpFolder(const char* dir) {
    DIR* d;
    const struct dirent* e;
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        fail("cannot make %s: %s", quotedName(dir), strerror(errno));
        return -1;
    }
    d = opendir(dir);
    if (!d) {
        fail("cannot use %s for --dump: %s", quotedName(dir), strerror(errno));
        return -1;
    }
    while ((e = readdir(d)) && (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")))
        ;
    if (e) fail("--dump takes a new or empty folder; %s holds '%s'", quotedName(dir), e->d_name);
    closedir(d);
    return e ? -1 : 0;
}

int main(int argc, char** argv) {
    static Player player;
    struct sigaction action;
    int status = parseOptions(argc, argv, &player.options);
    if (status >= 0) return status;
    av_log_set_level(AV_LOG_FATAL); /* our own one line says what failed */
    if (player.options.dumpDir && prepareDumpFolder(player.options.dumpDir) < 0) return EXIT_FAILED;
    /* SIGINT, SIGTERM, SIGHUP: the player stops as if q were pressed, closes
     * its files (sound.wav gets its length), then dies of the signal, so
     * that a shell sees 130, 143, 129.  A closed standard output is no
     * reason to stop playing. */
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGHUP, &action, NULL);
    signal(SIGPIPE, SIG_IGN);
    status = setUp(&player) == 0 && play(&player) == 0 && !player.media.truncated ? EXIT_PLAYED : EXIT_FAILED;
    cutSound(&player);
    if (player.shown || player.soundFrames) report(&player);
    tearDown(&player);
    if (player.failed) status = EXIT_FAILED;
    if (stopSignal) {
        signal(stopSignal, SIG_DFL);
        raise(stopSignal);
    }
    return status;
}
