#!/usr/bin/env bash
# scripts/node-modules.sh with a stand-in npm that notes its calls: it
# installs when node_modules is missing or the lock file changed, and only
# then; a failed install is tried again next time.
#   tests/scripts/node-modules-test.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?usage: $0 SOURCE_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/project"
cat >"$scratch/bin/npm" <<FAKE
#!/bin/sh
echo "\$*" >>"$scratch/calls"
[ -z "\$NPM_FAILS" ] || exit 1
mkdir -p node_modules
FAKE
chmod +x "$scratch/bin/npm"
export PATH=$scratch/bin:$PATH

calls() { if [[ -f $scratch/calls ]]; then wc -l <"$scratch/calls"; else echo 0; fi; }
install_expecting() {
  "$source_dir/scripts/node-modules.sh" "$scratch/project" >/dev/null || true
  [[ $(calls) == "$2" ]] || {
    echo "FAILED: $1: $(calls) npm calls, expected $2"
    exit 1
  }
}

echo '{"lockfileVersion": 3, "packages": {"a": "1"}}' >"$scratch/project/package-lock.json"
install_expecting "first install" 1
install_expecting "lock file unchanged" 1
install_expecting "again unchanged" 1
echo '{"lockfileVersion": 3, "packages": {"a": "2"}}' >"$scratch/project/package-lock.json"
install_expecting "lock file changed" 2
install_expecting "changed lock installed" 2
rm -rf "$scratch/project/node_modules"
install_expecting "node_modules removed" 3
echo '{"lockfileVersion": 3, "packages": {"a": "3"}}' >"$scratch/project/package-lock.json"
NPM_FAILS=1 install_expecting "failing install" 4
install_expecting "after a failed install" 5
install_expecting "after a good install" 5
echo passed
