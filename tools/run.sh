#!/usr/bin/env bash
# Installs what is missing, configures, builds and starts the Kavlet window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target kavlet
exec build/src/app/kavlet "$@"
