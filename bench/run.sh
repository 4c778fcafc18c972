#!/usr/bin/env bash
# The probe benchmarks, side by side with ping, fping and httping, printed as one table.
#
#   bench/run.sh [accuracy] [loss] [cost] [rate] [pacing] [ipv6] [http]   (default: all; memory comes with cost)
# ipv6: accuracy over the same two links with IPv6 addresses (ping -6, fping -6 beside ours), and
# the cost of N targets on ::1.
# http: the HTTP prober's accuracy over the same two links (bench/http_server.py inside namespace b),
# beside httping -Q; HTTP_BEFORE=DIR adds the probe_bench of an earlier tree's build directory
# (rows "trovik-before"), built as for NOADMIN_BEFORE below with the target probe_bench.
#
# Needs root (network namespaces, raw sockets, packet capture) and the packages of
# `scripts/install-deps.sh bench`. Builds its programs in BUILD_DIR (default ./build), sets up
# the namespace test bed (tests/lib/testbed.sh) with a second, wire-less address pair on the
# veth, an HTTP server of its own inside namespace a, runs every benchmark, tears all of it
# down and prints the table (raw figures stay in $BENCH_KEEP when that is set).
# Timings are figures, never verdicts: nothing here fails on a slow run.
#
# NOADMIN_BEFORE=DIR measures, in cost, the trovik-noadmin and bench/probe_bench_noadmin of an
# earlier tree's build directory beside ours (rows "noadmin ... before"), for example:
#   git archive c989ec9 | tar -x -C build-before/src   # the tree with 100 echo workers per target
#   cmake -S build-before/src -B build-before/build && cmake --build build-before/build \
#     --target probe_bench_noadmin trovik-noadmin
#   NOADMIN_BEFORE=$PWD/build-before/build bench/run.sh cost
# RAW_BEFORE=DIR does the same for the raw prober: bench/probe_bench of DIR (rows "trovik probing
# before"), in cost and in ipv6's cost.
set -u
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$SOURCE_DIR/build}
export SOURCE_DIR BUILD_DIR
. "$SOURCE_DIR/tests/lib/common.sh"
. "$SOURCE_DIR/tests/lib/testbed.sh"
BENCH=$SOURCE_DIR/bench
PARTS=${*:-accuracy loss cost rate pacing ipv6 http}

ACC_SECONDS=10 # per accuracy run of ours, at 50 probes/s; ping and fping send ACC_COUNT
ACC_COUNT=500
LOSS_SECONDS=6 LOSS_COUNT=300
COST_WARMUP=2 COST_WINDOW=5
RATE_SECONDS=3
PACE_SECONDS=10 PACE_COUNT=500 # per pacing run, at 50 probes/s per target

[ "$(id -u)" -eq 0 ] || { echo "bench/run.sh needs root (namespaces, raw sockets, capture)"; exit 1; }
missing=$(testbed_missing)
for t in ping fping httping tcpdump python3 Xvfb cmake; do command -v $t >/dev/null 2>&1 || missing="$missing $t"; done
[ -z "$missing" ] || { echo "missing: $missing (scripts/install-deps.sh bench)"; exit 1; }

echo "building in $BUILD_DIR"
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" >"$WORK/configure.log" 2>&1 ||
  { cat "$WORK/configure.log"; exit 1; }
cmake --build "$BUILD_DIR" -j"$(nproc)" --target probe_bench probe_bench_noadmin trovik trovik-noadmin wake_floor \
  >"$WORK/build.log" 2>&1 || { tail -30 "$WORK/build.log"; exit 1; }
PB=$BUILD_DIR/bench/probe_bench
PBN=$BUILD_DIR/bench/probe_bench_noadmin
TROVIK=$BUILD_DIR/trovik
TROVIK_NOADMIN=$BUILD_DIR/trovik-noadmin
WAKE_FLOOR=$BUILD_DIR/bench/wake_floor

RESULTS=$WORK/results # one line per figure: KEY VALUE...
: >"$RESULTS"
note() { echo "$*" >>"$RESULTS"; }
say() { echo "[$(date +%T)] $*"; }

