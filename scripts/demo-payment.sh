#!/usr/bin/env bash
# Sets up the machine, builds Tolvane and the terminal simulators, and takes card payments through
# Tolvane's payment API with curl: a payment, a refund and a cancel on the virtual test terminal,
# then on the JSON terminal simulator over a pseudo-terminal, then on the Norvel terminal simulator
# through the TermBridge component registered with regcomp. Everything lives in a
# temporary folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
INSTANCE="${TOLVANE_INSTANCE:-1}"
PORT=$((8004 + INSTANCE))
GUID='{5C1E0A0D-3F4B-4C9E-9D7A-2B8E6F1A0C11}'
GUID_Q='%7B5C1E0A0D-3F4B-4C9E-9D7A-2B8E6F1A0C11%7D'

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tolvane terminal-sim regcomp termbridge norvel-sim

WORK="$(mktemp -d)"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" \
  XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_RUNTIME_DIR" "$WORK/tv" "$WORK/ports"
cleanup() {
  [ -n "${TOLVANE_PID:-}" ] && kill "$TOLVANE_PID" 2>/dev/null || true
  [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null || true
  [ -n "${NORVEL_PID:-}" ] && kill "$NORVEL_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Starts tolvane without a window with the given settings and waits for its terminal.
start_tolvane() {
  printf '[APP]\nAPP_ID=%s\nAUTO_CONNECT=true\n%b' "$GUID" "$1" > "$WORK/tv/${INSTANCE}config.ini"
  SERIAL_PORT_DIR="$WORK/ports" build/default/bin/tolvane --headless --config-dir "$WORK/tv" "p$INSTANCE" \
    > "$WORK/tolvane.out" &
  TOLVANE_PID=$!
  for _ in $(seq 1 100); do grep -q 'Термінал підключений\|TTerminalController' "$WORK/tolvane.out" && break; sleep 0.1; done
  cat "$WORK/tolvane.out"
}

stop_tolvane() {
  kill -TERM "$TOLVANE_PID"
  wait "$TOLVANE_PID" || true
  TOLVANE_PID=
}

# Shows a request as a till would type it, then sends it.
ask() {
  echo
  echo "\$ curl -s -i $*"
  curl -s -i "$@" | tr -d '\r' | grep -E '^HTTP/|^\{'
}

# The rrn of an answer.
rrn_of() { grep -o '"rrn":"[^"]*"' | cut -d'"' -f4; }

pay_round() {
  ask "http://localhost:$PORT/api/v1/pay/$GUID_Q"
  ask -X POST "http://localhost:$PORT/api/v1/pay" -H 'Content-Type: application/json' \
    -d "{\"guid\":\"$GUID\",\"sum\":125.50,\"action_type\":\"PAY\"}"
  local rrn
  rrn=$(curl -s -X POST "http://localhost:$PORT/api/v1/lastpay?guid=$GUID_Q" | rrn_of)
  echo
  echo "A refund of part of that payment (rrn $rrn):"
  ask -X POST "http://localhost:$PORT/api/v1/pay?guid=$GUID_Q&sum=25.50&action_type=RETURN&rrn=$rrn"
  echo
  echo "A payment, then its cancel: the till returns the whole amount with the payment's rrn."
  rrn=$(curl -s -X POST "http://localhost:$PORT/api/v1/pay?guid=$GUID_Q&sum=40&action_type=PAY" | rrn_of)
  ask -X POST "http://localhost:$PORT/api/v1/pay?guid=$GUID_Q&sum=40&action_type=RETURN&rrn=$rrn"
  ask -X POST "http://localhost:$PORT/api/v1/lastpay?guid=$GUID_Q"
}

echo "=== The virtual test terminal (it approves everything after about 2 s) ==="
start_tolvane 'TERMINAL_IND=0\n'
pay_round
echo
echo "Refusals: another identifier, an amount that is no number, an unknown action:"
ask -X POST "http://localhost:$PORT/api/v1/pay?guid=%7Bother%7D&sum=1&action_type=PAY"
ask -X POST "http://localhost:$PORT/api/v1/pay?guid=$GUID_Q&sum=12,5.0&action_type=PAY"
ask -X POST "http://localhost:$PORT/api/v1/pay?guid=$GUID_Q&sum=1&action_type=SELL"
stop_tolvane

echo
echo "=== The JSON terminal simulator on a pseudo-terminal, as COM5 ==="
# The simulator takes its rules on standard input (here a pipe the demo keeps open) and prints the
# requests it received.
mkfifo "$WORK/sim.in"
build/default/tools/terminal-sim/terminal-sim --link "$WORK/ports/COM5" --vendor Pelko --model A80 \
  < "$WORK/sim.in" > "$WORK/sim.out" &
SIM_PID=$!
exec 3> "$WORK/sim.in"
for _ in $(seq 1 50); do grep -q '^PORT' "$WORK/sim.out" && break; sleep 0.1; done
echo "terminal-sim: $(head -1 "$WORK/sim.out")"
start_tolvane 'TERMINAL_IND=4\nCOM_PORT_IND=4\nSPEED_IND=9\n'
pay_round
echo
echo "The customer cancels the next payment on the terminal:"
echo 'once Purchase=cancel' >&3
sleep 0.2
ask -X POST "http://localhost:$PORT/api/v1/pay?guid=$GUID_Q&sum=99.90&action_type=PAY"
echo
echo "The card is declined:"
echo 'once Purchase=decline:Недостатньо коштів' >&3
sleep 0.2
ask -X POST "http://localhost:$PORT/api/v1/pay?guid=$GUID_Q&sum=99.90&action_type=PAY"
stop_tolvane
echo
echo "What the terminal received (its requests as they came over the line):"
echo quit >&3
wait "$SIM_PID" || true
SIM_PID=
grep '^REQUEST' "$WORK/sim.out" | cut -c1-160

echo
echo "=== A Norvel NT250 through the TermBridge.BankLib component, on the Norvel simulator as COM6 ==="
build/default/bin/regcomp build/default/bin/libtermbridge.so
mkfifo "$WORK/norvel.in"
build/default/tools/norvel-sim/norvel-sim --link "$WORK/ports/COM6" < "$WORK/norvel.in" > "$WORK/norvel.out" &
NORVEL_PID=$!
exec 4> "$WORK/norvel.in"
for _ in $(seq 1 50); do grep -q '^PORT' "$WORK/norvel.out" && break; sleep 0.1; done
start_tolvane 'TERMINAL_IND=2\nCOM_PORT_IND=5\nSPEED_IND=9\n'
pay_round
echo
echo "The card is declined:"
echo 'once decline=51:Недостатньо коштів' >&4
sleep 0.2
ask -X POST "http://localhost:$PORT/api/v1/pay?guid=$GUID_Q&sum=99.90&action_type=PAY"
stop_tolvane
echo
echo "What the terminal received (tag=value of each request):"
echo quit >&4
wait "$NORVEL_PID" || true
NORVEL_PID=
grep '^REQUEST' "$WORK/norvel.out" | cut -c1-160
