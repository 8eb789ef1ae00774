"""Leaving a with block through an exception stops a motor the board set turning."""

import os
import re
import signal
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import qrxm
from conftest import sent

GET, SET, STOP = 6, 5, 3
SOURCE = Path(__file__).resolve().parents[2]

STARTS = {
    "rotate": lambda b: b.rotate(-3000, acceleration=700, stop_on_stall=0),
    "move_to": lambda b: b.move_to(10**6, velocity=3000, acceleration=700),
    "move_by": lambda b: b.move_by(-10**6, velocity=3000, acceleration=700, stop_on_stall=5),
}


@pytest.mark.parametrize("error", [RuntimeError, KeyboardInterrupt, SystemExit])
@pytest.mark.parametrize("start", STARTS)
def test_an_exception_stops_the_motor_before_the_port_closes(sim, start, error):
    with pytest.raises(error):
        with qrxm.Board(sim.path) as board:
            STARTS[start](board)
            sim.clear_frames()
            raise error
    # The Stop button's frames with the acceleration the script gave last.
    assert sent(sim) == [(SET, 5, 700), (STOP, 0, 0)]
    assert board.closed


def test_a_normal_exit_leaves_the_motor_as_the_script_left_it(sim):
    with qrxm.Board(sim.path) as board:
        board.rotate(3000, acceleration=700)
        sim.clear_frames()
    assert sent(sim) == []


@pytest.mark.parametrize("before", [
    lambda b: b.status(),                                             # nothing set it turning
    lambda b: (b.rotate(3000, acceleration=700), b.stop(acceleration=900)),  # stopped already
])
def test_no_stop_for_a_motor_this_board_left_standing(sim, before):
    with pytest.raises(RuntimeError):
        with qrxm.Board(sim.path) as board:
            before(board)
            sim.clear_frames()
            raise RuntimeError
    assert sent(sim) == []


def test_a_rotate_that_failed_half_way_is_stopped_too(sim):
    sim.silent = True
    with pytest.raises(qrxm.NoReply):
        with qrxm.Board(sim.path, timeout=0.2) as board:
            board.rotate(3000, acceleration=700)
    sim.silent = False
    # The frames of the rotate may have reached the module: the stop goes out.
    assert sent(sim)[-2:] == [(SET, 5, 700), (STOP, 0, 0)]


def readme_sigterm_lines():
    readme = (SOURCE / "README.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", readme, re.S)
    return textwrap.dedent(next(b for b in blocks if "SIGTERM" in b and "qrxm.Board" not in b))


def test_sigterm_stops_the_motor_with_the_readme_s_lines(sim, tmp_path):
    script = tmp_path / "bench.py"
    script.write_text(readme_sigterm_lines() + """
import qrxm
with qrxm.Board(sys.argv[1]) as board:
    board.rotate(2500, acceleration=800)
    print("turning", flush=True)
    while True:
        board.status()
""")
    child = subprocess.Popen([sys.executable, str(script), sim.path], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "turning\n"
        child.send_signal(signal.SIGTERM)
        assert child.wait(timeout=30) == 128 + signal.SIGTERM
    finally:
        child.kill()
        child.wait()
    frames = sent(sim)
    assert frames[-2:] == [(SET, 5, 800), (STOP, 0, 0)]
    assert all(f[0] == GET for f in frames[3:-2])      # the rotate, status cycles, the stop
