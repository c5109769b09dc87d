# SPDX-License-Identifier: GPL-3.0-or-later
"""The language of the module's messages: Japanese unless set_language
says otherwise, English as ondivar-run --language en gives it, and no
Japanese left in an English message."""

import re

import pytest

import ondivar
from conftest import run_cli
from test_setups import BAD_ASSIGNMENTS

JAPANESE = re.compile("[\u3000-\u30ff\u4e00-\u9fff]")


@pytest.fixture(autouse=True)
def japanese_afterwards():
    yield
    ondivar.set_language("ja")


def test_japanese_unless_set_and_only_ja_or_en():
    assert ondivar.language() == "ja"
    ondivar.set_language("en")
    assert ondivar.language() == "en"
    for bad in ("fr", "EN", "", "english"):
        with pytest.raises(ValueError) as caught:
            ondivar.set_language(bad)
        assert str(caught.value) == (f"'{bad}' は言語の名前 (ja, en) ではありません\n"
                                     f"'{bad}' is not the name of a language (ja, en)")
    assert ondivar.language() == "en"


# Each refusal of an assignment, in English: the key named, no Japanese.
@pytest.mark.parametrize("name, value, message", BAD_ASSIGNMENTS)
def test_an_assignment_is_refused_in_english(name, value, message):
    s = ondivar.default("dp")
    s.count = 1000
    ondivar.set_language("en")
    with pytest.raises(ondivar.SetupError) as caught:
        setattr(s, name, value)
    text = str(caught.value)
    assert text.startswith("Setup: ") and not JAPANESE.search(text), text
    assert f'"{caught.value.key}"' in text or name == "number"


def test_english_messages_word_for_word():
    ondivar.set_language("en")
    s = ondivar.default("dp")
    with pytest.raises(ondivar.SetupError) as caught:
        s.mass = [1.0, 2.0, 3.0]
    assert str(caught.value) == 'Setup: the key "mass" does not hold 2 numbers'
    sim = ondivar.Simulation(s)
    cases = [
        (lambda: sim.run(-1.0), "duration must be a finite number, 0 or more"),
        (lambda: sim.run(1e30), "duration is too long: it may take at most 2147483647 steps"),
        (lambda: sim.run(1.0, every=0), "every 0 is not an integer from 1 to 2147483647"),
        (lambda: sim.step(-1), "The number of steps k = -1 is not an integer from 0 to 2147483647"),
        (lambda: sim.poincare(1.0, 0.0), "The frequency must be a positive finite number"),
        (lambda: ondivar.default("xp"), "'xp' is not the name of a page (dp, drp, sqrp, smrp, cmp, cmrp)"),
        (lambda: ondivar.Simulation(s, integrator="euler"), "integrator 'euler' is none of rk4, dopri5, rkf78"),
        (lambda: ondivar.Setup.from_json("{"), "Cannot open 'text': line 1, column 2: a key in double quotes is missing"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == message
    with pytest.raises(AttributeError, match=r"^A run in Lagrange's form has no p \(it has omega\)$"):
        sim.run(0.0).p
    with pytest.raises(TypeError, match="^Not a sequence of numbers$"):
        s.state = "abc"
    with pytest.raises(TypeError, match="^Not a one-dimensional sequence of numbers$"):
        s.state = [[1.0, 2.0], [3.0, 4.0]]


# A fault's message is ondivar-run's in the same language.
def test_a_fault_is_told_as_ondivar_run_tells_it(ondivar_run, tmp_path):
    setup = ondivar.default("dp")
    setup.gravity = 1e30
    setup.save(tmp_path / "setup.json")
    cli = run_cli(ondivar_run, "--language", "en", tmp_path / "setup.json", "--duration", 1, "--csv",
                  tmp_path / "run.csv")
    assert cli.returncode == 2
    ondivar.set_language("en")
    with pytest.raises(ondivar.SimulationError) as caught:
        ondivar.Simulation(setup).run(1.0)
    assert cli.stderr == f"ondivar-run: {caught.value}\n"
    assert str(caught.value) == ("Invalid floating-point operation\nStopped at the step from time 0.01\n"
                                 "With a smaller step or an adaptive integrator (Dormand-Prince 5(4) or "
                                 "Fehlberg 7(8)) the motion goes on")
