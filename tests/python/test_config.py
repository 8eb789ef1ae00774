"""qrxm.Config loads, saves and exports .953 files as the window does."""

import datetime

import pytest

import qrxm
from conftest import tool

# Files the window loads in its own way: clamped spins, lists with no
# selection, hexadecimal and unreadable values, the const. Toff mode.
FILES = {
    "defaults": "[DRVCTRL]\r\nDEdge=0\r\n",
    "worked": "[DRVCTRL]\r\nIntpol=1\r\nDEdge=1\r\nMStepRes=4\r\n[CHOPCONF]\r\nTbl=1\r\nHDec=2\r\nHEnd=5\r\n"
              "HStr=4\r\nTOff=8\r\n[AMPTRIM]\r\nATIMin=1\r\nATDn=2\r\nATMax=2\r\nATUp=3\r\nATMin=5\r\n"
              "[LWSCONF]\r\nSFilt=1\r\nLWThreshold=-1\r\nCS=31\r\n[DRVCONF]\r\nSlpH=3\r\nSlpL=2\r\n"
              "Diss2G=1\r\nTS2G=1\r\nVSense=1\r\n",
    "wild": "[drvctrl]\nintpol=true\nMStepRes=12\n[CHOPCONF]\nHStr=9\nHEnd=-7\nTOff=0x1F\n"
            "[LWSCONF]\nLWThreshold=-100\nCS=$1F\n[Special]\nRsense=0,5\nVelocity=200000\nAcceleration=-5\n",
    "consttoff": "[CHOPCONF]\nChm=1\nTbl=2\nRndTF=1\nFDMode=1\nSinOffset=0\nFDTime=13\nTOff=4\nHDec=3\n",
}


def without_date(text):
    lines = text.split(b"\r\n")
    assert lines[1].startswith(b"//Creation date: ")
    return lines[:1] + lines[2:]


@pytest.mark.parametrize("name", FILES)
def test_export_is_what_the_tool_exports(tmp_path, name):
    config = tmp_path / "in.953"
    config.write_text(FILES[name])
    tool("export", config, tmp_path / "tool.c")
    ours = qrxm.Config.load(config).export_c().encode()
    assert without_date(ours) == without_date((tmp_path / "tool.c").read_bytes())


def test_export_date_leaves_the_time_out_at_midnight():
    cfg = qrxm.Config()
    midnight = cfg.export_c(datetime.datetime(2024, 3, 5)).split("\r\n")[1]
    later = cfg.export_c(datetime.datetime(2024, 3, 5, 13, 14, 15)).split("\r\n")[1]
    assert ":" not in midnight.removeprefix("//Creation date:")
    assert later.startswith(midnight + " ") and "14:15" in later


@pytest.mark.parametrize("name, section, key, value", [
    ("wild", "DRVCTRL", "Intpol", 0),          # "true" is no integer
    ("wild", "DRVCTRL", "MStepRes", -1),       # beyond the list: no selection
    ("wild", "CHOPCONF", "HStr", 8),
    ("wild", "CHOPCONF", "HEnd", -3),
    ("wild", "CHOPCONF", "TOff", 15),
    ("wild", "LWSCONF", "LWThreshold", -64),
    ("wild", "LWSCONF", "CS", 31),
    ("wild", "Special", "Rsense", 0.33),       # a comma is no decimal point
    ("wild", "Special", "Velocity", 131000),
    ("wild", "Special", "Acceleration", 0),
    ("wild", "Special", "Fullsteps", "200"),
    ("defaults", "CHOPCONF", "HStr", 1),
    ("defaults", "Special", "Velocity", 5000),    # the file's default, not the window's start value
    ("defaults", "Special", "Acceleration", 5000),
    ("consttoff", "CHOPCONF", "FDTime", 13),
])
def test_load_gives_what_the_fields_show(tmp_path, name, section, key, value):
    path = tmp_path / "in.953"
    path.write_text(FILES[name])
    assert qrxm.Config.load(path)[section][key] == value


def test_save_writes_the_window_s_file(tmp_path):
    path = tmp_path / "out.953"
    qrxm.Config().save(path)
    assert path.read_bytes() == b"\r\n".join([
        b"[DRVCTRL]\r\nIntpol=0\r\nDEdge=0\r\nMStepRes=0\r\n",
        b"[CHOPCONF]\r\nTbl=0\r\nChm=0\r\nHDec=0\r\nHEnd=0\r\nHStr=1\r\nTOff=0\r\nFDMode=0\r\nSinOffset=0\r\n"
        b"FDTime=0\r\nRndTF=0\r\n",
        b"[AMPTRIM]\r\nATIMin=0\r\nATDn=0\r\nATMax=0\r\nATUp=0\r\nATMin=0\r\n",
        b"[LWSCONF]\r\nSFilt=0\r\nLWThreshold=0\r\nCS=0\r\n",
        b"[DRVCONF]\r\nSlpH=0\r\nSlpL=0\r\nDiss2G=0\r\nTS2G=0\r\nSDOff=0\r\nVSense=0\r\n",
        b"[Special]\r\nRsense=0.33\r\nFullsteps=200\r\nVelocity=0\r\nAcceleration=0\r\n"])


