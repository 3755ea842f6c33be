#!/usr/bin/env bash
# Builds the Debian package, checks its files and desktop entry, installs it on this
# machine and asks the installed program, as a throwaway unprivileged user, which
# echo socket it can open; then removes the package and the user again, also when a
# step fails. Needs root (skipped otherwise).
# Usage: InstallTest.sh BUILD_DIR HAS_PANESWEEP(0|1)
set -euo pipefail

build="$(realpath "$1")"
has_panesweep="${2:-0}"
package=korvex
user=korvex-check
marker="Korvex install test"
program=/usr/bin/korvex
cli=/usr/bin/korvex-cli

if [ "$(id -u)" -ne 0 ]; then
    echo "The install test installs a package and adds a user: it needs root. Skipped."
    exit 77
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

# One install test at a time on this machine, whichever build tree it runs from.
exec 9>/run/lock/korvex-install-test.lock
flock -w 600 9 || fail "another install test holds /run/lock/korvex-install-test.lock"

# Never touch a Korvex that somebody installed, nor a user that is not ours.
if dpkg-query -W "$package" >/dev/null 2>&1; then
    echo "A $package package is already on this machine; the test leaves it alone. Skipped."
    exit 77
fi
if getent passwd "$user" >/dev/null; then
    if [ "$(getent passwd "$user" | cut -d: -f5)" != "$marker" ]; then
        echo "A user $user exists that this test did not make. Skipped."
        exit 77
    fi
    userdel "$user" # left behind by a run that was killed
fi

