#!/usr/bin/env bash
# Checks the packages as a user gets them, installing nothing on the machine
# (needs the test group: scripts/setup.sh test). It
#   1. builds them all into dist/ (scripts/package.sh);
#   2. runs lintian on the .deb files: no errors;
#   3. unpacks the .deb files with dpkg-deb -x into a temporary root, builds
#      the consumer of tests/tools/consumer against it through find_package and
#      through pkg-config (with CMake, and by hand as the README shows it), and
#      runs them; runs the unpacked tool, whose --version must be the CMake
#      project version, and finds its man page with man -w;
#   4. the Python package python3-stlgeoutils: its unpacked files imported by
#      Debian's /usr/bin/python3 (and by Blender, when it is installed) with
#      only the unpacked dist-packages added to the path; then, as root and
#      where the package is not installed already, `apt-get install
#      ./dist/python3-stlgeoutils_...deb`, the same with no path set, and a
#      purge (see the step for why);
#   5. compares the zip's file list with the one expected, and reads the DLL's
#      version resource.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
bash scripts/package.sh dist >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package-deb/CMakeCache.txt)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg --print-architecture)
debs=(dist/libquelvarstlgeoutils1_"$version"-1_"$arch".deb
      dist/libquelvarstlgeoutils-dev_"$version"-1_"$arch".deb
      dist/stlgeoutils_"$version"-1_"$arch".deb
      dist/python3-stlgeoutils_"$version"-1_"$arch".deb)
zip=dist/QuelvarSTLGeoutils-$version-win64.zip
fail() { echo "test-packages: $*" >&2; exit 1; }
step() { echo "== packages: $*"; }

step "lintian"
# Warnings and notes are shown but pass; an error fails.
status=0
report=$(lintian --fail-on error --tag-display-limit 0 "${debs[@]}" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"

step "unpacked into a temporary root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
libdir=$root/usr/lib/$multiarch

cmake -S tests/tools/consumer -B "$work/with-cmake" -G Ninja \
  -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/with-cmake" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/with-cmake/consumer"

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion QuelvarSTLGeoutils)" = "$version" ] ||
  fail "pkg-config gives version $(pkg-config --modversion QuelvarSTLGeoutils), not $version"
cmake -S tests/tools/consumer -B "$work/with-pkg-config" -G Ninja -DUSE_PKG_CONFIG=ON >/dev/null
cmake --build "$work/with-pkg-config" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/with-pkg-config/consumer"
# shellcheck disable=SC2046  # pkg-config's flags are words
g++ -std=c++17 -o "$work/by-hand" tests/tools/consumer/main.cpp \
  $(pkg-config --cflags --libs QuelvarSTLGeoutils)
LD_LIBRARY_PATH=$libdir "$work/by-hand"
unset PKG_CONFIG_PATH

tool_version=$(LD_LIBRARY_PATH=$libdir "$root/usr/bin/stlgeoutils" --version)
[ "$tool_version" = "stlgeoutils $version" ] ||
  fail "stlgeoutils --version says '$tool_version', the CMake version is $version"
echo "$tool_version"
LD_LIBRARY_PATH=$libdir "$root/usr/bin/stlgeoutils" check examples/cube.stl
# In /usr/bin the loader finds everything without a run path, which would
# only send it looking through the run path's directories first.
if readelf -d "$root/usr/bin/stlgeoutils" | grep -qE '\((RUNPATH|RPATH)\)'; then
  fail "the packaged stlgeoutils carries a run path: $(readelf -d "$root/usr/bin/stlgeoutils" | grep -E 'R(UN)?PATH')"
fi
# libzip and expat are loaded by the tool only for 3MF and AMF files, out of
# dpkg-shlibdeps' sight: the package must name them itself.
depends=$(dpkg-deb -f "${debs[2]}" Depends)
for needed in libzip4 libexpat1; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" ||
    fail "stlgeoutils does not depend on $needed, which it loads for 3MF and AMF files (Depends: $depends)"
done
status=0
LD_LIBRARY_PATH=$libdir "$root/usr/bin/stlgeoutils" check examples/parts.3mf || status=$?
[ "$status" -eq 1 ] || fail "stlgeoutils check examples/parts.3mf: status $status, not 1 (one object is two bodies)"
[ "$(MANPATH=$root/usr/share/man man -w stlgeoutils)" = "$root/usr/share/man/man1/stlgeoutils.1.gz" ] ||
  fail "man -w does not find the unpacked man page"
zcat "$root/usr/share/man/man1/stlgeoutils.1.gz" | head -1 | grep -qF "\"QuelvarSTLGeoutils $version\"" ||
  fail "the man page does not carry version $version"

step "python3-stlgeoutils"
python_deb=${debs[3]}
site=/usr/lib/python3/dist-packages
[ "$(dpkg-deb -f "$python_deb" Section)" = python ] || fail "python3-stlgeoutils is not in the section python"
depends=$(dpkg-deb -f "$python_deb" Depends)
for needed in python3 python3-numpy libzip4 libexpat1; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" ||
    fail "python3-stlgeoutils does not depend on $needed (Depends: $depends)"
