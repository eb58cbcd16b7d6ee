#!/usr/bin/env bash
# Sets up and builds everything, checks the folder edges, the formatting and clang-tidy's
# findings, builds the benchmarks and links their scripts, then runs every test: the native
# unit and program tests, the front end's unit and browser tests, and the end-to-end tests of
# the real program. Tests that need a display run under Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."
timings=()
# Runs one step, prints how long it took, and keeps the figure for the summary.
timed() {
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  local took=$((SECONDS - started))
  echo "== $name: $((took / 60)) min $((took % 60)) s"
  timings+=("$(printf '%-26s %3d min %2d s' "$name" $((took / 60)) $((took % 60)))")
  return "$status"
}
print_timings() {
  echo "Time per step:"
  printf '  %s\n' "${timings[@]}"
}
timed "set-up" bash scripts/setup.sh --tests || exit 1
timed "build" cmake --build build -j"$(nproc)" || { print_timings; exit 1; }

export VELLUMRY_BIN="$PWD/build/vellumry"
# The same program with the test configuration (loopback services, the test CA).
export VELLUMRY_TEST_BIN="$PWD/build/vellumry-test"
export VELLUMRY_TEST_TLS_DIR="$PWD/build/test-tls"
failed=0
step() {
  local name=$1
  shift
  echo "== $name"
  if ! timed "$name" "$@"; then
    echo "== $name: FAILED"
    failed=1
  fi
}

step "folder edges" bash scripts/check_layers.sh
step "formatting" bash scripts/format.sh --check
# clang-tidy takes 6 to 11 s of CPU a file, 15 min or more over the whole tree's 285 files on 2
# cores, so only the files changed are checked here: since main on a branch, and on main since
# the last landed submission (.ci/landed); scripts/tidy.sh --all checks every file.
step "clang-tidy" bash scripts/tidy.sh
# The benchmarks are never run here, but each is built and each script parses and links, so
# that none stops working unseen.
step "benchmarks build" cmake --build build --target benches -j"$(nproc)"
step "benchmark scripts" node --experimental-vm-modules --no-warnings scripts/link-check.mjs bench/*.mjs
step "native tests" xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
step "front-end unit tests" bash -c "cd notes && npm test"
step "front-end browser tests" bash -c "cd notes && npm run test:browser"
if [[ -d e2e ]] && compgen -G "e2e/*.test.mjs" >/dev/null; then
  step "end-to-end tests" bash scripts/end-to-end.sh
fi

print_timings
if ((failed)); then
  echo "Some tests failed."
  exit 1
fi
echo "All tests passed."
