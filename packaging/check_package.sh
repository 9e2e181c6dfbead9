#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it as a shop's computer would take it:
# its files and declared dependencies, a program folder that runs wherever it is copied, and the
# installed front desk reaching its first-run window on a fresh folder.
# Usage: check_package.sh <build folder>
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/parvane-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/parvane_*.deb)

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./opt/parvane/Parvane ./opt/parvane/libBrovo_OCX.so.6 \
  ./opt/parvane/RechargePager.rmf ./opt/parvane/SalePager.rmf ./opt/parvane/TodaySum.rmf \
  ./opt/parvane/UnRecharge_z_Pager.rmf ./opt/parvane/UnRecharge_k_Pager.rmf \
  ./usr/include/brovo/Brovo_OCX.h ./usr/include/brovo/brovo_c.h \
  ./usr/share/applications/parvane.desktop ./usr/share/icons/hicolor/scalable/apps/parvane.svg \
  ./etc/parvane/parvane.ini ./etc/ld.so.conf.d/parvane.conf; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
[ ! -x "$build/bin/Sms" ] || grep -qxF ./opt/parvane/Sms <<<"$contents" || fail "the package lacks Sms"
# What the shop writes is never in the package, so an upgrade cannot replace it.
if grep -E '/(Option\.ini|DATA/.+)$' <<<"$contents"; then fail "the package carries shop data"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n fonts-noto-cjk \
  libsodium23 libpcsclite1; do
  grep -q "\b$d\b" <<<"$depends" || fail "Depends lacks $d: $depends"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './conffiles' || fail "no conffiles"

dpkg -x "$deb" "$work/root"
for program in "$work"/root/opt/parvane/Parvane "$work"/root/opt/parvane/Sms; do
  [ -e "$program" ] || continue
  runpath=$(readelf -d "$program" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  [ "$runpath" = '$ORIGIN' ] || fail "$(basename "$program") has the run path '$runpath'"
done

# A copy of the program folder elsewhere, without Option.ini: the first-run window opens.
cp -a "$work/root/opt/parvane" "$work/moved"
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
unset LD_LIBRARY_PATH QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1/Parvane" >"$1/../parvane.log" 2>&1 &
  pid=$!
  for _ in $(seq 240); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"SQL SERVER 数据库连接\""; then
      kill $pid; exit 0
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.25
  done
  kill $pid 2>/dev/null
  echo "FAIL: the first-run window did not open" >&2
  cat "$1/../parvane.log" >&2
  exit 1' _ "$work/moved"
echo "package checked: $(basename "$deb")"
