#!/usr/bin/env bash
# Installs every build, test and run-time dependency of the suite from Debian's packages.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libsqlitecpp-dev sqlite3
  libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libboost-dev rapidjson-dev libsimpleini-dev
  zlib1g-dev libzip-dev libqrencode-dev libpng-dev libhpdf-dev fonts-dejavu-core
  libhiredis-dev
  qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  redis-server poppler-utils zbar-tools socat curl
  dpkg-dev desktop-file-utils python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The OpenAPI validator of the API documents' test comes from npm: Debian 12 packages none for
# OpenAPI 3.0.
if ! command -v npm >/dev/null; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
command -v swagger-cli >/dev/null || $SUDO npm install -g --no-fund --no-audit @apidevtools/swagger-cli@4.0.4
