#!/usr/bin/env bash
# Builds dbtap and starts it: it listens on 3051 and relays to 127.0.0.1:3050.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
scripts/build.sh build
if [[ -x build/app/dbtap ]]; then
  exec build/app/dbtap "$@"
fi
echo "run.sh: everything is built; the window program is not there yet."
