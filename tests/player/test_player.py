#!/usr/bin/env python3
"""End-to-end tests of vantrel-player on clips that ffmpeg makes here.

Headless: SDL's dummy video driver and its disk audio driver, --dump, and
the dumped frames and sound checked against ffmpeg's own decoding.  With
--xvfb also a real window under Xvfb, whose screenshot must be one of the
frames the player dumped.

  test_player.py --player build/native/bin/vantrel-player [--xvfb] [--no-grid]
                 [--screenshot docs/player-screenshot.png] [unittest options]

--no-grid leaves out the drop grid (device rates by frame rates), which
plays twenty short clips in real time.
"""
import argparse
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

PLAYER = None
XVFB = False
SCREENSHOT = None
WORK = None

# Generous for a loaded two-core machine; a hang is a failure, not a wait.
TIMEOUT = 60


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-nostdin", *args], check=True)


def make_clips(work):
    """Three seconds of a moving test picture with a tone, in each form."""
    def source(size, rate, seconds=3):
        return ["-f", "lavfi", "-i", f"testsrc2=size={size}:rate={rate}:duration={seconds}"]

    def tone(rate, seconds=3, frequency=440):
        return ["-f", "lavfi", "-i", f"sine=frequency={frequency}:sample_rate={rate}:duration={seconds}"]

    x264 = ["-c:v", "libx264", "-preset", "ultrafast", "-crf", "30"]
    j = lambda name: os.path.join(work, name)
    # H.264 in MP4, 854x480 (sides not multiples of 4), 44.1 kHz stereo.
    ffmpeg(*source("854x480", 15), *tone(44100), *x264, "-pix_fmt", "yuv420p", "-ac", "2", "-c:a", "aac",
           "-b:a", "64k", j("h264.mp4"))
    # VP9 in WebM, 1280x720, 48 kHz mono.
    ffmpeg(*source("1280x720", 25), *tone(48000, frequency=660), "-c:v", "libvpx-vp9", "-deadline", "realtime",
           "-cpu-used", "8", "-b:v", "600k", "-c:a", "libopus", "-b:a", "32k", "-ac", "1", j("vp9.webm"))
    # What the host converts first: 4:2:2 pictures, 5.1 sound at 32 kHz.
    ffmpeg(*source("320x240", 25), *tone(32000), *x264, "-pix_fmt", "yuv422p", "-af",
           "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0", "-c:a", "flac", j("convert.mkv"))
    # Above the exports' 48 kHz: 5.1 sound at 96 kHz, straight into the stream.
    ffmpeg(*source("320x240", 25, 1.5), *tone(96000, 1.5), *x264, "-pix_fmt", "yuv420p", "-af",
           "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0", "-c:a", "flac", j("hires.mkv"))
    # Hostile: a picture size that changes mid-stream (two transport
    # streams end to end), files cut short, noise, no usable stream.
    ffmpeg(*source("320x240", 25, 1), *x264, "-f", "mpegts", j("part1.ts"))
    ffmpeg(*source("176x144", 25, 1), *x264, "-output_ts_offset", "1", "-f", "mpegts", j("part2.ts"))
    with open(j("sizes.ts"), "wb") as out:
        for part in ("part1.ts", "part2.ts"):
            with open(j(part), "rb") as f:
                out.write(f.read())
    for name, fraction in (("h264.mp4", 0.5), ("vp9.webm", 0.4)):
        with open(j(name), "rb") as f:
            data = f.read()
        with open(j("cut-" + name), "wb") as f:
            f.write(data[: int(len(data) * fraction)])
    # Whole, but its middle fifth overwritten.
    with open(j("vp9.webm"), "rb") as f:
        data = bytearray(f.read())
    for i in range(len(data) * 2 // 5, len(data) * 3 // 5):
        data[i] = (i * 7919 + 13) % 251
    with open(j("damaged.webm"), "wb") as f:
        f.write(data)
    with open(j("notes.txt"), "w") as f:  # FFmpeg's tty demuxer takes it
        f.write("".join(f"line {i}: some text that is not a video\n" for i in range(200)))
    os.mkdir(j("used"))
    open(j("used/frame-00001.bmp"), "wb").close()
    shutil.copy(j("vp9.webm"), j("-dash.webm"))
    # Mono sound whose channel layout the WAV does not say.
    ffmpeg("-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "pcm_s16le", j("mono.wav"))
    with open(j("noise.mp4"), "wb") as f:
        f.write(bytes((i * 7919 + 13) % 251 for i in range(50000)))
    with open(j("subtitles.srt"), "w") as f:
        f.write("1\n00:00:00,000 --> 00:00:01,000\nhello\n")
    ffmpeg("-i", j("subtitles.srt"), j("subtitles.mkv"))
    make_colour_clips(work)
    make_sync_clips(work)
    make_rotated_clips(work)
    make_restarting_clip(work)
    make_surround_clips(work)


# The decoder's matrix, range and layout, each as the library takes it:
# clip, ffmpeg's arguments for it, what the player says, ffmpeg's matrix and
# range for the reference.
COLOUR_CLIPS = [
    # Tagged BT.709 below HD: the tag decides, not the size.
    ("bt709-360p.mp4", ["-vf", "scale=out_color_matrix=bt709", "-colorspace", "bt709", "-pix_fmt", "yuv420p"],
     "yuv420p, BT.709", "bt709", "tv"),
    ("bt709-1080p.mp4", ["-vf", "scale=1920x1080:out_color_matrix=bt709", "-colorspace", "bt709", "-pix_fmt",
                         "yuv420p"], "yuv420p, BT.709", "bt709", "tv"),
    ("full-range.mp4", ["-vf", "scale=out_range=pc", "-color_range", "pc", "-pix_fmt", "yuvj420p"],
     "yuvj420p full range, BT.601", "bt601", "pc"),
    ("yuv422.mp4", ["-pix_fmt", "yuv422p"], "yuv422p, BT.601", "bt601", "tv"),
    ("yuv444.mp4", ["-pix_fmt", "yuv444p"], "yuv444p, BT.601", "bt601", "tv"),
    # The rawvideo decoder hands out NV12 as it is stored.
    ("nv12.nut", ["-c:v", "rawvideo", "-pix_fmt", "nv12"], "nv12, BT.601", "bt601", "tv"),
]


def make_colour_clips(work):
    for name, args, _, _, _ in COLOUR_CLIPS:
        codec = [] if "rawvideo" in args else ["-c:v", "libx264", "-preset", "ultrafast", "-crf", "20"]
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=0.4", *codec, *args,
               os.path.join(work, name))


# The drop grid: short clips at each frame rate, played at each device rate.
GRID_AUDIO_RATES = (8000, 11025, 22050, 44100, 48000)
GRID_FRAME_RATES = (24, 30, 60, 120)
GRID_SECONDS = 1.5


def make_sync_clips(work):
    for fps in GRID_FRAME_RATES:
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=640x360:rate={fps}:duration={GRID_SECONDS}", "-f", "lavfi", "-i",
               f"sine=frequency=440:sample_rate=48000:duration={GRID_SECONDS}", "-c:v", "libx264", "-preset",
               "ultrafast", "-crf", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k",
               os.path.join(work, f"grid-{fps}.mp4"))


