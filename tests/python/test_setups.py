# SPDX-License-Identifier: GPL-3.0-or-later
"""Setups from Python: the files' JSON and checks, fields as attributes."""

import copy
import json

import numpy as np
import pytest

import ondivar
from conftest import bits, run_cli


def test_every_page_has_its_fields_as_attributes():
    for page in ondivar.pages():
        s = ondivar.default(page)
        d = s.to_dict()
        assert s.page == d["page"] == page and s.title
        for name in s.fields:
            value = getattr(s, name)
            if isinstance(d[name], list):
                assert isinstance(value, np.ndarray) and value.shape == (s.number,)
                assert list(value) == d[name]
            else:
                assert value == d[name]
        assert list(s.state) == d["state"] and s.state.shape == (2 * s.number,)
        assert (s.form, s.integrator, s.tolerance, s.wait, s.scale) == ("lagrange", "rk4", 1e-9, 10, 1.0)
        assert set(s.fields) <= set(dir(s))


def test_a_setup_saved_and_loaded_is_the_same_to_the_bit(tmp_path):
    s = ondivar.default("cmrp")
    s.number = 3
    s.state = [-0.0, 1e-300, 2.0 / 3.0, 0.1, -0.2, 5e-324]
    s.angle = [-0.0, 0.25, 1.0 / 7.0]
    s.form, s.integrator, s.tolerance, s.wait, s.scale = "hamilton", "rkf78", 1e-11, 0, 2.5
    s.t0, s.count = -1.5, 12
    s.save(tmp_path / "s.json")
    back = ondivar.load(str(tmp_path / "s.json"))
    assert back == s
    assert (bits(back.state) == bits(s.state)).all() and np.signbit(back.state[0])
    assert back.time == -1.5 + 12 * s.step
    via_dict = ondivar.Setup.from_dict(json.loads(json.dumps(s.to_dict())))
    assert via_dict == s and np.signbit(via_dict.angle[0])
    assert json.loads((tmp_path / "s.json").read_text()) == s.to_dict()
    assert ondivar.Setup.from_json(s.to_json()) == s


def test_from_dict_takes_numpy_arrays():
    d = ondivar.default("smrp").to_dict()
    d["mass"] = np.full(10, 2.0)
    d["gravity"] = np.float64(1.5)
    s = ondivar.Setup.from_dict(d)
    assert list(s.mass) == [2.0] * 10 and s.gravity == 1.5


def test_per_pendulum_arrays_are_read_only_copies():
    s = ondivar.default("dp")
    with pytest.raises(ValueError, match="read-only"):
        s.mass[0] = 5.0
    s.mass = np.array([5.0, 1.0])
    assert list(s.mass) == [5.0, 1.0]


# A value assigned is checked as the same value in a file is: each row is an
# assignment and the message it gives.
BAD_ASSIGNMENTS = [
    ("mass", [1.0, 2.0, 3.0], '設定: キー "mass" の長さが 2 ではありません'),
    ("mass", [1.0, float("nan")], '設定: キー "mass" の 2 番目の値が有限の数ではありません'),
    ("gravity", float("inf"), '設定: キー "gravity" の値が有限の数ではありません'),
    ("state", [0.0, 0.0, 0.0], '設定: キー "state" の長さが 4 ではありません'),
    ("initial", [0.0, 0.0, 0.0, float("-inf")], '設定: キー "initial" の 4 番目の値が有限の数ではありません'),
    ("tolerance", 0.0, '設定: キー "tolerance" の値が 0 より大きく 1 以下ではありません'),
    ("wait", 3600001, '設定: キー "wait" の値 3600001 が 0 から 3600000 までの範囲にありません'),
    ("count", -1, '設定: キー "count" の値 -1 が 0 から 2147483647 までの範囲にありません'),
    ("count", 2 ** 40, '設定: キー "count" の値 1099511627776 が 0 から 2147483647 までの範囲にありません'),
    ("step", 1e306, '設定: キー "time" の t0 + count × step が有限の数ではありません'),
    ("number", 3, '設定: ページ "dp" の振り子の数は 2 です'),
    ("number", 2 ** 40, '設定: ページ "dp" の振り子の数は 2 です'),
    ("form", "newton", '設定: キー "form" の値が "lagrange" でも "hamilton" でもありません'),
    ("integrator", "euler", '設定: キー "integrator" の値が "rk4" でも "dopri5" でも "rkf78" でもありません'),
]