echo "setting up the test bed"
testbed_up 10 || exit 1
# The wire-less pair: 10.200.1.2 lives on b's bridge br0, one veth hop from va, so its
# traffic never reaches the delaying wire behind tapA.
PLAIN=10.200.1.2
DELAYED=$TB_ADDR_B
tb_a ip addr add 10.200.1.1/24 dev va
tb_b ip addr add $PLAIN/24 dev br0
tb_a ping -c1 -W2 -q $PLAIN >/dev/null || { echo "no answer from $PLAIN"; exit 1; }
# The same two paths over IPv6 (no duplicate address detection: usable at once).
PLAIN6=fd00:201::2
DELAYED6=$TB_ADDR6_B
testbed_ipv6 || exit 1
tb_a ip addr add fd00:201::1/64 dev va nodad
tb_b ip addr add $PLAIN6/64 dev br0 nodad
tb_a ping -6 -c1 -W2 -q $PLAIN6 >/dev/null || { echo "no answer from $PLAIN6"; exit 1; }
# Echo-service sockets for the unprivileged build, in this namespace only.
tb_a sysctl -q -w net.ipv4.ping_group_range="0 2147483647"
tb_a nft -f - <<EOF
table inet bench {
  counter requests { }
  chain output {
    type filter hook output priority 0; policy accept;
    icmp type echo-request counter name requests
    icmpv6 type echo-request counter name requests
  }
}
EOF
# Time stamps as close to the wire as the device offers (a veth offers only the host's).
TSTYPE=host
ip netns exec "$TB_A" tcpdump -J -i va 2>/dev/null | grep -q adapter_unsynced && TSTYPE=adapter_unsynced
note "meta tstype $TSTYPE"
note "meta nproc $(nproc)"
note "meta kernel $(uname -r)"
note "meta versions $(ping -V 2>&1 | head -1 | tr ' ' _) $(fping -v 2>&1 | head -1 | tr ' ' _) $(httping --version 2>&1 | head -1 | tr ' ' _)"

CAP_PID=""
capture_start() { # pcap file [filter]
  ip netns exec "$TB_A" tcpdump -i va -j $TSTYPE --time-stamp-precision=nano --immediate-mode -U -n -w "$1" \
    "${2:-icmp or icmp6}" 2>"$1.log" &
  CAP_PID=$!
  local i
  for i in $(seq 100); do grep -q "listening on" "$1.log" 2>/dev/null && return 0; sleep 0.05; done
  echo "tcpdump did not start:"; cat "$1.log"
}
capture_stop() {
  sleep 0.5
  kill -INT $CAP_PID 2>/dev/null
  wait $CAP_PID 2>/dev/null
}

accuracy() { # [6]: over IPv6
  local link target tool f six=${1:-} v=${1:+-6}
  for link in veth$six delay10$v; do
    case $link in
      veth) target=$PLAIN ;; delay10) target=$DELAYED ;; veth6) target=$PLAIN6 ;; *) target=$DELAYED6 ;;
    esac
    for tool in trovik trovik-noadmin ping ping-U fping; do
      say "accuracy: $tool, $link"
      f=$WORK/acc.$link.$tool
      capture_start $f.pcap
      case $tool in
        trovik) ip netns exec "$TB_A" "$PB" -p 0.02 -d $ACC_SECONDS -tail 0.5 -dump $target >$f.out 2>&1 ;;
        trovik-noadmin) ip netns exec "$TB_A" "$PBN" -p 0.02 -d $ACC_SECONDS -tail 0.5 -dump $target >$f.out 2>&1 ;;
        ping) ip netns exec "$TB_A" ping $v -n -i 0.02 -c $ACC_COUNT -W 1 $target >$f.out 2>&1 ;;
        # -U: the time after ping's own receive call, as the store takes it; without it ping
        # takes the kernel's receive time stamp.
        ping-U) ip netns exec "$TB_A" ping $v -U -n -i 0.02 -c $ACC_COUNT -W 1 $target >$f.out 2>&1 ;;
        fping) ip netns exec "$TB_A" fping $v -c $ACC_COUNT -p 20 -t 100 $target >$f.out 2>&1 ;;
      esac
      capture_stop
      local mode=$tool
      [ "${tool#trovik}" != "$tool" ] && mode=ours
      [ $tool = ping-U ] && mode=ping
      note "accuracy $link $tool $(python3 "$BENCH/accuracy.py" $mode $f.pcap $f.out)"
    done
  done
}

counter() { local c; c=$(testbed_counter); echo "${c:-0}"; }

