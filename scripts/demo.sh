#!/usr/bin/env bash
# Sets up the machine, builds Rivonex and the local fiscal sandbox, runs the connector against the
# sandbox and sends example requests. Everything lives in a temporary folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
PORT="${RIVONEX_PORT:-8001}"

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target rivonex fiscal-sandbox

WORK="$(mktemp -d)"
cleanup() {
  [ -n "${RIVONEX_PID:-}" ] && kill "$RIVONEX_PID" 2>/dev/null || true
  [ -n "${SANDBOX_PID:-}" ] && kill "$SANDBOX_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# The stand-in for the cloud fiscal service, on a free loopback port.
coproc SANDBOX { exec build/default/tools/fiscal-sandbox/fiscal-sandbox --port 0; }
SANDBOX_PID=$SANDBOX_PID
read -r -u "${SANDBOX[0]}" LINE
SANDBOX_URL="http://127.0.0.1:${LINE##* }"
echo "fiscal sandbox: $SANDBOX_URL"

# The connector's settings: its port and the cloud address.
mkdir -p "$WORK/data"
printf '[APP]\nLOCAL_PORT=%s\nAPI_HOST=%s\n' "$PORT" "$SANDBOX_URL" > "$WORK/data/config.ini"
build/default/connector/app/rivonex --headless --data-dir "$WORK/data" --log-dir "$WORK/logs" > "$WORK/rivonex.out" &
RIVONEX_PID=$!
for _ in $(seq 1 100); do grep -q listening "$WORK/rivonex.out" && break; sleep 0.1; done
cat "$WORK/rivonex.out"

# Shows a request as a till would type it, then sends it.
ask() {
  local path="$1" body="$2"
  echo
  echo "\$ curl -s -i http://localhost:$PORT/api/v2/$path -H 'authorization: Bearer demo-token' -H 'developer-id: demo' -d '$body'"
  curl -s -i "http://localhost:$PORT/api/v2/$path" -H 'authorization: Bearer demo-token' -H 'developer-id: demo' \
    -H 'Content-Type: application/json' -d "$body" | tr -d '\r' | grep -E '^(HTTP/|shift-state)|^\{'
}

# A shift through the connector: opening, a cash sale, an X report and the Z report.
ask shift '{"num_fiscal":"4000123456","action_type":"OPEN_SHIFT"}'
ask check/sale '{"num_fiscal":"4000123456","action_type":"Z_SALE","total_sum":"51.50",
  "products":[{"name":"Молоко 2,5% 900 г","amount":"1","price":"51.50","cost":"51.50"}],
  "payments":[{"code":"0","name":"Готівка","sum":"51.50","sum_provided":"100.00","sum_remains":"48.50"}]}'
ask shift/xReport '{"num_fiscal":"4000123456","no_pdf":"1"}'
echo
echo "The X report's text_print, decoded:"
curl -s "http://localhost:$PORT/api/v2/shift/xReport" -H 'authorization: Bearer demo-token' -H 'developer-id: demo' \
  -H 'Content-Type: application/json' -d '{"num_fiscal":"4000123456","no_pdf":"1"}' |
  grep -o '"text_print":"[^"]*"' | cut -d'"' -f4 | base64 -d | tr -d '\r'
ask shift '{"num_fiscal":"4000123456","action_type":"Z_REPORT"}'
echo
echo "\$ curl -s -i http://localhost:$PORT/api/v2/no/such/method"
curl -s -i "http://localhost:$PORT/api/v2/no/such/method"
echo
echo
echo "Log of this run:"
sleep 1.2
cat "$WORK"/logs/*.log
echo
echo "Stopping Rivonex (answers \"Rivonex зупиняється...\" for 17 s, then closes the database)..."
kill -TERM "$RIVONEX_PID"
wait "$RIVONEX_PID" && echo "Rivonex stopped."
RIVONEX_PID=
