#!/usr/bin/env bash
# Runs the end-to-end test files in two lanes side by side, each lane one file at a time. A file
# has its own X server, test folder, runtime folder and free ports, so files can overlap, except
# those that start the test program: its update feed and account service listen on ports compiled
# into it, so they share the first lane. The first lane also takes the closing file (a notebook of
# 10,000 notes, a quarter of the run) so that the lanes take about as long. Each lane's report is
# printed when both have ended. scripts/test.sh runs it after building; alone it tests build/.
set -uo pipefail
cd "$(dirname "$0")/.."
export VELLUMRY_BIN="${VELLUMRY_BIN:-$PWD/build/vellumry}"
export VELLUMRY_TEST_BIN="${VELLUMRY_TEST_BIN:-$PWD/build/vellumry-test}"
export VELLUMRY_TEST_TLS_DIR="${VELLUMRY_TEST_TLS_DIR:-$PWD/build/test-tls}"

heavy=e2e/closing.test.mjs
mapfile -t first < <(grep -l "testBinary" e2e/*.test.mjs | grep -vx "$heavy"; [[ -f $heavy ]] && echo "$heavy")
mapfile -t second < <(grep -L "testBinary" e2e/*.test.mjs | grep -vx "$heavy")
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

node --test --test-concurrency=1 "${first[@]}" >"$reports/first" 2>&1 &
first_lane=$!
node --test --test-concurrency=1 "${second[@]}" >"$reports/second" 2>&1 &
second_lane=$!
status=0
wait "$first_lane" || status=1
wait "$second_lane" || status=1
echo "== first lane: ${first[*]}"
cat "$reports/first"
echo "== second lane: ${second[*]}"
cat "$reports/second"
exit "$status"
