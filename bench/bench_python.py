#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python module's speed, as ratios within one run.

  python_run_dp        sim.run of 10^6 double-pendulum steps, every=1 (rows
                       into numpy arrays), against ondivar-run running the
                       same setup for the same steps with its CSV to /dev/null
                       (target: at most 1.1 times as long)
  python_step_loop_dp  a Python loop of 10^5 sim.step() calls against the
                       same 10^5 steps in one sim.run (target: within 5 times)
  python_threads_dp    eight runs of 10^6 steps in eight threads against one
                       such run alone (well under 8 when the GIL is released)

Each figure is the median of --repeat timings. Writes JSON to --out and
prints a summary.

  bench/bench_python.py --run build/ondivar-run [--module build/python] [--out build/bench_python.json]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def median_time(repeat, f):
    times = []
    for _ in range(repeat):
        started = time.perf_counter()
        f()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--run", required=True, help="the ondivar-run to compare with")
    p.add_argument("--module", help="the folder that holds the built module (else the installed one)")
    p.add_argument("--out", default="bench_python.json")
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--steps", type=int, default=1_000_000)
    args = p.parse_args()
    if args.module:
        sys.path.insert(0, os.path.abspath(args.module))
    import ondivar

    setup = ondivar.default("dp")
    duration = args.steps * setup.step
    results = {"cores": os.cpu_count(), "steps": args.steps, "load_average": os.getloadavg()}

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "dp.json")
        setup.save(path)

        def cli():
            subprocess.run([args.run, path, "--duration", repr(duration)], check=True, stdout=subprocess.DEVNULL)

        def python():
            run = ondivar.Simulation(setup).run(duration)
            assert len(run) == args.steps + 1

        results["ondivar_run_s"] = median_time(args.repeat, cli)
        results["python_run_s"] = median_time(args.repeat, python)
    results["python_run_dp"] = results["python_run_s"] / results["ondivar_run_s"]

    loop_steps = args.steps // 10

    def step_loop():
        sim = ondivar.Simulation(setup)
        step = sim.step
        for _ in range(loop_steps):
            step()

    def one_run():
        ondivar.Simulation(setup).run(loop_steps * setup.step)

    results["step_loop_s"] = median_time(args.repeat, step_loop)
    results["run_of_loop_steps_s"] = median_time(args.repeat, one_run)
    results["python_step_loop_dp"] = results["step_loop_s"] / results["run_of_loop_steps_s"]

    def eight_threads():
        threads = [threading.Thread(target=python) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    results["eight_threads_s"] = median_time(args.repeat, eight_threads)
    results["python_threads_dp"] = results["eight_threads_s"] / results["python_run_s"]
    results["load_average_after"] = os.getloadavg()

    with open(args.out, "w") as f:
        json.dump(results, f, indent=1)
    print(f"python module ({results['cores']} cores, {args.steps} double-pendulum steps, medians of {args.repeat}):")
    print(f"  python_run_dp        sim.run {results['python_run_s']:.3f} s, ondivar-run to /dev/null "
          f"{results['ondivar_run_s']:.3f} s: {results['python_run_dp']:.3f} "
          f"({'met' if results['python_run_dp'] <= 1.1 else 'NOT met'}, <= 1.1)")
    print(f"  python_step_loop_dp  {loop_steps} sim.step() {results['step_loop_s']:.3f} s, one sim.run "
          f"{results['run_of_loop_steps_s']:.3f} s: {results['python_step_loop_dp']:.2f} "
          f"({'met' if results['python_step_loop_dp'] <= 5 else 'NOT met'}, <= 5)")
    print(f"  python_threads_dp    8 runs in 8 threads {results['eight_threads_s']:.3f} s, one run "
          f"{results['python_run_s']:.3f} s: {results['python_threads_dp']:.2f} (< 8)")
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
