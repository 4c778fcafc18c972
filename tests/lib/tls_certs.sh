# A test certificate authority and server certificates made with openssl into $WORK/tls:
# sourced after common.sh.
#   make_test_ca                       ca.pem (pass it as SSL_CERT_FILE), ca.key
#   make_server_cert NAME SAN [DAYS]   NAME.pem and NAME.key for subjectAltName SAN (DNS:x, IP:y),
#                                      signed by the test CA, valid for DAYS (default 2; -1: it
#                                      expired a day ago)
make_test_ca() {
  mkdir -p "$WORK/tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=trovik test CA" \
    -keyout "$WORK/tls/ca.key" -out "$WORK/tls/ca.pem" >"$WORK/tls/ca.log" 2>&1
}
make_server_cert() { # name san [days]
  local d=$WORK/tls
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$d/$1.key" -out "$d/$1.csr" >"$d/$1.log" 2>&1 &&
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" >"$d/$1.ext" &&
    openssl x509 -req -in "$d/$1.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial -days "${3:-2}" \
      -extfile "$d/$1.ext" -out "$d/$1.pem" >>"$d/$1.log" 2>&1
  chmod a+r "$d/$1.key" "$d/$1.pem"
}
