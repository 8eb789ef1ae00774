"""What a bench needs at hand: the ports, the frames in the log, a reply limit of its own."""

import json
import logging
import threading
import time

import pytest

import qrxm
from conftest import tool

GET = 6


def test_ports_are_what_the_command_line_lists(tmp_path):
    for root in ("/", str(tmp_path)):
        listed = json.loads(tool("ports", "--json", "--root", root).stdout)
        found = qrxm.ports(root=root)
        assert all(isinstance(p, qrxm.Port) for p in found)
        assert [p._asdict() for p in found] == [
            {"path": p["path"], "name": p["name"], "description": p["description"], "vendor_id": p["vendorId"],
             "product_id": p["productId"], "serial": p["serial"], "module": p["module"]} for p in listed]
    assert qrxm.ports(root=str(tmp_path)) == []


def test_every_frame_is_logged_at_debug_level(sim, board, caplog):
    with caplog.at_level(logging.INFO, logger="qrxm"):
        board.get_parameter(6)
    assert caplog.records == []
    with caplog.at_level(logging.DEBUG, logger="qrxm"):
        value = board.get_parameter(6)
        board.set("LWSCONF", CS=31)
    texts = [(r.name, r.levelno, r.getMessage()) for r in caplog.records]
    reply = f"02 01 64 06 00 00 00 {value:02x} {(2 + 1 + 100 + 6 + value) % 256:02x}"
    assert texts == [
        ("qrxm", logging.DEBUG, f"{sim.path} sent 01 06 06 00 00 00 00 00 0d"),
        ("qrxm", logging.DEBUG, f"{sim.path} received {reply}"),
        ("qrxm", logging.DEBUG, f"{sim.path} sent 01 05 06 00 00 00 00 1f 2b"),
        ("qrxm", logging.DEBUG, f"{sim.path} received 02 01 64 05 00 00 00 1f 8b"),
    ]


def test_a_way_out_logs_its_stop_frames(sim, caplog):
    with caplog.at_level(logging.DEBUG, logger="qrxm"):
        with pytest.raises(RuntimeError):
            with qrxm.Board(sim.path) as board:
                board.rotate(1000, acceleration=100)
                caplog.clear()
                raise RuntimeError
    assert [r.getMessage().split(" ", 2)[1] for r in caplog.records] == ["sent", "received"] * 2


def test_the_reply_limit_is_the_board_s(sim):
    # A reply that comes after 1.6 s: past the default limit, within 5 s.
    with qrxm.Board(sim.path, timeout=5) as board:
        assert board.timeout == 5.0
        sim.hold_reply(GET, 6)
        threading.Timer(1.6, sim.release_reply).start()
        assert board.get_parameter(6) == sim.parameter(6)
    with qrxm.Board(sim.path, timeout=0.2) as board:
        sim.silent = True
        started = time.monotonic()
        with pytest.raises(qrxm.NoReply):
            board.get_parameter(6)
        assert time.monotonic() - started < 1.2      # the default limit
    with qrxm.Board(sim.path) as board:
        assert board.timeout == 1.2


@pytest.mark.parametrize("timeout, error", [(0.05, ValueError), (60.5, ValueError), (float("nan"), ValueError),
                                            ("1", TypeError), (True, TypeError)])
def test_reply_limits_out_of_range(sim, timeout, error):
    with pytest.raises(error, match="timeout"):
        qrxm.Board(sim.path, timeout=timeout)


def test_the_late_reply_bound_follows_the_limit(sim):
    # A request given up makes the next one of its command wait for the late
    # reply: twice the board's limit after the first went out, not twice 1.2 s.
    with qrxm.Board(sim.path, timeout=0.2) as board:
        sim.silent = True
        started = time.monotonic()
        with pytest.raises(qrxm.NoReply):
            board.get_parameter(6)
        sim.silent = False
        assert board.get_parameter(6) == sim.parameter(6)
        assert time.monotonic() - started < 2.0
