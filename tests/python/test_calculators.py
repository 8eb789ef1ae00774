"""qrxm.current and qrxm.speed give what the window's calculators show."""

import pytest

import qrxm


@pytest.mark.parametrize("cs, vsense, rsense, rms, peak", [
    (0, False, 0.33, 0.019, 0.028),
    (15, False, 0.33, 0.311, 0.44),
    (31, False, 0.33, 0.623, 0.881),
    (31, True, 0.33, 0.332, 0.47),
    (31, 0, 0.15, 1.37, 1.938),      # 1.9375: a half rounds away from zero
])
def test_current_as_the_calculator_shows_it(cs, vsense, rsense, rms, peak):
    assert qrxm.current(cs=cs, vsense=vsense, rsense=rsense) == (rms, peak)


@pytest.mark.parametrize("velocity, mres, dedge, fullsteps, rpm, rps", [
    (1000, 4, False, 200, 18.75, 0.313),
    (1000, 4, True, 200, 37.5, 0.625),
    (-3200, 4, False, 200, -60.0, -1.0),
    (200, 0, False, 200, 60.0, 1.0),
    (144, 0, False, 7, 1234.3, 20.571),
    (1000, 8, False, 400, 0.586, 0.01),
    (-1, 8, False, 400, -0.001, 0.0),
    (123456, 0, False, 1, 7.4074e6, 1.2346e5),   # shown as 7.4074E006 and 1.2346E005
])
def test_speed_as_the_calculator_shows_it(velocity, mres, dedge, fullsteps, rpm, rps):
    assert qrxm.speed(velocity=velocity, mres=mres, fullsteps=fullsteps, dedge=dedge) == (rpm, rps)


@pytest.mark.parametrize("call", [
    lambda: qrxm.current(cs=32, vsense=False, rsense=0.33),
    lambda: qrxm.current(cs=-1, vsense=False, rsense=0.33),
    lambda: qrxm.current(cs=1, vsense=False, rsense=0),         # the calculator shows nothing
    lambda: qrxm.current(cs=1, vsense=False, rsense=float("nan")),
    lambda: qrxm.speed(velocity=1, mres=9, fullsteps=200, dedge=False),
    lambda: qrxm.speed(velocity=1, mres=4, fullsteps=0, dedge=False),
    lambda: qrxm.speed(velocity=2**31, mres=4, fullsteps=200, dedge=False),
])
def test_inputs_the_calculators_cannot_show_are_refused(call):
    with pytest.raises(ValueError):
        call()
