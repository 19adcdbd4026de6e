#!/usr/bin/env bash
# Installs the npm packages of a folder's package-lock.json into its
# node_modules, unless they are there already: after every install a stamp in
# node_modules records the lock file's checksum, and a matching stamp skips
# the install.
#   scripts/node-modules.sh FOLDER
set -euo pipefail
folder=${1:?usage: $0 FOLDER}
stamp=$folder/node_modules/.dbtap-lock-sha256
wanted=$(sha256sum <"$folder/package-lock.json")
if [[ -f $stamp && "$(<"$stamp")" == "$wanted" ]]; then
  exit 0
fi
echo "node-modules.sh: installing the packages of $folder/package-lock.json"
(cd "$folder" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
echo "$wanted" >"$stamp"
