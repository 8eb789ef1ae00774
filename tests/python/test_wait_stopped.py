"""board.wait_stopped(): standstill, a time limit, and a stall told apart from an arrival."""

import os
import signal
import threading
import time

import pytest

import qrxm
from conftest import sent

GET = 6
STATUS = [(GET, p, 0) for p in (180, 182, 206, 208, 207)]


def test_returns_the_status_at_standstill_after_a_move(sim, board):
    board.move_by(3000, velocity=6000, acceleration=40000)
    sim.clear_frames()
    s = board.wait_stopped(timeout=30)
    assert isinstance(s, qrxm.Status) and s.stst == 1 and s.lwflag == 0
    frames = sent(sim)
    assert frames == STATUS * (len(frames) // len(STATUS)) and len(frames) >= len(STATUS)
    # At rest already: one status cycle.
    sim.clear_frames()
    assert board.wait_stopped().stst == 1 and sent(sim) == STATUS


def test_a_motor_that_still_turns_is_a_timeout(sim, board):
    board.rotate(2000, acceleration=0)
    started = time.monotonic()
    with pytest.raises(TimeoutError) as caught:
        board.wait_stopped(timeout=0.3)
    assert type(caught.value) is TimeoutError and "still turns" in str(caught.value)
    assert time.monotonic() - started >= 0.3
    board.stop()
    assert board.wait_stopped(timeout=30).stst == 1


def test_a_stall_is_told_apart_from_an_arrival():
    # CS 16 holds 36 % up to about 19000 pps: faster, the load stalls the motor.
    with qrxm.Simulator(load=36) as sim, qrxm.Board(sim.path) as board:
        board.move_by(2000, velocity=5000, acceleration=50000, stop_on_stall=1000)
        assert board.wait_stopped(timeout=30).stst == 1          # arrived
        board.rotate(30000, acceleration=20000, stop_on_stall=1000)
        with pytest.raises(qrxm.Stalled) as caught:
            board.wait_stopped(timeout=30)
        assert isinstance(caught.value.status, qrxm.Status)
        assert (caught.value.status.stst, caught.value.status.lwflag) == (1, 1)
        # Without stop on stall the module keeps turning into the load: no stop, no Stalled.
        board.rotate(30000, acceleration=20000)
        with pytest.raises(TimeoutError):
            board.wait_stopped(timeout=2)
        board.stop()
        assert board.wait_stopped(timeout=30).stst == 1


@pytest.mark.parametrize("timeout, error", [(-1, ValueError), ("1", TypeError), (float("nan"), ValueError)])
def test_bad_timeouts_send_nothing(sim, board, timeout, error):
    with pytest.raises(error, match="timeout"):
        board.wait_stopped(timeout=timeout)
    assert sim.frames() == []


def test_ctrl_c_ends_the_wait(sim, board):
    board.rotate(2000, acceleration=0)
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        board.wait_stopped()
    timer.join()
    board.stop()
    assert board.wait_stopped(timeout=30).stst == 1
