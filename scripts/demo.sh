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

# A receipt in the cloud service, issued there directly.
ID=$(curl -s "$SANDBOX_URL/api/v2/check/sale" -H 'authorization: Bearer demo-token' \
  --data-urlencode num_fiscal=4000123456 --data-urlencode total_sum=51.50 \
  --data-urlencode 'products[0][name]=Молоко 2,5% 900 г' --data-urlencode 'products[0][amount]=1' \
  --data-urlencode 'products[0][price]=51.50' --data-urlencode 'products[0][cost]=51.50' \
  --data-urlencode 'payments[0][code]=0' --data-urlencode 'payments[0][name]=Готівка' \
  --data-urlencode 'payments[0][sum]=51.50' | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')

echo
echo "\$ curl -s http://localhost:$PORT/api/v2/checks/$ID/json -H 'authorization: Bearer demo-token'"
curl -s "http://localhost:$PORT/api/v2/checks/$ID/json" -H 'authorization: Bearer demo-token'
echo
echo
echo "\$ curl -s -o receipt.png -w '%{http_code} %{content_type} %{size_download} bytes' http://localhost:$PORT/checks/$ID/qr -H 'authorization: Bearer demo-token'"
curl -s -o "$WORK/receipt.png" -w '%{http_code} %{content_type} %{size_download} bytes\n' \
  "http://localhost:$PORT/checks/$ID/qr" -H 'authorization: Bearer demo-token'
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
