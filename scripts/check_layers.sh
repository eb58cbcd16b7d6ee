#!/usr/bin/env bash
# Fails when a source folder includes a folder that is not below it, so that the
# folders under src/ stay a strict stack without include loops.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Each folder and the folders it may include (besides itself): src/layers.txt, the table
# that CMake also builds the libraries from.
declare -A allowed=()
while IFS= read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  read -r below <<<"${line#*:}" || true
  allowed[${line%%:*}]=$below
done <layers.txt

status=0
# The table itself is a stack: no folder reaches itself through the folders below it.
reaches() {  # folder target depth
  local below
  (($3 > ${#allowed[@]})) && return 0
  for below in ${allowed[$1]-}; do
    [[ $below == "$2" ]] && return 0
    reaches "$below" "$2" $(($3 + 1)) && return 0
  done
  return 1
}
for folder in "${!allowed[@]}"; do
  for below in ${allowed[$folder]}; do
    if [[ -z ${allowed[$below]+set} ]]; then
      echo "src/layers.txt: $folder lists $below, which has no row."
      status=1
    elif reaches "$below" "$folder" 1; then
      echo "src/layers.txt: $folder and $below are each below the other."
      status=1
    fi
  done
done
# Checks the includes of one folder against its row; `pattern` matches the folder an
# include names.
check_folder() {
  local folder=$1 pattern=$2
  if [[ -z ${allowed[$folder]+set} ]]; then
    echo "src/$folder is not in the table of folder edges (src/layers.txt)."
    status=1
    return
  fi
  while IFS=: read -r file _ target; do
    [[ $target == "$folder" ]] && continue
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "src/$file includes $target/, which is not below $folder/."
      status=1
    fi
  done < <(grep -rnoE "^#include \"$pattern/" "$folder" | sed -E 's|#include "(.*)/$|\1|')
}

for dir in */; do
  check_folder "${dir%/}" '[a-z_]+'
done
# A top folder with rows for its sub-folders (update/release, ...) is a stack of its own:
# an include of update/xxx/ names that sub-folder, any other include its top folder.
for dir in */*/; do
  folder=${dir%/}
  top=${folder%%/*}
  for key in "${!allowed[@]}"; do
    if [[ $key == "$top"/* ]]; then
      check_folder "$folder" "($top/[a-z_]+|[a-z_]+)"
      break
    fi
  done
done
if ((status == 0)); then echo "Folder edges: every include points down the stack."; fi
exit $status