work="$(mktemp -d)"
chmod 755 "$work" # the test user runs a copy of the program from here
installed=0
cleanup() {
    if [ "$installed" = 1 ] && dpkg-query -W "$package" >/dev/null 2>&1; then
        dpkg --purge "$package" >/dev/null 2>&1 || echo "Could not remove the $package package." >&2
    fi
    if getent passwd "$user" >/dev/null; then
        userdel "$user" || echo "Could not remove the user $user." >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- the package --------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb="${debs[0]}"
echo "Built $(basename "$deb")"

expected=(
    ./usr/bin/korvex
    ./usr/bin/korvex-cli
    ./usr/share/applications/korvex.desktop
    ./usr/share/icons/hicolor/128x128/apps/korvex.png
    ./usr/share/korvex/Korvex.html
    ./usr/share/man/man1/korvex-cli.1
)
[ "$has_panesweep" = 1 ] && expected+=(./usr/bin/panesweep)
want="$(printf '%s\n' "${expected[@]}" | sort)"
got="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)"
[ "$got" = "$want" ] || fail "package files differ:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
listing="$(dpkg-deb -c "$deb")"
! awk '$2 != "root/root"' <<<"$listing" | grep . || fail "package files not owned by root"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/korvex$' <<<"$listing" || fail "korvex is not 0755"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/korvex-cli$' <<<"$listing" || fail "korvex-cli is not 0755"

dpkg-deb -x "$deb" "$work/root"
# Every Qt library the program links (libQt6Widgets.so.6 -> libqt6widgets6), and setcap.
depends="$(dpkg-deb -f "$deb" Depends)"
needed=(libcap2-bin $(readelf -d "$work/root/usr/bin/korvex" \
    | sed -n 's/.*Shared library: \[libQt6\([A-Za-z]*\)\.so\.6\]/libqt6\L\1\E6/p'))
[ ${#needed[@]} -ge 4 ] || fail "the program links no Qt library?"
for dep in "${needed[@]}"; do
    [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
done
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] || fail "no post-install script"
for granted in "$program" "$cli"; do
    grep -qF "\"$granted\"" "$work/control/postinst" || fail "post-install does not grant $granted"
done
# The command line links no GUI library.
! readelf -d "$work/root$cli" | grep -E 'libQt6(Gui|Widgets)' || fail "korvex-cli links a GUI library"

desktop-file-validate "$work/root/usr/share/applications/korvex.desktop" || fail "desktop entry"
grep -qx 'Categories=Network;Monitor;' "$work/root/usr/share/applications/korvex.desktop" \
    || fail "desktop entry categories"

# --- installed ----------------------------------------------------------------
# Only the package itself may be added: its dependencies are already here.
extra="$(apt-get -s install --no-install-recommends "$deb" 2>/dev/null | awk '/^Inst / && $2 != "'"$package"'" {print $2}')"
[ -z "$extra" ] || fail "installing would also add: $extra"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "install"; }

for granted in "$program" "$cli"; do
    getcap "$granted" | grep -q 'cap_net_raw=ep' || fail "no cap_net_raw on $granted: $(getcap "$granted")"
done
# Where the Help command looks, relative to the program.
[ -f "$(dirname "$program")/../share/korvex/Korvex.html" ] || fail "help page not installed"
[ "$has_panesweep" != 1 ] || [ -x /usr/bin/panesweep ] || fail "panesweep not installed"

useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    --comment "$marker" "$user"
as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups --reset-env --)
# A fresh network namespace has the kernel's default ping group range ("1 0": nobody
# may open datagram sockets), so there only the capability can give a socket. Its
# SETUP commands run as root inside it before the program runs as the user.
in_fresh_net() {
    local setup="$1"
    shift
    (cd / && unshare --net -- bash -c "$setup"' && exec "$@"' - "${as_user[@]}" "$@")
}
default_range='read -r low high </proc/sys/net/ipv4/ping_group_range && [ "$low $high" = "1 0" ]'

# check STATUS PATTERN COMMAND...: runs COMMAND and matches its status and output.
check() {
    local status=0 want_status="$1" pattern="$2"
    shift 2
    output="$("$@" 2>&1)" || status=$?
    printf '%s\n' "$output" | sed 's/^/  | /'
    [ "$status" = "$want_status" ] || fail "exit status $status, expected $want_status"
    [[ "$output" =~ $pattern ]] || fail "output does not match $pattern"
}

echo "As user $user:"
check 0 $'^ICMP echo socket: (datagram|raw)\nICMPv6 echo socket: (datagram|raw)$' "${as_user[@]}" "$program" --check
echo "As user $user where the ping group range allows nobody:"
check 0 $'^ICMP echo socket: raw\nICMPv6 echo socket: raw$' in_fresh_net "$default_range" "$program" --check
echo "korvex-cli as user $user:"
check 0 '^korvex-cli [0-9.]+$' "${as_user[@]}" "$cli" --version
check 0 $'^run_id,run_kind,.*\n1,ping,.*,127.0.0.1,127.0.0.1,1,answered,' "${as_user[@]}" "$cli" ping 127.0.0.1 -c 1 -W 1 --format csv

# Without the capability nothing opens there, and each fix that the program prints works.
mkdir "$work/bin"
copy="$work/bin/korvex"
cp "$program" "$copy" # a copy carries no capability
echo "A copy without the capability:"
check 1 "^ICMP echo socket: none"$'\n'".*sudo setcap cap_net_raw\+ep $copy"$'\n'"ICMPv6 echo socket: none\$" \
    in_fresh_net "$default_range" "$copy" --check
sysctl_fix="$(grep -o 'sysctl -w net.ipv4.ping_group_range="[0-9]* [0-9]*"' <<<"$output")" \
    || fail "no sysctl command in the fix"
setcap_fix="$(grep -o "setcap cap_net_raw+ep $copy" <<<"$output")"
cli_copy="$work/bin/korvex-cli"
cp "$cli" "$cli_copy"
echo "A copy of korvex-cli without the capability (nothing is sent):"
check 4 "^korvex-cli: no ICMP echo socket opens for this user\."$'\n'".*sudo setcap cap_net_raw\+ep $cli_copy\$" \
    in_fresh_net "$default_range" "$cli_copy" ping 127.0.0.1 -c 1
echo "The copy after: $sysctl_fix"
check 0 $'^ICMP echo socket: datagram\nICMPv6 echo socket: datagram$' in_fresh_net "${sysctl_fix/-w/-q -w}" "$copy" --check
echo "The copy after: $setcap_fix"
$setcap_fix
check 0 $'^ICMP echo socket: raw\nICMPv6 echo socket: raw$' in_fresh_net "$default_range" "$copy" --check

# --- removed ------------------------------------------------------------------
userdel "$user"
dpkg --purge "$package" >/dev/null
installed=0
! getent passwd "$user" >/dev/null || fail "user $user still there"
! getent group "$user" >/dev/null || fail "group $user still there"
! dpkg-query -W "$package" >/dev/null 2>&1 || fail "package still known to dpkg"
for f in "${expected[@]}"; do
    [ ! -e "${f#.}" ] || fail "${f#.} still there"
done
echo "Package built, installed, checked and removed."
