"""Each Board call sends the frames of the window's button, in the same order."""

import pytest

import qrxm
from conftest import sent, tool

GET, SET, ROTATE, STOP, MOVE, DRIVER = 6, 5, 1, 3, 4, 64


def gets(*parameters):
    return [(GET, p, 0) for p in parameters]


CALLS = [
    ("get DRVCTRL", lambda b: b.get("DRVCTRL"), gets(160, 161, 140)),
    ("get CHOPCONF", lambda b: b.get("CHOPCONF"), gets(162, 163, 164, 165, 166, 167, 184)),
    ("get AMPTRIM", lambda b: b.get("AMPTRIM"), gets(168, 169, 170, 171, 172)),
    ("get LWSCONF", lambda b: b.get("LWSCONF"), gets(173, 174, 6)),
    ("get LWCSCONF", lambda b: b.get("LWCSCONF"), gets(173, 174, 6)),
    ("get DRVCONF", lambda b: b.get("DRVCONF"), gets(175, 176, 177, 178, 179, 183, 185)),
    # In the group's exchange order, whatever order the call gives.
    # A fresh board reads the chopper mode before the first field of one mode.
    ("set standard", lambda b: b.set("CHOPCONF", TOff=5, HStr=3), [(GET, 163, 0), (SET, 166, 2), (SET, 167, 5)]),
    ("set HEnd", lambda b: b.set("CHOPCONF", HEnd=-3), [(GET, 163, 0), (SET, 165, 0)]),
    ("set const. Toff", lambda b: b.set("CHOPCONF", FDTime=10, FDMode=1, Chm=1),
     [(SET, 163, 1), (SET, 164, 3), (SET, 166, 2)]),
    # Parameter 164 carries the fast decay time's top bit.
    ("set FDTime alone", lambda b: b.set("CHOPCONF", Chm=1, FDTime=13), [(SET, 163, 1), (SET, 164, 1), (SET, 166, 5)]),
    ("set DRVCTRL", lambda b: b.set("DRVCTRL", MStepRes=4, Intpol=1), [(SET, 160, 1), (SET, 140, 4)]),
    ("set LWThreshold", lambda b: b.set("LWCSCONF", LWThreshold=-64, CS=31), [(SET, 174, -64), (SET, 6, 31)]),
    ("set Tst", lambda b: b.set("DRVCONF", Tst=1, VSense=1), [(SET, 179, 1), (SET, 185, 1)]),
    ("status", lambda b: b.status(), gets(180, 182, 206, 208, 207)),
    ("rotate", lambda b: b.rotate(2000, acceleration=500, stop_on_stall=7),
     [(SET, 5, 500), (SET, 181, 7), (ROTATE, 0, 2000)]),
    ("rotate backwards", lambda b: b.rotate(-500, acceleration=0), [(SET, 5, 0), (SET, 181, 0), (ROTATE, 0, -500)]),
    ("stop", lambda b: b.stop(acceleration=500), [(SET, 5, 500), (STOP, 0, 0)]),
    ("stop hard", lambda b: b.stop(), [(SET, 5, 65535), (STOP, 0, 0)]),
    ("move_to", lambda b: b.move_to(51200, velocity=2000, acceleration=500, stop_on_stall=0),
     [(SET, 5, 500), (SET, 4, 2000), (SET, 181, 0), (MOVE, 0, 51200)]),
    ("move_by", lambda b: b.move_by(-200, velocity=2000, acceleration=500, stop_on_stall=3),
     [(SET, 5, 500), (SET, 4, 2000), (SET, 181, 3), (MOVE, 1, -200)]),
    ("driver on", lambda b: b.driver(True), [(DRIVER, 0, 1)]),
    ("driver off", lambda b: b.driver(False), [(DRIVER, 0, 0)]),
    ("get_parameter", lambda b: b.get_parameter(206), gets(206)),
    ("set_parameter", lambda b: b.set_parameter(174, -1), [(SET, 174, -1)]),
]


