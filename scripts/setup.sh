#!/usr/bin/env bash
# Installs what building and testing Vellumry needs on Debian 12, then configures the
# build in build/. Safe to run again: only missing packages are installed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev
  googletest libgtest-dev libgmock-dev
  ca-certificates openssl
)
if [[ "${1:-}" == "--tests" ]]; then
  # openbox, xdotool and x11-apps (xwd): the drawing test on a desktop without a compositor.
  packages+=(xvfb xauth webkit2gtk-driver chromium dbus fonts-dejavu-core hunspell-en-us desktop-file-utils x11-utils
    openbox xdotool x11-apps)
  # The checks of scripts/test.sh: formatting (scripts/format.sh) and clang-tidy (scripts/tidy.sh).
  packages+=(clang-format-14 clang-tidy-16 python3)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Node.js 20 or newer builds the front end; Debian's own is older, so keep a newer one.
if ! command -v node >/dev/null || [[ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]]; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ "$(id -u)" -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Prettier is one of the front end's packages (notes/package.json); the build installs them
# too, but the formatting check needs no build.
if [[ "${1:-}" == "--tests" && ! -x notes/node_modules/.bin/prettier ]]; then
  (cd notes && npm ci --no-audit --no-fund)
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