@pytest.mark.parametrize("name, value, message", BAD_ASSIGNMENTS)
def test_a_bad_value_is_refused_with_the_files_message(name, value, message):
    s = ondivar.default("dp")
    s.count = 1000
    before = s.to_json()
    with pytest.raises(ondivar.SetupError) as caught:
        setattr(s, name, value)
    assert str(caught.value) == message
    assert caught.value.key == ("time" if name == "step" else name)
    assert s.to_json() == before


def test_numbers_are_bounded_and_reset_the_motion_as_the_number_edit_does():
    s = ondivar.default("cmp")
    s.gravity, s.count = 3.0, 5
    s.mass = np.arange(1.0, 7.0)
    s.number = 8
    fresh = ondivar.default("cmp")
    assert s.number == 8 and s.gravity == 3.0 and s.count == 0 and s.t0 == 0.0
    assert list(s.mass) == [fresh.mass[0]] * 8
    assert (bits(s.state) == bits(s.initial)).all() and s.state.shape == (16,)
    for n in (0, 10001, 2 ** 40):
        with pytest.raises(ondivar.SetupError) as caught:
            s.number = n
        assert str(caught.value) == f'設定: キー "number" の値 {n} が 1 から 10000 までの範囲にありません'
        assert caught.value.key == "number"
    assert s.number == 8
    fixed = ondivar.default("sqrp")
    fixed.count = 3
    fixed.number = 4
    assert fixed.count == 3 and fixed.number == 4


def test_a_bad_file_or_dict_is_refused_with_the_message_ondivar_run_gives(ondivar_run, tmp_path):
    good = ondivar.default("drp").to_dict()
    bad = [
        ("inertia", [1.0]),
        ("inertia", "heavy"),
        ("time", 1.0),
        ("page", "xp"),
        ("colour", 1),
    ]
    for key, value in bad:
        d = dict(good)
        d[key] = value
        path = tmp_path / f"{key}.json"
        path.write_text(json.dumps(d))
        cli = run_cli(ondivar_run, path, "--duration", 1)
        assert cli.returncode == 1
        with pytest.raises(ondivar.SetupError) as from_file:
            ondivar.load(path)
        assert cli.stderr == f"ondivar-run: {from_file.value}\n"
        assert from_file.value.key == key
        with pytest.raises(ValueError) as from_dict:
            ondivar.Setup.from_dict(d)
        assert str(from_dict.value) == str(from_file.value).replace(f"'{path}'", "'辞書'")
    with pytest.raises(ValueError, match="を開けません"):
        ondivar.load(tmp_path / "none.json")
    with pytest.raises(ValueError, match="に保存できません"):
        ondivar.default("dp").save(tmp_path / "none" / "s.json")


def test_the_odd_names_are_refused():
    with pytest.raises(ValueError, match=r"'xp' はページの名前 \(dp, drp, sqrp, smrp, cmp, cmrp\) ではありません"):
        ondivar.default("xp")
    s = ondivar.default("dp")
    with pytest.raises(AttributeError):
        s.colour
    with pytest.raises(AttributeError):
        s.colour = 1
    with pytest.raises(AttributeError):
        s.page = "cmp"
    with pytest.raises(TypeError):
        s.gravity = "9.8"


def test_copies_are_independent_and_a_simulation_keeps_its_own():
    s = ondivar.default("dp")
    c = copy.deepcopy(s)
    c.gravity = 1.0
    assert s.gravity == 9.80665 and s != c and s == s.copy()
    sim = ondivar.Simulation(s)
    s.gravity = 1.0
    assert sim.setup().gravity == 9.80665
