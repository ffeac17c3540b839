#!/usr/bin/env bash
# Installs the viewer's npm packages (tools/viewer: three.js, which the build
# puts into the page of 'stlgeoutils view', and puppeteer-core, which drives
# chromium in its browser test) exactly as package-lock.json pins them, and
# node with npm from Debian when they are missing. Called by scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/../tools/viewer"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: node and npm are missing: run this script as root to install them" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "setup: installing nodejs npm"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends nodejs npm
fi

# npm ci starts from an empty node_modules each time: run it only when the
# lock file differs from the one last installed.
stamp=node_modules/.installed-lock.json
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then
  exit 0
fi
echo "setup: npm ci in tools/viewer"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
