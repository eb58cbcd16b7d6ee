#!/usr/bin/env bash
# Sets up, builds and starts Vellumry. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --build build -j"$(nproc)" --target vellumry
exec build/vellumry "$@"
