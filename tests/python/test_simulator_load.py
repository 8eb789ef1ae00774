"""The simulated motor's load, as a script sets it and a board reads it."""

import math
import time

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
        assert board.wait_stopped(timeout=30).lwflag == 0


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


def test_loadwatch_follows_the_ramp_not_the_command():
    # At 500 pps/s the motor needs 40 s to reach 20000 pps: for now it turns slowly.
    with qrxm.Simulator(load=36) as sim, qrxm.Board(sim.path) as board:
        board.rotate(20000, acceleration=500)
        time.sleep(0.5)
        s = board.status()
        assert s.lwflag == 0 and 0 < s.lw < 200          # low back EMF, far from the stall
        board.stop()


def test_stop_on_stall_stops_the_motor_and_keeps_the_flag_until_the_next_move():
    with qrxm.Simulator(load=36) as sim, qrxm.Board(sim.path) as board:
        board.rotate(30000, acceleration=30000, stop_on_stall=1000)
        with pytest.raises(qrxm.Stalled):
            board.wait_stopped(timeout=30)
        s = board.status()
        assert (s.stst, s.lwflag, s.lw, s.lwpin) == (1, 1, 0, 1)
        board.move_by(100, velocity=1000, acceleration=10000)
        assert board.wait_stopped(timeout=30).lwflag == 0
