# Namespace test bed: two network namespaces joined through a delaying wire. Sourced after
# common.sh (uses WORK, on_exit). Needs root, iproute2, vde2 and nftables.
#
#   a: va 10.200.0.1/24 ── veth ── b: vb ─ br0 ─ tapA ─ vde_switch (hub) ─ wirefilter -d D ─ tapB ─ br1 10.200.0.2/24
#
# Both directions cross wirefilter, so D ms of delay adds about 2 D ms to a round trip; wirefilter
# keeps whole milliseconds, so compare with ping or a capture made in the same run.
# Loss is an nftables rule in a on incoming echo replies, counted by the named counter
# "loss" that outlives the rule: the count stays readable after `testbed_loss off`.
#
#   testbed_up [delay_ms [jitter_ms]]   builds it; sets TB_A, TB_B (namespace names), TB_ADDR_A, TB_ADDR_B
#   tb_a CMD... / tb_b CMD...           runs a command inside a / b
#   testbed_loss random|every5|off     20 % random loss / every fifth reply / no loss (counter kept)
#   testbed_counter                     prints the replies dropped so far
#   testbed_down                        ends every process of both namespaces and deletes them
#   testbed_ipv6                        adds TB_ADDR6_A / TB_ADDR6_B (fd00:200::1, ::2 /64, usable at
#                                       once: no duplicate address detection) and waits for ping -6
#   testbed_loss6 / testbed_counter6    the same loss for ICMPv6 echo replies, in an ip6 table
# Namespace names carry the shell's pid and a random part, so parallel tests do not collide.

TB_A="" TB_B="" TB_DIR="" TB_WAIT=1 # TB_WAIT: seconds to wait for one answer across the wire
TB_ADDR_A=10.200.0.1
TB_ADDR_B=10.200.0.2
TB_ADDR6_A=fd00:200::1
TB_ADDR6_B=fd00:200::2

# In the foreground only: the $! of a function sent to the background is its subshell, and a kill
# of that leaves the command running (an echo prober stopped so went on probing into the next
# case's capture). In the background, ip netns exec "$TB_A" ... directly.
tb_a() { ip netns exec "$TB_A" "$@"; }
tb_b() { ip netns exec "$TB_B" "$@"; }

testbed_missing() { # prints what the test bed lacks on this machine, nothing when it can run
  local t
  [ "$(id -u)" -eq 0 ] || { echo "root"; return; }
  for t in ip nft vde_switch wirefilter; do command -v $t >/dev/null 2>&1 || echo "$t"; done
  [ -c /dev/net/tun ] || echo "/dev/net/tun"
}

testbed_up() {
  local delay=${1:-0} jitter=${2:-0} id
  id=$$x$RANDOM
  TB_A=trk${id}a TB_B=trk${id}b TB_DIR=$WORK/testbed.$id
  mkdir -p "$TB_DIR"
  on_exit testbed_down
  ip netns add "$TB_A" && ip netns add "$TB_B" || { echo "testbed: cannot add namespaces"; return 1; }
  tb_a ip link set lo up
  tb_b ip link set lo up
  tb_a ip link add va type veth peer name vb netns "$TB_B" || return 1
  tb_a ip addr add $TB_ADDR_A/24 dev va
  tb_a ip link set va up
  tb_b ip tuntap add dev tapA mode tap || return 1
  tb_b ip tuntap add dev tapB mode tap || return 1
  tb_b ip link add br0 type bridge
  tb_b ip link add br1 type bridge
  tb_b ip link set vb master br0
  tb_b ip link set tapA master br0
  tb_b ip link set tapB master br1
  tb_b ip addr add $TB_ADDR_B/24 dev br1
  local dev
  for dev in vb tapA tapB br0 br1; do tb_b ip link set $dev up; done
  tb_b vde_switch --daemon --hub --tap tapA --sock "$TB_DIR/sw" --pidfile "$TB_DIR/sw.pid" \
    </dev/null >"$TB_DIR/switch.log" 2>&1 || { echo "testbed: vde_switch failed"; cat "$TB_DIR/switch.log"; return 1; }
  local d=$delay
  [ "$jitter" != 0 ] && d=$delay+$jitter
  # wirefilter reads commands from its standard input and ends at its end: keep it open.
  tb_b setsid -f sh -c "sleep 3600 | wirefilter -v '$TB_DIR/sw:tap://tapB' -d $d" \
    </dev/null >"$TB_DIR/wire.log" 2>&1
  # Wait until the wire carries traffic (a long delay needs a longer wait for each answer).
  local i wait=$((2 * delay / 1000 + 1))
  TB_WAIT=$wait
  for i in $(seq 50); do
    tb_a ping -c1 -W$wait -q $TB_ADDR_B >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "testbed: no traffic through the wire"; cat "$TB_DIR"/*.log
  return 1
}

# The loss rule of one family's table in a (its chain flushed by off, its counter kept).
tb_loss_rule() { # family table reply-match random|every5|off
  local match
  case $4 in
    random) match="numgen random mod 10 < 2" ;;
    every5) match="numgen inc mod 5 == 0" ;;
    off) tb_a nft flush chain $1 $2 input 2>/dev/null; return 0 ;;
    *) echo "testbed_loss: random|every5|off"; return 1 ;;
  esac
  tb_a nft -f - <<EOF
table $1 $2 {
  counter loss { }
  chain input {
    type filter hook input priority 0; policy accept;
    $3 $match counter name loss drop
  }
}
EOF
}
tb_loss_count() { # family table
  tb_a nft list counter $1 $2 loss 2>/dev/null | sed -n 's/.*packets \([0-9]*\).*/\1/p'
}
testbed_loss() { tb_loss_rule inet testbed "icmp type echo-reply" "$1"; }
testbed_loss6() { tb_loss_rule ip6 testbed6 "icmpv6 type echo-reply" "$1"; }
testbed_counter() { tb_loss_count inet testbed; }
testbed_counter6() { tb_loss_count ip6 testbed6; }

testbed_ipv6() {
  tb_a ip addr add $TB_ADDR6_A/64 dev va nodad || return 1
  tb_b ip addr add $TB_ADDR6_B/64 dev br1 nodad || return 1
  local i
  for i in $(seq 50); do
    tb_a ping -6 -c1 -W${TB_WAIT:-1} -q $TB_ADDR6_B >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "testbed: no IPv6 traffic through the wire"
  return 1
}

testbed_down() {
  local ns pids
  for ns in "$TB_B" "$TB_A"; do
    [ -n "$ns" ] || continue
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill $pids 2>/dev/null
  done
  for ns in "$TB_B" "$TB_A"; do
    [ -n "$ns" ] || continue
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && { sleep 0.2; kill -9 $pids 2>/dev/null; }
    ip netns delete "$ns" 2>/dev/null
  done
  TB_A="" TB_B=""
}