@pytest.mark.parametrize("call, frames", [c[1:] for c in CALLS], ids=[c[0] for c in CALLS])
def test_call_sends_the_button_s_frames(sim, board, call, frames):
    sim.set_parameter(163, 0)   # standard chopper mode on the module
    call(board)
    assert sent(sim) == frames


def test_get_returns_the_fields_of_the_mode_read(sim, board):
    sim.set_parameter(163, 1)
    for number, value in [(162, 2), (164, 3), (165, 3), (166, 5), (167, 4), (184, 1)]:
        sim.set_parameter(number, value)
    assert board.get("CHOPCONF") == {"Tbl": 2, "Chm": 1, "TOff": 4, "FDMode": 1, "SinOffset": 0, "FDTime": 13,
                                     "RndTF": 1}
    assert list(board.get("LWSCONF")) == ["SFilt", "LWThreshold", "CS"]
    sim.set_parameter(174, -1)
    assert board.get("LWSCONF")["LWThreshold"] == -1


def test_status_is_the_recording_s_row(sim, board, tmp_path):
    for number, value in [(180, 0x11F), (182, 768 + 5), (206, 70000), (208, 129), (207, 1)]:
        sim.pin_status(number, value)
    s = board.status()
    assert (s.at, s.mstep, s.pha, s.phb, s.lw, s.flags, s.stst, s.lwflag, s.olb, s.lwpin) == \
        (31, 773, 1, 0, 4464, 129, 1, 1, 0, 1)
    board.close()
    header, row = tool("status", "--port", sim.path, "--csv").stdout.decode().splitlines()
    columns = header.split(",")[1:]
    assert [c.lower() for c in columns] == list(qrxm.Status._fields)
    assert [int(v) for v in row.split(",")[1:]] == list(s)


def test_read_config_and_apply_are_read_and_apply(sim, board, tmp_path):
    """The frames and the file of the command line's read and apply."""
    sim.set_parameter(163, 1)
    sim.set_parameter(185, 1)     # TST travels with neither
    ours = tmp_path / "ours.953"
    board.read_config().save(ours)
    our_read = sent(sim)
    board.apply(qrxm.Config.load(ours))
    our_apply = sent(sim)[len(our_read):]
    sim.set_parameter(185, 1)
    sim.clear_frames()
    board.apply(board.read_config())       # a read configuration is what its file holds
    assert sent(sim)[len(our_read):] == our_apply
    board.close()

    sim.clear_frames()
    theirs = tmp_path / "theirs.953"
    tool("read", "--port", sim.path, theirs)
    their_read = sent(sim)
    tool("apply", theirs, "--port", sim.path)
    their_apply = sent(sim)[len(their_read):]
    assert ours.read_bytes() == theirs.read_bytes()
    assert (our_read, our_apply) == (their_read, their_apply)
    assert (SET, 185, 0) in our_apply


def test_a_fresh_board_reads_the_chopper_mode_before_writing_a_field_of_one(sim):
    # Left in const. Toff mode by an earlier script: 166 holds FDTime there.
    sim.set_parameter(163, 1)
    with qrxm.Board(sim.path) as b:
        sim.clear_frames()
        with pytest.raises(ValueError, match="standard chopper mode, but the board is in const. Toff"):
            b.set("CHOPCONF", HStr=3)
        assert sent(sim) == [(GET, 163, 0)]            # read, nothing written
        sim.clear_frames()
        b.set("CHOPCONF", FDTime=3)                      # the mode is known now: no second read
        assert sent(sim) == [(SET, 164, 0), (SET, 166, 3)]
    with qrxm.Board(sim.path) as b:
        sim.clear_frames()
        b.set("CHOPCONF", Chm=0, HStr=3)                 # the mode comes with it: nothing to read
        b.set("CHOPCONF", TOff=2)                         # a field of both modes needs no mode
        assert sent(sim) == [(SET, 163, 0), (SET, 166, 2), (SET, 167, 2)]


def test_a_board_that_read_the_group_reads_no_mode_first(sim, board):
    sim.set_parameter(163, 1)
    board.get("CHOPCONF")
    sim.clear_frames()
    board.set("CHOPCONF", SinOffset=1)
    assert sent(sim) == [(SET, 165, 4)]
