# SPDX-License-Identifier: GPL-3.0-or-later
"""What the Python module's tests share: the built ondivar-run, the
repository, and runs of ondivar-run read back as doubles."""

import os
import subprocess

import numpy as np
import pytest

ROOT = os.environ.get("ONDIVAR_ROOT") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.fixture(scope="session")
def ondivar_run():
    path = os.environ.get("ONDIVAR_RUN") or os.path.join(ROOT, "build", "ondivar-run")
    if not os.access(path, os.X_OK):
        pytest.skip(f"no ondivar-run at {path} (ONDIVAR_RUN names it)")
    return path


@pytest.fixture(scope="session")
def root():
    return ROOT


def read_csv(path):
    """ondivar-run's CSV as (header, rows): every number the double its text
    stands for, an empty field NaN."""
    with open(path, newline="") as f:
        lines = f.read().split("\r\n")
    assert lines[-1] == ""
    header = lines[0].split(",")
    rows = np.array([[float(x) if x else np.nan for x in line.split(",")] for line in lines[1:-1]])
    return header, rows.reshape(-1, len(header))


def bits(a):
    """The bits of an array of doubles, so that NaN equals NaN and -0 is not 0."""
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64)


def run_cli(ondivar_run, *args):
    return subprocess.run([ondivar_run, *map(str, args)], capture_output=True, text=True)
