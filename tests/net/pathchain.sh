#!/usr/bin/env bash
# A chain of routers in network namespaces for the path trace (tests/support/PathChain.h).
#
#   pathchain.sh run [-n ROUTERS] CMD [ARGS...]  build a fresh chain, run CMD inside its
#                                                client namespace, tear it down, exit
#                                                with CMD's code
#   pathchain.sh up PREFIX [-n ROUTERS]          build a chain and leave it up
#   pathchain.sh down PREFIX                     remove it (also what a dead run left)
#
# Node k of the chain is hop k from the client (the client is node 0, the target
# node ROUTERS+1). Link k joins node k-1 (.1, ::1) and node k (.2, ::2) on
# 198.18.k.0/24 and 2001:2:0:k::/64, so router k answers from 198.18.k.2. Beside
# router 2 stands an alternative, "a2" (198.18.150.0/24 from r1, 198.18.151.0/24 to
# r3, 2001:2:0:150::/64 and 2001:2:0:151::/64). The target holds 198.18.200.1 (and
# 2001:2:0:200::1), routed over r2; 198.18.201.1 (2001:2:0:201::1), which r1 sends
# over r2 and a2 by an equal-cost multipath route; and 198.18.202.1, over r2
# until a test moves it. No namespace has a default route, nothing routes outside
# 198.18.0.0/15 and 2001:2::/48.
#
# Exit 77 (skipped) when not root or when namespaces cannot be made.
set -uo pipefail

readonly STATE_ROOT=/run/kvx-testnet
readonly DEFAULT_ROUTERS=4
readonly MAX_ROUTERS=30

PREFIX=""
ROUTERS=$DEFAULT_ROUTERS
CHILD_PID=""
CLEANED=0

die() { echo "pathchain: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

ns() { echo "$PREFIX-$1"; }
in_ns() { local n="$1"; shift; ip netns exec "$(ns "$n")" "$@"; }
node() { # k -> role
    if [ "$1" -eq 0 ]; then echo client
    elif [ "$1" -gt "$ROUTERS" ]; then echo target
    else echo "r$1"; fi
}

# net.ipv4.route.error_cost is host-wide: saved and restored under the same lock
# and register as tests/net/testnet.sh uses, so that both kinds of network share it.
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

valid_prefix() { [[ "$1" =~ ^kvc[A-Za-z0-9]+$ ]]; }

# Every namespace of the chain with prefix $1, found by name; safe on partial ones.
teardown_prefix() {
    local p="$1" name pid
    valid_prefix "$p" || { echo "pathchain: not a chain prefix: $p" >&2; return 1; }
    for name in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$p-[a-z0-9]+$"); do
        for pid in $(ip netns pids "$name" 2>/dev/null); do kill "$pid" 2>/dev/null; done
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            [ -z "$(ip netns pids "$name" 2>/dev/null)" ] && break
            sleep 0.1
        done
        for pid in $(ip netns pids "$name" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
        ip netns delete "$name" 2>/dev/null
    done
    with_lock unregister_network "$p"
}

# Chains whose run ended without cleaning up (killed run, dead owner).
sweep_stale() {
    local f p owner
    for f in "$STATE_ROOT"/active/kvc*; do
        [ -e "$f" ] || continue
        p="$(basename "$f")"
        owner="$(cat "$f" 2>/dev/null)"
        case "$owner" in
            manual) continue ;;
            ''|*[!0-9]*) ;;
            *) kill -0 "$owner" 2>/dev/null && continue ;;
        esac
        teardown_prefix "$p"
    done
}

link() { # roleA ifA v4A v6A roleB ifB v4B v6B
    ip link add "$2" netns "$(ns "$1")" type veth peer name "$6" netns "$(ns "$5")" || return 1
    in_ns "$1" ip addr add "$3" dev "$2" || return 1
    in_ns "$1" ip -6 addr add "$4" dev "$2" nodad || return 1
    in_ns "$5" ip addr add "$7" dev "$6" || return 1
    in_ns "$5" ip -6 addr add "$8" dev "$6" nodad || return 1
    in_ns "$1" ip link set "$2" up && in_ns "$5" ip link set "$6" up
}

