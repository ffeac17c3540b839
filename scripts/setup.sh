#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when they
# are missing. Needs root for the install; a non-root user gets the list.
set -euo pipefail

packages=(
  # Windows DLL (scripts/test-windows.sh): cross compiler, Wine, llvm-undname, clang's lld-link
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 llvm-14 lld-14
  # build and core tests
  cmake g++ clang ninja-build pkg-config googletest libgtest-dev libgmock-dev libclang-rt-14-dev
  binutils
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  echo "setup: run as root, or: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y --no-install-recommends "${missing[@]}"
