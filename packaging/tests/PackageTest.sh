#!/usr/bin/env bash
# Builds the Debian packages from a build tree, installs them with dpkg into a throw-away root,
# checks what they installed file by file, starts each program as its systemd user unit would and
# stops it as the unit would, then removes the packages and checks that nothing is left.
#   PackageTest.sh BUILD_DIR VERSION
set -euo pipefail
BUILD="$1"
VERSION="$2"
LIBDIR=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
WORK="$(mktemp -d)"
ROOT="$WORK/root"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== packages"
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/packages" > "$WORK/cpack.log" || { cat "$WORK/cpack.log"; fail "cpack"; }
PACKAGES=(libpaylink libtermbridge quedrin rivonex tolvane)
for p in "${PACKAGES[@]}"; do
  [ -f "$WORK/packages/${p}_${VERSION}_amd64.deb" ] || fail "no package $p"
done
depends() { dpkg-deb -f "$WORK/packages/${1}_${VERSION}_amd64.deb" Depends; }
# Dependencies on Debian's packages come from what each program links.
for pair in "rivonex:libsqlite3-0" "rivonex:libhpdf-2.3.0" "rivonex:libqt6widgets6" "rivonex:fonts-dejavu-core" \
            "quedrin:libqt6printsupport6" "tolvane:libpaylink (= $VERSION)" "tolvane:libtermbridge (= $VERSION)" \
            "libpaylink:libssl3"; do
  depends "${pair%%:*}" | grep -qF "${pair#*:}" || fail "${pair%%:*} does not depend on ${pair#*:}: $(depends "${pair%%:*}")"
done

echo "== install into $ROOT"
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates"
touch "$ROOT/var/lib/dpkg/status"
# The root has no Debian libraries of its own: the machine's serve, and the suite's from the root.
export LD_LIBRARY_PATH="$ROOT/$LIBDIR"
dpkg --root="$ROOT" --force-script-chrootless --force-depends -i "$WORK"/packages/*.deb > "$WORK/dpkg.log" 2>&1 ||
  { cat "$WORK/dpkg.log"; fail "dpkg -i"; }

installed() { (cd "$ROOT" && find . -path ./var/lib/dpkg -prune -o -type f -print | sed 's|^\./||' | sort); }
EXPECTED="$(sort <<LIST
usr/bin/quedrin
usr/bin/regcomp
usr/bin/rivonex
usr/bin/tolvane
usr/include/paylink.h
$LIBDIR/libkalmexax.so
$LIBDIR/libpaylink.so
$LIBDIR/libtermbridge.so
usr/lib/systemd/user/quedrin.service
usr/lib/systemd/user/rivonex.service
usr/lib/systemd/user/tolvane.service
usr/share/applications/quedrin.desktop
usr/share/applications/rivonex.desktop
usr/share/applications/tolvane.desktop
usr/share/components.ini
usr/share/icons/hicolor/scalable/apps/quedrin.svg
usr/share/icons/hicolor/scalable/apps/rivonex.svg
usr/share/icons/hicolor/scalable/apps/tolvane.svg
LIST
)"
diff <(echo "$EXPECTED") <(installed) || fail "installed files differ (< expected, > installed)"
for entry in "$ROOT"/usr/share/applications/*.desktop; do desktop-file-validate "$entry" || fail "$entry"; done
for section in TermBridge.SignLib TermBridge.SignLib.1 TermBridge.BankLib TermBridge.BankLib.1 \
               KalmexAx.TerminalControl KalmexAx.TerminalControl.1; do
  grep -qx "\[$section\]" "$ROOT/usr/share/components.ini" || fail "$section not registered"
done
grep -qx "Library=$ROOT/$LIBDIR/libtermbridge.so" "$ROOT/usr/share/components.ini" || fail "registry library path"

echo "== the user units"
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR/run"
chmod 700 "$HOME_DIR/run"
export HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" XDG_CONFIG_HOME="$HOME_DIR/config" \
  XDG_STATE_HOME="$HOME_DIR/state" XDG_DATA_HOME="$HOME_DIR/data" XDG_DATA_DIRS="$ROOT/usr/share"
unset DISPLAY WAYLAND_DISPLAY
unit_value() { sed -n "s/^$2=//p" "$ROOT/usr/lib/systemd/user/$1.service"; }
# Starts a program as its unit's ExecStart does; its process id in STARTED.
start_unit() {
  local command
  command="$(unit_value "$1" ExecStart)"
  [ "$(unit_value "$1" Restart)" = on-failure ] || fail "$1: Restart is not on-failure"
  [ "$(unit_value "$1" KillSignal)" = SIGTERM ] || fail "$1: KillSignal is not SIGTERM"
  # shellcheck disable=SC2086
  "$ROOT"$command > "$WORK/$1.out" 2>&1 &
  STARTED=$!
  PIDS+=("$STARTED")
}
# Sends SIGTERM as the unit's stop does and checks the orderly end within its stop time-out.
stop_unit() {
  local limit waited=0
  limit="$(unit_value "$1" TimeoutStopSec)"
  kill -TERM "$2"
  while kill -0 "$2" 2>/dev/null; do
    [ "$waited" -lt $((limit * 10)) ] || fail "$1 did not stop within ${limit} s"
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$2" || fail "$1 ended with status $?: $(cat "$WORK/$1.out")"
}
wait_for_port() {
  for _ in $(seq 1 200); do curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0; sleep 0.1; done
  fail "nothing answers on port $1: $(cat "$WORK/$2.out")"
}

RIVONEX_PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$XDG_DATA_HOME/Rivonex_R"
printf '[APP]\nLOCAL_PORT=%s\n' "$RIVONEX_PORT" > "$XDG_DATA_HOME/Rivonex_R/config.ini"
start_unit rivonex
RIVONEX_PID=$STARTED
wait_for_port "$RIVONEX_PORT" rivonex
answer="$(curl -s "http://127.0.0.1:$RIVONEX_PORT/api/v2/nowhere")"
[ "$answer" = '{"message":"Відсутній метод \"nowhere\"","type":"ERROR"}' ] || fail "rivonex answered $answer"

# Tolvane's instance 0 with the virtual terminal, connected at start.
mkdir -p "$XDG_CONFIG_HOME/Tolvane"
printf '[APP]\nAPP_ID={P}\nAUTO_CONNECT=true\nTERMINAL_IND=0\n' > "$XDG_CONFIG_HOME/Tolvane/config.ini"
start_unit tolvane
TOLVANE_PID=$STARTED
wait_for_port 8004 tolvane
answer="$(curl -s "http://127.0.0.1:8004/api/v1/pay/%7BP%7D")"
[ "$answer" = '{"message":"TEST OK (123456789)"}' ] || fail "tolvane answered $answer"

start_unit quedrin
QUEDRIN_PID=$STARTED
sleep 1
kill -0 "$QUEDRIN_PID" || fail "quedrin ended: $(cat "$WORK/quedrin.out")"

stop_unit quedrin "$QUEDRIN_PID"
stop_unit tolvane "$TOLVANE_PID"
stop_unit rivonex "$RIVONEX_PID"

echo "== remove"
dpkg --root="$ROOT" --force-script-chrootless --force-depends --purge "${PACKAGES[@]}" > "$WORK/dpkg-remove.log" 2>&1 ||
  { cat "$WORK/dpkg-remove.log"; fail "dpkg --purge"; }
left="$(installed)"
[ -z "$left" ] || fail "left after removal: $left"
echo "PASS"
