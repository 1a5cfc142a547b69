#!/usr/bin/env bash
# Sets up the machine, builds the release preset and makes the Debian packages in
# build/default/packages: rivonex, tolvane, quedrin, libpaylink and libtermbridge.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
cpack --config build/default/CPackConfig.cmake -B build/default/packages
ls -1 build/default/packages/*.deb
