#!/usr/bin/env bash
# A longer run of the fuzz tests than the test suite makes: builds the native tests
# and runs the Fuzz.* cases with more inputs and a fresh seed each time.
#   scripts/fuzz.sh [inputs per case] [seed]
# Environment: BUILD_DIR (default build-fuzz), FILTER (default Fuzz.*).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-300000}
seed=${2:-$(date +%s)}
build=${BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -DVELLUMRY_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j3 --target vellumry_tests
echo "fuzzing with $runs inputs per case, seed $seed"
VELLUMRY_FUZZ_RUNS=$runs VELLUMRY_FUZZ_SEED=$seed "$build/vellumry_tests" --gtest_filter="${FILTER:-Fuzz.*}"