loss() {
  local pattern tool before after f pid line
  for pattern in random every5; do
    for tool in trovik trovik-noadmin ping fping; do
      say "loss: $tool, $pattern"
      f=$WORK/loss.$pattern.$tool.out
      before=$(counter)
      testbed_loss $pattern
      case $tool in
        trovik | trovik-noadmin)
          local program=$PB
          [ $tool = trovik-noadmin ] && program=$PBN
          # Loss for the first LOSS_SECONDS; then one probe a second without loss, until the
          # store's sweep has passed every lossy probe (4 s).
          ip netns exec "$TB_A" "$program" -p 0.02 -d $LOSS_SECONDS -tail 5.5 $PLAIN >$f 2>&1 &
          pid=$!
          sleep $LOSS_SECONDS.5
          testbed_loss off
          wait $pid
          line=$(grep '^host=0' $f)
          note "loss $pattern $tool $(echo "$line" | sed 's/host=0 //') dropped=$(($(counter) - before))"
          ;;
        ping)
          ip netns exec "$TB_A" ping -n -q -i 0.02 -c $LOSS_COUNT -W 1 $PLAIN >$f 2>&1
          testbed_loss off
          line=$(grep 'packets transmitted' $f)
          note "loss $pattern ping $(echo "$line" | sed -E 's/^([0-9]+) packets transmitted, ([0-9]+) received.*/sent=\1 replies=\2/') dropped=$(($(counter) - before))"
          ;;
        fping)
          ip netns exec "$TB_A" fping -q -c $LOSS_COUNT -p 20 -t 100 $PLAIN >$f 2>&1
          testbed_loss off
          line=$(grep 'xmt/rcv' $f)
          note "loss $pattern fping $(echo "$line" | sed -E 's#.*= ([0-9]+)/([0-9]+)/.*#sent=\1 replies=\2#') dropped=$(($(counter) - before))"
          ;;
      esac
    done
  done
}

targets() { # N [prefix]: 127.0.0.1 .. 127.0.0.N, each preceded by prefix
  local i
  for i in $(seq 1 $1); do printf '%s127.0.0.%d ' "${2:-}" $i; done
}
same_targets() { # N address: the address N times
  local i
  for i in $(seq 1 $1); do printf '%s ' "$2"; done
}

# The raw prober of RAW_BEFORE's build, as cost row KEY: the before rows of the same run.
raw_before() { # key targets...
  local key=$1; shift
  [ -n "${RAW_BEFORE:-}" ] || return 0
  note "$key trovik-probing-before $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
    ip netns exec "$TB_A" "$RAW_BEFORE/bench/probe_bench" -p 0.02 -d 60 "$@")"
}

cost() {
  start_xvfb
  local n interval
  for n in 1 10 100; do
    say "cost: $n loopback targets"
    note "cost $n trovik-probing $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
      ip netns exec "$TB_A" "$PB" -p 0.02 -d 60 $(targets $n))"
    raw_before "cost $n" $(targets $n)
    note "cost $n noadmin-probing $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
      ip netns exec "$TB_A" "$PBN" -p 0.02 -d 60 $(targets $n))"
    note "cost $n trovik-window $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
      ip netns exec "$TB_A" env DISPLAY="$DISPLAY" "$TROVIK" -p 0.02 $(targets $n "-h "))"
    note "cost $n noadmin-window $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
      ip netns exec "$TB_A" env DISPLAY="$DISPLAY" "$TROVIK_NOADMIN" -p 0.02 $(targets $n "-h "))"
    if [ -n "${NOADMIN_BEFORE:-}" ]; then
      note "cost $n noadmin-probing-before $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
        ip netns exec "$TB_A" "$NOADMIN_BEFORE/bench/probe_bench_noadmin" -p 0.02 -d 60 $(targets $n))"
      note "cost $n noadmin-window-before $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
        ip netns exec "$TB_A" env DISPLAY="$DISPLAY" "$NOADMIN_BEFORE/trovik-noadmin" -p 0.02 $(targets $n "-h "))"
    fi
    # fping spaces its packets at least -i ms apart across targets: 20/N would just allow
    # 50/s for each, and its pacing falls behind at 0.2 ms, so give it half of that.
    interval=$(python3 -c "print(min(10, 10 / $n))")
    note "cost $n fping $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
      ip netns exec "$TB_A" fping -l -q -p 20 -t 100 -i $interval $(targets $n))"
  done
  # Ten targets that are all 127.0.0.1: every reply goes to every raw socket of the machine.
  say "cost: 10 targets on 127.0.0.1"
  note "cost 10same trovik-probing $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
    ip netns exec "$TB_A" "$PB" -p 0.02 -d 60 $(same_targets 10 127.0.0.1))"
  raw_before "cost 10same" $(same_targets 10 127.0.0.1)
  note "cost 10same noadmin-probing $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
    ip netns exec "$TB_A" "$PBN" -p 0.02 -d 60 $(same_targets 10 127.0.0.1))"
  note "cost 10same fping $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
    ip netns exec "$TB_A" fping -l -q -p 20 -t 100 -i 1 $(same_targets 10 127.0.0.1))"
}

