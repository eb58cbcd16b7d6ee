#!/usr/bin/env bash
# Fails when a source folder includes a folder that is not below it, so that the
# folders under src/ stay a strict stack without include loops.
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
  [installed]="common crypto os files platform update"
  [apply]="common crypto os files platform keystore update installed assets shell"
  [keystore]="common crypto os files platform"
  [sticky]="common crypto os files shell"
  [link]="common crypto net"
  [update]="common crypto os files"
  [updater]="common crypto os files net platform update installed"
  [vault]="common crypto os files keystore"
  [location]="common crypto os files"
  [snapshot]="common crypto os files keystore location vault"
  [main]="common crypto os files net assets shell platform keystore sticky link update updater installed apply vault location snapshot"
)

status=0
for dir in */; do
  folder=${dir%/}
  if [[ -z ${allowed[$folder]+set} ]]; then
    echo "src/$folder is not in the table of folder edges (scripts/check_layers.sh)."
    status=1
    continue
  fi
  while IFS=: read -r file _ target; do
    [[ $target == "$folder" ]] && continue
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "src/$file includes $target/, which is not below $folder/."
      status=1
    fi
  done < <(grep -rnoE '^#include "[a-z_]+/' "$folder" | sed -E 's|#include "([a-z_]+)/$|\1|')
done
if ((status == 0)); then echo "Folder edges: every include points down the stack."; fi
exit $status
