"""The waits for the module: Ctrl+C, other threads, several boards."""

import os
import signal
import threading
import time

import pytest

import qrxm
from conftest import sent

GET, SET = 6, 5


def interrupt_when_held(sim):
    """Sends this process SIGINT, as Ctrl+C does, once the held frame is in."""
    def run():
        if sim.wait_reply_held(timeout=10):
            os.kill(os.getpid(), signal.SIGINT)
    thread = threading.Thread(target=run)
    thread.start()
    return thread


def test_ctrl_c_ends_the_wait_and_the_board_goes_on(sim, board):
    sim.set_parameter(140, 7)
    sim.hold_reply(GET, 206)
    thread = interrupt_when_held(sim)
    with pytest.raises(KeyboardInterrupt) as caught:
        board.get_parameter(206)
    thread.join()
    # Raised by the wait itself, not after the exchange had given up (NoReply).
    assert caught.value.__context__ is None
    sim.release_reply()             # the late reply, dropped by the next request's purge
    time.sleep(0.2)
    assert board.get_parameter(140) == 7
    assert board.status().stst == 1
    assert board.get("DRVCTRL")["MStepRes"] == 7


def test_ctrl_c_stops_a_set_at_the_field_it_waits_for(sim, board):
    sim.set_parameter(163, 0)
    sim.hold_reply(SET, 167)
    thread = interrupt_when_held(sim)
    with pytest.raises(KeyboardInterrupt):
        board.set("CHOPCONF", HStr=3, TOff=5, RndTF=1)
    thread.join()
    sim.release_reply()
    assert sent(sim) == [(GET, 163, 0), (SET, 166, 2), (SET, 167, 5)]


def test_a_signal_handler_that_raises_nothing_lets_the_wait_go_on(sim, board):
    calls = []
    previous = signal.signal(signal.SIGUSR1, lambda *_: calls.append(1))
    try:
        sim.set_parameter(6, 12)
        sim.hold_reply(GET, 6)

        def run():
            sim.wait_reply_held(timeout=10)
            os.kill(os.getpid(), signal.SIGUSR1)
            while not calls:
                time.sleep(0.01)
            sim.release_reply()
        thread = threading.Thread(target=run)
        thread.start()
        assert board.get_parameter(6) == 12
        thread.join()
    finally:
        signal.signal(signal.SIGUSR1, previous)


def test_other_threads_run_while_a_call_waits(sim, board):
    """The reply is released by another Python thread, which needs the GIL meanwhile."""
    sim.set_parameter(6, 21)
    sim.hold_reply(GET, 6)

    def release():
        if sim.wait_reply_held(timeout=10):
            sim.release_reply()
    thread = threading.Thread(target=release)
    thread.start()
    assert board.get_parameter(6) == 21
    thread.join()


def test_two_boards_at_once():
    with qrxm.Simulator() as sim_a, qrxm.Simulator() as sim_b, \
            qrxm.Board(sim_a.path) as a, qrxm.Board(sim_b.path) as b:
        sim_a.clear_frames()
        sim_b.clear_frames()
        a.set("LWSCONF", CS=5)
        b.set("LWSCONF", CS=30)
        a.rotate(100, acceleration=10)
        assert (a.get("LWSCONF")["CS"], b.get("LWSCONF")["CS"]) == (5, 30)
        assert b.status().stst == 1
        assert sent(sim_a) == [(SET, 6, 5), (SET, 5, 10), (SET, 181, 0), (1, 0, 100), (GET, 173, 0), (GET, 174, 0),
                               (GET, 6, 0)]
        assert sent(sim_b)[:4] == [(SET, 6, 30), (GET, 173, 0), (GET, 174, 0), (GET, 6, 0)]
        sim_a.unplug()                      # one board's loss leaves the other alone
        with pytest.raises(qrxm.PortError):
            a.status()
        assert b.get_parameter(6) == 30