# Accuracy over IPv6, and the cost of N targets that are all ::1 (the one IPv6 loopback address).
ipv6() {
  accuracy 6
  start_xvfb
  local n t list
  for n in 1 10; do
    say "cost: $n targets on ::1"
    list=""
    for t in $(seq $n); do list="$list ::1"; done
    note "cost6 $n trovik-probing $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
      ip netns exec "$TB_A" "$PB" -p 0.02 -d 60 $list)"
    raw_before "cost6 $n" $list
    note "cost6 $n noadmin-probing $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
      ip netns exec "$TB_A" "$PBN" -p 0.02 -d 60 $list)"
    note "cost6 $n fping $(python3 "$BENCH/sample.py" "$TB_A" $COST_WARMUP $COST_WINDOW \
      ip netns exec "$TB_A" fping -6 -l -q -p 20 -t 100 -i $(python3 -c "print(min(10, 10 / $n))") $list)"
  done
}

rate() {
  local f t0 t1 line port
  for tool in trovik trovik-noadmin; do
    say "rate: $tool, period 0"
    f=$WORK/rate.$tool.out
    local program=$PB
    [ $tool = trovik-noadmin ] && program=$PBN
    ip netns exec "$TB_A" "$program" -p 0 -d $RATE_SECONDS -tail 5 127.0.0.1 >$f 2>&1
    note "rate icmp $tool $(sed -n 's/^phase1 //p' $f) $(grep '^host=0' $f | sed 's/host=0 sent=[0-9]* replies=[0-9]* //')"
  done
  say "rate: ping -f"
  f=$WORK/rate.ping.out
  ip netns exec "$TB_A" ping -n -q -f -w $RATE_SECONDS 127.0.0.1 >$f 2>&1
  line=$(grep 'packets transmitted' $f)
  note "rate icmp ping $(echo "$line" | sed -E 's/^([0-9]+) packets transmitted, ([0-9]+) received.*time ([0-9]+)ms.*/sent=\1 replies=\2 ms=\3/')"
  say "rate: fping -p 0 -i 0"
  f=$WORK/rate.fping.out
  t0=$(date +%s.%N)
  # fping keeps at most 65535 probes in flight within its 10 s expiry.
  timeout 30 ip netns exec "$TB_A" fping -q -c 60000 -p 0 -i 0 -t 50 127.0.0.1 >$f 2>&1
  t1=$(date +%s.%N)
  line=$(grep 'xmt/rcv' $f)
  note "rate icmp fping $(echo "$line" | sed -E 's#.*= ([0-9]+)/([0-9]+)/.*#sent=\1 replies=\2#') seconds=$(python3 -c "print($t1 - $t0)")"

  say "rate: HTTP, period 0 and httping -Q -f"
  ip netns exec "$TB_A" python3 "$BENCH/http_server.py" "$WORK/http.port" 120 >"$WORK/http.log" 2>&1 &
  kill_later $!
  for t in $(seq 100); do [ -s "$WORK/http.port" ] && break; sleep 0.05; done
  port=$(cat "$WORK/http.port")
  f=$WORK/rate.http.out
  ip netns exec "$TB_A" "$PB" -p 0 -d $RATE_SECONDS http://127.0.0.1:$port/ >$f 2>&1
  note "rate http trovik $(sed -n 's/^phase1 //p' $f) $(grep '^host=0' $f | sed 's/host=0 sent=[0-9]* replies=[0-9]* //')"
  f=$WORK/rate.httping.out
  # httping's -q also silences the summary: its per-request lines go to the file.
  timeout 60 ip netns exec "$TB_A" httping -Q -f -c 20000 -g http://127.0.0.1:$port/ >$f 2>&1
  line=$(grep 'connects' $f)
  note "rate http httping $(echo "$line" | sed -E 's/^([0-9]+) connects, ([0-9]+) ok.*time ([0-9]+)ms.*/sent=\1 replies=\2 ms=\3/')"
}