def test_save_updates_a_file_in_place_and_load_reads_it_back(tmp_path):
    path = tmp_path / "bench.953"
    path.write_bytes(b"; bench 4\r\n[Notes]\r\nowner=lab\r\n[CHOPCONF]\r\nTOff=2\r\n")
    cfg = qrxm.Config.load(path)
    cfg["CHOPCONF"]["TOff"] = 3
    cfg["LWCSCONF"]["LWThreshold"] = -64      # the page's caption names the group too
    cfg["Special"]["Rsense"] = 0.15
    cfg["Special"]["Fullsteps"] = 400
    cfg.save(path)
    text = path.read_bytes()
    assert text.startswith(b"; bench 4\r\n[Notes]\r\nowner=lab\r\n[CHOPCONF]\r\nTOff=3\r\n")
    again = qrxm.Config.load(path)
    assert again == cfg
    assert again["LWSCONF"]["LWThreshold"] == -64 and again["Special"]["Fullsteps"] == "400"


@pytest.mark.parametrize("section, key, value, error", [
    ("CHOPCONF", "TOff", 16, ValueError),
    ("CHOPCONF", "HStr", 0, ValueError),
    ("DRVCTRL", "MStepRes", -1, ValueError),   # no selection only comes from a file
    ("DRVCTRL", "Intpol", 2, ValueError),
    ("LWSCONF", "LWThreshold", 64, ValueError),
    ("Special", "Rsense", 1000.5, ValueError),
    ("Special", "Velocity", -131001, ValueError),
    ("CHOPCONF", "TOff", 3.0, TypeError),
    ("Special", "Fullsteps", 2.5, TypeError),
    ("CHOPCONF", "Toffset", 1, KeyError),
    ("DRVCONF", "Tst", 1, KeyError),           # the test mode is no part of a file
    ("DRVSTATUS", "TOff", 1, KeyError),
    ("CHOPCONF", "\udcff", 1, KeyError),          # a lone surrogate names no key
    ("CHOPCONF", "TOff", 2**63, ValueError),
    ("Special", "Fullsteps", "\udcff", ValueError),
    # A settings file holds a value on one line: a line break would not come back.
    ("Special", "Fullsteps", "200\r", ValueError),
    ("Special", "Fullsteps", "200\nTOff=1", ValueError),
])
def test_values_and_names_are_checked(section, key, value, error):
    cfg = qrxm.Config()
    with pytest.raises(error):
        cfg[section][key] = value
    assert cfg == qrxm.Config()


