# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs from Python against ondivar-run's CSV of the same setup, faults,
the Poincare section, bounds, and runs in threads."""

import threading

import numpy as np
import pytest

import ondivar
from conftest import bits, read_csv, run_cli


def run_columns(run):
    rates = run.omega if run.form == "lagrange" else run.p
    return np.column_stack([run.t, run.theta, rates, run.energy])


# Every page's default setup, and a few others that take other paths: the
# Hamilton form, the adaptive integrators, friction, drive and shaking, a
# clock that does not start at 0.
def varied(page, form="lagrange", **fields):
    def make():
        s = ondivar.default(page)
        s.form = form
        for name, value in fields.items():
            setattr(s, name, value)
        return s
    return make


CASES = {
    **{f"{page} default": (varied(page), None, None) for page in ondivar.pages()},
    **{f"{page} hamilton": (varied(page, "hamilton"), None, None) for page in ("dp", "smrp", "cmrp")},
    "dp dopri5": (varied("dp"), "dopri5", 1e-10),
    "cmp rkf78": (varied("cmp", "hamilton"), "rkf78", 1e-8),
    "drp driven and shaken": (varied("drp", torque_amplitude=[0.5, 0.2], x_amplitude=0.1, x_frequency=1.5,
                                     y_amplitude=0.05, t0=0.25, count=7), None, None),
}


@pytest.mark.parametrize("name", CASES)
def test_a_run_gives_the_numbers_of_ondivar_runs_csv(name, ondivar_run, tmp_path):
    make, integrator, tolerance = CASES[name]
    setup = make()
    setup.save(tmp_path / "setup.json")
    options = []
    if integrator:
        options = ["--integrator", integrator, "--tolerance", repr(tolerance)]
    done = run_cli(ondivar_run, tmp_path / "setup.json", "--duration", 0.75, "--every", 7, *options,
                   "--csv", tmp_path / "run.csv", "--final", tmp_path / "final.json")
    assert done.returncode == 0, done.stderr
    header, rows = read_csv(tmp_path / "run.csv")

    sim = ondivar.Simulation(setup, integrator=integrator, tolerance=tolerance)
    run = sim.run(0.75, every=7)
    n = setup.number
    rates = "omega" if setup.form == "lagrange" else "p"
    assert header == ["t", *(f"theta_{k}" for k in range(1, n + 1)), *(f"{rates}_{k}" for k in range(1, n + 1)),
                      "energy"]
    assert run.theta.shape == (len(rows), n)
    assert (bits(run_columns(run)) == bits(rows)).all()
    assert sim.setup() == ondivar.load(tmp_path / "final.json")


def test_the_default_setups_are_ondivar_runs(ondivar_run):
    for page in ondivar.pages():
        printed = run_cli(ondivar_run, "--default", page)
        assert printed.returncode == 0
        assert ondivar.default(page).to_json() == printed.stdout


def test_steps_land_where_a_run_does():
    setup = ondivar.default("cmrp")
    by_run = ondivar.Simulation(setup)
    run = by_run.run(0.5, every=1000)
    by_steps = ondivar.Simulation(setup)
    for _ in range(10):
        by_steps.step()
    by_steps.step(40)
    assert by_steps.count == by_run.count == 50
    assert by_steps.time == run.t[-1] == by_run.time
    assert (bits(by_steps.state) == bits(np.concatenate([run.theta[-1], run.omega[-1]]))).all()
    assert by_steps.energy == run.energy[-1]
    assert len(run) == 2 and run.t[0] == 0.0


@pytest.mark.parametrize("steps, every, rows", [(0, 1, 1), (1, 1, 2), (10, 1, 11), (10, 3, 5), (9, 3, 4),
                                                  (10, 10, 2), (10, 20, 2)])
def test_a_run_has_its_first_row_one_every_k_steps_and_its_last(steps, every, rows):
    sim = ondivar.Simulation(ondivar.default("dp"))
    run = sim.run(steps * 0.01, every=every)
    assert len(run) == rows
    expected = sorted({0, *range(every, steps + 1, every), steps})
    assert list(np.rint(run.t / 0.01).astype(int)) == expected


def test_a_fault_raises_simulation_error_with_the_rows_before_it(ondivar_run, tmp_path):
    setup = ondivar.default("dp")
    setup.gravity = 1e30  # the second step fails; the energy after the first overflows
    setup.save(tmp_path / "setup.json")
    cli = run_cli(ondivar_run, tmp_path / "setup.json", "--duration", 1, "--csv", tmp_path / "run.csv")
    assert cli.returncode == 2
    _, rows = read_csv(tmp_path / "run.csv")

    sim = ondivar.Simulation(setup)
    with pytest.raises(ondivar.SimulationError) as caught:
        sim.run(1.0)
    error = caught.value
    assert isinstance(error, RuntimeError)
    assert cli.stderr == f"ondivar-run: {error}\n"
    assert error.time == 0.01
    assert (bits(run_columns(error.run)) == bits(rows)).all()
    assert len(error.run) == 2 and np.isnan(error.run.energy[1])
    # The record keeps the state before the failed step, its count raised.
    assert sim.count == 2
    assert (bits(sim.state) == bits(np.concatenate([error.run.theta[-1], error.run.omega[-1]]))).all()

    with pytest.raises(ondivar.SimulationError) as caught:
        ondivar.Simulation(setup).step(5)
    assert caught.value.time == 0.01 and caught.value.run is None


def test_an_adaptive_step_that_fails_raises_simulation_error():
    setup = ondivar.default("dp")
    setup.gravity = 1e30
    with pytest.raises(ondivar.SimulationError, match="からの刻みで止まりました") as caught:
        ondivar.Simulation(setup, integrator="dopri5").run(1.0)
    assert caught.value.time in (0.0, 0.01)
    assert len(caught.value.run) >= 1


def test_the_poincare_section_is_strobed_at_k_over_f():
    setup = ondivar.default("dp")
    setup.friction = [0.0, 0.0]
    sim = ondivar.Simulation(setup)
    points = sim.poincare(1.0, 10.0)
    assert list(points.t) == [k / 10.0 for k in range(1, 11)]
    # t = k / 10 ends every tenth step: the strobe reaches the step's end by
    # a step of 0.1 - 0.09 and so on, within rounding of the run's.
    run = ondivar.Simulation(setup).run(1.0, every=10)
    assert np.allclose(points.theta, run.theta[1:], rtol=0, atol=1e-12)
    assert np.allclose(points.energy, run.energy[1:], rtol=1e-12)
    assert sim.count == 100
    # Between the steps: k / 3 falls inside steps, the motion goes on as without the strobe.
    third = sim.poincare(1.0, 3.0)
    assert list(third.t) == [4 / 3, 5 / 3, 2.0]
    after = ondivar.Simulation(setup)
    after.step(200)
    assert (bits(sim.state) == bits(after.state)).all()


def test_a_fault_during_a_section_carries_its_points():
    setup = ondivar.default("dp")
    setup.gravity = 1e30
    with pytest.raises(ondivar.SimulationError) as caught:
        ondivar.Simulation(setup).poincare(1.0, 200.0)
    assert list(caught.value.run.t) == [0.005, 0.01]


@pytest.mark.parametrize("call, message", [
    (lambda sim: sim.run(-1.0), "時間 duration は 0 以上の有限の数です"),
    (lambda sim: sim.run(float("nan")), "時間 duration は 0 以上の有限の数です"),
    (lambda sim: sim.run(1e30), "時間 duration が長すぎます: 刻みの数は 2147483647 までです"),
    (lambda sim: sim.run(1.0, every=0), "every 0 は 1 から 2147483647 までの整数ではありません"),
    (lambda sim: sim.step(-1), "刻みの数 k -1 は 0 から 2147483647 までの整数ではありません"),
    (lambda sim: sim.poincare(1.0, 0.0), "周波数 frequency は正の有限の数です"),
])
def test_bad_arguments_are_refused(call, message):
    sim = ondivar.Simulation(ondivar.default("dp"))
    with pytest.raises(ValueError) as caught:
        call(sim)
    assert str(caught.value) == message
    assert sim.count == 0


def test_a_run_whose_arrays_would_pass_2_gib_is_refused_before_it_starts():
    setup = ondivar.default("cmp")
    setup.number = 10000
    sim = ondivar.Simulation(setup)
    with pytest.raises(ValueError, match="実行の配列が 2 GiB を超えます"):
        sim.run(200.0)  # 20001 rows of 20002 doubles
    with pytest.raises(ValueError, match="ポアンカレ断面の配列が 2 GiB を超えます"):
        sim.poincare(200.0, 1e6)
    assert sim.count == 0


def test_integrator_and_tolerance_are_checked_as_a_setups():
    setup = ondivar.default("dp")
    with pytest.raises(ValueError, match="integrator 'euler' は rk4, dopri5, rkf78 のどれでもありません"):
        ondivar.Simulation(setup, integrator="euler")
    with pytest.raises(ondivar.SetupError) as caught:
        ondivar.Simulation(setup, integrator="dopri5", tolerance=2.0)
    assert str(caught.value) == '設定: キー "tolerance" の値が 0 より大きく 1 以下ではありません'
    sim = ondivar.Simulation(setup, integrator="rkf78", tolerance=1e-6)
    assert (sim.integrator, sim.tolerance) == ("rkf78", 1e-6)
    assert sim.setup().integrator == "rkf78" and setup.integrator == "rk4"


def test_runs_in_threads_release_the_gil_and_give_the_serial_numbers():
    setup = ondivar.default("dp")
    serial = [ondivar.Simulation(setup).run(0.01 * (1000 + k)) for k in range(8)]
    runs = [None] * 8

    def work(k):
        runs[k] = ondivar.Simulation(setup).run(0.01 * (1000 + k))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(runs, serial):
        assert (bits(run_columns(a)) == bits(run_columns(b))).all()

    # While one thread runs, this one goes on (the GIL is released), and a
    # call on the same simulation is refused rather than waited for. Between
    # two looks this thread blocks on the worker for a millisecond.
    sim = ondivar.Simulation(setup)
    worker = threading.Thread(target=sim.run, args=(3000.0,), kwargs={"every": 1000})
    worker.start()
    refused = 0
    while worker.is_alive():
        try:
            sim.time
        except RuntimeError as e:
            assert "ほかのスレッドが使っています" in str(e)
            refused += 1
        worker.join(timeout=0.001)
    assert refused > 0
    assert sim.count == 300000


# The modes, a start in one and the Lyapunov exponent are ondivar-run's:
# --modes' CSV, --mode's final setup and --lyapunov's lambda, bit for bit.
@pytest.mark.parametrize("page", ["dp", "sqrp", "cmp"])
def test_modes_a_start_in_one_and_the_exponent_are_ondivar_runs(page, ondivar_run, tmp_path):
    setup = ondivar.default(page)
    setup.save(tmp_path / "setup.json")
    done = run_cli(ondivar_run, tmp_path / "setup.json", "--modes", "--csv", tmp_path / "modes.csv")
    assert done.returncode == 0, done.stderr
    header, rows = read_csv(tmp_path / "modes.csv")
    n = setup.number
    assert header == ["k", "omega", "frequency", "period", *(f"shape_{k}" for k in range(1, n + 1))]
    modes = ondivar.Simulation(setup).modes()
    assert len(modes) == n
    assert np.array_equal(bits(rows[:, 1]), bits(modes.omega))
    assert np.array_equal(bits(rows[:, 2]), bits(modes.frequency))
    assert np.array_equal(bits(rows[:, 3]), bits(modes.period))
    for k in range(1, n + 1):
        assert np.array_equal(bits(rows[k - 1, 4:]), bits(modes.shape(k)))
    assert modes.stable_step == pytest.approx(2 * np.sqrt(2) / modes.omega[-1], rel=1e-15)

    done = run_cli(ondivar_run, tmp_path / "setup.json", "--mode", 2, "--amplitude", 0.25, "--duration", 0,
                   "--final", tmp_path / "moded.json")
    assert done.returncode == 0, done.stderr
    sim = ondivar.Simulation(setup)
    sim.start_in_mode(2, 0.25)
    assert np.array_equal(bits(sim.state), bits(ondivar.load(tmp_path / "moded.json").state))

    done = run_cli(ondivar_run, tmp_path / "setup.json", "--lyapunov", "--delta", 1e-7, "--duration", 3,
                   "--csv", tmp_path / "twin.csv")
    assert done.returncode == 0, done.stderr
    printed = float(done.stdout.split()[-1])
    assert ondivar.Simulation(setup).lyapunov(3.0, delta=1e-7) == printed


def test_modes_of_a_system_without_a_stable_rest_are_refused():
    setup = ondivar.default("dp")
    setup.gravity = 0.0
    with pytest.raises(ValueError, match="重力が 0"):
        ondivar.Simulation(setup).modes()
    with pytest.raises(ValueError):
        ondivar.Simulation(ondivar.default("dp")).start_in_mode(3, 1.0)
