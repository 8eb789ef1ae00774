#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks what it holds: the
# file list, the desktop entry, the AppStream metadata, the manual pages and
# lintian's verdict. Installs nothing on this machine.
# Usage: check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$build/package-test
rm -rf "$out"
mkdir -p "$out"
export LC_ALL=C.UTF-8

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb=$out/qrxm-db718_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$out"; fail "no $deb"; }

# Every file, with its mode and owner; directories are checked apart.
dpkg-deb -c "$deb" >"$out/contents"
actual=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' "$out/contents" | sort)
# The Python module carries the tag of the interpreter it was built for.
python=/usr/bin/python3
ext_suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
icons=""
for size in 16 24 32 48 64 128 256; do
    icons+="-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/qrxm-db718.png"$'\n'
done
expected=$(sort <<LIST
-rwxr-xr-x root/root ./usr/bin/qrxm-db718
-rwxr-xr-x root/root ./usr/bin/qrxm-sim
-rw-r--r-- root/root ./usr/lib/qrxm-db718/qrxm-db718-window.so
-rw-r--r-- root/root ./usr/lib/qrxm-db718/qrxm-db718-sweepplot.so
-rw-r--r-- root/root ./usr/share/applications/qrxm-db718.desktop
${icons}-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/qrxm-db718.svg
-rw-r--r-- root/root ./usr/lib/udev/rules.d/60-qrxm-db718.rules
-rw-r--r-- root/root ./usr/share/man/man1/qrxm-db718.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/qrxm-sim.1.gz
-rw-r--r-- root/root ./usr/share/man/man3/qrxm.3.gz
-rw-r--r-- root/root ./usr/share/metainfo/example.qrx_devices.qrxm_db718.metainfo.xml
-rw-r--r-- root/root ./usr/share/doc/qrxm-db718/copyright
-rw-r--r-- root/root ./usr/share/doc/qrxm-db718/changelog.gz
-rw-r--r-- root/root ./usr/lib/python3/dist-packages/qrxm${ext_suffix}
-rw-r--r-- root/root ./usr/lib/python3/dist-packages/qrxm-stubs/__init__.pyi
LIST
)
if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") || true
    fail "file list (< expected, > in the package)"
fi
if awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' "$out/contents" | grep .; then
    fail "directories must be drwxr-xr-x root/root"
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 fonts-wine; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done
dpkg-deb -e "$deb" "$out/control"
for script in postinst postrm; do
    [ -x "$out/control/$script" ] || fail "$script missing or not executable"
done

root=$out/root
dpkg-deb -x "$deb" "$root"
file -b "$root/usr/bin/qrxm-db718" | grep -q stripped || fail "binaries must be stripped"
file -b "$root/usr/bin/qrxm-db718" | grep -q "not stripped" && fail "binaries must be stripped"

for library in window sweepplot; do
    file -b "$root/usr/lib/qrxm-db718/qrxm-db718-$library.so" | grep -q "not stripped" &&
        fail "the $library library must be stripped"
done
# The installed program finds the window's library where the package puts
# it, and opens its window from there.
first_paint=$(cd / && QT_QPA_PLATFORM=offscreen QRXM_REPORT_FIRST_PAINT=1 XDG_RUNTIME_DIR=$out \
    timeout 60 "$root/usr/bin/qrxm-db718" 2>/dev/null) || true
grep -q '^first-paint ' <<<"$first_paint" || fail "the installed program does not open its window"
file -b "$root/usr/lib/python3/dist-packages/qrxm$ext_suffix" | grep -q "not stripped" &&
    fail "the Python module must be stripped"
# Debian's python3 reads the package's directory and imports the module
# from it, stub beside it.
"$python" -c 'import sys; sys.exit("/usr/lib/python3/dist-packages" not in sys.path)' ||
    fail "python3 does not read /usr/lib/python3/dist-packages"
(cd / && PYTHONPATH=$root/usr/lib/python3/dist-packages "$python" -c '
import qrxm, sys
assert qrxm.__file__.startswith(sys.argv[1]), qrxm.__file__
assert qrxm.current(cs=31, vsense=False, rsense=0.15) == (1.37, 1.938)
with qrxm.Simulator() as sim, qrxm.Board(sim.path) as board:
    board.status()
' "$root") || fail "the packaged module does not import or work"
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -Eq "(^|, )python3 " <<<"$recommends" || fail "Recommends lacks python3"

desktop-file-validate "$root/usr/share/applications/qrxm-db718.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/example.qrx_devices.qrxm_db718.metainfo.xml"

for page in "$root"/usr/share/man/man*/*.gz; do
    name=$(basename "$page")
    warnings=$( { zcat "$page" | groff -ww -man -z -Tutf8; } 2>&1 )
    [ -z "$warnings" ] || { echo "$warnings"; fail "groff warnings in $name"; }
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings"; fail "man warnings in $name"; }
done
# Every option and sub-command that a program's help names has its entry in
# its manual page, so a new option cannot go undocumented.
man_names() {  # PAGE.gz NAME...: fails naming each NAME the page lacks
    local page=$1 text name
    shift
    text=$(zcat "$page" | sed 's/\\-/-/g')
    for name in "$@"; do
        grep -qE -- "(^|[^a-z-])$name([^a-z-]|$)" <<<"$text" || fail "$(basename "$page") lacks $name"
    done
}
db_help=$(QT_QPA_PLATFORM=offscreen "$build/qrxm-db718" --help)
sim_help=$("$build/qrxm-sim" --help)
man_names "$root/usr/share/man/man1/qrxm-db718.1.gz" \
    $(grep -oE -- '--[a-z][a-z-]*' <<<"$db_help" | sort -u) \
    $(sed -nE 's/^(Usage:)? +qrxm-db718 ([a-z]+) .*/\2/p' <<<"$db_help")
man_names "$root/usr/share/man/man1/qrxm-sim.1.gz" $(grep -oE -- '--[a-z][a-z-]*' <<<"$sim_help" | sort -u)

lintian --fail-on error --tag-display-limit 0 --info "$deb" 2>&1 |
    tee "$out/lintian.log" || fail "lintian reports errors"
echo "package ok: $deb"