make_ns() { # role forwarding
    local name; name="$(ns "$1")"
    ip netns add "$name" || return 1
    in_ns "$1" ip link set lo up || return 1
    # No ICMP rate limits (ratemask 0 also lifts the per-namespace budget), no
    # reverse path filter (the multipath route returns over another router), IPv6
    # addresses kept over a link taken down and up again.
    in_ns "$1" sysctl -qw net.ipv4.icmp_ratelimit=0 net.ipv4.icmp_ratemask=0 net.ipv6.icmp.ratelimit=0 \
        net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0 \
        net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 \
        net.ipv6.conf.all.keep_addr_on_down=1 net.ipv6.conf.default.keep_addr_on_down=1 \
        net.ipv4.ip_forward="$2" net.ipv6.conf.all.forwarding="$2" >/dev/null || return 1
}

build_network() { # owner
    local k role lo up
    [ "$(id -u)" -eq 0 ] || skip "the namespace chain needs root"
    command -v ip >/dev/null || skip "iproute2 (ip) is not installed"
    ip netns delete "$PREFIX-probe" 2>/dev/null
    ip netns add "$PREFIX-probe" 2>/dev/null || skip "network namespaces cannot be created here"
    ip netns delete "$PREFIX-probe"
    [[ "$ROUTERS" =~ ^[0-9]+$ ]] && [ "$ROUTERS" -ge 3 ] && [ "$ROUTERS" -le "$MAX_ROUTERS" ] \
        || die "routers: 3 to $MAX_ROUTERS"

    with_lock register_network "$PREFIX" "$1" || die "cannot save net.ipv4.route.error_cost"
    make_ns client 0 || die "cannot make the client"
    in_ns client sysctl -qw net.ipv4.ping_group_range="0 2147483647" || die "cannot set ping_group_range"
    for ((k = 1; k <= ROUTERS; ++k)); do make_ns "r$k" 1 || die "cannot make r$k"; done
    make_ns a2 1 || die "cannot make a2"
    make_ns target 0 || die "cannot make the target"

    for ((k = 1; k <= ROUTERS + 1; ++k)); do
        lo="$(node $((k - 1)))"; up="$(node "$k")"
        link "$lo" "up$k" "198.18.$k.1/24" "2001:2:0:$k::1/64" "$up" "down$k" "198.18.$k.2/24" "2001:2:0:$k::2/64" \
            || die "cannot link $lo-$up"
    done
    link r1 via-a2 "198.18.150.1/24" "2001:2:0:150::1/64" a2 from-r1 "198.18.150.2/24" "2001:2:0:150::2/64" \
        || die "cannot link r1-a2"
    link a2 to-r3 "198.18.151.1/24" "2001:2:0:151::1/64" r3 from-a2 "198.18.151.2/24" "2001:2:0:151::2/64" \
        || die "cannot link a2-r3"
    for k in 200 201 202; do
        in_ns target ip addr add "198.18.$k.1/32" dev lo || die "cannot add 198.18.$k.1"
        in_ns target ip -6 addr add "2001:2:0:$k::1/128" dev lo nodad || die "cannot add 2001:2:0:$k::1"
    done

    # Up the chain: the whole test range; down it: each link below. Static routes only.
    in_ns client ip route add 198.18.0.0/15 via 198.18.1.2 || die "client routes"
    in_ns client ip -6 route add 2001:2::/48 via 2001:2:0:1::2 || die "client routes"
    for ((k = 1; k <= ROUTERS + 1; ++k)); do
        role="$(node "$k")"
        if [ "$k" -le "$ROUTERS" ]; then
            in_ns "$role" ip route add 198.18.0.0/15 via "198.18.$((k + 1)).2" || die "$role routes"
            in_ns "$role" ip -6 route add 2001:2::/48 via "2001:2:0:$((k + 1))::2" || die "$role routes"
        fi
        for ((j = 1; j < k; ++j)); do
            in_ns "$role" ip route add "198.18.$j.0/24" via "198.18.$k.1" || die "$role routes"
            in_ns "$role" ip -6 route add "2001:2:0:$j::/64" via "2001:2:0:$k::1" || die "$role routes"
        done
    done
    in_ns a2 ip route add 198.18.0.0/15 via 198.18.151.2 || die "a2 routes"
    in_ns a2 ip -6 route add 2001:2::/48 via 2001:2:0:151::2 || die "a2 routes"
    for j in 1 2; do
        in_ns a2 ip route add "198.18.$j.0/24" via 198.18.150.1 || die "a2 routes"
        in_ns a2 ip -6 route add "2001:2:0:$j::/64" via 2001:2:0:150::1 || die "a2 routes"
    done
    in_ns r1 ip route add 198.18.201.0/24 nexthop via 198.18.2.2 nexthop via 198.18.150.2 || die "r1 multipath"
    in_ns r1 ip -6 route add 2001:2:0:201::/64 nexthop via 2001:2:0:2::2 nexthop via 2001:2:0:150::2 \
        || die "r1 multipath"
    in_ns r1 ip route add 198.18.202.0/24 via 198.18.2.2 || die "r1 routes"
    # The answers of r3 and beyond to the client for a2's links go back the main way.
    return 0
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
    if [ "${1:-}" = "-n" ]; then ROUTERS="${2:-}"; shift 2; fi
    [ $# -ge 1 ] || die "usage: pathchain.sh run [-n ROUTERS] CMD [ARGS...]"
    [ "$(id -u)" -eq 0 ] || skip "the namespace chain needs root"
    PREFIX="kvc$$"
    sweep_stale
    teardown_prefix "$PREFIX"
    trap cleanup EXIT
    trap 'cleanup; exit 130' INT
    trap 'cleanup; exit 143' TERM
    build_network "$$"
    export KVX_PATHCHAIN="$PREFIX" KVX_PATHCHAIN_ROUTERS="$ROUTERS"
    ip netns exec "$(ns client)" "$@" &
    CHILD_PID=$!
    wait "$CHILD_PID"
    local rc=$?
    CHILD_PID=""
    cleanup
    exit "$rc"
}

cmd_up() { # PREFIX [-n ROUTERS] [--owner PID]
    [ "$(id -u)" -eq 0 ] || skip "the namespace chain needs root"
    PREFIX="${1:-}"; shift || true
    valid_prefix "$PREFIX" || die "prefix must be kvc followed by letters or digits"
    local owner=manual
    while [ $# -gt 0 ]; do
        case "$1" in
            -n) ROUTERS="${2:-}"; shift 2 ;;
            --owner) owner="${2:-}"; shift 2 ;;
            *) die "unknown argument $1" ;;
        esac
    done
    sweep_stale
    teardown_prefix "$PREFIX"
    trap 'teardown_prefix "$PREFIX"' EXIT
    build_network "$owner"
    trap - EXIT
    echo "$PREFIX"
}

cmd_down() {
    [ "$(id -u)" -eq 0 ] || skip "the namespace chain needs root"
    [ $# -ge 1 ] || { sweep_stale; exit 0; }
    PREFIX="$1"
    teardown_prefix "$1" || exit 2
}

case "${1:-}" in
    run) shift; cmd_run "$@" ;;
    up) shift; cmd_up "$@" ;;
    down) shift; cmd_down "$@" ;;
    *) echo "usage: pathchain.sh run [-n ROUTERS] CMD [ARGS...] | up PREFIX [-n ROUTERS] [--owner PID] | down [PREFIX]" >&2
       exit 2 ;;
esac
