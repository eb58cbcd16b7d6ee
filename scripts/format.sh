#!/usr/bin/env bash
# Formats the tree: the C++ code with clang-format (.clang-format), the TypeScript and
# JavaScript with Prettier (.prettierrc.json). With --check it changes nothing, names the
# files that differ and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
[[ ${1:-} == --check ]] && check=1

# The formatter's version decides the layout, so both are pinned: Debian 12's clang-format 14
# and the Prettier of notes/package.json. Prettier's width, 140 columns, is the one the
# TypeScript was written to: of the widths tried, the one whose first pass changed least.
clang_format=clang-format-14
prettier=notes/node_modules/.bin/prettier
if ! command -v "$clang_format" >/dev/null; then
  echo "$clang_format is missing: run bash scripts/setup.sh --tests."
  exit 1
fi
if [[ ! -x $prettier ]]; then
  echo "Prettier is missing: run npm ci in notes/ (bash scripts/setup.sh --tests does)."
  exit 1
fi

# Tracked files and new ones that git does not ignore (so no node_modules, no build output).
list() {
  local file
  while IFS= read -r -d '' file; do
    [[ -f $file ]] && printf '%s\0' "$file"
  done < <(git ls-files -z --cached --others --exclude-standard -- "$@" | sort -zu)
}
cpp_files() { list 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'tools/*.cpp' 'tools/*.hpp' 'bench/*.cpp' 'bench/*.hpp'; }
script_files() {
  list 'notes/*.ts' 'notes/*.tsx' 'notes/*.js' 'notes/*.mjs' 'e2e/*.mjs' 'bench/*.mjs' 'tests/*.mjs' 'tests/*.mts' \
    'tools/*.mjs'
}

mapfile -d '' -t cpp < <(cpp_files)
mapfile -d '' -t scripts < <(script_files)
if ((!check)); then
  printf '%s\0' "${cpp[@]}" | xargs -0 -r -P "$(nproc)" -n 16 "$clang_format" -i
  "$prettier" --write --log-level warn -- "${scripts[@]}"
  echo "Formatted ${#cpp[@]} C++ files and ${#scripts[@]} scripts."
  exit 0
fi

# Prettier checks the scripts while clang-format checks the C++: each dry run over 64 files names
# every file that differs (one formatter start per file took most of the check's time).
listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
"$prettier" --list-different -- "${scripts[@]}" >"$listed" &
prettier_pid=$!
cpp_status=0
report=$(printf '%s\0' "${cpp[@]}" | xargs -0 -r -P "$(nproc)" -n 64 "$clang_format" --dry-run -Werror 2>&1) ||
  cpp_status=$?
differ=$(sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
if ((cpp_status)) && [[ -z $differ ]]; then
  echo "$report"
  echo "$clang_format could not check the C++ files (above)."
  exit 1
fi
# Prettier answers 1 when a file differs and 2 when it cannot read one (its sentence goes to stderr).
status=0
wait "$prettier_pid" || status=$?
differ+=$'\n'$(cat "$listed")
if ((status > 1)); then
  echo "Prettier could not check the scripts (above)."
  exit 1
fi
differ=$(grep -v '^$' <<<"$differ" | sort || true)
if [[ -n $differ ]]; then
  echo "These files differ from the house format (.clang-format, .prettierrc.json):"
  sed 's/^/  /' <<<"$differ"
  echo "Fix them with: bash scripts/format.sh"
  echo "(one file: $clang_format -i FILE, or $prettier --write FILE)"
  exit 1
fi
echo "Formatting: ${#cpp[@]} C++ files and ${#scripts[@]} scripts match the house format."
