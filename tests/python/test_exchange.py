"""board.exchange(): any frame by name or number, the reply whole; refused only for what no frame can carry."""

import struct

import pytest

import qrxm
from conftest import sent

GET, SET, ROTATE, STOP, MOVE, DRIVER = 6, 5, 1, 3, 4, 64


@pytest.mark.parametrize("args, frame", [
    (("get", 206), (GET, 206, 0)),
    (("GET", "LWThreshold"), (GET, 174, 0)),
    (("set", 174, -1), (SET, 174, -1)),
    ((SET, "FDMode", 1), (SET, 164, 1)),
    (("rotate", 0, 2000), (ROTATE, 0, 2000)),
    (("stop",), (STOP, 0, 0)),
    (("move", 1, -2**31), (MOVE, 1, -2**31)),
    (("driver", 0, 1), (DRIVER, 0, 1)),
    ((255, 255, 2**31 - 1), (255, 255, 2**31 - 1)),
])
def test_the_frame_goes_out_as_given(sim, board, args, frame):
    board.exchange(*args)
    assert sent(sim) == [frame]


def test_the_reply_whole(sim, board):
    sim.set_parameter(174, -7)
    reply = board.exchange("get", 174)
    assert isinstance(reply, qrxm.Reply)
    assert (reply.value, reply.status) == (-7, 100)
    assert len(reply.frame) == 9
    assert struct.unpack(">BBBBiB", reply.frame)[:5] == (2, 1, 100, GET, -7)
    assert reply.frame[8] == sum(reply.frame[:8]) % 256
    # The module's refusal is its answer, not an error.
    assert board.exchange(7).status == 2
    assert board.exchange("set", 206, 5).status == 3


@pytest.mark.parametrize("args, error", [
    ((256,), ValueError),
    ((-1,), ValueError),
    (("jump",), ValueError),
    (("get", 256), ValueError),
    (("get", -1), ValueError),
    (("get", "nosuch"), ValueError),
    (("rotate", "TOff"), ValueError),
    (("set", 174, 2**31), ValueError),
    (("set", 174, -2**31 - 1), ValueError),
    (("set", 174, 1.5), TypeError),
    ((None,), TypeError),
])
def test_refused_before_sending(sim, board, args, error):
    with pytest.raises(error):
        board.exchange(*args)
    assert sent(sim) == []


def test_no_reply_is_the_board_s_error(sim, board):
    sim.silent = True
    with pytest.raises(qrxm.NoReply):
        board.exchange("get", 206)
