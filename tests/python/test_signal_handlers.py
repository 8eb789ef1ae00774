"""Signal handlers that close a sweep or a board, or call the board, while a call waits."""

import os
import signal
import threading

import pytest

import qrxm
from conftest import sent

GET, SET, ROTATE, STOP = 6, 5, 1, 3


@pytest.fixture
def handler():
    """Installs a SIGUSR1 handler for the test; returns a function that raises the signal later."""
    previous = signal.getsignal(signal.SIGUSR1)

    def install(fn, after=0.3):
        signal.signal(signal.SIGUSR1, lambda *_: fn())
        timer = threading.Timer(after, os.kill, (os.getpid(), signal.SIGUSR1))
        timer.start()
        return timer

    yield install
    signal.signal(signal.SIGUSR1, previous)


def test_a_sweep_closed_from_a_handler_stops_the_motor_and_ends_the_loop(sim, board, handler):
    rows = []
    with board.sweep(1000, 3000, 3, settle_ms=10000, samples=1) as sweep:
        timer = handler(sweep.close)
        for row in sweep:                 # the first settle wait is ended by the close
            rows.append(row)
        timer.join()
    assert rows == []
    frames = sent(sim)
    assert frames[-1] == (STOP, 0, 0)
    assert frames[-2][:2] == (SET, 5)
    assert not board.closed and board.status().stst in (0, 1)


def test_a_board_closed_from_a_handler_during_a_sweep_stops_the_motor(sim, board, handler):
    with pytest.raises(qrxm.PortError):
        with board.sweep(1000, 3000, 3, settle_ms=10000, samples=1) as sweep:
            timer = handler(board.close)
            for _ in sweep:
                pass
    timer.join()
    assert board.closed
    assert sent(sim)[-1] == (STOP, 0, 0)


def test_a_board_call_from_a_handler_while_a_call_waits_is_a_clear_error(sim, board, handler):
    sim.hold_reply(GET, 206)
    timer = handler(board.status)
    release = threading.Timer(1.0, sim.release_reply)
    release.start()
    with pytest.raises(RuntimeError, match="another call on the same board waits"):
        board.get_parameter(206)
    timer.join()
    release.join()
    assert board.get_parameter(6) == sim.parameter(6)    # the board goes on
