"""Boards on any thread: made on one and used on another, several at once, one call at a time each."""

import asyncio
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

import qrxm
from conftest import sent

GET, SET = 6, 5


def on_thread(fn):
    """Runs fn on a new thread and returns its result, or raises what it raised."""
    with ThreadPoolExecutor(1) as pool:
        return pool.submit(fn).result(timeout=30)


def test_a_board_made_and_closed_on_a_worker_leaves_every_thread_free(sim):
    sim.set_parameter(6, 17)

    def worker():
        with qrxm.Board(sim.path) as b:
            return b.get_parameter(6)

    assert on_thread(worker) == 17
    with qrxm.Board(sim.path) as board:          # the main thread, after the worker's board
        assert board.get_parameter(6) == 17
        assert on_thread(lambda: board.get_parameter(6)) == 17   # and the same board on a worker
        assert asyncio.run(asyncio.to_thread(board.status)).stst == 1


def test_boards_on_two_threads_wait_side_by_side():
    """While one board waits for a reply held back, a board on another thread gets on with its work."""
    with qrxm.Simulator() as sim_a, qrxm.Simulator() as sim_b:
        sim_a.set_parameter(6, 5)
        sim_b.set_parameter(6, 30)
        sim_a.hold_reply(GET, 6)
        results = {}

        def held():
            with qrxm.Board(sim_a.path) as a:
                results["a"] = a.get_parameter(6)

        thread = threading.Thread(target=held)
        thread.start()
        assert sim_a.wait_reply_held(timeout=10)
        with qrxm.Board(sim_b.path) as b:
            results["b"] = [b.get_parameter(6) for _ in range(20)]
        assert "a" not in results                  # still waiting all along
        sim_a.release_reply()
        thread.join(timeout=10)
        assert results == {"a": 5, "b": [30] * 20}


def test_calls_on_one_board_from_two_threads_take_turns(sim, board):
    """Each call's frames go out together, never interleaved with the other thread's."""
    order = {}
    for group in ("DRVCONF", "AMPTRIM"):
        sim.clear_frames()
        board.get(group)
        order[group] = [t for _, t, _ in sent(sim)]
    assert not set(order["DRVCONF"]) & set(order["AMPTRIM"])
    sim.clear_frames()
    barrier = threading.Barrier(2)

    def reader(group):
        barrier.wait()
        for _ in range(5):
            board.get(group)

    with ThreadPoolExecutor(2) as pool:
        for run in [pool.submit(reader, g) for g in order]:
            run.result(timeout=60)
    frames = [t for _, t, _ in sent(sim)]
    assert len(frames) == 5 * (len(order["DRVCONF"]) + len(order["AMPTRIM"]))
    at = 0
    while at < len(frames):
        group = "DRVCONF" if frames[at] in order["DRVCONF"] else "AMPTRIM"
        call = order[group]
        assert frames[at:at + len(call)] == call, (at, frames)
        at += len(call)


def test_close_from_another_thread_ends_a_waiting_call_at_once(sim):
    sim.hold_reply(GET, 6)
    board = qrxm.Board(sim.path)
    failures = []

    def wait():
        try:
            board.get_parameter(6)
        except qrxm.PortError as e:
            failures.append((e, time.monotonic()))

    thread = threading.Thread(target=wait)
    thread.start()
    assert sim.wait_reply_held(timeout=10)
    started = time.monotonic()
    threading.Timer(0.3, sim.release_reply).start()
    board.close()          # waits out the reply on the wire before the port closes
    thread.join(timeout=10)
    assert len(failures) == 1 and board.closed
    assert failures[0][1] - started < 1.0        # ended by the close, before the reply came at 0.3 s


def test_an_unplug_ends_a_waiting_call_at_once(sim, board):
    sim.hold_reply(GET, 206)
    thread = threading.Timer(0.2, sim.unplug)
    thread.start()
    started = time.monotonic()
    with pytest.raises(qrxm.PortError):
        board.get_parameter(206)
    assert time.monotonic() - started < 1.0
    thread.join()
    with pytest.raises(qrxm.PortError):          # nothing more is sent to a port that is gone
        board.status()