class Index:
    """An int as NumPy's integers are: only through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def test_errors_name_the_field_and_its_range():
    cfg = qrxm.Config()
    with pytest.raises(ValueError, match=r"CHOPCONF TOff = 9223372036854775808 is outside 0\.\.15"):
        cfg["CHOPCONF"]["TOff"] = 2**63
    with pytest.raises(TypeError, match="CHOPCONF TOff must be an int, not <class 'float'>"):
        cfg["CHOPCONF"]["TOff"] = 3.0
    with pytest.raises(KeyError):
        cfg["\udcff"]
    assert "\udcff" not in cfg and "\udcff" not in cfg["CHOPCONF"]


def test_index_objects_are_ints():
    cfg = qrxm.Config()
    cfg["CHOPCONF"]["TOff"] = Index(3)
    cfg["Special"]["Velocity"] = Index(2000)
    cfg["Special"]["Fullsteps"] = Index(400)
    cfg["Special"]["Rsense"] = Index(1)
    assert cfg["CHOPCONF"]["TOff"] == 3 and type(cfg["CHOPCONF"]["TOff"]) is int
    assert (cfg["Special"]["Velocity"], cfg["Special"]["Fullsteps"], cfg["Special"]["Rsense"]) == (2000, "400", 1.0)


def test_names_match_without_regard_to_case(tmp_path):
    cfg = qrxm.Config()
    cfg["chopconf"]["toff"] = 4
    cfg["Lwcsconf"]["lwthreshold"] = -3
    cfg["SPECIAL"]["rsense"] = 0.15
    assert cfg["CHOPCONF"]["TOff"] == 4 and cfg["LWSCONF"]["LWThreshold"] == -3
    assert "chopconf" in cfg and "tOFF" in cfg["chopconf"] and cfg.get("special")["RSENSE"] == 0.15
    assert list(cfg["chopconf"])[5] == "TOff"        # the file's spelling comes back
    cfg["chopconf"].update({"hstr": 2})
    assert cfg["CHOPCONF"]["HStr"] == 2


def test_a_config_is_a_mapping_that_pickles_and_copies(tmp_path):
    import collections.abc
    import copy
    import pickle
    # A file's value beyond a list shows no selection (-1), which no assignment gives.
    (tmp_path / "odd.953").write_text("[DRVCTRL]\nMStepRes=99\n[CHOPCONF]\nTOff=7\n[Special]\nFullsteps=x\n")
    cfg = qrxm.Config.load(tmp_path / "odd.953")
    assert isinstance(cfg, collections.abc.Mapping) and isinstance(cfg["DRVCTRL"], collections.abc.Mapping)
    assert list(cfg.keys()) == [name for name, _ in cfg.items()] == list(cfg)
    assert [dict(s) for s in cfg.values()] == list(cfg.to_dict().values())
    assert cfg.get("DRVSTATUS") is None and cfg.get("DRVSTATUS", 1) == 1
    assert dict(cfg)["CHOPCONF"]["TOff"] == 7
    for twin in (pickle.loads(pickle.dumps(cfg)), copy.copy(cfg), copy.deepcopy(cfg), copy.deepcopy([cfg])[0]):
        assert twin == cfg and twin is not cfg
        assert twin["DRVCTRL"]["MStepRes"] == -1 and twin["Special"]["Fullsteps"] == "x"
        twin["CHOPCONF"]["TOff"] = 1
        assert cfg["CHOPCONF"]["TOff"] == 7


def test_file_errors_carry_errno_and_filename(tmp_path):
    import errno
    cases = [
        (lambda p: qrxm.Config.load(p), tmp_path / "missing.953", FileNotFoundError, errno.ENOENT),
        (lambda p: qrxm.Config.load(p), tmp_path, IsADirectoryError, errno.EISDIR),
        (lambda p: qrxm.Config().save(p), tmp_path / "no" / "such.953", FileNotFoundError, errno.ENOENT),
        (lambda p: qrxm.Config().save(p), tmp_path, IsADirectoryError, errno.EISDIR),
    ]
    for call, path, kind, number in cases:
        with pytest.raises(kind) as caught:
            call(path)
        assert (caught.value.errno, caught.value.filename) == (number, str(path)), path
    (tmp_path / "empty.953").write_bytes(b"")
    with pytest.raises(OSError) as caught:
        qrxm.Config.load(tmp_path / "empty.953")
    assert caught.value.errno is not None and caught.value.filename == str(tmp_path / "empty.953")


def test_update_sets_all_or_nothing():
    cfg = qrxm.Config()
    with pytest.raises(ValueError):
        cfg["CHOPCONF"].update({"TOff": 5, "HStr": 9})
    assert cfg["CHOPCONF"]["TOff"] == 0
    cfg["CHOPCONF"].update({"TOff": 5, "HStr": 8})
    assert (cfg["CHOPCONF"]["TOff"], cfg["CHOPCONF"]["HStr"]) == (5, 8)


def test_sections_are_mappings():
    cfg = qrxm.Config()
    assert list(cfg) == ["DRVCTRL", "CHOPCONF", "AMPTRIM", "LWSCONF", "DRVCONF", "Special"]
    assert dict(cfg["DRVCTRL"]) == {"Intpol": 0, "DEdge": 0, "MStepRes": 0}
    assert cfg.to_dict()["Special"] == {"Rsense": 0.33, "Fullsteps": "200", "Velocity": 0, "Acceleration": 0}
    copy = cfg.copy()
    copy["DRVCTRL"]["DEdge"] = True
    assert cfg["DRVCTRL"]["DEdge"] == 0 and copy["DRVCTRL"]["DEdge"] == 1


def test_files_that_cannot_be_loaded(tmp_path):
    with pytest.raises(FileNotFoundError, match="Cannot read configuration file .*missing.953"):
        qrxm.Config.load(tmp_path / "missing.953")
    with pytest.raises(IsADirectoryError, match="Not a regular file"):
        qrxm.Config.load(tmp_path)
    big = tmp_path / "big.953"
    big.write_bytes(b";" * (4 * 1024 * 1024 + 1))
    with pytest.raises(OSError):
        qrxm.Config.load(big)
    empty = tmp_path / "empty.953"
    empty.write_bytes(b"")
    with pytest.raises(OSError, match="not a configuration file"):
        qrxm.Config.load(empty)


def test_file_names_are_taken_byte_for_byte(tmp_path):
    name = bytes(tmp_path) + b"/r\xe9ad.953"     # no UTF-8
    cfg = qrxm.Config()
    cfg["CHOPCONF"]["TOff"] = 7
    cfg.save(name)
    assert qrxm.Config.load(name) == cfg
    assert [p.name.encode("utf-8", "surrogateescape") for p in tmp_path.iterdir()] == [b"r\xe9ad.953"]
