#!/usr/bin/env bash
# Fails when a source folder includes a folder that is not below it, so that the
# folders under src/ stay a strict stack without include loops. A folder whose
# subfolders have rows of their own ("update/job") is checked per subfolder too:
# "update/xxx/" includes name the subfolder, every other include its top folder.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Each folder and the folders it may include (besides itself).
declare -A allowed=(
  [common]=""
  [crypto]="common"
  [os]="common"
  [files]="common crypto os"
  [assets]="common"
  [shell]="common assets"
  [net]="common crypto os files"
  [platform]="common crypto os files"
  [keystore]="common crypto os files platform"
  [sticky]="common crypto os files shell"
  [link]="common crypto net"
  [update]="common crypto os files net platform shell"
  [update/release]="common crypto"
  [update/files]="common crypto os files"
  [update/feed]="common net"
  [update/installed]="common crypto os files platform update/release update/files"
  [update/job]="common crypto os files update/release update/files update/installed"
  [update/apply]="common crypto os files platform shell update/release update/files update/installed update/job"
  [update/service]="common crypto os files net platform update/release update/feed update/files update/installed update/job update/apply"
  [vault]="common crypto os files keystore"
  [location]="common crypto os files"
  [snapshot]="common crypto os files keystore location vault"
  [main]="common crypto os files net assets shell platform keystore sticky link update vault location snapshot"
)

status=0
# Checks the includes of one folder against its row; `pattern` matches the folder an
# include names.
check_folder() {
  local folder=$1 pattern=$2
  if [[ -z ${allowed[$folder]+set} ]]; then
    echo "src/$folder is not in the table of folder edges (scripts/check_layers.sh)."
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
