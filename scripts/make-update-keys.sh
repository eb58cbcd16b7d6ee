#!/usr/bin/env bash
# Makes a new set of update signing keys: two per channel (active and spare), P-256.
# The private halves go to the folder given (keep it offline, never in the repository);
# the trust document with the public halves is printed for the build configuration.
#   scripts/make-update-keys.sh <private-key-folder> <feed base ending in />
set -euo pipefail
out=${1:?private key folder}
feed=${2:?feed base}
mkdir -p "$out"
chmod 700 "$out"
names=(stable-active stable-spare dev-active dev-spare)
for name in "${names[@]}"; do
  if [[ ! -e $out/$name.pem ]]; then
    (umask 077 && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$out/$name.pem")
  fi
done
public() { openssl pkey -in "$out/$1.pem" -pubout -outform DER | base64 -w0; }
printf '{"schema":1,"feedUrl":"%s","devFeedUrl":"","stableKeys":["%s","%s"],"devKeys":["%s","%s"]}\n' \
  "$feed" "$(public stable-active)" "$(public stable-spare)" "$(public dev-active)" "$(public dev-spare)"
