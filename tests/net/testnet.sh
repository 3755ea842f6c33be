#!/usr/bin/env bash
# The namespace test network of tests/support/TestNet.h.
#
#   testnet.sh run CMD [ARGS...]   build a fresh network, run CMD inside its client
#                                  namespace, tear everything down, exit with CMD's code
#   testnet.sh up [PREFIX]         build a network and leave it up (prints its prefix)
#   testnet.sh down [PREFIX]       remove that network, or those of runs that died
#
# Exit 77 (skipped) when not root or when namespaces cannot be made. Nothing here
# routes outside the namespaces: no namespace has a default route.
set -uo pipefail

readonly STATE_ROOT=/run/kvx-testnet
readonly ROLES=(client r1 r2 r3 target nodns)
readonly DNS_ADDR=198.18.4.2
readonly ROUTERS=(r1 r2 r3)

PREFIX=""
CHILD_PID=""
CLEANED=0

die() { echo "testnet: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

ns() { echo "$PREFIX-$1"; }
in_ns() { local n="$1"; shift; ip netns exec "$(ns "$n")" "$@"; }

# Host-wide error_cost rate-limits the routers' unreachable answers; it is saved
# once while any network of ours is up and restored when the last one goes.
with_lock() { mkdir -p "$STATE_ROOT"; ( flock 9; "$@" ) 9>"$STATE_ROOT/lock"; }

register_network() { # prefix owner
    mkdir -p "$STATE_ROOT/active"
    if [ ! -f "$STATE_ROOT/error_cost.orig" ]; then
        sysctl -n net.ipv4.route.error_cost >"$STATE_ROOT/error_cost.orig"
    fi
    echo "$2" >"$STATE_ROOT/active/$1"
    sysctl -qw net.ipv4.route.error_cost=0
}

unregister_network() { # prefix
    rm -f "$STATE_ROOT/active/$1"
    if [ -z "$(ls -A "$STATE_ROOT/active" 2>/dev/null)" ] && [ -f "$STATE_ROOT/error_cost.orig" ]; then
        sysctl -qw net.ipv4.route.error_cost="$(cat "$STATE_ROOT/error_cost.orig")"
        rm -f "$STATE_ROOT/error_cost.orig"
    fi
}

valid_prefix() { [[ "$1" =~ ^kvx[A-Za-z0-9]+$ ]]; }

# Removes every trace of the network with prefix $1; safe on partial or absent ones.
teardown_prefix() {
    local p="$1" role name pid
    valid_prefix "$p" || { echo "testnet: not a test network prefix: $p" >&2; return 1; }
    # Processes are found through the namespaces, never through a pid file that a
    # crashed run may have left behind for a pid now reused.
    for role in "${ROLES[@]}" probe; do
        name="$p-$role"
        if ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$name"; then
            # Anything still running inside our namespaces is ours (dnsmasq, a test).
            for pid in $(ip netns pids "$name" 2>/dev/null); do kill "$pid" 2>/dev/null; done
            for _ in 1 2 3 4 5 6 7 8 9 10; do
                [ -z "$(ip netns pids "$name" 2>/dev/null)" ] && break
                sleep 0.1
            done
            for pid in $(ip netns pids "$name" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
            ip netns delete "$name" 2>/dev/null
        fi
        rm -rf "/etc/netns/$name"
    done
    rm -rf "${STATE_ROOT:?}/$p"
    rmdir /etc/netns 2>/dev/null
    with_lock unregister_network "$p"
}

# Networks whose run ended without cleaning up (killed run, dead owner).
sweep_stale() {
    local f p owner
    for f in "$STATE_ROOT"/active/*; do
        [ -e "$f" ] || continue
        p="$(basename "$f")"
        valid_prefix "$p" || continue  # another kind of network (tests/net/pathchain.sh)
        owner="$(cat "$f" 2>/dev/null)"
        case "$owner" in
            manual) continue ;;
            ''|*[!0-9]*) ;;
            *) kill -0 "$owner" 2>/dev/null && continue ;;
        esac
        teardown_prefix "$p"
    done
}

link() { # roleA ifA addrA roleB ifB addrB [mtu]; the IPv6 subnet is 2001:2:0:N::/64
    # for the IPv4 one 198.18.N.0/24, host part alike.
    local v6a v6b
    v6a="$(v6_of "${3%/*}")/64" v6b="$(v6_of "${6%/*}")/64"
    ip link add "$2" netns "$(ns "$1")" type veth peer name "$5" netns "$(ns "$4")" || return 1
    in_ns "$1" ip addr add "$3" dev "$2" || return 1
    in_ns "$4" ip addr add "$6" dev "$5" || return 1
    in_ns "$1" ip -6 addr add "$v6a" dev "$2" nodad || return 1
    in_ns "$4" ip -6 addr add "$v6b" dev "$5" nodad || return 1
    if [ -n "${7:-}" ]; then
        in_ns "$1" ip link set "$2" mtu "$7" || return 1
        in_ns "$4" ip link set "$5" mtu "$7" || return 1
    fi
    in_ns "$1" ip link set "$2" up && in_ns "$4" ip link set "$5" up
}

# 198.18.N.H -> 2001:2:0:N::H (hex digits as decimal ones: the test addresses read alike).
v6_of() { local IFS=.; set -- $1; echo "2001:2:0:$3::$4"; }

# The ip6.arpa name of an IPv6 address (at most one "::").
ip6_arpa() {
    local head="${1%%::*}" tail="" groups=() g hex="" out="" i n
    [[ "$1" == *::* ]] && tail="${1#*::}"
    IFS=: read -ra groups <<<"$head"
    n=${#groups[@]}
    local rest=()
    [ -n "$tail" ] && IFS=: read -ra rest <<<"$tail"
    for ((i = n + ${#rest[@]}; i < 8; i++)); do groups+=(0); done
    groups+=("${rest[@]}")
    for g in "${groups[@]}"; do hex+="$(printf '%04x' "0x$g")"; done
    for ((i = ${#hex} - 1; i >= 0; i--)); do out+="${hex:$i:1}."; done
    echo "${out}ip6.arpa"
}

write_dns_config() {
    local conf="$STATE_ROOT/$PREFIX/dnsmasq.conf"
    # dns-rr lines are served last to first. A name known only through dns-rr
    # would answer NXDOMAIN for AAAA; its TXT record makes that a proper NODATA.
    # Everything not listed is NXDOMAIN (address=/#/), nothing is forwarded.
    cat >"$conf" <<CONF
no-resolv
no-hosts
no-poll
bind-interfaces
listen-address=$DNS_ADDR
port=53
host-record=one.kvx.test,198.18.10.1
dns-rr=three.kvx.test,1,C6120A03
dns-rr=three.kvx.test,1,C6120A02
dns-rr=three.kvx.test,1,C6120A01
txt-record=three.kvx.test,three addresses
cname=www.kvx.test,web.kvx.test
cname=web.kvx.test,one.kvx.test
ptr-record=2.1.18.198.in-addr.arpa,r1.kvx.test
ptr-record=2.2.18.198.in-addr.arpa,r2.kvx.test
ptr-record=2.4.18.198.in-addr.arpa,target.kvx.test
host-record=six.kvx.test,2001:2:0:10::1
cname=alias6.kvx.test,six.kvx.test
address=/dual.kvx.test/198.18.10.1
address=/dual.kvx.test/2001:2:0:10::1
ptr-record=$(ip6_arpa 2001:2:0:1::2),r1.kvx.test
ptr-record=$(ip6_arpa 2001:2:0:2::2),r2.kvx.test
ptr-record=$(ip6_arpa 2001:2:0:4::2),target.kvx.test
address=/#/
CONF
    echo "$conf"
}

build_network() {
    local role name conf i
    [ "$(id -u)" -eq 0 ] || skip "the namespace test network needs root"
    command -v ip >/dev/null || skip "iproute2 (ip) is not installed"
    # A probe namespace tells whether this host lets us make namespaces at all.
    ip netns delete "$PREFIX-probe" 2>/dev/null
    if ! ip netns add "$PREFIX-probe" 2>/dev/null; then
        skip "network namespaces cannot be created here"
    fi
    ip netns delete "$PREFIX-probe"
    command -v dnsmasq >/dev/null || die "dnsmasq is not installed (scripts/setup.sh installs dnsmasq-base)"

    mkdir -p "$STATE_ROOT/$PREFIX"
    with_lock register_network "$PREFIX" "$1" || die "cannot save net.ipv4.route.error_cost"

    for role in "${ROLES[@]}"; do
        name="$(ns "$role")"
        ip netns add "$name" || die "cannot create namespace $name"
        mkdir -p "/etc/netns/$name"
        echo "nameserver $DNS_ADDR" >"/etc/netns/$name/resolv.conf"
        echo "127.0.0.1 localhost" >"/etc/netns/$name/hosts"
        in_ns "$role" ip link set lo up || die "cannot bring lo up in $name"
        # No ICMP rate limits: ratelimit is per peer, ratemask also lifts the
        # per-namespace global budget (1000/s) that rapid router answers exhaust.
        in_ns "$role" sysctl -qw net.ipv4.icmp_ratelimit=0 net.ipv4.icmp_ratemask=0 || die "cannot set sysctls in $name"
        if [ "$role" = nodns ]; then
            in_ns "$role" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
                || die "cannot set sysctls in $name"
        else
            # No duplicate address detection (link-local addresses too, for the
            # links made below), no router advertisements, no ICMPv6 rate limit
            # (ratemask also lifts the global budget shared with IPv4). A link
            # taken down keeps its addresses, as IPv4 ones stay.
            in_ns "$role" sysctl -qw net.ipv6.conf.all.disable_ipv6=0 net.ipv6.conf.default.disable_ipv6=0 \
                net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 \
                net.ipv6.conf.all.keep_addr_on_down=1 net.ipv6.conf.default.keep_addr_on_down=1 \
                net.ipv6.conf.all.accept_ra=0 net.ipv6.conf.default.accept_ra=0 \
                net.ipv6.icmp.ratelimit=0 net.ipv6.icmp.ratemask=0 || die "cannot set IPv6 sysctls in $name"
        fi
    done
    in_ns client sysctl -qw net.ipv4.ping_group_range="0 2147483647" || die "cannot set ping_group_range"
    for role in "${ROUTERS[@]}"; do
        in_ns "$role" sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1 \
            || die "cannot enable forwarding in $(ns "$role")"
    done

    link client eth-r1 198.18.1.1/24 r1 eth-client 198.18.1.2/24 || die "cannot link client-r1"
    link r1 eth-r2 198.18.2.1/24 r2 eth-r1 198.18.2.2/24 || die "cannot link r1-r2"
    link r2 eth-r3 198.18.3.1/24 r3 eth-r2 198.18.3.2/24 1280 || die "cannot link r2-r3"
    link r3 eth-target 198.18.4.1/24 target eth-r3 198.18.4.2/24 || die "cannot link r3-target"
    for i in 1 2 3; do
        in_ns target ip addr add "198.18.10.$i/32" dev lo || die "cannot add 198.18.10.$i"
        in_ns target ip -6 addr add "2001:2:0:10::$i/128" dev lo nodad || die "cannot add 2001:2:0:10::$i"
    done
    # Kept for path MTU tests: the client's cache of a path's MTU lives as long as
    # the network, so each such test takes a destination of its own.
    for i in 1 2 3 4; do
        in_ns target ip -6 addr add "2001:2:0:11::$i/128" dev lo nodad || die "cannot add 2001:2:0:11::$i"
    done

    # Static routes only. r1 has none for 198.18.30.0/24: it answers "net unreachable".
    in_ns client ip route add 198.18.0.0/15 via 198.18.1.2 || die "client routes"
    { for net in 3 4 10 20 40 50; do in_ns r1 ip route add "198.18.$net.0/24" via 198.18.2.2 || exit 1; done; } \
        || die "r1 routes"
    { in_ns r2 ip route add 198.18.1.0/24 via 198.18.2.1 &&
      for net in 4 10 40; do in_ns r2 ip route add "198.18.$net.0/24" via 198.18.3.2 || exit 1; done &&
      in_ns r2 ip route add unreachable 198.18.20.0/24 &&
      in_ns r2 ip route add prohibit 198.18.50.0/24; } || die "r2 routes"
    { for net in 1 2; do in_ns r3 ip route add "198.18.$net.0/24" via 198.18.3.1 || exit 1; done &&
      in_ns r3 ip route add 198.18.10.0/24 via 198.18.4.2 &&
      in_ns r3 ip route add blackhole 198.18.40.0/24; } || die "r3 routes"
    { for net in 1 2 3; do in_ns target ip route add "198.18.$net.0/24" via 198.18.4.1 || exit 1; done; } \
        || die "target routes"
    build_routes6 || die "IPv6 routes"
    nft_rules6 || die "nftables rules on $(ns r1)"
    tune_neighbours6 || die "neighbour discovery timers on $(ns r3)"

    conf="$(write_dns_config)"
    ip netns exec "$(ns target)" dnsmasq --conf-file="$conf" --keep-in-foreground \
        --pid-file="$STATE_ROOT/$PREFIX/dnsmasq.pid" --log-facility="$STATE_ROOT/$PREFIX/dnsmasq.log" \
        </dev/null >/dev/null 2>"$STATE_ROOT/$PREFIX/dnsmasq.err" &
    local dns_pid=$!
    for _ in $(seq 1 50); do
        if in_ns client getent hosts one.kvx.test >/dev/null 2>&1; then
            warm_up6 || die "no IPv6 echo from $(ns target)"
            return 0
        fi
        kill -0 "$dns_pid" 2>/dev/null \
            || die "dnsmasq ended: $(cat "$STATE_ROOT/$PREFIX/dnsmasq.err")"
        sleep 0.1
    done
    die "dnsmasq in $(ns target) does not answer"
}

# The IPv6 routes mirror the IPv4 ones: 20 unreachable and 50 prohibited at r2,
# 30 without a route at r1, 40 a blackhole at r3. Besides: 60 is rejected by r1's
# nftables rules, and 2001:2:0:4::99 is on r3's target link with nobody behind it.
build_routes6() {
    local net
    in_ns client ip -6 route add 2001:2::/48 via 2001:2:0:1::2 || return 1
    for net in 3 4 10 11 20 40 50 60; do in_ns r1 ip -6 route add "2001:2:0:$net::/64" via 2001:2:0:2::2 || return 1; done
    in_ns r2 ip -6 route add 2001:2:0:1::/64 via 2001:2:0:2::1 || return 1
    for net in 4 10 11 40; do in_ns r2 ip -6 route add "2001:2:0:$net::/64" via 2001:2:0:3::2 || return 1; done
    in_ns r2 ip -6 route add unreachable 2001:2:0:20::/64 || return 1
    in_ns r2 ip -6 route add prohibit 2001:2:0:50::/64 || return 1
    for net in 1 2; do in_ns r3 ip -6 route add "2001:2:0:$net::/64" via 2001:2:0:3::1 || return 1; done
    for net in 10 11; do in_ns r3 ip -6 route add "2001:2:0:$net::/64" via 2001:2:0:4::2 || return 1; done
    in_ns r3 ip -6 route add blackhole 2001:2:0:40::/64 || return 1
    for net in 1 2 3; do in_ns target ip -6 route add "2001:2:0:$net::/64" via 2001:2:0:4::1 || return 1; done
}

# Answers no route can give: port unreachable, source address policy and reject route.
nft_rules6() {
    command -v nft >/dev/null || { echo "testnet: nft is not installed (scripts/setup.sh installs nftables)" >&2; return 1; }
    in_ns r1 nft -f - <<'NFT'
table ip6 kvx {
    chain forward {
        type filter hook forward priority 0; policy accept;
        ip6 daddr 2001:2:0:60::4 reject with icmpv6 type port-unreachable
        ip6 daddr 2001:2:0:60::5 reject with icmpv6 type policy-fail
        ip6 daddr 2001:2:0:60::6 reject with icmpv6 type reject-route
    }
}
NFT
}

# A neighbour that never answers fails in a fifth of a second, not three.
tune_neighbours6() {
    in_ns r3 sysctl -qw net.ipv6.neigh.eth-target.mcast_solicit=1 net.ipv6.neigh.eth-target.retrans_time_ms=200
}

# Neighbour discovery holds the first packets of each link: one echo through every
# link in each direction before a test counts on them.
warm_up6() {
    local a
    for a in 2001:2:0:10::1 2001:2:0:10::2 2001:2:0:10::3; do
        in_ns client ping -6 -n -q -c 1 -W 2 "$a" >/dev/null 2>&1 || return 1
    done
}

cleanup() {
    [ "$CLEANED" -eq 1 ] && return
    CLEANED=1
    if [ -n "$CHILD_PID" ]; then
        kill "$CHILD_PID" 2>/dev/null
        wait "$CHILD_PID" 2>/dev/null
    fi
    [ -n "$PREFIX" ] && teardown_prefix "$PREFIX"
}

cmd_run() {
    [ $# -ge 1 ] || die "usage: testnet.sh run CMD [ARGS...]"
    [ "$(id -u)" -eq 0 ] || skip "the namespace test network needs root"
    PREFIX="kvx$$"
    sweep_stale
    teardown_prefix "$PREFIX"
    trap cleanup EXIT
    trap 'cleanup; exit 130' INT
    trap 'cleanup; exit 143' TERM
    build_network "$$"
    export KVX_TESTNET=1 KVX_TESTNET_PREFIX="$PREFIX"
    ip netns exec "$(ns client)" "$@" &
    CHILD_PID=$!
    wait "$CHILD_PID"
    local rc=$?
    CHILD_PID=""
    cleanup
    exit "$rc"
}

cmd_up() {
    [ "$(id -u)" -eq 0 ] || skip "the namespace test network needs root"
    PREFIX="${1:-kvx$$}"
    valid_prefix "$PREFIX" || die "prefix must be kvx followed by letters or digits"
    sweep_stale
    teardown_prefix "$PREFIX"
    trap 'teardown_prefix "$PREFIX"' EXIT
    build_network manual
    trap - EXIT
    echo "$PREFIX"
}

cmd_down() {
    [ "$(id -u)" -eq 0 ] || skip "the namespace test network needs root"
    if [ $# -ge 1 ]; then
        teardown_prefix "$1" || exit 2
    else
        # Other people's networks may be up on a shared machine: only dead runs go.
        sweep_stale
    fi
}

case "${1:-}" in
    run) shift; cmd_run "$@" ;;
    up) shift; cmd_up "$@" ;;
    down) shift; cmd_down "$@" ;;
    *) echo "usage: testnet.sh run CMD [ARGS...] | up [PREFIX] | down [PREFIX]" >&2; exit 2 ;;
esac
