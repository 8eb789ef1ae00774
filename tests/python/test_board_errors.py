"""What the Board refuses before sending anything, and how the module's failures arrive."""

import errno
import os

import pytest

import qrxm
from conftest import sent

REFUSED = [
    ("unknown group", lambda b: b.get("DRVSTATUS"), ValueError, "DRVSTATUS"),
    ("Special", lambda b: b.set("Special", Velocity=1), ValueError, "Special"),
    ("unknown field", lambda b: b.set("CHOPCONF", TOff=1, Toffset=1), ValueError, "Toffset"),
    ("out of range", lambda b: b.set("CHOPCONF", HStr=3, TOff=16), ValueError, "TOff"),
    ("list index", lambda b: b.set("DRVCTRL", MStepRes=9), ValueError, "MStepRes"),
    ("no int", lambda b: b.set("CHOPCONF", TOff="5"), TypeError, "TOff"),
    ("other mode", lambda b: b.set("CHOPCONF", Chm=0, FDMode=1), ValueError, "const. Toff"),
    ("velocity", lambda b: b.rotate(131001, acceleration=1), ValueError, "velocity"),
    ("acceleration", lambda b: b.move_by(1, velocity=1, acceleration=-1), ValueError, "acceleration"),
    ("stop acceleration", lambda b: b.stop(acceleration=131001), ValueError, "acceleration"),
    ("position", lambda b: b.move_to(2**31, velocity=1, acceleration=1), ValueError, "position"),
    ("stop on stall", lambda b: b.rotate(1, acceleration=1, stop_on_stall=-1), ValueError, "stop_on_stall"),
    ("parameter", lambda b: b.get_parameter(256), ValueError, "number"),
    ("parameter value", lambda b: b.set_parameter(174, 2**31), ValueError, "value"),
]


