"""The documented examples run, against the simulated module."""

import ast
import re
import runpy
from pathlib import Path

import pytest

import qrxm

SOURCE = Path(__file__).resolve().parents[2]

# The example of the request that asked for the module, as it was written;
# only the port is the simulator's.
REQUESTED = '''
import qrxm
with qrxm.Board("/dev/ttyACM0") as board:        # 115200 8N1; qrxm.PortError (an OSError) if it cannot open
    chop = board.get("CHOPCONF")                 # {"Tbl": 0, "Chm": 0, "HDec": 0, "HEnd": 0, "HStr": 1, "TOff": 4, ...}
    board.set("CHOPCONF", TOff=5, HStr=3)        # the given fields, one exchange each, in the group's exchange order
    cfg = board.read_config()                    # all five groups and Special, as `read` does
    board.apply(qrxm.Config.load("bench.953"))   # as `apply` does
    s = board.status()                           # s.at, s.mstep, s.pha, s.phb, s.lw, s.flags, s.stst, ..., s.lwpin
    board.rotate(2000, acceleration=500, stop_on_stall=0); board.stop(acceleration=500)
    board.move_to(51200, velocity=2000, acceleration=500, stop_on_stall=0); board.move_by(-200, velocity=2000, acceleration=500)
    board.driver(False)
    board.get_parameter(206); board.set_parameter(174, -1)
cfg = qrxm.Config.load("bench.953"); cfg["CHOPCONF"]["TOff"] = 3; cfg.save("new.953")
open("spi.c", "w").write(cfg.export_c())          # the text File > Export... writes, byte for byte
qrxm.current(cs=16, vsense=False, rsense=0.15)    # (rms, peak) as the current calculator shows them
qrxm.speed(velocity=2000, mres=4, fullsteps=200, dedge=False)  # (rpm, rps)
'''


def test_the_requested_example_runs(sim, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    qrxm.Config().save("bench.953")
    exec(compile(REQUESTED.replace("/dev/ttyACM0", sim.path), "example", "exec"), {})
    assert qrxm.Config.load("new.953")["CHOPCONF"]["TOff"] == 3
    assert (tmp_path / "spi.c").read_bytes().startswith(b"//SPI Datagrams for configuring the QRX953\r\n")


def test_the_readme_example_runs(tmp_path, monkeypatch, capsys):
    readme = (SOURCE / "README.md").read_text()
    section = readme[readme.index("## Python module"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    script = tmp_path / "bench.py"
    script.write_text(code)
    monkeypatch.chdir(tmp_path)
    runpy.run_path(str(script), run_name="__main__")
    out = capsys.readouterr().out
    assert "CS=31" in out and "rpm, rps: (37.5, 0.625)" in out
    assert (tmp_path / "spi.c").read_bytes().count(b"\r\n") == 17


def stub_names():
    """Top-level names of the stub, and each class's members."""
    tree = ast.parse((SOURCE / "python" / "qrxm.pyi").read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            members = set()
            for item in node.body:
                if isinstance(item, (ast.FunctionDef, ast.AnnAssign)):
                    members.add(item.name if isinstance(item, ast.FunctionDef) else item.target.id)
            names[node.name] = members
        elif isinstance(node, ast.FunctionDef):
            names[node.name] = None
        elif isinstance(node, ast.AnnAssign) and not re.match(r"_[^_]", node.target.id):
            names[node.target.id] = None
    return names


def public(obj):
    return {n for n in vars(obj) if not n.startswith("_")} | ({"__init__"} & set(vars(obj)))


def test_the_stub_declares_what_the_module_has():
    stub = stub_names()
    assert set(stub) == {n for n in dir(qrxm) if not n.startswith("_")} | {"__version__"}
    for name, members in stub.items():
        obj = getattr(qrxm, name)
        if members is None or issubclass(obj, BaseException):
            continue
        ours = public(obj)
        if name == "Status":
            ours = set(obj._fields)
        assert ours - {"__init__"} == members - {"__init__", "__enter__", "__exit__", "__getitem__", "__setitem__",
                                                  "__contains__", "__iter__", "__next__", "__len__"}, name


def documented():
    for name in dir(qrxm):
        obj = getattr(qrxm, name)
        if name.startswith("_") or not callable(obj):
            continue
        yield name, obj
        if isinstance(obj, type) and not issubclass(obj, BaseException) and name != "Status":
            for member in public(obj):
                yield f"{name}.{member}", getattr(obj, member)


@pytest.mark.parametrize("name, obj", list(documented()), ids=lambda x: x if isinstance(x, str) else "")
def test_everything_public_says_what_it_does(name, obj):
    doc = (obj.__doc__ or "").strip()
    # pybind11 writes the signature on the first line; a description must follow.
    lines = [line for line in doc.splitlines() if line.strip() and not re.match(r"^\w+\(.*\) -> ", line)]
    assert lines, f"{name} has no description"


def split_top_level(text):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


def module_parameters(obj, name):
    """The parameters pybind11 writes into the signature line of the docstring."""
    line = next(l for l in obj.__doc__.splitlines() if l.startswith(name + "("))
    depth = 0
    for end, c in enumerate(line):
        depth += c == "("
        depth -= c == ")"
        if c == ")" and depth == 0:
            break
    params = []
    for part in split_top_level(line[len(name) + 1:end]):
        if part in ("*", "/"):
            params.append(part)
        elif part.startswith("**"):
            params.append("**")
        else:
            params.append(part.split(":")[0].split("=")[0].strip())
    return [p for p in params if p != "self"]


def stub_parameters(node):
    a = node.args
    params = [p.arg for p in a.posonlyargs] + (["/"] if a.posonlyargs else []) + [p.arg for p in a.args]
    if a.vararg:
        params.append("*" + a.vararg.arg)
    elif a.kwonlyargs:
        params.append("*")
    params += [p.arg for p in a.kwonlyargs]
    if a.kwarg:
        params.append("**")
    return [p for p in params if p != "self"]


def stub_functions():
    tree = ast.parse((SOURCE / "python" / "qrxm.pyi").read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, getattr(qrxm, node.name), node
        elif isinstance(node, ast.ClassDef) and not issubclass(getattr(qrxm, node.name), (BaseException, tuple)):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and not item.decorator_list and \
                        (item.name == "__init__" or not item.name.startswith("_")):
                    yield f"{node.name}.{item.name}", getattr(getattr(qrxm, node.name), item.name), item


@pytest.mark.parametrize("name, obj, node", list(stub_functions()), ids=lambda x: x if isinstance(x, str) else "")
def test_the_stub_s_parameters_are_the_module_s(name, obj, node):
    assert stub_parameters(node) == module_parameters(obj, name.split(".")[-1])
