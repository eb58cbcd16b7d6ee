#!/usr/bin/env bash
# Sets up and builds everything, then runs every test: the native unit and program
# tests, the front end's unit and browser tests, and the end-to-end tests of the
# real program. Tests that need a display run under Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests || exit 1
cmake --build build -j"$(nproc)" || exit 1

export VELLUMRY_BIN="$PWD/build/vellumry"
# The same program with the test configuration (loopback services, the test CA).
export VELLUMRY_TEST_BIN="$PWD/build/vellumry-test"
export VELLUMRY_TEST_TLS_DIR="$PWD/build/test-tls"
failed=0
step() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    echo "== $name: FAILED"
    failed=1
  fi
}

step "folder edges" bash scripts/check_layers.sh
step "native tests" xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
step "front-end unit tests" bash -c "cd notes && npm test"
step "front-end browser tests" bash -c "cd notes && npm run test:browser"
if [[ -d e2e ]] && compgen -G "e2e/*.test.mjs" >/dev/null; then
  step "end-to-end tests" node --test --test-concurrency=1 e2e/
fi

if ((failed)); then
  echo "Some tests failed."
  exit 1
fi
echo "All tests passed."
