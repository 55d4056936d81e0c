#!/usr/bin/python3
"""The plugin in real pipelines, on clips ffmpeg makes in a temporary folder.

Each pipeline's output is compared with the extended library called
directly (through ctypes) on the same frames and samples: frame counts and
bytes.  Also playbin with a video-filter, and live sources.  A part whose
library operation this build does not have yet is reported as skipped.

  test_pipelines.py --plugin-dir build/native/gstreamer-1.0 --ext-lib build/native/lib/libvantrel_ext.so
"""
import argparse
import ctypes
import os
import subprocess
import sys
import tempfile
import wave

RESULT_OK = 0
FORMATS = {"I420": 1, "YV12": 2, "NV12": 3, "NV21": 4, "Y42B": 5, "Y444": 6, "BGRx": 16, "BGRA": 16,
           "RGBA": 17, "RGB": 20, "BGR": 21}
MATRIX = {"bt709": 1, "bt601": 6, "bt2020": 9}
AUDIO_S16, AUDIO_F32 = 101, 103


class Picture(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_uint32), ("format", ctypes.c_uint32), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("plane", ctypes.c_void_p * 4), ("stride", ctypes.c_ssize_t * 4),
                ("matrix", ctypes.c_uint32), ("range", ctypes.c_uint32)]


class AudioConfig(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint32) for name in
                ("structSize", "inputRate", "outputRate", "channels", "inputFormat", "outputFormat", "quality")]


