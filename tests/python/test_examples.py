# SPDX-License-Identifier: GPL-3.0-or-later
"""The examples: the flip-time sweep on dask against the one of GNU
parallel, and the notebook executed headless."""

import importlib.util
import os
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT


def flips_of(work):
    flips = {}
    with open(os.path.join(work, "flips.txt")) as f:
        for line in f:
            name, value = line.split()
            flips[name] = None if value == "none" else float(value)
    return flips


def test_the_dask_sweep_gives_the_flip_times_of_gnu_parallel(ondivar_run, tmp_path):
    if importlib.util.find_spec("distributed") is None:
        pytest.skip("dask.distributed is not installed (python3-distributed)")
    if shutil.which("parallel") is None:
        pytest.skip("GNU parallel is not installed")
    # 5 x 5 cells for 2 time units: 8 of them flip, some after an odd
    # number of steps.
    grid = ["--size", "5", "--duration", "2"]
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "sweep_flip"), *grid, "--run", ondivar_run,
                    "--work", tmp_path / "parallel", "--png", tmp_path / "parallel.png"],
                   check=True, capture_output=True)
    done = subprocess.run([sys.executable, os.path.join(ROOT, "examples", "flip_sweep_dask.py"), *grid,
                           "--threads", "2", "--work", tmp_path / "dask", "--png", tmp_path / "dask.png"],
                          check=True, capture_output=True, text=True)
    assert "25 cells, 8 flipped within 2.0" in done.stdout
    by_parallel = flips_of(tmp_path / "parallel")
    assert len(by_parallel) == 25 and sum(t is not None for t in by_parallel.values()) == 8
    assert flips_of(tmp_path / "dask") == by_parallel
    assert (tmp_path / "dask.png").read_bytes() == (tmp_path / "parallel.png").read_bytes()


def test_the_notebook_runs_headless(tmp_path):
    if importlib.util.find_spec("nbconvert") is None or importlib.util.find_spec("matplotlib") is None:
        pytest.skip("nbconvert or matplotlib is not installed (python3-nbconvert, python3-matplotlib)")
    env = dict(os.environ, PYDEVD_DISABLE_FILE_VALIDATION="1")
    env.pop("MPLBACKEND", None)
    subprocess.run([sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute",
                    "--ExecutePreprocessor.timeout=120", "--output-dir", tmp_path,
                    os.path.join(ROOT, "examples", "double_pendulum.ipynb")],
                   check=True, capture_output=True, env=env, cwd=os.path.join(ROOT, "examples"))
    executed = (tmp_path / "double_pendulum.ipynb").read_text()
    assert '"output_type": "error"' not in executed
    assert "3001 rows" in executed and "image/png" in executed
