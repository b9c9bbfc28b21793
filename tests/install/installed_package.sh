#!/usr/bin/env bash
# Builds the .deb from a configured build folder, unpacks it into a scratch root and starts the
# installed "orvane" launcher on the display of the test run, as a user who installed it would.
# The installed tree is made read-only: the program must keep every file it writes in the user's data
# folder and nothing under the prefix may change. Usage: installed_package.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
orvane=""
cleanup() {
  [ -n "$orvane" ] && kill "$orvane" 2>/dev/null && wait "$orvane" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
deb=$(ls "$work"/out/orvane_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in qt6-translations-l10n qt6-qpa-plugins libqt6webenginecore6-bin libqt6webenginewidgets6 libcurl4 libsqlite3-0; do
  [[ ",$depends," == *"$needed"* ]] || fail "the package does not depend on $needed: $depends"
done

# Installed and purged again in a scratch dpkg root, the package takes every file of its own with it.
scratch="$work/dpkg-root"
mkdir -p "$scratch/var/lib/dpkg/updates" "$scratch/var/lib/dpkg/info"
touch "$scratch/var/lib/dpkg/status"
dpkg_scratch() { dpkg --root="$scratch" --admindir="$scratch/var/lib/dpkg" --force-depends --force-script-chrootless "$@"; }
dpkg_scratch -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "the package does not install"; }
[ -x "$scratch/usr/lib/orvane/Orvane" ] || fail "dpkg did not install the program"
dpkg_scratch --purge orvane >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "the package does not remove"; }
left=$(cd "$scratch" && find . -path ./var -prune -o ! -name . -print)
[ -z "$left" ] || fail "removing the package left: $left"

root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for f in bin/orvane lib/orvane/Orvane lib/orvane/OVConfig lib/orvane/OrvaneUpdate share/applications/orvane.desktop \
  share/metainfo/example.orvane.Orvane.metainfo.xml share/icons/hicolor/scalable/apps/orvane.svg \
  share/icons/hicolor/48x48/apps/orvane.png share/orvane/help/index.html share/orvane/defaults/SysInfo.tbk \
  share/orvane/defaults/data/Orvane.dat; do
  [ -e "$usr/$f" ] || fail "the package lacks /usr/$f"
done
[ "$(readlink "$usr/bin/orvane")" = ../lib/orvane/Orvane ] || fail "the launcher does not lead to the program"
# A new user's lists start full: the shipped directory has its entries, on the publisher's site.
site=$(sed -n 's/^ORVANE_DIRECTORY_SITE:STRING=//p' "$build/CMakeCache.txt")
grep -aq "$site/list/1.html" "$usr/share/orvane/defaults/data/Orvane.dat" \
  || fail "the shipped directory has no entries on $site"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/orvane.desktop" || fail "the desktop entry is not valid"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$usr/share/metainfo/example.orvane.Orvane.metainfo.xml" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "the AppStream metadata is not valid"; }
fi

# The shipped server settings point at this machine, where nothing answers; then the tree goes read-only.
printf '[Servers]\r\nUpdateServer=http://127.0.0.1:9\r\nWebSite=http://127.0.0.1:9\r\n' >>"$usr/share/orvane/Servers.ini"
chmod -R a-w "$usr"
listing() { (cd "$usr" && find . -printf '%p %s %T@ %m\n' | sort); }
before=$(listing)

home="$work/home"
data="$work/xdg-data"
mkdir -p "$home/Desktop" "$work/run"
chmod 700 "$work/run"
env HOME="$home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$work/run" \
  PATH="$usr/bin:$PATH" orvane >"$work/orvane.log" 2>&1 &
orvane=$!

window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --onlyvisible --pid "$orvane" --name 'Orvane V1.5' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  kill -0 "$orvane" 2>/dev/null || { cat "$work/orvane.log" >&2; fail "the installed Orvane ended"; }
  sleep 0.2
done
[ -n "$window" ] || { cat "$work/orvane.log" >&2; fail "the installed Orvane showed no window"; }

# The start writes its options once the directory is read; wait for that, not for a time.
for _ in $(seq 1 300); do
  grep -q '^IsHide=0' "$data/Orvane/SysOption.orv" 2>/dev/null && break
  sleep 0.2
done
grep -q '^IsHide=0' "$data/Orvane/SysOption.orv" 2>/dev/null || fail "no options written in $data/Orvane"
cmp -s "$data/Orvane/data/Orvane.dat" "$usr/share/orvane/defaults/data/Orvane.dat" \
  || fail "the data folder was not seeded with the installed directory"
[ -f "$data/Orvane/SysInfo.tbk" ] || fail "the data folder was not seeded with the version record"
[ -d "$data/Orvane/WebFiles" ] || fail "WebFiles was not made in the data folder"

# The desktop launcher names the launcher on the PATH and the theme's icon, so it outlives a move.
shortcut="$home/Desktop/Orvane.desktop"
for _ in $(seq 1 100); do [ -f "$shortcut" ] && break; sleep 0.1; done
grep -qx 'Exec="orvane"' "$shortcut" || fail "the desktop launcher does not start the installed launcher: $(cat "$shortcut")"
grep -qx 'Icon=orvane' "$shortcut" || fail "the desktop launcher does not show the theme's icon: $(cat "$shortcut")"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$shortcut" || fail "the desktop launcher is not valid"
fi

kill -TERM "$orvane"
wait "$orvane" || fail "the installed Orvane did not end cleanly"
orvane=""
[ "$(listing)" = "$before" ] || { diff <(echo "$before") <(listing) >&2; fail "something changed under the install prefix"; }
echo "installed package: window shown, data in $data/Orvane, nothing written under the prefix"
