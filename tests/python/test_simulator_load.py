"""The simulated motor's load, as a script sets it and a board reads it."""

import math

import pytest

import qrxm


def readings(board, count=6):
    return [board.get_parameter(206) for _ in range(count)]


def test_load_stalls_the_motor_and_can_change_while_it_turns():
    # CS 16 holds 35 % at 20000 pps.
    with qrxm.Simulator(load=36) as sim, qrxm.Board(sim.path) as board:
        assert sim.load == 36
        board.rotate(20000, acceleration=0)
        s = board.status()
        assert (s.lw, s.lwflag, s.lwpin) == (0, 1, 1)
        sim.load = 34
        s = board.status()
        assert s.lw > 0 and (s.lwflag, s.lwpin) == (0, 0)
        # A higher threshold reads lower; 0 with the flag once it passes the level.
        light = min(readings(board))
        board.set("LWSCONF", LWThreshold=4)
        assert max(readings(board)) < light
        board.set("LWSCONF", LWThreshold=63)
        assert readings(board) == [0] * 6 and board.status().lwflag == 1
        board.stop()
        assert board.status().lwflag == 0


def test_seed_repeats_the_readings():
    def run(**kwargs):
        with qrxm.Simulator(**kwargs) as sim, qrxm.Board(sim.path) as board:
            board.rotate(20000, acceleration=0)
            return readings(board, 12)

    first = run(seed=3)
    assert run(seed=3) == first
    assert run(seed=4) != first
    assert run() == run()


@pytest.mark.parametrize("kwargs", [{"load": -0.5}, {"load": 1000.5}, {"load": math.nan}, {"seed": -1},
                                    {"seed": 2**32}])
def test_out_of_range_is_refused(kwargs):
    with pytest.raises(ValueError):
        qrxm.Simulator(**kwargs)


def test_load_property_refuses_out_of_range(sim):
    with pytest.raises(ValueError):
        sim.load = 2000
    assert sim.load == 0