@pytest.mark.parametrize("call, error, named", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
def test_refused_before_any_frame(sim, board, call, error, named):
    with pytest.raises(error, match=named):
        call(board)
    assert sim.frames() == []


def test_chopper_mode_follows_what_was_read_or_set(sim, board):
    sim.set_parameter(163, 1)
    board.get("CHOPCONF")
    with pytest.raises(ValueError, match="standard"):
        board.set("CHOPCONF", HStr=3)
    board.set("CHOPCONF", Chm=0, HStr=3)          # the mode comes with it
    board.set("CHOPCONF", HEnd=1)                 # and stays
    assert sim.parameter(163) == 0 and sim.parameter(166) == 2


@pytest.mark.parametrize("call, parameter", [
    (lambda b: b.get_parameter(206), 206),
    (lambda b: b.get("AMPTRIM"), 168),
    (lambda b: b.rotate(100, acceleration=10), 5),
    (lambda b: b.driver(True), None),
])
def test_no_reply_names_the_parameter(sim, board, call, parameter):
    sim.silent = True
    with pytest.raises(qrxm.NoReply) as caught:
        call(board)
    assert isinstance(caught.value, TimeoutError)
    assert caught.value.parameter == parameter
    assert "The board does not respond!" in str(caught.value)
    if parameter is not None:
        assert f"parameter {parameter}" in str(caught.value)
    assert len(sim.frames()) == 1     # the rest of the sequence is not sent


def test_port_errors():
    with pytest.raises(qrxm.PortError) as caught:
        qrxm.Board("/dev/no-such-module")
    assert isinstance(caught.value, OSError)
    assert caught.value.errno == errno.ENOENT and caught.value.filename == "/dev/no-such-module"


def test_unplugged_module_is_a_port_error(sim, board):
    board.status()
    sim.unplug()
    with pytest.raises(qrxm.PortError):
        board.status()


def test_with_closes_the_port(sim):
    with qrxm.Board(sim.path) as board:
        with pytest.raises(qrxm.PortError):     # held: only one user at a time
            qrxm.Board(sim.path)
        assert not board.closed
    assert board.closed
    with pytest.raises(ValueError, match="closed"):
        board.status()
    with qrxm.Board(sim.path) as again:
        assert again.get_parameter(6) == sim.parameter(6)


def test_port_paths_are_taken_byte_for_byte(sim, tmp_path):
    link = bytes(tmp_path) + b"/p\xe9rt"     # no UTF-8
    os.symlink(sim.path, link)
    with qrxm.Board(link) as board:
        assert os.fsencode(board.path) == link
        assert board.status().stst == 1
    with pytest.raises(qrxm.PortError) as caught:
        qrxm.Board(link + b"x")
    assert os.fsencode(caught.value.filename) == link + b"x"


class Index:
    """An int as NumPy's integers are: only through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


READABLE = [
    ("beyond 64 bits", lambda b: b.set("CHOPCONF", TOff=2**63), ValueError,
     r"^CHOPCONF TOff = 9223372036854775808 is outside 0\.\.15$"),
    ("beyond 32 bits", lambda b: b.set("CHOPCONF", TOff=2**31), ValueError, r"^CHOPCONF TOff = 2147483648 is outside 0\.\.15$"),
    ("negative", lambda b: b.set("LWSCONF", LWThreshold=-2**70), ValueError, r"LWThreshold = -\d+ is outside -64\.\.63"),
    ("float field", lambda b: b.set("CHOPCONF", TOff=5.0), TypeError, "CHOPCONF TOff must be an int, not <class 'float'>"),
    ("surrogate field", lambda b: b.set("CHOPCONF", **{"\udcff": 1}), ValueError, "unknown field"),
    ("surrogate group", lambda b: b.get("\udcff"), ValueError, "unknown group"),
    ("group no str", lambda b: b.get(5), TypeError, "group"),
    ("float velocity", lambda b: b.rotate(2000.0, acceleration=1), TypeError, "velocity must be an int"),
    ("huge position", lambda b: b.move_to(2**63, velocity=1, acceleration=1), ValueError, "position must be from"),
    ("huge steps", lambda b: b.sweep(1, 2, 2**64), ValueError, "steps must be from"),
    ("huge parameter", lambda b: b.get_parameter(-2**64), ValueError, "number must be from 0 to 255"),
    ("driver 2", lambda b: b.driver(2), ValueError, "True or False"),
    ("driver str", lambda b: b.driver("on"), ValueError, "True or False"),
    ("driver float", lambda b: b.driver(1.0), ValueError, "True or False"),
]


@pytest.mark.parametrize("call, error, text", [r[1:] for r in READABLE], ids=[r[0] for r in READABLE])
def test_errors_a_user_can_read(sim, board, call, error, text):
    with pytest.raises(error, match=text):
        call(board)
    assert sim.frames() == []


def test_index_objects_are_taken_wherever_an_int_is(sim, board):
    board.set("CHOPCONF", Chm=Index(0), TOff=Index(5))
    board.rotate(Index(2000), acceleration=Index(500), stop_on_stall=Index(0))
    board.stop(acceleration=Index(500))
    board.move_by(Index(10), velocity=Index(100), acceleration=Index(1000))
    board.set_parameter(Index(174), Index(-1))
    board.driver(Index(1))
    board.driver(0)
    assert board.get_parameter(Index(174)) == -1 and sim.parameter(167) == 5
    assert sent(sim)[-2:] == [(64, 0, 0), (6, 174, 0)]      # the driver stage off, the read
    rows = list(board.sweep(Index(1000), Index(2000), Index(2), acceleration=Index(100000), settle_ms=Index(0),
                            samples=Index(1)))
    assert [r.velocity for r in rows] == [1000, 2000]


def test_a_nul_in_the_port_path_is_a_value_error(sim):
    for path in (sim.path + "\0x", os.fsencode(sim.path) + b"\0"):
        with pytest.raises(ValueError, match="NUL"):
            qrxm.Board(path)


def test_a_closed_board_cannot_be_entered(sim):
    board = qrxm.Board(sim.path)
    board.close()
    with pytest.raises(ValueError, match="closed"):
        with board:
            pass


def test_an_unplugged_board_says_so(sim, board):
    assert not board.closed and repr(board).endswith(" open>")
    sim.unplug()
    assert board.closed                       # seen without a call
    assert repr(board) == f"<qrxm.Board {sim.path!r} unplugged>"
    with pytest.raises(qrxm.PortError):
        board.status()
    board.close()
    assert repr(board).endswith(" closed>")