# Display matrices as an MP4 track header holds them: a, b, c, d of
#   x' = a x + c y,  y' = b x + d y  (16.16 fixed point, the rest 0 but w).
# Each with the ffmpeg filter that shows the picture as it is meant to be seen.
DISPLAY_MATRICES = {
    "rotate-90": ((0, -1, 1, 0), "transpose=cclock"),
    "rotate-180": ((-1, 0, 0, -1), "hflip,vflip"),
    "rotate-270": ((0, 1, -1, 0), "transpose=clock"),
    "hflip": ((-1, 0, 0, 1), "hflip"),
    "vflip": ((1, 0, 0, -1), "vflip"),
    "transpose": ((0, 1, 1, 0), "transpose=cclock_flip"),
    "antitranspose": ((0, -1, -1, 0), "transpose=clock_flip"),
}


def set_display_matrix(path, abcd):
    """Rewrites the matrix of the first video track header ('tkhd') in place."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        at = data.find(b"tkhd") - 4
        version = data[at + 8]
        matrix = at + (60 if version == 1 else 48)
        a, b, c, d = abcd
        struct.pack_into(">9i", data, matrix, a << 16, b << 16, 0, c << 16, d << 16, 0, 0, 0, 1 << 30)
        f.seek(0)
        f.write(data)


def make_rotated_clips(work):
    j = lambda name: os.path.join(work, name)
    # 320x180: sides that become 180x320 when turned.
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=0.4", "-c:v", "libx264", "-preset",
           "ultrafast", "-crf", "20", j("upright.mp4"))
    # What ffmpeg 5.1 itself writes for a phone clip turned a quarter.
    ffmpeg("-i", j("upright.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", j("tagged-90.mp4"))
    for name, (abcd, _) in DISPLAY_MATRICES.items():
        shutil.copy(j("upright.mp4"), j(name + ".mp4"))
        set_display_matrix(j(name + ".mp4"), abcd)
    # 4:2:2 turned a quarter: vantrel_rotate gives 4:2:0.
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=0.4", "-c:v", "libx264", "-preset",
           "ultrafast", "-crf", "20", "-pix_fmt", "yuv422p", j("rotate-90-422.mp4"))
    set_display_matrix(j("rotate-90-422.mp4"), DISPLAY_MATRICES["rotate-90"][0])
    # Matrices that come with frames: H.264 display orientation messages,
    # which FFmpeg's decoder hands out with the frame they came with.  Over
    # a track header matrix of 180 degrees, a message of 90 degrees.
    ffmpeg("-i", j("upright.mp4"), "-c", "copy", "-bsf:v", "h264_metadata=display_orientation=insert:rotate=90",
           "-metadata:s:v:0", "rotate=180", j("frame-90.mp4"))
    # Upright, then turned 90 degrees, then 180, each 0.4 s (the messages in
    # the first frame of their part).
    with open(j("frames-turn.ts"), "wb") as out:
        for i, (degrees, _) in enumerate(FRAME_TURNS):
            part = j(f"turn-{degrees}.ts")
            message = ["-bsf:v", f"h264_metadata=display_orientation=insert:rotate={degrees}"] if degrees else []
            ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=0.4", "-c:v", "libx264", "-preset",
                   "ultrafast", "-crf", "20", *message, "-output_ts_offset", str(0.4 * i), "-f", "mpegts", part)
            with open(part, "rb") as f:
                out.write(f.read())


# The parts of frames-turn.ts: counterclockwise degrees, ffmpeg's filter.
FRAME_TURNS = ((0, "null"), (90, "transpose=cclock"), (180, "hflip,vflip"))


# Each speaker its own tone, so that every channel of the dump says which
# speaker it carries.
SPEAKER_TONES = {"FL": 300, "FR": 400, "FC": 500, "LFE": 60, "BL": 700, "BR": 800, "BC": 600, "SL": 900, "SR": 1000}
# clip, FFmpeg's layout and its speakers in FFmpeg's order, the codec; the
# decoders give AAC as planar floats, FLAC and PCM packed.
SURROUND_CLIPS = [
    ("surround-5.1.mp4", "5.1", "FL FR FC LFE BL BR", ["-c:a", "aac", "-b:a", "320k"]),
    ("surround-7.1.mkv", "7.1", "FL FR FC LFE BL BR SL SR", ["-c:a", "flac"]),
    ("surround-side.wav", "5.1(side)", "FL FR FC LFE SL SR", ["-c:a", "pcm_s16le"]),
    ("surround-4.0.mp4", "4.0", "FL FR FC BC", ["-c:a", "aac", "-b:a", "256k"]),
]


def make_surround_clips(work):
    for name, layout, speakers, codec in SURROUND_CLIPS:
        tones = "|".join(f"0.5*sin(2*PI*{SPEAKER_TONES[s]}*t)" for s in speakers.split())
        ffmpeg("-f", "lavfi", "-i", f"aevalsrc={tones}:c={layout}:s=48000:d=1", *codec, os.path.join(work, name))


SEGMENT_COLOURS = ("red", "green", "blue")


def make_restarting_clip(work):
    """Three transport streams end to end, each with timestamps from the
    same start (cat p1.ts p2.ts p3.ts), each its own colour and tone."""
    with open(os.path.join(work, "restart.ts"), "wb") as out:
        for i, colour in enumerate(SEGMENT_COLOURS):
            part = os.path.join(work, f"segment-{colour}.ts")
            ffmpeg("-f", "lavfi", "-i", f"color=c={colour}:size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
                   f"sine=frequency={300 * (i + 1)}:sample_rate=48000:duration=1", "-c:v", "libx264", "-preset",
                   "ultrafast", "-c:a", "aac", "-f", "mpegts", part)
            with open(part, "rb") as f:
                out.write(f.read())


def run_player(*args, env=None, **options):
    environment = dict(os.environ)
    environment.update({"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "disk",
                        "SDL_DISKAUDIOFILE": os.path.join(WORK, "disk-audio.raw")})
    environment.update(env or {})
    p = subprocess.run([PLAYER, *args], capture_output=True, text=True, env=environment, timeout=TIMEOUT,
                       cwd=WORK, **options)
    # SDL announces its disk driver on stderr; everything else is the player's.
    p.errors = [line for line in p.stderr.splitlines() if not line.startswith("CRITICAL:")]
    return p


def played(output):
    m = re.search(r"played: (\d+) frames? shown, (\d+) dropped", output)
    return (int(m.group(1)), int(m.group(2))) if m else None


def probe(clip, stream, entries, count=False):
    args = ["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", f"stream={entries}",
            "-of", "default=noprint_wrappers=1:nokey=1", clip]
    if count:
        args.insert(1, "-count_frames")
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout.split()


def decoded_audio_frames(clip):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", clip, "-vn", "-ac", "1", "-f", "s16le", "-"],
                         capture_output=True, check=True).stdout
    return len(raw) // 2


def read_bmp(path):
    """(width, height, rows top-down as B, G, R, x bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 32 and height > 0, "a bottom-up 32-bit bitmap"
    row = width * 4
    pixels = data[offset:offset + row * height]
    return width, height, b"".join(pixels[(height - 1 - y) * row:(height - y) * row] for y in range(height))


def reference_frame(clip, width, height, crop=None, turn=None, matrix="bt601", range_="tv", frames=1):
    """ffmpeg's own conversion of the first frame (or frames, one after
    the other; BT.601 studio range unless told otherwise); turn: filters
    instead of ffmpeg's own reading of the display matrix."""
    filters = (f"crop={crop[2]}:{crop[3]}:{crop[0]}:{crop[1]}," if crop else "")
    filters += (turn + "," if turn else "")
    filters += f"scale={width}:{height}:in_color_matrix={matrix}:in_range={range_}:flags=bicubic,format=bgr0"
    return subprocess.run(["ffmpeg", "-v", "error", "-nostdin", *(["-noautorotate"] if turn else []), "-i", clip,
                           "-frames:v", str(frames), "-vf", filters, "-f", "rawvideo", "-"],
                          capture_output=True, check=True).stdout


def mean_difference(a, b, stride_a=4, stride_b=4):
    """Mean absolute difference of the first three bytes of every pixel."""
    total = count = 0
    for c in range(3):
        pa, pb = a[c::stride_a], b[c::stride_b]
        total += sum(map(abs, map(int.__sub__, pa, pb)))
        count += len(pa)
    return total / count


def wav_of(dump):
    with open(os.path.join(dump, "sound.wav"), "rb") as f:
        return f.read()


def wav_format(wav):
    """(format tag, channels, rate, channel mask or None, offset of the data):
    PCM's 44-byte header or WAVE_FORMAT_EXTENSIBLE's 68."""
    tag, channels, rate = struct.unpack_from("<HHI", wav, 20)
    size, = struct.unpack_from("<I", wav, 16)
    mask = struct.unpack_from("<I", wav, 40)[0] if tag == 0xFFFE else None
    data = 20 + size
    assert wav[data:data + 4] == b"data", "the data chunk right after fmt"
    return tag, channels, rate, mask, data + 8


def check_dump_whole(test, dump):
    """Every bitmap whole, the sound's header counting what it holds."""
    for name in os.listdir(dump):
        if name.endswith(".bmp"):
            with open(os.path.join(dump, name), "rb") as f:
                data = f.read()
            width, height = struct.unpack_from("<ii", data, 18)
            test.assertEqual(len(data), 54 + width * height * 4, name)
    wav = wav_of(dump)
    start = wav_format(wav)[4]
    riff, data = struct.unpack_from("<I", wav, 4)[0], struct.unpack_from("<I", wav, start - 4)[0]
    test.assertGreater(data, 0)
    test.assertEqual((riff, data), (len(wav) - 8, len(wav) - start))


class Headless(unittest.TestCase):
    def dump_dir(self, name):
        d = os.path.join(WORK, "dump-" + name)
        shutil.rmtree(d, ignore_errors=True)
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def test_clips_play_whole(self):
        # clip, window, device rate, the library's path for the picture
        cases = [("h264.mp4", None, 48000, (854, 480)),
                 ("vp9.webm", "640x360", 44100, (640, 360)),
                 ("convert.mkv", "480x360", 48000, (480, 360)),
                 ("hires.mkv", None, 44100, (320, 240))]
        for clip, size, rate, (w, h) in cases:
            with self.subTest(clip=clip):
                path = os.path.join(WORK, clip)
                dump = self.dump_dir(clip)
                args = ["--dump", dump, "--audio-rate", str(rate)] + (["--size", size] if size else []) + [clip]
                p = run_player(*args)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.errors, [])
                shown, dropped = played(p.stdout)
                frames = int(probe(path, "v:0", "nb_read_frames", count=True)[0])
                print(f"\n  {clip}: {shown} frames shown, {dropped} dropped of {frames}", file=sys.stderr)
                # Every frame shown or counted as dropped; a loaded machine may
                # drop a few, not many.
                self.assertEqual(shown + dropped, frames)
                self.assertLessEqual(dropped, frames // 10)
                bitmaps = sorted(f for f in os.listdir(dump) if f.endswith(".bmp"))
                self.assertEqual(len(bitmaps), shown)

                # The sound: the converter's output, flushed to
                # round(frames * out / in), within one 10 ms call.
                in_rate = int(probe(path, "a:0", "sample_rate")[0])
                expected = round(decoded_audio_frames(path) * rate / in_rate)
                with open(os.path.join(dump, "sound.wav"), "rb") as f:
                    wav = f.read()
                _, channels, wav_rate, mask, start = wav_format(wav)
                self.assertEqual(wav_rate, rate)
                # The 5.1 clips keep their six channels (SDL's order is FFmpeg's
                # 5.1 there).
                self.assertEqual((channels, mask), (1, None) if clip == "vp9.webm" else (2, None)
                                 if clip == "h264.mp4" else (6, 0x3F))
                got = (len(wav) - start) // (2 * channels)
                self.assertLessEqual(abs(got - expected), rate // 100, f"{got} sound frames, {expected} expected")
                if clip == "hires.mkv":
                    # At the stream's own rates nothing is resampled by the
                    # host, and the flush gives the exact length.
                    self.assertEqual(got, expected)
                    self.assertIn("audio: 96000 Hz 5.1 s16,", p.stdout)
                    self.assertIn("vantrel_audio_stream (high) to 44100 Hz S16 5.1", p.stdout)
                    self.assertNotIn("resamples to", p.stdout)

                # The first frame against ffmpeg's BT.601 conversion.
                bw, bh, pixels = read_bmp(os.path.join(dump, bitmaps[0]))
                self.assertEqual((bw, bh), (w, h))
                # The 720p clip states no matrix: BT.709 by its size.
                matrix = "bt709" if clip == "vp9.webm" else "bt601"
                diff = mean_difference(pixels, reference_frame(path, w, h, matrix=matrix))
                self.assertLess(diff, 4.0, f"mean difference {diff:.2f} levels")
                if clip == "convert.mkv":
                    self.assertIn("yuv422p, BT.601, the decoder's planes given to the library as they are", p.stdout)
                    self.assertNotIn("libswresample", p.stdout)

    def test_option_forms_and_inputs(self):
        # arguments, standard input, frames shown, picture size, seconds of sound
        cases = [(["--frames=3", "--size=320x180", "vp9.webm"], None, 3, (320, 180), None),
                 (["--frames", "2", "-"], "vp9.webm", 2, (1280, 720), None),
                 (["--frames", "2", "--", "-dash.webm"], None, 2, (1280, 720), None),
                 # Inside a 17x17 window: 17x10, the aspect kept to the pixel.
                 (["--frames", "1", "--size", "17x17", "vp9.webm"], None, 1, (17, 10), None),
                 # The sound ends with the last frame shown (15 frames a second).
                 (["--frames", "10", "h264.mp4"], None, 10, (854, 480), 10 / 15),
                 (["--frames", "10", "--audio-rate", "22050", "vp9.webm"], None, 10, (1280, 720), 10 / 25),
                 (["--frames", "10", "--audio-rate", "96000", "--audio-quality=compatible", "h264.mp4"], None, 10,
                  (854, 480), 10 / 15)]
        for args, stdin, frames, size, seconds in cases:
            with self.subTest(args=args):
                dump = self.dump_dir("forms")
                with open(os.path.join(WORK, stdin or os.devnull), "rb") as f:
                    p = run_player("--dump", dump, *args, stdin=f)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.errors, [])
                self.assertEqual(played(p.stdout)[0], frames)
                self.assertIn(f"played: {frames} {'frame' if frames == 1 else 'frames'} shown", p.stdout)
                self.assertEqual(read_bmp(os.path.join(dump, "frame-00001.bmp"))[:2], size)
                if seconds:
                    _, channels, rate, _, start = wav_format(wav_of(dump))
                    got = (len(wav_of(dump)) - start) / (2 * channels)
                    self.assertLessEqual(abs(got - seconds * rate), rate // 100, f"{got} sound frames")
        p = run_player("mono.wav")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("audio: 44100 Hz 1 channel s16,", p.stdout)

    def test_signals_stop_it_with_its_files_whole(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                dump = self.dump_dir("signal")
                environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="disk",
                                   SDL_DISKAUDIOFILE=os.path.join(WORK, "disk-audio.raw"))
                player = subprocess.Popen([PLAYER, "--dump", dump, "vp9.webm"], cwd=WORK, env=environment,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                time.sleep(1.0)
                player.send_signal(sig)
                out, err = player.communicate(timeout=TIMEOUT)
                # Dead of the signal, as a shell sees it: 128 + its number.
                self.assertEqual(player.returncode, -sig, err)
                self.assertIn("played:", out)
                self.assertEqual([line for line in err.splitlines() if not line.startswith("CRITICAL:")], [])
                check_dump_whole(self, dump)

    def test_a_full_disk_says_why_and_leaves_no_part(self):
        # RLIMIT_FSIZE stands for the full disk: writes past it fail.
        cases = [(["--dump", "DUMP", "h264.mp4"], 1000000, "frame-00001.bmp"),  # 1.6 MB bitmaps
                 (["--dump", "DUMP", "--size", "64x36", "h264.mp4"], 60000, "sound.wav")]
        for args, limit, failing in cases:
            with self.subTest(failing=failing):
                dump = self.dump_dir("full")

                def limited():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

                p = run_player(*[dump if a == "DUMP" else a for a in args], preexec_fn=limited,
                               env={"SDL_DISKAUDIOFILE": os.devnull})
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertEqual(len(p.errors), 1, p.stderr)
                self.assertRegex(p.errors[0], f"^vantrel-player: cannot write '{re.escape(dump)}/{failing}': "
                                 "File too large$")
                check_dump_whole(self, dump)

    def test_any_window_size_is_taken(self):
        # 1280x720 to 480x270: a same-aspect reduction to sides that are not
        # multiples of 4, which the seven exports refused; vantrel_scale
        # takes it at once.
        dump = self.dump_dir("anysize")
        p = run_player("--size", "480x270", "--frames", "3", "--dump", dump, "vp9.webm")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertNotIn("refuses", p.stdout)
        self.assertEqual(played(p.stdout)[0], 3)
        w, h, pixels = read_bmp(os.path.join(dump, "frame-00001.bmp"))
        self.assertEqual((w, h), (480, 270))
        diff = mean_difference(pixels, reference_frame(os.path.join(WORK, "vp9.webm"), w, h, matrix="bt709"))
        self.assertLess(diff, 4.0)

    def test_the_decoders_matrix_range_and_layout(self):
        for clip, _, said, matrix, range_ in COLOUR_CLIPS:
            with self.subTest(clip=clip):
                dump = self.dump_dir("colour")
                size = ["--size", "480x270"] if "1080p" in clip else []
                p = run_player("--frames", "2", "--dump", dump, *size, clip)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn(said + ", the decoder's planes given to the library as they are", p.stdout)
                self.assertNotIn("libswscale", p.stdout)
                w, h, pixels = read_bmp(os.path.join(dump, "frame-00001.bmp"))
                self.assertEqual((w, h), (480, 270) if size else (640, 360))
                path = os.path.join(WORK, clip)
                diff = mean_difference(pixels, reference_frame(path, w, h, matrix=matrix, range_=range_))
                self.assertLess(diff, 4.0, f"mean difference {diff:.2f} levels")
                # Read as BT.601 studio range, as the player did before, it
                # is further off where the tag or range says otherwise.
                if (matrix, range_) != ("bt601", "tv"):
                    wrong = mean_difference(pixels, reference_frame(path, w, h))
                    self.assertGreater(wrong, diff, f"{wrong:.2f} against {diff:.2f}")

    def test_crop(self):
        dump = self.dump_dir("crop")
        p = run_player("--crop", "100,60,320,240", "--frames", "2", "--dump", dump, "--quiet", "h264.mp4")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, "")
        self.assertEqual(sorted(os.listdir(dump)), ["frame-00001.bmp", "frame-00002.bmp", "sound.wav"])
        w, h, pixels = read_bmp(os.path.join(dump, "frame-00001.bmp"))
        self.assertEqual((w, h), (320, 240))
        reference = reference_frame(os.path.join(WORK, "h264.mp4"), 320, 240, crop=(100, 60, 320, 240))
        self.assertLess(mean_difference(pixels, reference), 4.0)

    def test_size_change_mid_stream(self):
        dump = self.dump_dir("sizes")
        p = run_player("--dump", dump, "sizes.ts")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("picture changes from 320x240 yuv420p to 176x144", p.stdout)
        self.assertEqual(sum(played(p.stdout)), 50)
        bitmaps = sorted(f for f in os.listdir(dump) if f.endswith(".bmp"))
        # The second part fills the same 320x240 window, aspect kept.
        self.assertEqual(read_bmp(os.path.join(dump, bitmaps[0]))[:2], (320, 240))
        self.assertEqual(read_bmp(os.path.join(dump, bitmaps[-1]))[:2], (293, 240))

    def test_requests_that_play_nothing(self):
        # arguments, status, what standard output says
        cases = [(["--help"], 0, r"^usage: vantrel-player \[options\] FILE\n"),
                 (["-h"], 0, r"^usage: vantrel-player \[options\] FILE\n"),
                 (["--version"], 0, r"^vantrel-player \(library \d+\.\d+\.\d+\.\d+\)\n$")]
        for args, status, output in cases:
            with self.subTest(args=args):
                p = run_player(*args)
                self.assertEqual(p.returncode, status, p.stderr)
                self.assertRegex(p.stdout, output)
                self.assertEqual(p.errors, [])

    def test_failures_give_one_line_and_a_status(self):
        cases = [(["cut-h264.mp4"], 1, r"cannot open 'cut-h264.mp4'"),
                 (["cut-vp9.webm"], 1, r"the file ends at [\d.]+ s of its 3\.\d+ s: it is cut short"),
                 (["damaged.webm"], 1, r"the file is damaged at [\d.]+ s of its 3\.\d+ s \(byte \d+ of \d+\): "
                                       r"the rest cannot be read"),
                 (["noise.mp4"], 1, r"cannot open 'noise.mp4'"),
                 (["subtitles.mkv"], 1, r"'subtitles.mkv' has no video or audio stream"),
                 (["notes.txt"], 1, r"'notes.txt' is text, which FFmpeg's tty demuxer would draw as pictures: "
                                    r"nothing to play"),
                 (["absent.mp4"], 1, r"cannot open 'absent.mp4': No such file"),
                 (["--dump", "used", "h264.mp4"], 1, r"--dump takes a new or empty folder; 'used' holds "
                                                     r"'frame-00001.bmp'"),
                 (["--dump", "mono.wav", "h264.mp4"], 1, r"cannot use 'mono.wav' for --dump: Not a directory"),
                 (["--crop", "1,0,320,240", "h264.mp4"], 1,
                  r"vantrel_picture_crop .*: RESULT_UNSUPPORTED \(-10002\)"),
                 (["--crop", "0,0,320,481", "h264.mp4"], 1,
                  r"vantrel_picture_crop .*: RESULT_INVALID_PARAM \(-10007\)"),
                 (["--crop", "640,0,320,240", "h264.mp4"], 1, r"vantrel_picture_crop .*: RESULT_INVALID_PARAM"),
                 ([], 2, r"no file given"),
                 (["--frames", "x", "h264.mp4"], 2, r"--frames takes a positive count"),
                 (["--frames=0", "h264.mp4"], 2, r"--frames takes a positive count, not '0'"),
                 (["--bogus", "1", "h264.mp4"], 2, r"unknown option '--bogus'$"),
                 (["--bogus=1", "h264.mp4"], 2, r"unknown option '--bogus'$"),
                 (["-x", "h264.mp4"], 2, r"unknown option '-x'$"),
                 (["--quiet=yes", "h264.mp4"], 2, r"'--quiet' takes no value"),
                 (["--downmix=yes", "h264.mp4"], 2, r"'--downmix' takes no value"),
                 (["h264.mp4", "--size"], 2, r"--size lacks its value"),
                 (["--audio-rate", "200000", "h264.mp4"], 2, r"--audio-rate takes 8000 to 192000, not '200000'"),
                 (["--audio-quality", "best", "h264.mp4"], 2, r"--audio-quality takes compatible, interpolated or high"),
                 (["a.mp4", "b.mp4"], 2, r"one file at a time \('a.mp4' and 'b.mp4'\)")]
        for args, status, message in cases:
            with self.subTest(args=args):
                p = run_player(*args)
                self.assertEqual(p.returncode, status, p.stderr)
                self.assertRegex(p.errors[0], "^vantrel-player: " + message)
                if status == 1:
                    self.assertEqual(len(p.errors), 1, p.stderr)


class Channels(unittest.TestCase):
    def test_surround_keeps_its_channels_in_sdls_order(self):
        # clip, options, what the player says, the device's speakers in
        # SDL's order (None: stereo), the WAV's channel mask
        cases = [("surround-5.1.mp4", [], "interleaved by the player as F32 5.1", "FL FR FC LFE BL BR", 0x3F),
                 ("surround-7.1.mkv", [], "passed as S32 7.1", "FL FR FC LFE BL BR SL SR", 0x63F),
                 ("surround-side.wav", [], "passed as S16 5.1(side)", "FL FR FC LFE SL SR", 0x60F),
                 # No SDL layout holds a back centre without LFE: stereo, as
                 # --downmix asks.
                 ("surround-4.0.mp4", [], "audio: 4.0 has no SDL channel layout: downmixed to stereo", None, None),
                 ("surround-7.1.mkv", ["--downmix"], "audio: 7.1 downmixed to stereo (--downmix)", None, None)]
        import numpy
        for clip, options, said, speakers, mask in cases:
            with self.subTest(clip=clip, options=options):
                dump = os.path.join(WORK, "dump-" + clip)
                shutil.rmtree(dump, ignore_errors=True)
                self.addCleanup(shutil.rmtree, dump, True)
                p = run_player("--dump", dump, "--audio-rate", "44100", *options, clip)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.errors, [])
                self.assertIn(said, p.stdout)
                wav = wav_of(dump)
                tag, channels, rate, got_mask, start = wav_format(wav)
                names = speakers.split() if speakers else ["FL", "FR"]
                self.assertEqual((tag, channels, got_mask), (0xFFFE if mask else 1, len(names), mask))
                self.assertIn(f"to 44100 Hz S16 {'stereo' if not speakers else said.split()[-1]}", p.stdout)
                samples = numpy.frombuffer(wav[start:], "<i2").reshape(-1, channels).astype(float)
                expected = round(decoded_audio_frames(os.path.join(WORK, clip)) * rate / 48000)
                self.assertLessEqual(abs(len(samples) - expected), rate // 100)
                # Each slot's strongest tone is its speaker's (downmixed: the
                # front left and right ones, the rest mixed in below them).
                spectrum = numpy.abs(numpy.fft.rfft(samples, axis=0))
                frequencies = numpy.fft.rfftfreq(len(samples), 1 / rate)
                heard = [round(float(frequencies[numpy.argmax(spectrum[:, k])])) for k in range(channels)]
                self.assertEqual(heard, [SPEAKER_TONES[name] for name in names])


@unittest.skipIf("--no-grid" in sys.argv, "--no-grid")
class Sync(unittest.TestCase):
    def test_idle_machine_drops_no_frame(self):
        """The audio clock runs between the device's blocks (1024 frames: 21 ms
        at 48 kHz, 128 ms at 8 kHz), so no frame falls a frame behind it."""
        cells = [(rate, fps) for rate in GRID_AUDIO_RATES for fps in GRID_FRAME_RATES]

        def play(cell):
            rate, fps = cell
            disk = os.path.join(WORK, f"disk-audio-{rate}-{fps}.raw")
            p = run_player("--audio-rate", str(rate), f"grid-{fps}.mp4", env={"SDL_DISKAUDIOFILE": disk})
            os.unlink(disk)
            return p

        # In parallel, two at a time on two cores: each player needs a few
        # per cent of one.  A cell that dropped frames plays once more, alone,
        # since a busy machine may take the core from a player now and then;
        # the clock's fault drops frames every time.
        cores = len(os.sched_getaffinity(0))  # those this process may use, not the machine's
        with ThreadPoolExecutor(max(2, min(5, cores // 2))) as pool:
            results = dict(zip(cells, pool.map(play, cells)))
        for cell, p in results.items():
            if p.returncode == 0 and played(p.stdout)[1] > 0:
                print(f"\n  {cell[0]} Hz, {cell[1]} fps: %d/%d, once more" % played(p.stdout), file=sys.stderr)
                results[cell] = play(cell)
        lines = ["  shown/dropped  " + "".join(f"{fps:>8} fps" for fps in GRID_FRAME_RATES)]
        for rate in GRID_AUDIO_RATES:
            lines.append(f"  {rate:>8} Hz   " + "".join(
                "{:>12}".format("%d/%d" % (played(results[rate, fps].stdout) or (-1, -1))) for fps in GRID_FRAME_RATES))
        print("\n" + "\n".join(lines), file=sys.stderr)
        for (rate, fps), p in results.items():
            with self.subTest(rate=rate, fps=fps):
                self.assertEqual(p.returncode, 0, p.stderr)
                shown, dropped = played(p.stdout)
                self.assertEqual(shown + dropped, round(fps * GRID_SECONDS))
                self.assertEqual(dropped, 0)


class DisplayMatrix(unittest.TestCase):
    def test_pictures_are_turned_as_the_matrix_says(self):
        # clip, its filter for ffmpeg (None: ffmpeg turns it itself, as it
        # does for rotations)
        cases = [("tagged-90.mp4", None), ("rotate-90-422.mp4", None)] + [
            (name + ".mp4", None if name.startswith("rotate") else turn)
            for name, (_, turn) in DISPLAY_MATRICES.items()]
        for clip, turn in cases:
            with self.subTest(clip=clip):
                dump = os.path.join(WORK, "dump-" + clip)
                self.addCleanup(shutil.rmtree, dump, True)
                p = run_player("--frames", "1", "--dump", dump, clip)
                self.assertEqual(p.returncode, 0, p.stderr)
                w, h, pixels = read_bmp(os.path.join(dump, "frame-00001.bmp"))
                quarter = clip.startswith(("tagged", "rotate-90", "rotate-270", "transpose", "antitranspose"))
                self.assertNotIn("libswscale", p.stdout)
                self.assertEqual((w, h), (180, 320) if quarter else (320, 180))
                diff = mean_difference(pixels, reference_frame(os.path.join(WORK, clip), w, h, turn=turn))
                self.assertLess(diff, 4.0, f"mean difference {diff:.2f} levels")


    def test_a_frames_matrix_takes_the_streams_place_and_may_change(self):
        # A message of 90 degrees in the first frame over the track header's
        # 180: every frame turned by 90, as ffmpeg turns it by hand.
        dump = os.path.join(WORK, "dump-frame-90")
        self.addCleanup(shutil.rmtree, dump, True)
        p = run_player("--dump", dump, "frame-90.mp4")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("video: turned 90 degrees counterclockwise, as the frame's display matrix says", p.stdout)
        bitmaps = [read_bmp(os.path.join(dump, name)) for name in sorted(os.listdir(dump)) if name.endswith(".bmp")]
        self.assertEqual({b[:2] for b in bitmaps}, {(180, 320)})
        diff = mean_difference(bitmaps[0][2], reference_frame(os.path.join(WORK, "frame-90.mp4"), 180, 320,
                                                              turn="transpose=cclock"))
        self.assertLess(diff, 4.0, f"mean difference {diff:.2f} levels")

        # Upright, 90, 180 degrees, part by part, in a 320x320 window that
        # holds either side at its size.
        dump = os.path.join(WORK, "dump-frames-turn")
        self.addCleanup(shutil.rmtree, dump, True)
        p = run_player("--dump", dump, "--size", "320x320", "frames-turn.ts")
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(sum(played(p.stdout)), 30)
        self.assertRegex(p.stdout, r"turned 90 degrees counterclockwise, as the frame's display matrix says\n"
                                   r"(.*\n)?video: turned 180 degrees counterclockwise, as the frame's")
        bitmaps = [read_bmp(os.path.join(dump, name)) for name in sorted(os.listdir(dump)) if name.endswith(".bmp")]
        runs = []  # the first frame of each run of one size
        for b in bitmaps:
            if not runs or runs[-1][:2] != b[:2]:
                runs.append(b)
        self.assertEqual([r[:2] for r in runs], [(320, 180), (180, 320), (320, 180)])
        for (degrees, turn), (w, h, pixels) in zip(FRAME_TURNS, runs):
            with self.subTest(degrees=degrees):
                # Its part's first frames by ffmpeg (one may have been dropped).
                reference = reference_frame(os.path.join(WORK, f"turn-{degrees}.ts"), w, h, turn=turn, frames=3)
                size = w * h * 4
                diff = min(mean_difference(pixels, reference[i:i + size]) for i in range(0, len(reference), size))
                self.assertLess(diff, 4.0, f"mean difference {diff:.2f} levels")


def colour_of(pixels, width, height):
    """The strongest of blue, green, red at the middle of a B, G, R, x picture."""
    at = ((height // 2) * width + width // 2) * 4
    b, g, r = pixels[at:at + 3]
    return max((r, "red"), (g, "green"), (b, "blue"))[1]


class Timestamps(unittest.TestCase):
    def test_restarting_timestamps_show_every_segment(self):
        dump = os.path.join(WORK, "dump-restart")
        self.addCleanup(shutil.rmtree, dump, True)
        p = run_player("--dump", dump, "restart.ts")
        self.assertEqual(p.returncode, 0, p.stderr)
        shown, dropped = played(p.stdout)
        print(f"\n  restart.ts: {shown} frames shown, {dropped} dropped", file=sys.stderr)
        self.assertEqual(shown + dropped, 75)
        self.assertLessEqual(dropped, 7)
        colours = []
        for name in sorted(os.listdir(dump)):
            if name.endswith(".bmp"):
                width, height, pixels = read_bmp(os.path.join(dump, name))
                colours.append(colour_of(pixels, width, height))
        for colour in SEGMENT_COLOURS:
            with self.subTest(segment=colour):
                self.assertGreaterEqual(colours.count(colour), 20, colours)
        # In order, each segment once.
        self.assertEqual([c for i, c in enumerate(colours) if i == 0 or colours[i - 1] != c], list(SEGMENT_COLOURS))


@unittest.skipUnless(XVFB or "--xvfb" in sys.argv, "run with --xvfb")
class Window(unittest.TestCase):
    """A real window under Xvfb: what the screen shows is what the library
    made, and the keys work."""

    def test_screenshot_is_a_dumped_frame_and_keys_work(self):
        width, height = 640, 360
        dump = os.path.join(WORK, "dump-window")
        shutil.rmtree(dump, ignore_errors=True)
        self.addCleanup(shutil.rmtree, dump, True)
        read_fd, write_fd = os.pipe()
        # The screen is the window's size: without a window manager the
        # window sits at 0,0, has the keyboard, and the screenshot of the
        # root is the picture.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                                 "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        try:
            with os.fdopen(read_fd) as f:
                display = ":" + f.readline().strip()
            env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
                       SDL_DISKAUDIOFILE=os.path.join(WORK, "disk-audio-window.raw"))
            x = lambda *args: subprocess.run(list(args), env=env, capture_output=True, check=True).stdout
            player = subprocess.Popen([PLAYER, "--size", f"{width}x{height}", "--dump", dump, "vp9.webm"], cwd=WORK,
                                      env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(1.0)
            shot = x("xwd", "-root", "-silent")
            tree = x("xwininfo", "-root", "-tree").decode()
            x("xdotool", "key", "space")  # pause: the picture stands still
            time.sleep(0.3)
            paused = [x("xwd", "-root", "-silent")]
            time.sleep(0.5)
            paused.append(x("xwd", "-root", "-silent"))
            x("xdotool", "key", "space", "Left")  # play on, 10 s back: the start
            time.sleep(0.5)
            rewound = x("xwd", "-root", "-silent")
            x("xdotool", "key", "q")
            out, err = player.communicate(timeout=TIMEOUT)
        finally:
            xvfb.terminate()
            xvfb.wait()
        self.assertEqual(player.returncode, 0, err)
        self.assertRegex(tree, r'"vp9.webm - Vantrel fast path, 1280x720 to 640x360"')
        if SCREENSHOT:
            subprocess.run(["convert", "xwd:-", "-strip", SCREENSHOT], input=shot, check=True)
        bitmaps = sorted(f for f in os.listdir(dump) if f.endswith(".bmp"))
        frames = [read_bmp(os.path.join(dump, name))[2] for name in bitmaps]

        def pixels_of(screenshot):
            rgb = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=screenshot,
                                 capture_output=True, check=True).stdout
            self.assertEqual(len(rgb), width * height * 3)
            return rgb

        def differences(screenshot, candidates):
            rgb = pixels_of(screenshot)
            # Screen bytes are R, G, B; the bitmaps' B, G, R, x.
            bgr = bytearray(len(rgb))
            bgr[0::3], bgr[1::3], bgr[2::3] = rgb[2::3], rgb[1::3], rgb[0::3]
            return [mean_difference(bytes(bgr), pixels, 3, 4) for pixels in candidates]

        # After a second (25 frames a second): one of the frames dumped about
        # then, told apart from the frames beside it.
        d = differences(shot, frames)
        best = min(range(len(d)), key=d.__getitem__)
        print(f"\n  screenshot after 1 s: frame {best + 1} of {len(frames)}, mean difference {d[best]:.3f}; "
              f"the frames beside it {d[max(best - 1, 0)]:.1f} and {d[min(best + 1, len(d) - 1)]:.1f}",
              file=sys.stderr)
        self.assertLess(d[best], 0.5)
        self.assertTrue(10 <= best <= 50, best)
        self.assertGreater(max(d), 5.0)
        # The pixels, not the files: xwd leaves the padding of its colour
        # map unset, so two dumps of one picture may differ there.
        self.assertEqual(pixels_of(paused[0]), pixels_of(paused[1]))
        # Rewound: the picture of half a second in, which the first pass
        # showed among its first 20 frames.
        self.assertLess(min(differences(rewound, frames[:20])), 0.5)
        # q ended it before the clip's 75 frames had come round again.
        self.assertEqual(played(out)[0], len(frames))
        self.assertLess(len(frames), 75)


def main():
    global PLAYER, XVFB, SCREENSHOT, WORK
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--player", required=True)
    parser.add_argument("--xvfb", action="store_true")
    parser.add_argument("--no-grid", action="store_true")
    parser.add_argument("--screenshot")
    args, rest = parser.parse_known_args()
    PLAYER, XVFB = os.path.abspath(args.player), args.xvfb
    SCREENSHOT = os.path.abspath(args.screenshot) if args.screenshot else None
    with tempfile.TemporaryDirectory(prefix="vantrel-player-") as work:
        WORK = work
        start = time.monotonic()
        make_clips(work)
        print(f"clips made in {time.monotonic() - start:.1f} s", file=sys.stderr)
        program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