done
# What a user runs: the package from where it lies, a 3MF (libzip and expat
# loaded), and check_files, whose worker processes find the package where
# their parent did. argv[1]: the directory the package must come from.
cat >"$work/check.py" <<END
import os, sys
import stlgeoutils
assert os.path.dirname(stlgeoutils.__file__) == sys.argv[1], stlgeoutils.__file__
assert stlgeoutils.__version__ == "$version", stlgeoutils.__version__
objects = stlgeoutils.read_objects("$PWD/examples/parts.3mf")
rows = list(stlgeoutils.check_files(["$PWD/examples/two-cubes.stl", "$PWD/examples/parts.3mf"], jobs=2))
assert [r["bodies"] for r in rows] == [2, 1, 2, 1], rows
print("stlgeoutils", stlgeoutils.__version__, "from", sys.argv[1] + ":", len(objects), "objects,", len(rows), "rows")
END
# 1. The unpacked files, installing nothing: Debian's interpreter with the
#    unpacked dist-packages before its own (numpy is the system's), no user
#    site, in a directory that holds no package.
(cd "$work" && env -i PATH=/usr/bin:/bin PYTHONPATH="$root$site" /usr/bin/python3 -s check.py "$root$site/stlgeoutils")
# Where the package puts its files is on the interpreter's path with none set.
env -i PATH=/usr/bin:/bin /usr/bin/python3 -c "import sys; sys.exit('$site' not in sys.path)" ||
  fail "$site is not on the path of /usr/bin/python3"
# Blender runs the expression in its own Python (Debian's python3.11), with
# the unpacked dist-packages put first unless $1 is the installed package;
# --python-exit-code makes a failed expression its exit status.
blender_check() {
  local first=""
  [ "$1" = "$site/stlgeoutils" ] || first="sys.path.insert(0, '$root$site'); "
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" blender -b --factory-startup --python-exit-code 1 \
    --python-expr "import sys; ${first}sys.argv = ['check.py', '$1']; exec(open('check.py').read())" \
    >"$work/blender.log" 2>&1) || { cat "$work/blender.log" >&2; fail "blender cannot import stlgeoutils from $1"; }
  grep '^stlgeoutils ' "$work/blender.log" | sed 's/^/blender: /'
}
if command -v blender >/dev/null 2>&1; then
  blender_check "$root$site/stlgeoutils"
fi
# 2. Installed as a user installs it, then purged: only as root, and only
#    where no python3-stlgeoutils is installed (a developer's own stays as
#    it is); if a step fails, the trap purges it. A chroot would need a whole
#    Debian in it; the purge leaves the machine as it was, byte code
#    included (the package's postinst compiles it, its prerm removes it).
if [ "$(id -u)" -eq 0 ] && ! dpkg -s python3-stlgeoutils >/dev/null 2>&1; then
  trap 'apt-get purge -y -qq python3-stlgeoutils >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$python_deb" >/dev/null
  (cd "$work" && env -i PATH=/usr/bin:/bin /usr/bin/python3 check.py "$site/stlgeoutils")
  if command -v blender >/dev/null 2>&1; then
    blender_check "$site/stlgeoutils"
  fi
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq python3-stlgeoutils >/dev/null
  trap 'rm -rf "$work"' EXIT
  [ ! -e "$site/stlgeoutils" ] || fail "the purge left $site/stlgeoutils behind: $(find "$site/stlgeoutils" | head -5)"
else
  echo "apt-get install ./$python_deb: skipped (not root, or python3-stlgeoutils is installed already)"
fi

step "Windows zip"
top=QuelvarSTLGeoutils-$version-win64
expected=$(printf '%s\n' \
  "$top/CHANGELOG.md" "$top/LICENSE" "$top/README.md" \
  "$top/bin/QuelvarSTLGeoutils.dll" \
  "$top/include/QuelvarSTLGeoutils.h" \
  "$top/lib/QuelvarSTLGeoutils.dll.a" "$top/lib/QuelvarSTLGeoutils.lib" \
  "$top/lib/cmake/QuelvarSTLGeoutils/QuelvarSTLGeoutilsConfig.cmake" \
  "$top/lib/cmake/QuelvarSTLGeoutils/QuelvarSTLGeoutilsConfigVersion.cmake" \
  "$top/lib/cmake/QuelvarSTLGeoutils/QuelvarSTLGeoutilsTargets-release.cmake" \
  "$top/lib/cmake/QuelvarSTLGeoutils/QuelvarSTLGeoutilsTargets.cmake" \
  "$top/lib/pkgconfig/QuelvarSTLGeoutils.pc" | sort)
actual=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the zip's files differ from the expected list (< expected, > found)"
fi
(cd "$work" && cmake -E tar xf "$OLDPWD/$zip")
python3 - "$work/$top/bin/QuelvarSTLGeoutils.dll" "$version" <<'EOF'
# The version resource: the FileVersion and ProductVersion strings (UTF-16,
# padded to 32 bits), and the fixed block's binary file version.
import re, struct, sys
data = open(sys.argv[1], "rb").read()
version = sys.argv[2]
for key in ("FileVersion", "ProductVersion"):
    pattern = re.escape(key.encode("utf-16-le")) + b"(?:\0\0)+" + re.escape(version.encode("utf-16-le")) + b"\0\0"
    if not re.search(pattern, data):
        sys.exit(f"test-packages: the DLL's {key} is not {version}")
fixed = data.find(struct.pack("<I", 0xFEEF04BD))
if fixed < 0:
    sys.exit("test-packages: the DLL has no fixed version block")
ms, ls = struct.unpack_from("<II", data, fixed + 8)
parts = [ms >> 16, ms & 0xFFFF, ls >> 16]
if parts != [int(p) for p in version.split(".")]:
    sys.exit(f"test-packages: the DLL's binary file version is {parts}, not {version}")
print(f"QuelvarSTLGeoutils.dll: version resource {version}")
EOF
step "passed"
