"""vantrel.batch on a Dask LocalCluster of two worker processes gives the
single-process run's bytes; a broken file is reported by name, the rest kept."""

import json
import shutil

import numpy as np
import pytest

from vantrel import batch
from conftest import DIGESTS, LANDED, needs

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def inputs(media, tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    files = [shutil.copy(media[n], folder / n) for n in ("h264.mp4", "ffv1-422.mkv", "mpeg4.avi")]
    broken = folder / "broken.mp4"
    broken.write_bytes(b"\0\0\0\x18ftypmp42 not a video")
    return [str(f) for f in files] + [str(broken)]


SIZE = (40, 24) if LANDED["scale"] else (None, None)  # until scaling lands, the job converts only


def job(output="npy"):
    return batch.Job(*SIZE, output=output, max_frames=6)


@needs("convert")
def test_cluster_run_gives_the_single_process_digests(inputs, tmp_path):
    single = batch.run(inputs, tmp_path / "single", job(), progress=False)
    assert [r.name for r in single.failed] == ["broken.mp4"]
    assert single.failed[0].error
    assert sorted(single.digests) == ["ffv1-422.mkv", "h264.mp4", "mpeg4.avi"]
    frames = np.load(tmp_path / "single" / "h264.npy")
    assert frames.shape == (6, 24, 40, 3) if LANDED["scale"] else (6, 64, 96, 3)
    assert frames.dtype == np.uint8
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  worker_dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        progress = []

        class Stream:
            def write(self, text):
                progress.append(text)

            def flush(self):
                pass

        clustered = batch.run(inputs, tmp_path / "cluster", job(), client=client, timeout=120, stream=Stream())
        workers = set(client.run(lambda: 1))
    assert len(workers) == 2
    assert clustered.digests == single.digests
    assert [r.name for r in clustered.failed] == ["broken.mp4"]
    assert "4/4 files, 1 failed" in "".join(progress)
    manifest = json.loads((tmp_path / "cluster" / "manifest.json").read_text())
    assert {f["name"]: f["sha256"] for f in manifest["files"] if f["sha256"]} == single.digests
    by_worker = {r.name: r.worker for r in clustered.done}
    assert all(by_worker.values()) and not any(r.worker for r in single.done)
    for name, value in single.digests.items():
        DIGESTS.append(f"{value}  batch {name}: single process; cluster {clustered.digests[name]} ({by_worker[name]})")


@needs("convert")
def test_png_output_and_refusals(inputs, tmp_path):
    result = batch.run(inputs[:1], tmp_path, job("png"), progress=False)
    assert result.done[0].frames == 6 and len(list((tmp_path / "h264").glob("*.png"))) == 6
    with pytest.raises(ValueError, match="same output"):
        batch.run([inputs[0], inputs[0].replace("h264.mp4", "other/h264.mp4")], tmp_path, job())
    with pytest.raises(ValueError):
        batch.Job(10, 10, output="gif")
    size = ["--size", "40x24"] if LANDED["scale"] else []
    assert batch.main(size + ["--out", str(tmp_path / "cli"), "--quiet", "--max-frames", "2", inputs[2]]) == 0
    assert batch.main(size + ["--out", str(tmp_path / "cli"), "--quiet", inputs[3]]) == 1
