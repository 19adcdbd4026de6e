#!/usr/bin/env bash
# WARNING: this script changes the machine's own Firebird. It rewrites
# /etc/firebird/3.0/firebird.conf and sets SYSDBA's password in the system's
# security database. Use it only on a machine whose Firebird server is yours
# to change. The tests do not use it: they run a private server of their own
# (scripts/private-firebird.sh).
#
# Debian's Firebird 3 server on 127.0.0.1:3050 with a readable wire (no
# encryption, no compression), for watching real clients through dbtap.
#
#   scripts/firebird.sh start     install if missing, configure, set the test
#                                 password, start the server, wait for 3050
#   scripts/firebird.sh stop      stop the server this script started
#   scripts/firebird.sh running   exit 0 when the server this script started runs
#   scripts/firebird.sh password  print the SYSDBA test password
#
# Every step is idempotent: a second start finds the package installed, the
# configuration in place and the server running, and returns at once. stop
# ends only the fbguard whose pid this script recorded, never another server.
#
# The SYSDBA password is a test setting: DBTAP_FB_PASSWORD, default below.
# Legacy_Auth only uses the first 8 characters of a password, so keep it at
# 8 characters or fewer for both login plugins to agree.
set -euo pipefail

password=${DBTAP_FB_PASSWORD:-Tq7xZp2w}
conf=/etc/firebird/3.0/firebird.conf
security_db=/var/lib/firebird/3.0/system/security3.fdb
run_dir=/run/firebird3.0
guard_pid=$run_dir/dbtap-fbguard.pid
server_pid=$run_dir/dbtap-firebird.pid
port=3050
marker="# dbtap test server settings"

say() { echo "firebird.sh: $*"; }

install_packages() {
  local missing=()
  for pkg in firebird3.0-server firebird3.0-utils; do
    [[ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)" == "install ok installed" ]] ||
      missing+=("$pkg")
  done
  ((${#missing[@]})) || return 0
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # The package's own service start fails without systemd; that is expected.
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Comments out the package's bind address and appends our settings once,
# between marker lines, replacing an earlier copy of them.
configure() {
  local wanted
  wanted=$(
    cat <<EOF
$marker
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
WireCrypt = Disabled
WireCompression = false
AuthServer = Srp512, Srp384, Srp256, Srp, Legacy_Auth
AuthClient = Srp, Legacy_Auth
UserManager = Srp, Legacy_UserManager
$marker end
EOF
  )
  if grep -qxF "$marker" "$conf" && [[ "$(sed -n "/^$marker\$/,/^$marker end\$/p" "$conf")" == "$wanted" ]] &&
    ! grep -qE '^\s*RemoteBindAddress\s*=\s*localhost' "$conf"; then
    return 0
  fi
  say "configuring $conf"
  sed -i -E "/^$marker\$/,/^$marker end\$/d; s/^(\s*RemoteBindAddress\s*=\s*localhost)/#\1/" "$conf"
  printf '%s\n' "$wanted" >>"$conf"
}

# With the server stopped, sets the test password for both user managers by
# opening the security database directly as the firebird user.
set_password() {
  say "setting the SYSDBA test password"
  runuser -u firebird -- isql-fb -q -user SYSDBA "$security_db" <<EOF >/dev/null
create or alter user SYSDBA password '$password' using plugin Srp;
create or alter user SYSDBA password '$password' using plugin Legacy_UserManager;
commit;
exit;
EOF
}

guard_running() {
  [[ -f $guard_pid ]] || return 1
  local pid
  pid=$(<"$guard_pid")
  [[ $pid =~ ^[0-9]+$ ]] && [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == /usr/sbin/fbguard ]]
}

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

wait_port() {
  for _ in $(seq 1 100); do # at most 10 s
    port_open && return 0
    sleep 0.1
  done
  say "nothing listens on 127.0.0.1:$port after 10 s"
  return 1
}

start_server() {
  if port_open; then
    say "127.0.0.1:$port is taken by a server this script did not start"
    return 1
  fi
  install -d -o firebird -g firebird -m 0770 "$run_dir" /tmp/firebird
  rm -f "$guard_pid" "$server_pid"
  start-stop-daemon --start --background --make-pidfile --pidfile "$guard_pid" \
    --chuid firebird:firebird --exec /usr/sbin/fbguard -- -forever -pidfile "$server_pid"
  wait_port
}

stop_server() {
  if ! guard_running; then
    rm -f "$guard_pid" "$server_pid"
    return 0
  fi
  # SIGTERM to fbguard ends the server too; wait for both, bounded.
  start-stop-daemon --stop --quiet --pidfile "$guard_pid" --exec /usr/sbin/fbguard --retry TERM/10/KILL/5 || true
  if [[ -f $server_pid ]]; then
    local pid
    pid=$(<"$server_pid")
    for _ in $(seq 1 100); do
      [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == /usr/sbin/firebird ]] || break
      sleep 0.1
    done
  fi
  rm -f "$guard_pid" "$server_pid"
  say "stopped"
}

login_works() {
  timeout 20 fbsvcmgr "127.0.0.1/$port:service_mgr" -user SYSDBA -password "$password" \
    -info_server_version >/dev/null 2>&1
}

start() {
  install_packages
  configure
  if guard_running && port_open; then
    say "already running on 127.0.0.1:$port"
    return 0
  fi
  start_server
  if ! login_works; then
    # A fresh install has a random password: set ours once and restart.
    stop_server
    set_password
    start_server
    login_works || {
      say "SYSDBA cannot log in with the test password"
      return 1
    }
  fi
  say "running on 127.0.0.1:$port"
}

warn() {
  say "WARNING: this changes $conf and SYSDBA's password in $security_db"
}

case ${1:-} in
  start)
    warn
    start
    ;;
  stop) stop_server ;;
  running) guard_running && port_open ;;
  password) echo "$password" ;;
  *)
    echo "usage: $0 start|stop|running|password" >&2
    exit 2
    ;;
esac
