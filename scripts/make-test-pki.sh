#!/usr/bin/env bash
# Makes the TLS material of the test build in the given folder (test use only):
#   ca.pem/ca.key                  the test CA, the only root of the test program
#   server.pem/server.key          127.0.0.1 and localhost, signed by the test CA
#   foreign-ca.pem/foreign-ca.key  a second CA that the test program does not trust
#   foreign-server.pem/.key        127.0.0.1 and localhost, signed by the foreign CA
# Keys are P-256; certificates last 100 years so that fixtures never expire.
set -euo pipefail
out=${1:?usage: make-test-pki.sh OUTPUT_FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
days=36500

make_ca() { # name common-name
  openssl ecparam -name prime256v1 -genkey -noout -out "$work/$1.key" 2>/dev/null
  openssl req -x509 -new -key "$work/$1.key" -sha256 -days $days -subj "/O=Vellumry Tests/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$work/$1.pem"
}

make_server() { # name ca-name
  openssl ecparam -name prime256v1 -genkey -noout -out "$work/$1.key" 2>/dev/null
  openssl req -new -key "$work/$1.key" -subj "/O=Vellumry Tests/CN=127.0.0.1" -out "$work/$1.csr"
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,DNS:localhost" >"$work/$1.ext"
  openssl x509 -req -in "$work/$1.csr" -CA "$work/$2.pem" -CAkey "$work/$2.key" -CAcreateserial \
    -days $days -sha256 -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
}

make_ca ca "Vellumry Test CA"
make_server server ca
make_ca foreign-ca "Vellumry Foreign Test CA"
make_server foreign-server foreign-ca

for name in ca server foreign-ca foreign-server; do
  install -m 0644 "$work/$name.pem" "$out/$name.pem"
  install -m 0600 "$work/$name.key" "$out/$name.key"
done
