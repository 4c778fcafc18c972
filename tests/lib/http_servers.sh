# Real web servers from Debian's packages on a free loopback port, for the tests and bench/:
# sourced after common.sh. Each runs with a configuration written into its own folder under
# $WORK and is stopped when the script ends. Every server logs each request as one line
#   SECONDS CONNECTION STATUS
# (the request's arrival, epoch seconds with microseconds where the server has them, nginx has
# milliseconds; CONNECTION names the connection: the client's port, or nginx's serial number)
# into $SERVER_LOG. Each serves /probe.txt (200) and nothing else (404).
#
#   start_http_server apache2|nginx|python   sets SERVER_PORT, SERVER_LOG, SERVER_PID
#   start_http_server nginx-tls CERT KEY [REQUESTS]   nginx over TLS with that certificate, and
#                                      keepalive_requests REQUESTS (default nginx's own 1000); its
#                                      log adds whether the TLS session was resumed (r or .)
# With SERVER_NETNS and SERVER_ADDRESS set, the server runs inside that network namespace and
# listens on that IPv4 address instead of 127.0.0.1 (the port is still a free one here).

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

http_server_missing() { # name: prints the missing program, if any
  case $1 in
    apache2) [ -x /usr/sbin/apache2 ] || echo apache2 ;;
    nginx | nginx-tls) [ -x /usr/sbin/nginx ] || echo nginx ;;
    python) command -v python3 >/dev/null || echo python3 ;;
  esac
}

start_http_server() {
  local name=$1 dir tls="" requests=1000 address=${SERVER_ADDRESS:-127.0.0.1} in=()
  [ -n "${SERVER_NETNS:-}" ] && in=(ip netns exec "$SERVER_NETNS")
  if [ "$name" = nginx-tls ]; then
    tls="ssl"; requests=${4:-1000}
  fi
  dir=$(mktemp -d "$WORK/$name.XXXX")
  mkdir -p "$dir/htdocs"
  echo probe >"$dir/htdocs/probe.txt"
  chmod -R a+rX "$dir"
  chmod a+x "$WORK" # the servers' workers run as nobody and must reach htdocs
  SERVER_PORT=$(free_port)
  SERVER_LOG=$dir/access.log
  : >"$SERVER_LOG"
  case $name in
    apache2)
      # Debian's defaults stand for everything not written here: KeepAlive On,
      # MaxKeepAliveRequests 100, KeepAliveTimeout 5, the event MPM.
      cat >"$dir/apache2.conf" <<EOF
ServerRoot "$dir"
ServerName 127.0.0.1
Listen $address:$SERVER_PORT
PidFile "$dir/apache2.pid"
ErrorLog "$dir/error.log"
Mutex file:$dir
LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
User nobody
Group nogroup
DocumentRoot "$dir/htdocs"
LogFormat "%{sec}t.%{usec_frac}t %{remote}p %>s" probe
CustomLog "$dir/access.log" probe
EOF
      # -X: one process in the foreground, so that this script owns it and can stop it.
      "${in[@]}" /usr/sbin/apache2 -X -f "$dir/apache2.conf" >"$dir/stdout.log" 2>&1 &
      ;;
    nginx | nginx-tls)
      # nginx's own defaults: keepalive_requests 1000, keepalive_timeout 75 s.
      local tlsconf=""
      [ -n "$tls" ] && tlsconf="ssl_certificate $2; ssl_certificate_key $3; ssl_session_cache shared:s:1m;"
      cat >"$dir/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 256; }
http {
  log_format probe '\$msec \$connection \$status \$ssl_session_reused "\$request"';
  keepalive_requests $requests;
  access_log $dir/access.log probe;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  server {
    listen $address:$SERVER_PORT $tls;
    root $dir/htdocs;
    $tlsconf
  }
}
EOF
      "${in[@]}" /usr/sbin/nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" >"$dir/stdout.log" 2>&1 &
      ;;
    python)
      # python3 -m http.server, with its request log line made machine-readable.
      "${in[@]}" python3 -c '
import functools, http.server, sys, time
log = open(sys.argv[2], "a", buffering=1)
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_request(self, code="-", size="-"):
        log.write("%.6f %d %s\n" % (time.time(), self.client_address[1], int(code)))
handler = functools.partial(Handler, directory=sys.argv[3])
http.server.ThreadingHTTPServer((sys.argv[4], int(sys.argv[1])), handler).serve_forever()
' "$SERVER_PORT" "$SERVER_LOG" "$dir/htdocs" "$address" >"$dir/stdout.log" 2>&1 &
      ;;
  esac
  SERVER_PID=$!
  kill_later $SERVER_PID
  local i
  for i in $(seq 100); do
    "${in[@]}" python3 -c 'import socket, sys; socket.create_connection((sys.argv[2], int(sys.argv[1])), 0.2).close()' \
      "$SERVER_PORT" "$address" 2>/dev/null && { : >"$SERVER_LOG"; return 0; }
    kill -0 $SERVER_PID 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not start:"
  cat "$dir"/*.log
  return 1
}
