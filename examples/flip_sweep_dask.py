#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The double pendulum's flip time over a grid of start angles, on dask.

The study of scripts/sweep_flip with the runs in the Python module instead
of one ondivar-run per setup: the same SIZE x SIZE grid of start angles
(theta_1, theta_2) at the cells' centres in (-pi, pi), released from rest at
the page's defaults without friction, the same flip criterion (the first
page time at which either angle's magnitude exceeds pi, "none" within the
duration), the same flip times to the bit, and the same picture.

  examples/flip_sweep_dask.py [--size 100] [--duration 100] [--png OUT.png]
                              [--work DIR] [--scheduler tcp://HOST:PORT] [--threads N]

Without --scheduler the runs go to a LocalCluster in this process, one
thread per core (a run releases the GIL, so threads use the cores). With
--scheduler they go to a cluster: start `dask scheduler` on one machine and
`dask worker tcp://HOST:8786` on each machine where `python3 -c "import
ondivar"` works (the python3-ondivar package, or PYTHONPATH naming a build).
The flip times are written to DIR/flips.txt as scripts/sweep_flip writes
them, and painted by its painter.
"""

import argparse
import importlib.machinery
import math
import os
import sys
import time
import types

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

try:
    import ondivar
except ImportError:  # run from the repository: the module built in build/python
    sys.path.insert(0, os.path.join(ROOT, "build", "python"))
    import ondivar


def sweep_flip():
    """scripts/sweep_flip as a module: its grid (angle) and its painter."""
    path = os.path.join(ROOT, "scripts", "sweep_flip")
    module = types.ModuleType("sweep_flip")
    module.__file__ = path
    importlib.machinery.SourceFileLoader("sweep_flip", path).exec_module(module)
    return module


def flip_times(i, size, duration):
    """The flip times of column i (theta_1 = angle(i)): one per row j, None for
    no flip. Runs on a worker."""
    import ondivar

    template = ondivar.default("dp")
    template.friction = [0.0, 0.0]
    times = []
    for j in range(size):
        setup = template.copy()
        start = [angle(i, size), angle(j, size), 0.0, 0.0]
        setup.initial = start
        setup.state = start
        run = ondivar.Simulation(setup).run(duration)
        over = np.flatnonzero((np.abs(run.theta) > math.pi).any(axis=1))
        times.append(float(run.t[over[0]]) if len(over) else None)
    return i, times


def angle(k, size):
    """The centre of cell k of size cells across (-pi, pi), as scripts/sweep_flip has it."""
    return -math.pi + (k + 0.5) * 2.0 * math.pi / size


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--size", type=int, default=100, help="cells along each angle (100)")
    p.add_argument("--duration", type=float, default=100.0, help="simulated time of each run (100)")
    p.add_argument("--work", default=os.path.join(ROOT, "build", "sweep-flip-dask"), help="where flips.txt goes")
    p.add_argument("--png", default=os.path.join(ROOT, "docs", "double-pendulum-flip.png"), help="the picture")
    p.add_argument("--scheduler", help="a dask scheduler's address, tcp://HOST:PORT (default: a LocalCluster)")
    p.add_argument("--threads", type=int, default=os.cpu_count(), help="the LocalCluster's threads (one per core)")
    args = p.parse_args()
    if not 1 <= args.size <= 1000:
        p.error("--size is from 1 to 1000")
    if not args.duration > 1.0:
        p.error("--duration must exceed 1")
    if not args.threads >= 1:
        p.error("--threads is at least 1")
    painter = sweep_flip()
    assert all(angle(k, args.size) == painter.angle(k, args.size) for k in range(args.size))

    from dask.distributed import Client, LocalCluster, as_completed

    started = time.perf_counter()
    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=1, threads_per_worker=args.threads, processes=False,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        futures = client.map(flip_times, range(args.size), size=args.size, duration=args.duration, pure=False)
        flips = {}
        for future in as_completed(futures):
            i, times = future.result()
            for j, t in enumerate(times):
                flips[(i, j)] = t
    finally:
        client.close()
        if cluster:
            cluster.close()
    elapsed = time.perf_counter() - started

    os.makedirs(args.work, exist_ok=True)
    with open(os.path.join(args.work, "flips.txt"), "w") as f:
        for (i, j), t in sorted(flips.items()):
            f.write(f"{i}_{j}.json\t{'none' if t is None else repr(t)}\n")
    print(f"ran {args.size * args.size} setups in {elapsed:.1f} s on "
          f"{args.scheduler or f'a LocalCluster of {args.threads} threads'}, "
          f"flip times in {os.path.join(args.work, 'flips.txt')}")
    painter.paint(argparse.Namespace(work=args.work, png=args.png, size=args.size, duration=args.duration))


if __name__ == "__main__":
    main()
