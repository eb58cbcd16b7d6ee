#!/usr/bin/env bash
# Runs the clang-tidy checks of .clang-tidy (bugprone, performance) over the C++ files that
# changed (committed or not) since this branch left main, or on main since the last landed
# submission (.ci/landed), or over the whole tree with --all, or over the files given. Needs a
# configured build/.
#
# Clang-tidy 16: the first Debian 12 clang-tidy that reads C++23 with GCC 12's library. Its
# clang calls the standard c++2b and defines __cpp_concepts below the 202002 that GCC 12's
# <expected> asks for, though it supports what <expected> uses: both are set here.
set -euo pipefail
cd "$(dirname "$0")/.."

tidy=clang-tidy-16
if ! command -v "$tidy" >/dev/null; then
  echo "$tidy is missing: run bash scripts/setup.sh --tests."
  exit 1
fi
if [[ ! -f build/compile_commands.json ]]; then
  echo "build/compile_commands.json is missing: configure the build first (bash scripts/setup.sh --tests)."
  exit 1
fi

# The build's precompiled headers are GCC's own, which clang refuses: clang-tidy reads a copy of
# the compile commands without them, so each file is also checked to include what it uses. The
# tests are built eight files to a unity source: the copy names each file with its unit's command.
mkdir -p build/tidy
python3 - <<'PY'
import json, os, re
entries = []
for entry in json.load(open("build/compile_commands.json")):
    entry["command"] = re.sub(r" -include \S+/cmake_pch\.hxx| -Winvalid-pch", "", entry["command"])
    unit = os.path.join(entry["directory"], entry["file"])
    if not re.search(r"/Unity/unity_\w+\.cxx$", unit):
        entries.append(entry)
        continue
    for source in re.findall(r'^#include "([^"]+)"', open(unit).read(), re.M):
        entries.append(dict(entry, file=source, command=entry["command"].replace(entry["file"], source)))
json.dump(entries, open("build/tidy/compile_commands.json", "w"))
PY

# The translation units the build compiles, among src/, tests/, tools/ and bench/.
mapfile -t units < <(python3 -c '
import json, os
root = os.getcwd() + "/"
for entry in json.load(open("build/tidy/compile_commands.json")):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    # C++ only: the web process module is C, which the C++ arguments below would not compile.
    if path.startswith(root) and path.endswith(".cpp") and path[len(root):].split("/")[0] in ("src", "tests", "tools", "bench"):
        print(path[len(root):])' | sort -u)

if [[ ${1:-} == --all ]]; then
  files=("${units[@]}")
elif (($#)); then
  files=("$@")
else
  base=$(git merge-base HEAD main 2>/dev/null || true)
  # On main itself the whole submission is checked, every commit since it landed, not only
  # the last one.
  [[ -z $base || $base == "$(git rev-parse HEAD)" ]] && base=$(grep -m1 -oE '^[0-9a-f]{40}' .ci/landed 2>/dev/null || true)
  if [[ -z $base ]] || ! git merge-base --is-ancestor "$base" HEAD 2>/dev/null; then
    echo "clang-tidy: .ci/landed names no commit of this history to compare with, so every file is checked."
    files=("${units[@]}")
  else
    # A changed header is checked through the source file of the same name, which includes it.
    mapfile -t changed < <({
      git diff --name-only "$base" -- 'src/*' 'tests/*' 'tools/*' 'bench/*'
      git ls-files --others --exclude-standard -- 'src/*' 'tests/*' 'tools/*' 'bench/*'
    } | sed -E 's/\.hpp$/.cpp/' | sort -u)
    files=()
    for file in "${changed[@]}"; do
      [[ " ${units[*]} " == *" $file "* ]] && files+=("$file")
    done
  fi
fi
if ((${#files[@]} == 0)); then
  echo "clang-tidy: no changed C++ file to check."
  exit 0
fi

echo "clang-tidy: checking ${#files[@]} files."
status=0
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 1 "$tidy" -p build/tidy --quiet \
  --extra-arg=-std=c++2b --extra-arg=-U__cpp_concepts --extra-arg=-D__cpp_concepts=202002L 2>/dev/null || status=$?
if ((status)); then
  echo "clang-tidy found the problems above: fix them, or mark a deliberate case with // NOLINT(check): why."
  exit 1
fi
echo "clang-tidy: no findings."
