"""Shared fixtures: the simulated module, a board on it, the tool's binaries."""

import os
import struct
import subprocess
from pathlib import Path

import pytest

import qrxm

BUILD_DIR = Path(os.environ.get("QRXM_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))


def tool(*args, check=True):
    """Runs build/qrxm-db718 with the given sub-command, without a display."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([str(BUILD_DIR / "qrxm-db718"), *map(str, args)], env=env,
                          capture_output=True, check=check, timeout=60)


def decode(frame):
    """A module frame as (command, type, value); the address, motor and checksum checked."""
    address, command, type_, motor, value, checksum = struct.unpack(">BBBBiB", frame)
    assert (address, motor) == (1, 0)
    assert checksum == sum(frame[:8]) % 256
    return command, type_, value


def sent(sim):
    """The frames the simulator received since it was last cleared, decoded."""
    return [decode(f) for f in sim.frames()]


@pytest.fixture
def sim():
    with qrxm.Simulator() as s:
        yield s


@pytest.fixture
def board(sim):
    with qrxm.Board(sim.path) as b:
        sim.clear_frames()
        yield b