class Library:
    """The extended API, called directly."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.vantrel_engine_new.restype = ctypes.c_void_p
        self.lib.vantrel_engine_free.argtypes = [ctypes.c_void_p]
        for name in ("vantrel_scale", "vantrel_convert"):
            getattr(self.lib, name).argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p] + \
                ([ctypes.c_uint32] if name == "vantrel_scale" else [])
        self.lib.vantrel_audio_stream_new.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib.vantrel_audio_stream_free.argtypes = [ctypes.c_void_p]
        self.lib.vantrel_audio_stream_max_output.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
        self.lib.vantrel_audio_stream_process.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32,
                                                          ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
        self.lib.vantrel_audio_stream_flush.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32,
                                                        ctypes.c_void_p]
        self.engine = self.lib.vantrel_engine_new()
        # What this build has: a call on a tiny picture or stream.
        self.has_scale = self.probe(lambda: self.scale("I420", bytes(6), 2, 2, 4, 4))
        self.has_convert = self.probe(lambda: self.convert("I420", bytes(6), 2, 2, "BGRA", 6, False))
        self.has_audio = self.probe(lambda: self.resample(bytes(400), 2, 44100, 48000, AUDIO_S16, AUDIO_S16))

    @staticmethod
    def probe(call):
        try:
            return call()[0] == RESULT_OK
        except AssertionError:  # the picture helpers themselves missing
            return False

    def picture(self, fmt, w, h, buf):
        p = Picture()
        r = self.lib.vantrel_picture_fill(ctypes.byref(p), FORMATS[fmt], w, h, buf, len(buf))
        assert r == RESULT_OK, f"vantrel_picture_fill: {r}"
        return p

    def size(self, fmt, w, h):
        n = ctypes.c_size_t()
        assert self.lib.vantrel_picture_size(FORMATS[fmt], w, h, ctypes.byref(n)) == RESULT_OK
        return n.value

    def scale(self, fmt, frame, w, h, w2, h2):
        src_buf = (ctypes.c_uint8 * len(frame)).from_buffer_copy(frame)
        dst_buf = (ctypes.c_uint8 * self.size(fmt, w2, h2))()
        r = self.lib.vantrel_scale(self.engine, ctypes.byref(self.picture(fmt, w, h, src_buf)),
                                   ctypes.byref(self.picture(fmt, w2, h2, dst_buf)), 0)
        return r, bytes(dst_buf)

    def convert(self, fmt, frame, w, h, rgb, matrix, full):
        src_buf = (ctypes.c_uint8 * len(frame)).from_buffer_copy(frame)
        dst_buf = (ctypes.c_uint8 * self.size(rgb, w, h))()
        src = self.picture(fmt, w, h, src_buf)
        src.matrix, src.range = matrix, 1 if full else 0
        r = self.lib.vantrel_convert(self.engine, ctypes.byref(src), ctypes.byref(self.picture(rgb, w, h, dst_buf)))
        return r, bytes(dst_buf)

    def resample(self, data, channels, rate_in, rate_out, fmt_in, fmt_out, quality=2):
        config = AudioConfig()
        self.lib.vantrel_audio_config_init(ctypes.byref(config), rate_in, rate_out, channels)
        config.inputFormat, config.outputFormat, config.quality = fmt_in, fmt_out, quality
        stream = ctypes.c_void_p()
        r = self.lib.vantrel_audio_stream_new(ctypes.byref(config), ctypes.byref(stream))
        if r != RESULT_OK:
            return r, b""
        bpf_in, bpf_out = channels * (2 if fmt_in == AUDIO_S16 else 4), channels * (2 if fmt_out == AUDIO_S16 else 4)
        frames = len(data) // bpf_in
        cap, tail, n, m = ctypes.c_uint32(), ctypes.c_uint32(), ctypes.c_uint32(), ctypes.c_uint32()
        self.lib.vantrel_audio_stream_max_output(stream, frames, ctypes.byref(cap))
        self.lib.vantrel_audio_stream_max_output(stream, 0, ctypes.byref(tail))
        out = (ctypes.c_uint8 * ((cap.value + tail.value) * bpf_out))()
        src = (ctypes.c_uint8 * len(data)).from_buffer_copy(data)
        assert self.lib.vantrel_audio_stream_process(stream, src, frames, out, cap.value, ctypes.byref(n)) == 0
        tail_at = ctypes.cast(ctypes.addressof(out) + n.value * bpf_out, ctypes.c_void_p)
        assert self.lib.vantrel_audio_stream_flush(stream, tail_at, tail.value, ctypes.byref(m)) == 0
        self.lib.vantrel_audio_stream_free(stream)
        return RESULT_OK, bytes(out)[:(n.value + m.value) * bpf_out]


failures = []
skips = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def skip(what, op):
    print(f"SKIP {what}: {op} is not available in this build of the extended library")
    skips.append(what)


def run(cmd, **kw):
    print("$ " + " ".join(cmd))
    return subprocess.run(cmd, capture_output=True, text=True, timeout=300, **kw)


def launch(pipeline, verbose=False):
    cmd = ["gst-launch-1.0", "-q" if not verbose else "-v"] + pipeline.split()
    p = run(cmd)
    if p.returncode != 0:
        print(p.stdout[-2000:], p.stderr[-2000:])
    return p


def caps_field(log, pad, field):
    """A field of the caps gst-launch -v printed for pad."""
    for line in log.splitlines():
        if pad in line and "caps = " in line and field + "=" in line:
            value = line.split(field + "=")[1].split(",")[0]
            return value.split(")")[-1]
    return None


def video_case(lib, tmp, name, ffmpeg_args, pix_fmt, w, h, fmt, w2, h2, rgb, frames):
    if not (lib.has_scale and lib.has_convert):
        return skip(name, "vantrel_scale or vantrel_convert")
    clip = os.path.join(tmp, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y"] + ffmpeg_args + [clip], check=True)
    ref = subprocess.run(["ffmpeg", "-v", "error", "-i", clip, "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"],
                         check=True, capture_output=True).stdout
    out = os.path.join(tmp, name + ".rgb")
    p = launch(f"filesrc location={clip} ! decodebin ! vantrelscale ! video/x-raw,width={w2},height={h2} ! "
               f"vantrelconvert ! video/x-raw,format={rgb} ! filesink location={out}", verbose=True)
    check(p.returncode == 0, f"{name}: pipeline ran")
    colorimetry = caps_field(p.stdout, "vantrelconvert0.GstPad:sink", "colorimetry") or ""
    matrix = next((MATRIX[k] for k in MATRIX if colorimetry.startswith(k)), 6)
    full = colorimetry.startswith("1:") or colorimetry == "jpeg"
    frame_in, frame_out = lib.size(fmt, w, h), w2 * h2 * (3 if rgb in ("RGB", "BGR") else 4)
    check(len(ref) == frames * frame_in, f"{name}: ffmpeg decoded {len(ref) // frame_in} frames")
    got = open(out, "rb").read() if os.path.exists(out) else b""
    check(len(got) == frames * frame_out, f"{name}: {len(got) // frame_out} frames out of the pipeline, {frames} in")
    expected = b""
    for k in range(frames):
        scaled = lib.scale(fmt, ref[k * frame_in:(k + 1) * frame_in], w, h, w2, h2)[1]
        expected += lib.convert(fmt, scaled, w2, h2, rgb, matrix, full)[1]
    check(got == expected, f"{name}: bytes equal to the library's (colorimetry {colorimetry or 'guessed'})")


def playbin_case(lib, clip, frames):
    """playbin with a video-filter and a fakesink, through GObject
    introspection (gst-launch cannot give playbin a bin for a property)."""
    if not (lib.has_scale and lib.has_convert):
        return skip("playbin video-filter", "vantrel_scale or vantrel_convert")
    import gi
    gi.require_version("Gst", "1.0")
    from gi.repository import Gst
    Gst.init(None)
    playbin = Gst.ElementFactory.make("playbin")
    playbin.set_property("uri", "file://" + clip)
    playbin.set_property("video-filter", Gst.parse_bin_from_description(
        "vantrelscale ! capsfilter caps=video/x-raw,width=320,height=180 ! vantrelconvert ! "
        "capsfilter caps=video/x-raw,format=BGRx", True))
    sink = Gst.ElementFactory.make("fakesink")
    sink.set_property("signal-handoffs", True)
    sink.set_property("sync", False)
    seen = {"frames": 0, "caps": None}

    def handoff(_sink, _buf, pad):
        seen["frames"] += 1
        seen["caps"] = pad.get_current_caps().to_string()
    sink.connect("handoff", handoff)
    playbin.set_property("video-sink", sink)
    playbin.set_property("audio-sink", Gst.ElementFactory.make("fakesink"))
    playbin.set_state(Gst.State.PLAYING)
    msg = playbin.get_bus().timed_pop_filtered(60 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    ok = msg is not None and msg.type == Gst.MessageType.EOS
    if not ok and msg is not None:
        print(msg.parse_error())
    playbin.set_state(Gst.State.NULL)
    check(ok, "playbin video-filter: played to EOS")
    check(seen["frames"] == frames, f"playbin video-filter: {seen['frames']} frames of {frames}")
    check(seen["caps"] is not None and "width=(int)320" in seen["caps"] and "BGRx" in seen["caps"],
          f"playbin video-filter: caps {seen['caps']}")


def wav_data(path):
    """The data chunk of a RIFF WAVE file, walked chunk by chunk."""
    import struct
    raw = open(path, "rb").read() if os.path.exists(path) else b""
    at = 12
    while at + 8 <= len(raw):
        tag, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
        if tag == b"data":
            return raw[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return b""


def audio_case(lib, tmp, name, rate_in, rate_out, channels, seconds, gst_format):
    if not lib.has_audio:
        return skip(name, "the audio stream")
    src = os.path.join(tmp, name + ".wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"sine=frequency=997:sample_rate={rate_in}:duration={seconds}", "-ac", str(channels),
                    "-c:a", "pcm_s16le", src], check=True)
    out = os.path.join(tmp, name + ".out.wav")
    p = launch(f"filesrc location={src} ! decodebin ! audioconvert ! audio/x-raw,format={gst_format} ! "
               f"vantrelaudioresample ! audio/x-raw,format={gst_format},rate={rate_out} ! wavenc ! "
               f"filesink location={out}")
    check(p.returncode == 0, f"{name}: pipeline ran")
    with wave.open(src) as w:
        n_in, data = w.getnframes(), w.readframes(w.getnframes())
    exact = (n_in * rate_out * 2 + rate_in) // (2 * rate_in)
    fmt = AUDIO_F32 if gst_format == "F32LE" else AUDIO_S16
    if fmt == AUDIO_F32:
        import array
        s16 = array.array("h", data)
        data = array.array("f", [v / 32768.0 for v in s16]).tobytes()
    expected = lib.resample(data, channels, rate_in, rate_out, fmt, fmt)[1]
    # wavenc writes float as WAVE_FORMAT_IEEE_FLOAT, which the wave module
    # refuses: the samples are read after the header's data chunk.
    samples = wav_data(out)
    bpf = channels * (4 if fmt == AUDIO_F32 else 2)
    frames = len(samples) // bpf
    check(abs(frames - exact) <= 1, f"{name}: {frames} frames out, exactly {exact} for {n_in} in")
    check(samples == expected, f"{name}: samples equal to the library's stream")


def live_cases(lib):
    if not (lib.has_scale and lib.has_convert and lib.has_audio):
        return skip("live pipelines", "a picture or audio operation")
    p = launch("videotestsrc is-live=true num-buffers=45 ! video/x-raw,format=NV12,width=640,height=480,"
               "framerate=30/1 ! vantrelscale ! video/x-raw,width=1280,height=720 ! vantrelconvert ! "
               "video/x-raw,format=RGBA ! fakesink sync=true")
    check(p.returncode == 0, "live videotestsrc 640x480 NV12 -> 1280x720 RGBA")
    p = launch("audiotestsrc is-live=true num-buffers=30 ! audio/x-raw,rate=44100,channels=2 ! "
               "vantrelaudioresample ! audio/x-raw,rate=48000 ! fakesink sync=true")
    check(p.returncode == 0, "live audiotestsrc 44.1 kHz -> 48 kHz")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--plugin-dir", required=True)
    ap.add_argument("--ext-lib", required=True)
    args = ap.parse_args()
    os.environ["GST_PLUGIN_PATH"] = os.path.abspath(args.plugin_dir)
    lib = Library(os.path.abspath(args.ext_lib))
    with tempfile.TemporaryDirectory(prefix="vantrel-gst-") as tmp:
        os.environ["GST_REGISTRY"] = os.path.join(tmp, "registry.bin")
        # H.264 at an odd size: the decoder's planes are padded (GstVideoMeta).
        video_case(lib, tmp, "h264-642x362.mp4",
                   ["-f", "lavfi", "-i", "testsrc2=size=642x362:rate=30:duration=1", "-pix_fmt", "yuv420p",
                    "-c:v", "libx264", "-preset", "ultrafast", "-colorspace", "bt709", "-color_primaries", "bt709",
                    "-color_trc", "bt709", "-color_range", "tv"],
                   "yuv420p", 642, 362, "I420", 320, 180, "BGRx", 30)
        # Y4M 4:4:4, upscaled, to 3-byte RGB.
        video_case(lib, tmp, "yuv444-322x242.y4m",
                   ["-f", "lavfi", "-i", "testsrc2=size=322x242:rate=25:duration=0.6", "-pix_fmt", "yuv444p"],
                   "yuv444p", 322, 242, "Y444", 480, 360, "RGB", 15)
        playbin_case(lib, os.path.join(tmp, "h264-642x362.mp4"), 30)
        audio_case(lib, tmp, "audio-44100-48000-s16", 44100, 48000, 2, 2.5, "S16LE")
        audio_case(lib, tmp, "audio-48000-32000-f32", 48000, 32000, 1, 1.3, "F32LE")
        audio_case(lib, tmp, "audio-22050-96000-s16", 22050, 96000, 2, 0.7, "S16LE")
        live_cases(lib)
    print(f"pipelines: {len(failures)} failed, {len(skips)} skipped")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
