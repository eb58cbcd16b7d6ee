#!/usr/bin/env bash
# Packs the portable copy: Vellumry-<version>-linux-x86_64.tar.gz holding the program and
# its launcher in one folder. The program alone is also the release's "exe" asset.
#   scripts/make-portable-tarball.sh <built vellumry> <version> <output folder>
set -euo pipefail
program=${1:?built program}
version=${2:?version}
out=${3:?output folder}
root="$(cd "$(dirname "$0")/.." && pwd)"
name="Vellumry-$version-linux-x86_64"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/$name" "$out"
install -m 0755 "$program" "$work/$name/vellumry"
install -m 0755 "$root/packaging/portable/vellumry-portable" "$work/$name/vellumry-portable"
tar -C "$work" -czf "$out/$name.tar.gz" "$name"
install -m 0755 "$program" "$out/vellumry-$version-linux-x86_64.exe"
echo "$out/$name.tar.gz"
