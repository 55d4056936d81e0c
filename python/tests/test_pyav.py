"""PyAV frames in and out without copies of the user's own, on clips made by ffmpeg."""

import av
import numpy as np
import pytest

import vantrel
from vantrel import pyav
from vantrel.image import from_pil, to_pil
from conftest import DIGESTS, LANDED, needs


def decode(path):
    with av.open(str(path)) as c:
        return [f for f in c.decode(video=0)]


def shrink(picture, w, h):
    """scale where it has landed, else a crop (the round trip needs some operation)."""
    if LANDED["scale"]:
        return vantrel.scale(picture, w, h)
    return picture[0:h, 0:w].copy()


@needs("convert")
@pytest.mark.parametrize("clip", ["h264.mp4", "ffv1-422.mkv", "mpeg4.avi"])
def test_frames_are_viewed_and_match_pyavs_own_arrays(media, clip):
    frames = decode(media[clip])
    assert len(frames) >= 5
    for frame in frames:
        pic = pyav.to_picture(frame, matrix="bt601")
        assert pic.format == {"yuv420p": "i420", "yuv422p": "i422"}[frame.format.name]
        assert np.shares_memory(pic.planes[0], np.frombuffer(frame.planes[0], np.uint8))
        assert pic.planes[0].strides[0] == frame.planes[0].line_size
        y = frame.to_ndarray()[:frame.height] if frame.format.name == "yuv420p" else None
        if y is not None:
            assert np.array_equal(pic.planes[0], y)
        rgb = vantrel.convert(pic, "rgb24")
        assert rgb.tobytes() == vantrel.convert(pic.copy(), "rgb24").tobytes()


@needs("convert")
def test_round_trip_through_lossless_video(media, tmp_path):
    frames = decode(media["h264.mp4"])
    small = [shrink(pyav.to_picture(f), 48, 32) for f in frames]
    path = tmp_path / "out.mkv"
    with av.open(str(path), "w") as out:
        stream = out.add_stream("ffv1", rate=10)
        stream.width, stream.height, stream.pix_fmt = 48, 32, "yuv420p"
        for pic in small:
            frame, view = pyav.new_video_frame("i420", 48, 32)
            vantrel.repack(pic, "i420", out=view)  # written straight into the frame's planes
            for packet in stream.encode(frame):
                out.mux(packet)
        for packet in stream.encode():
            out.mux(packet)
    again = decode(path)
    assert [pyav.to_picture(f).tobytes() for f in again] == [p.tobytes() for p in small]
    rgba = pyav.convert_to_frame(pyav.to_picture(again[0]), "rgba")
    assert rgba.format.name == "rgba"
    assert np.array_equal(rgba.to_ndarray(), vantrel.convert(small[0], "rgba"))
    if LANDED["scale"]:
        scaled = pyav.scale_to_frame(pyav.to_picture(frames[0]), 48, 32)
        assert pyav.to_picture(scaled).tobytes() == small[0].tobytes()


@needs("audio")
def test_audio_frames_through_the_resampler(media, tmp_path):
    with av.open(str(media["tone.wav"])) as c:
        frames = list(c.decode(audio=0))
    assert frames[0].format.name == "s16"
    views = [pyav.to_samples(f) for f in frames]
    assert np.shares_memory(views[0], np.frombuffer(frames[0].planes[0], np.int16))
    r = vantrel.Resampler(44100, 48000, 2)
    out = np.concatenate([r.process(v) for v in views] + [r.flush()])
    total = sum(len(v) for v in views)
    assert out.shape == (round(total * 48000 / 44100), 2) and out.dtype == np.int16
    path = tmp_path / "tone48.wav"
    with av.open(str(path), "w") as c:
        s = c.add_stream("pcm_s16le", rate=48000, layout="stereo")
        for i in range(0, len(out), 4800):
            for packet in s.encode(pyav.to_audio_frame(out[i:i + 4800], 48000)):
                c.mux(packet)
        for packet in s.encode():
            c.mux(packet)
    with av.open(str(path)) as c:
        back = np.concatenate([pyav.to_samples(f) for f in c.decode(audio=0)])
    assert np.array_equal(back, out)
    planar = av.AudioFrame.from_ndarray(np.zeros((2, 100), np.float32), format="fltp", layout="stereo")
    assert pyav.to_samples(planar).shape == (100, 2)


@needs("convert")
def test_pillow_images(media):
    pic = pyav.to_picture(decode(media["mpeg4.avi"])[0])
    image = to_pil(pic)
    assert (image.mode, image.size) == ("RGB", (64, 48))
    assert np.array_equal(np.asarray(image), vantrel.convert(pic, "rgb24"))
    rgba = vantrel.convert(pic, "rgba")
    assert np.array_equal(np.asarray(to_pil(rgba[::-1])), rgba[::-1])
    back = from_pil(image)
    assert back.format == "rgb24" and back.planes[0].shape == (48, 64, 3)
    with pytest.raises(ValueError):
        to_pil(np.zeros((4, 4), np.uint8))
    with pytest.raises(ValueError, match="reformat"):
        pyav.to_picture(av.VideoFrame(16, 16, "gray"))


@needs("convert")
def test_example_decodes_scales_and_writes(media, tmp_path, capsys):
    import importlib.util
    from pathlib import Path

    path = Path(__file__).resolve().parents[1] / "examples" / "decode_scale.py"
    found = importlib.util.spec_from_file_location("decode_scale", path)
    example = importlib.util.module_from_spec(found)
    found.loader.exec_module(example)
    size = ["--size", "48x32"] if LANDED["scale"] else []
    assert example.main([str(media["h264.mp4"]), *size, "--npy", str(tmp_path / "b.npy")]) == 0
    assert example.main([str(media["h264.mp4"]), *size, "--out", str(tmp_path / "png"), "--max-frames", "3"]) == 0
    lines = capsys.readouterr().out.splitlines()
    batch = np.load(tmp_path / "b.npy")
    assert batch.shape == ((10, 32, 48, 3) if LANDED["scale"] else (10, 64, 96, 3))
    assert len(list((tmp_path / "png").glob("frame-*.png"))) == 3
    DIGESTS.append("example: " + lines[1])
