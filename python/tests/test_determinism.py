"""The determinism promise: digests of a reference clip through every
operation, printed at the end of the run and pinned (the seven exports'
bytes never change; the extended operations' are pinned by the C tests too)."""

import hashlib

import numpy as np

import vantrel
from vantrel import legacy
from conftest import DIGESTS, LANDED

W, H, FRAMES = 128, 72, 4


def reference_clip():
    """Four I420 frames made by integer arithmetic alone: the same on every machine."""
    y, x = np.mgrid[0:H, 0:W].astype(np.int64)
    cy, cx = np.mgrid[0:H // 2, 0:W // 2].astype(np.int64)
    frames = []
    for t in range(FRAMES):
        luma = (x * 3 + y * 5 + t * 17 + ((x * y + t) % 23) * 4) % 220 + 16
        u = (cx * 7 + cy * 2 + t * 11) % 225 + 16
        v = (cy * 9 - cx * 3 + t * 29) % 225 + 16
        frames.append(np.concatenate([luma.ravel(), u.ravel(), v.ravel()]).astype(np.uint8))
    return frames


def digest(chunks):
    h = hashlib.sha256()
    for c in chunks:
        h.update(bytes(c))
    return h.hexdigest()


PINNED = {  # the clip itself, and through Vantrel_YUVResample and Vantrel_YUVToRGB
    "clip i420": "c428f7a81ff04343f79c20341574cc3864e2eea5149736c45deac121f0fc0541",
    "legacy resample 64x36": "dbda73c4cc356c6460b9ad18e9f415ddbc605eacceb40d28dec2894769dbd6b9",
    "legacy rgb": "4cc382c827733b4a30b2a311b11dfa27198384a5d2c83f5468cfd0f01084b227",
    # The extended operations, as they landed.
    "convert rgba bt601 limited": "93ee4464e837d2515c25f4cd81814cbefa510484ecb9dcb961c50362eb78a2c3",
    "convert rgba bt709 limited": "161ab8124ad4363a8e1bebdac8cbfae9112a4d91b06c1d46d4d9186d47ceaedd",
    "convert rgb24 bt709 full": "b542120fec5f1f564c8c017a1a6011dc754181a47cebb5a26804e8d9a944aa58",
    "repack nv12": "5cec012af46e94198edf427f7a76fb81aef3638e267e8b77a732d4987becd293",
    "scale 64x36 exact": "e907022a5a728abc9a169bb7e9e4188dc82a86282e87b5829c3c2ab756b6a34d",
    "scale 64x36 fast": "bdd02e42a7737f1fd337175da0d90ff591bf6072b290f90a15866678322fc366",
    "scale 64x36 auto": "bdd02e42a7737f1fd337175da0d90ff591bf6072b290f90a15866678322fc366",
    "scale 200x90 exact": "8378d121b86168392bd9bd6f0f595bf506c5d46c9973ce1769ef2b1eaf9ace91",
    "audio 44100->48000 compatible": "d62343b3dcf4ade99b589978e26869b8e0dab55f2dd6ee8e739bd9779d51d943",
    "audio 44100->48000 interpolated": "d2a61df0a303b3f4f2e536130ac721be65c0548b172f3c544636db56b2814050",
    "audio 44100->48000 high": "f9dec3b509f08d8f6522e56dbd3a0950d9754f03de901095c91c33ff16a20fa9",
}


def test_reference_clip_digests():
    clip = reference_clip()
    pictures = [vantrel.Picture.from_buffer(f, "i420", W, H) for f in clip]
    as_exports = [np.concatenate([f[:W * H], f[W * H * 5 // 4:], f[W * H:W * H * 5 // 4]]) for f in clip]  # Y V U
    rows = {
        "clip i420": digest(clip),
        "legacy resample 64x36": digest(legacy.resample(f, W, H, 64, 36) for f in as_exports),
        "legacy rgb": digest(legacy.to_rgb(f, W, H) for f in as_exports),
    }
    if LANDED["convert"]:
        for matrix in ("bt601", "bt709"):
            rows[f"convert rgba {matrix} limited"] = digest(vantrel.convert(p, "rgba", matrix=matrix) for p in pictures)
        rows["convert rgb24 bt709 full"] = digest(vantrel.convert(p, "rgb24", matrix="bt709", range="full")
                                                  for p in pictures)
    if LANDED["repack"]:
        rows["repack nv12"] = digest(vantrel.repack(p, "nv12").tobytes() for p in pictures)
    if LANDED["scale"]:
        for method in ("exact", "fast", "auto"):
            rows[f"scale 64x36 {method}"] = digest(vantrel.scale(p, 64, 36, method).tobytes() for p in pictures)
        rows["scale 200x90 exact"] = digest(vantrel.scale(p, 200, 90).tobytes() for p in pictures)
    if LANDED["audio"]:
        tone = ((np.arange(44100) * 7919 % 65536) - 32768).astype(np.int16)
        for quality in ("compatible", "interpolated", "high"):
            r = vantrel.Resampler(44100, 48000, 1, quality=quality)
            rows[f"audio 44100->48000 {quality}"] = digest(
                [r.process(tone[i:i + 4410]) for i in range(0, len(tone), 4410)] + [r.flush()])
    for name, value in rows.items():
        DIGESTS.append(f"{value}  {name}")
        if PINNED.get(name):
            assert value == PINNED[name], name
