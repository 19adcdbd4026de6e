#!/usr/bin/env bash
# Runs a command beside a private Firebird 3 server: an instance made fresh
# for this run under a temporary folder (its own firebird.conf, security
# database, lock, temp and log folders), in network, mount and process
# namespaces of its own. Its 127.0.0.1:3050, and every port the command opens
# (dbtap's 3051), belong to this run alone. The machine's own Firebird server,
# its configuration, security database and log are neither used nor changed,
# and when the command ends every process of the run ends with it.
#
#   scripts/private-firebird.sh COMMAND [ARGUMENTS...]
#
# The command runs with
#   FIREBIRD             the private root; Firebird's client library reads its
#                        firebird.conf too (no wire compression, Srp and
#                        Legacy_Auth logins; wire encryption as below)
#   DBTAP_FB_WIRECRYPT   the server's and the clients' WireCrypt: the value
#                        given (Disabled, Enabled or Required), by default
#                        Disabled, so that every request can be read
#   FIREBIRD_LOCK, FIREBIRD_TMP   the private lock and temp folders
#   DBTAP_FB_PASSWORD    SYSDBA's password on the private server: the value
#                        given, or a fresh random one
# and its exit status is the script's. Needs root (namespaces; the server runs
# as the package's firebird user) and the packages firebird3.0-server and
# firebird3.0-utils (scripts/deps.sh e2e).
set -euo pipefail

if [[ ${DBTAP_PRIVATE_FIREBIRD:-} != inside ]]; then
  export DBTAP_PRIVATE_FIREBIRD=inside
  exec unshare --net --mount --pid --fork --kill-child --mount-proc --propagation private \
    "$0" "$@"
fi

port=3050
wire_crypt=${DBTAP_FB_WIRECRYPT:-Disabled}
package_root=$(echo /usr/lib/*/firebird/3.0)
say() { echo "private-firebird.sh: $*" >&2; }

(($# > 0)) || {
  say "usage: $0 COMMAND [ARGUMENTS...]"
  exit 2
}
case $wire_crypt in
  Disabled | Enabled | Required) export DBTAP_FB_WIRECRYPT=$wire_crypt ;;
  *)
    say "DBTAP_FB_WIRECRYPT must be Disabled, Enabled or Required, not '$wire_crypt'"
    exit 2
    ;;
esac
[[ -f $package_root/firebird.msg && -x /usr/sbin/firebird ]] || {
  say "Firebird 3 is not installed (scripts/deps.sh e2e installs it)"
  exit 1
}

ip link set lo up

work=$(mktemp -d /tmp/dbtap-firebird.XXXXXX)
root=$work/root
server=
stop_server() {
  [[ -n $server ]] || return 0
  kill -TERM "$server" 2>/dev/null || true
  for _ in $(seq 1 100); do # at most 10 s
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}
trap 'stop_server; rm -rf "$work"' EXIT

# The server and the embedded tools write their log into the package's log
# folder and keep run files in its run folder: within this mount namespace
# both are private folders of the run.
mkdir -p "$root" "$work/lock" "$work/tmp" "$work/log" "$work/run"
for folder in /var/log/firebird:"$work/log" /run/firebird3.0:"$work/run"; do
  [[ -d ${folder%%:*} ]] && mount --bind "${folder#*:}" "${folder%%:*}"
done

# Configuration and message files are read from the root folder; plugins
# from the package's own folders.
ln -s "$package_root/firebird.msg" "$package_root/intl" "$root/"
cat >"$root/firebird.conf" <<EOF
SecurityDatabase = $root/security3.fdb
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
ServerMode = Super
WireCrypt = $wire_crypt
WireCompression = false
AuthServer = Srp, Legacy_Auth
AuthClient = Srp, Legacy_Auth
UserManager = Srp, Legacy_UserManager
EOF
echo "security.db = $root/security3.fdb" >"$root/databases.conf"
: >"$root/plugins.conf"
export FIREBIRD=$root FIREBIRD_LOCK=$work/lock FIREBIRD_TMP=$work/tmp LANG=C

# Legacy_Auth reads only 8 characters of a password: keep it at 8.
password=${DBTAP_FB_PASSWORD:-$(head -c 6 /dev/urandom | base64 | tr '+/' 'xy')}
export DBTAP_FB_PASSWORD=$password

# A fresh security database, made the way Debian makes the package's own:
# created in embedded mode, then the package's security script.
security=$root/security3.fdb
echo "create database '$security';" | isql-fb -q
isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$security"
isql-fb -q -user SYSDBA "$security" <<EOF
create or alter user SYSDBA password '$password' using plugin Srp;
create or alter user SYSDBA password '$password' using plugin Legacy_UserManager;
commit;
EOF
chown -R firebird:firebird "$work"

setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird &
server=$!
for _ in $(seq 1 200); do # at most 20 s
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  say "the private server does not listen on 127.0.0.1:$port; its log:"
  tail -n 30 "$work"/log/* >&2 || true
  exit 1
fi
say "private server on 127.0.0.1:$port (root $root, WireCrypt = $wire_crypt)"

status=0
"$@" || status=$?
stop_server
exit "$status"