# Send times: the echo requests captured on lo in namespace a, N loopback targets at 20 ms, each
# tool alone; mean period and jitter against its own mean (bench/pacing.py).
pacing() {
  local n tool f i pids
  for n in 1 100; do
    # The floor: N threads of our own sleeping to the same schedule, sending nothing.
    say "pacing: wake-up floor, $n threads"
    note "pacing $n wake-floor $("$WAKE_FLOOR" -p 0.02 -n $PACE_COUNT -t $n)"
    note "pacing $n wake-floor-raised $("$WAKE_FLOOR" -p 0.02 -n $PACE_COUNT -t $n -r)"
    for tool in trovik trovik-noadmin ping fping; do
      say "pacing: $tool, $n targets"
      f=$WORK/pace.$n.$tool
      ip netns exec "$TB_A" tcpdump -i lo --time-stamp-precision=nano --immediate-mode -U -B 32768 -n -w $f.pcap \
        'icmp[icmptype] == 8' 2>$f.pcap.log &
      CAP_PID=$!
      for i in $(seq 100); do grep -q "listening on" $f.pcap.log 2>/dev/null && break; sleep 0.05; done
      case $tool in
        trovik) ip netns exec "$TB_A" "$PB" -p 0.02 -d $PACE_SECONDS $(targets $n) >$f.out 2>&1 ;;
        trovik-noadmin) ip netns exec "$TB_A" "$PBN" -p 0.02 -d $PACE_SECONDS $(targets $n) >$f.out 2>&1 ;;
        ping)
          pids=""
          for i in $(targets $n); do
            ip netns exec "$TB_A" ping -n -q -i 0.02 -c $PACE_COUNT -W 1 $i >>$f.out 2>&1 &
            pids="$pids $!"
          done
          wait $pids
          ;;
        fping) ip netns exec "$TB_A" fping -q -c $PACE_COUNT -p 20 -t 100 -i "$(python3 -c "print(min(10, 10 / $n))")" \
          $(targets $n) >$f.out 2>&1 ;;
      esac
      capture_stop
      note "pacing $n $tool $(python3 "$BENCH/pacing.py" $f.pcap 20) capture_dropped=$(sed -n 's/^\([0-9]*\) packets dropped by kernel.*/\1/p' $f.pcap.log)"
    done
  done
}

# The HTTP prober's round trips against the capture on va: one kept-alive connection to a server
# of our own in namespace b, on the plain veth and across the delaying wire.
http_accuracy() {
  local link target tool f port
  for link in veth delay10; do
    case $link in veth) target=$PLAIN ;; *) target=$DELAYED ;; esac
    rm -f "$WORK/http.$link.port"
    tb_b python3 "$BENCH/http_server.py" "$WORK/http.$link.port" 300 $target >"$WORK/http.$link.log" 2>&1 &
    kill_later $!
    for t in $(seq 100); do [ -s "$WORK/http.$link.port" ] && break; sleep 0.05; done
    port=$(cat "$WORK/http.$link.port")
    for tool in trovik ${HTTP_BEFORE:+trovik-before} httping-Q; do
      say "http accuracy: $tool, $link"
      f=$WORK/http.$link.$tool
      capture_start $f.pcap "tcp port $port"
      case $tool in
        trovik) ip netns exec "$TB_A" "$PB" -p 0.02 -d $ACC_SECONDS -dump http://$target:$port/ >$f.out 2>&1 ;;
        trovik-before) ip netns exec "$TB_A" "$HTTP_BEFORE/bench/probe_bench" -p 0.02 -d $ACC_SECONDS -dump \
          http://$target:$port/ >$f.out 2>&1 ;;
        httping-Q) ip netns exec "$TB_A" httping -Q -c $ACC_COUNT -i 0.02 http://$target:$port/ >$f.out 2>&1 ;;
      esac
      capture_stop
      local mode=http
      [ $tool = httping-Q ] && mode=httping
      note "http_accuracy $link $tool $(python3 "$BENCH/accuracy.py" $mode $f.pcap $f.out $port)"
    done
  done
}

for part in $PARTS; do
  case $part in
    accuracy | loss | cost | rate | pacing | ipv6) $part ;;
    http) http_accuracy ;;
    *) echo "unknown part: $part (accuracy loss cost rate pacing ipv6 http)"; exit 2 ;;
  esac
done
testbed_down
[ -n "${BENCH_KEEP:-}" ] && { mkdir -p "$BENCH_KEEP" && cp -r "$WORK"/. "$BENCH_KEEP"/; }
echo
python3 "$BENCH/table.py" "$RESULTS"
