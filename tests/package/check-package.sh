#!/usr/bin/env bash
# Makes the Debian package from a finished build and looks at it as Debian's tools and a user's
# system would: lintian, apt's dependency resolution, its contents, and its programs run from
# the unpacked tree. Exits 77 (skipped) when the packaging tools are not installed.
#
# Usage: check-package.sh CPACK BUILD_DIR WORK_DIR DEBIAN_VERSION UPSTREAM_VERSION
set -euo pipefail
cpack=$1 build=$2 work=$3 version=$4 upstream=$5

for tool in dpkg dpkg-deb dpkg-shlibdeps lintian apt-get file gzip; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (tools/install-deps.sh installs the packaging tools)"
        exit 77
    fi
done

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
# Every tool here, the programs most of all, sees a home of its own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"
deb="$work/kavlet_${version}_$(dpkg --print-architecture).deb"

# A package directory of its own keeps the staging tree away from a cpack run in the build.
"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack did not make the package"; }
[ -f "$deb" ] || { ls "$work"; fail "no $deb"; }

echo "== lintian"
# initial-upload-closes-no-bugs asks a first upload to the Debian archive to close its ITP bug;
# this package is installed from a file and has no such bug.
lintian --fail-on error,warning --display-info --suppress-tags initial-upload-closes-no-bugs "$deb" \
    || fail "lintian found errors or warnings"

echo "== apt-get install --simulate"
apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt cannot resolve the package's dependencies"; }
grep -q "^Inst kavlet " "$work/apt.log" || { cat "$work/apt.log"; fail "apt would not install kavlet"; }

echo "== control fields"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Versioned entries for the libraries the programs link: dpkg-shlibdeps computed them.
for library in libc6 libstdc++6 libusb-1.0-0 libftdi1-2 libqt6widgets6; do
    [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks a computed $library entry"
done

echo "== contents"
dpkg-deb -c "$deb" >"$work/contents"
cat "$work/contents"
# Exactly these files: no tests, benches or tools, nothing outside /usr.
expected="./usr/bin/kavlet
./usr/bin/kavlet-cli
./usr/lib/udev/rules.d/60-kavlet-ch341a.rules
./usr/lib/udev/rules.d/60-kavlet-ch347.rules
./usr/lib/udev/rules.d/60-kavlet-ftdi.rules
./usr/share/applications/kavlet.desktop
./usr/share/doc/kavlet/changelog.Debian.gz
./usr/share/doc/kavlet/copyright
./usr/share/icons/hicolor/scalable/apps/kavlet.svg
./usr/share/kavlet/chips.txt
./usr/share/man/man1/kavlet-cli.1.gz
./usr/share/man/man1/kavlet.1.gz"
files=$(awk '$1 !~ /^d/ { print $6 }' "$work/contents" | sort)
[ "$files" = "$expected" ] || { diff <(echo "$expected") <(echo "$files") || true; fail "unexpected file list"; }
awk '$6 != "./" && $6 !~ /^\.\/usr\// { bad = 1; print "outside /usr: " $6 } END { exit bad }' \
    "$work/contents" || fail "files outside /usr"
awk '$2 != "root/root" { bad = 1; print "owner " $2 ": " $6 } END { exit bad }' \
    "$work/contents" || fail "files not owned by root"
awk '{ mode = $1; path = $6
       want = (mode ~ /^d/ || path ~ /^\.\/usr\/bin\//) ? "rwxr-xr-x" : "rw-r--r--"
       if (substr(mode, 2) != want) { bad = 1; print mode " " path } }
     END { exit bad }' "$work/contents" || fail "wrong permissions"

echo "== unpacked programs"
root="$work/root"
dpkg-deb -x "$deb" "$root"
newest=$(zcat "$root/usr/share/doc/kavlet/changelog.Debian.gz" | sed -n 1p)
[[ "$newest" == "kavlet ($version) "* ]] || fail "the changelog's newest entry is not $version: $newest"
for program in kavlet kavlet-cli; do
    [[ "$(file -b "$root/usr/bin/$program")" == *", stripped"* ]] || fail "$program is not stripped"
    if ldd "$root/usr/bin/$program" | grep "not found"; then fail "$program misses libraries"; fi
done

cd "$HOME"
[ "$("$root/usr/bin/kavlet-cli" --version)" = "kavlet-cli $upstream" ] || fail "kavlet-cli --version"
"$root/usr/bin/kavlet-cli" --adapter simulator --device 24C02 read - >chip.bin 2>read.log \
    || { cat read.log; fail "kavlet-cli read from the unpacked tree failed"; }
cat read.log
[ "$(stat -c %s chip.bin)" = 256 ] || fail "read gave $(stat -c %s chip.bin) bytes, not 256"
grep -qi "simulat" read.log || fail "the run did not say it used the simulator"
# The chip list is the package's own file, not the copy built into the program.
env -u KAVLET_DATA_DIR "$root/usr/bin/kavlet-cli" devices >devices.txt 2>devices.log \
    || { cat devices.log; fail "kavlet-cli devices from the unpacked tree failed"; }
grep -q "from $root/usr/share/kavlet/chips.txt:" devices.txt \
    || { cat devices.txt; fail "devices does not name the package's chip list"; }
echo "package ok: $deb"
