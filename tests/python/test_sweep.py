"""board.sweep(): the rows as measured, and the motor stopped on every way out."""

import os
import signal
import threading
import time

import pytest

import qrxm
from conftest import sent

GET, SET, ROTATE, STOP = 6, 5, 1, 3


def stop_frames(acceleration):
    return [(SET, 5, acceleration), (STOP, 0, 0)]


def velocity_frames(acceleration, velocity, samples):
    return [(SET, 5, acceleration), (SET, 181, 0), (ROTATE, 0, velocity)] + \
        [(GET, p, 0) for _ in range(samples) for p in (206, 180, 208)]


def standstill_polls(frames):
    """The reads of the flags after the last stop, until one showed standstill."""
    assert frames and all(f == (GET, 208, 0) for f in frames)
    return len(frames)


def test_rows_as_measured_and_the_frames_of_the_run(sim, board):
    sim.load = 30
    rows = list(board.sweep(10000, 40000, 4, acceleration=70000, settle_ms=0, samples=2))
    assert [r.velocity for r in rows] == [10000, 20000, 30000, 40000]
    assert rows[0]._fields == ("velocity", "lw_min", "lw_mean", "lw_max", "lw_std", "at_mean", "flag")
    assert all(r.lw_min <= r.lw_mean <= r.lw_max for r in rows)
    assert [r.flag for r in rows] == [False, False, False, True]
    assert (rows[-1].lw_max, rows[-1].at_mean) == (0, 16.0)
    expected = [f for v in (10000, 20000, 30000, 40000) for f in velocity_frames(70000, v, 2)] + stop_frames(70000)
    assert sent(sim)[:len(expected)] == expected
    standstill_polls(sent(sim)[len(expected):])


def test_each_velocity_is_measured_after_its_ramp(sim, board):
    # 0 to 4000 pps at 5000 pps/s takes 0.8 s; on the ramp loadWatch reads lower.
    sim.load = 20
    started = time.monotonic()
    row, = board.sweep(4000, 4000, 1, acceleration=5000, settle_ms=100, samples=3)
    assert time.monotonic() - started >= 0.9
    board.rotate(4000, acceleration=0)
    at_speed = [board.get_parameter(206) for _ in range(10)]
    assert row.lw_min >= min(at_speed) - 30      # the jitter, not the ramp


def test_a_sweep_returns_once_the_motor_stands_still(sim, board):
    # The stop ramps down from 6000 pps at 6000 pps/s: a second.
    rows = list(board.sweep(6000, 6000, 1, acceleration=6000, settle_ms=0, samples=1))
    assert len(rows) == 1
    frames = sent(sim)
    assert board.status().stst == 1
    stop = frames.index((STOP, 0, 0))
    assert frames[stop - 1:stop + 1] == stop_frames(6000)
    assert standstill_polls(frames[stop + 1:]) >= 2


def test_each_row_comes_before_the_next_velocity_is_measured(sim, board):
    sweep = board.sweep(1000, 2000, 2, settle_ms=0, samples=1)
    next(sweep)
    assert sent(sim) == velocity_frames(1000, 1000, 1)
    sweep.close()


@pytest.mark.parametrize("way", ["break", "raise", "close", "with", "board closed"])
def test_leaving_the_loop_stops_the_motor(sim, board, way):
    def first_row():
        if way == "break":
            for _ in board.sweep(1000, 9000, 5, acceleration=800, settle_ms=0, samples=1):
                break
        elif way == "raise":
            with pytest.raises(ZeroDivisionError):
                for _ in board.sweep(1000, 9000, 5, acceleration=800, settle_ms=0, samples=1):
                    1 / 0
        elif way == "close":
            sweep = board.sweep(1000, 9000, 5, acceleration=800, settle_ms=0, samples=1)
            next(sweep)
            sweep.close()
            with pytest.raises(StopIteration):
                next(sweep)
        elif way == "with":
            with board.sweep(1000, 9000, 5, acceleration=800, settle_ms=0, samples=1) as sweep:
                next(sweep)
        else:
            sweep = board.sweep(1000, 9000, 5, acceleration=800, settle_ms=0, samples=1)
            next(sweep)
            board.close()  # the sweep still alive: the motor stops before the port closes
            return sweep
    kept = first_row()
    assert sent(sim) == velocity_frames(800, 1000, 1) + stop_frames(800)
    del kept


def test_ctrl_c_stops_the_motor(sim, board):
    sim.hold_reply(GET, 180)

    def ctrl_c():
        # The reply goes out too, so that the module answers the Stop frames.
        if sim.wait_reply_held(timeout=10):
            os.kill(os.getpid(), signal.SIGINT)
            sim.release_reply()
    thread = threading.Thread(target=ctrl_c)
    thread.start()
    with pytest.raises(KeyboardInterrupt):
        for _ in board.sweep(1000, 9000, 5, acceleration=600, settle_ms=0, samples=1):
            pass
    thread.join()
    assert sent(sim)[-2:] == stop_frames(600)
    assert sent(sim)[:4] == velocity_frames(600, 1000, 1)[:4]


def test_a_lost_reply_stops_the_motor_and_raises_no_reply(sim, board):
    sim.silent = True
    with pytest.raises(qrxm.NoReply):
        list(board.sweep(1000, 2000, 2, acceleration=500, settle_ms=0, samples=1))
    # The first frame goes unanswered; the Stop's frames go out all the same.
    assert sent(sim) == [(SET, 5, 500), (SET, 5, 500), (STOP, 0, 0)]


@pytest.mark.parametrize("kwargs", [{"v_from": 131001}, {"steps": 0}, {"acceleration": 0}, {"settle_ms": -1},
                                    {"samples": 0}])
def test_bad_arguments_send_nothing(sim, board, kwargs):
    args = dict(v_from=1000, v_to=2000, steps=2) | kwargs
    with pytest.raises(ValueError):
        board.sweep(**args)
    assert sent(sim) == []
