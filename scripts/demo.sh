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

# The connector's settings: its port, the cloud address, and a short wait for the cloud (3 s instead
# of 28), so that the outage below does not hold the demo up.
mkdir -p "$WORK/data"
printf '[APP]\nLOCAL_PORT=%s\nAPI_HOST=%s\nTIME_OUT=3\n' "$PORT" "$SANDBOX_URL" > "$WORK/data/config.ini"
build/default/connector/app/rivonex --headless --data-dir "$WORK/data" --log-dir "$WORK/logs" > "$WORK/rivonex.out" &
RIVONEX_PID=$!
for _ in $(seq 1 100); do grep -q listening "$WORK/rivonex.out" && break; sleep 0.1; done
cat "$WORK/rivonex.out"

# Sends a request as a till would; the answer comes out whole.
send() {
  curl -s "http://localhost:$PORT/api/v2/$1" -H 'authorization: Bearer demo-token' -H 'developer-id: demo' \
    -H 'Content-Type: application/json' -d "$2"
}

# Shows a request as a till would type it, then sends it; long Base64 values (receipt text, PDF,
# QR) are cut short on the screen.
ask() {
  local path="$1" body="$2"
  echo
  echo "\$ curl -s -i http://localhost:$PORT/api/v2/$path -H 'authorization: Bearer demo-token' -H 'developer-id: demo' -d '$body'"
  curl -s -i "http://localhost:$PORT/api/v2/$path" -H 'authorization: Bearer demo-token' -H 'developer-id: demo' \
    -H 'Content-Type: application/json' -d "$body" | tr -d '\r' | grep -E '^(HTTP/|shift-state)|^\{' |
    sed -E 's/"([A-Za-z_]+)":"([^"]{24})[^"]{16,}"/"\1":"\2..."/g'
}

# Decodes the text_print of an answer.
receipt_text() { grep -o '"text_print":"[^"]*"' | cut -d'"' -f4 | base64 -d | tr -d '\r'; }

# A shift through the connector: opening, a cash sale, an X report and the Z report.
ask shift '{"num_fiscal":"4000123456","action_type":"OPEN_SHIFT"}'
ask check/sale '{"num_fiscal":"4000123456","action_type":"Z_SALE","total_sum":"51.50",
  "products":[{"name":"Молоко 2,5% 900 г","amount":"1","price":"51.50","cost":"51.50"}],
  "payments":[{"code":"0","name":"Готівка","sum":"51.50","sum_provided":"100.00","sum_remains":"48.50"}]}'
ask shift/xReport '{"num_fiscal":"4000123456","no_pdf":"1"}'
echo
echo "The X report's text_print, decoded:"
send shift/xReport '{"num_fiscal":"4000123456","no_pdf":"1"}' | receipt_text

# An outage of the cloud: the sale waits TIME_OUT for it, then is issued offline in the same request,
# from a fiscal number the cloud reserved for the register in advance.
echo
echo "The cloud stops answering (the sandbox's outage switch):"
curl -s -X POST "$SANDBOX_URL/sandbox/outage" -d '{"on":true}'; echo
SALE2='{"num_fiscal":"4000123456","action_type":"Z_SALE","local_number":"2","total_sum":"23.00",
  "products":[{"name":"Хліб житній","amount":"1","price":"23.00","cost":"23.00"}],
  "payments":[{"code":"0","name":"Готівка","sum":"23.00","sum_provided":"23.00","sum_remains":"0.00"}]}'
ask check/sale "$SALE2"
echo
echo "The offline receipt's text_print, decoded (the till repeats the request: the stored receipt comes back):"
send check/sale "$SALE2" | receipt_text

# The cloud is back. The stored sale goes up at the next upload pass (every 5 minutes, or the
# cloud's ping_retry, and at each start); with the offline mode setting on, every offline operation
# starts one at once, as the cash input below does.
echo
echo "The cloud answers again:"
curl -s -X POST "$SANDBOX_URL/sandbox/outage" -d '{"on":false}'; echo
ask setting '{"num_fiscal":"ALL","name":"OFF_MODE_PRIORITY","value":"true"}'
ask check/service '{"num_fiscal":"4000123456","action_type":"SERVICE_INPUT","sum":"100.00"}'
ask setting '{"num_fiscal":"ALL","name":"OFF_MODE_PRIORITY","value":"false"}'
for _ in $(seq 1 100); do grep -q '200_RESPONSE(shift/switch-online,TO_ONLINE' "$WORK"/logs/*.log && break; sleep 0.2; done
echo
echo "The upload, from the log: the switch offline, the two operations in order, the switch back online:"
grep -E 'RESPONSE\(shift/switch-online|Вигружено' "$WORK"/logs/*.log | cut -c1-160
ask shift '{"num_fiscal":"4000123456","action_type":"Z_REPORT"}'
echo
echo "\$ curl -s -i http://localhost:$PORT/api/v2/no/such/method"
curl -s -i "http://localhost:$PORT/api/v2/no/such/method"
echo
echo
echo "Log of this run (lines cut at 200 characters):"
sleep 1.2
cut -c1-200 "$WORK"/logs/*.log
echo
echo "Stopping Rivonex (answers \"Rivonex зупиняється...\" for 17 s, then closes the database)..."
kill -TERM "$RIVONEX_PID"
wait "$RIVONEX_PID" && echo "Rivonex stopped."
RIVONEX_PID=
