#!/usr/bin/env bash
# End-to-end check of the 64-bit dbtap.exe under Wine on a private X server,
# in a network namespace of its own (it binds 3051, the test server 3050):
#   1. a session through dbtap.exe reaches the test server unchanged, and its
#      replies the client; the log, read back from the window with Ctrl+A,
#      Ctrl+C, holds the expected lines (masked password, CR LF inside SQL);
#   2. a second dbtap.exe shows the bind error box (read and answered with
#      read_box.exe), owned by its task bar window, then its own window;
#   3. closing the window with clients connected closes them and ends the
#      program within the shutdown bound;
#   4. started again at once, while those connections still linger on 3051,
#      it binds the port (no error box).
#   tests/windows/e2e.sh BUILD_DIR          (run by scripts/stages/windows.sh)
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/wine-check.sh"

window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# The user clicks into a window (which activates it) and presses Alt+F4. Both
# copies open at the same place: the one to close is raised first.
close_window() {  # WINDOW, unless it has gone already
  xdotool windowraise "$1" 2>/dev/null || return 0
  xdotool mousemove --window "$1" 100 100 click 1 2>/dev/null || return 0
  xdotool windowfocus --sync "$1" 2>/dev/null || return 0
  xdotool key --clearmodifiers alt+F4
}

python3 "$here/session.py" serve 3050 &
pids+=($!)
start_dbtap "$build/app/dbtap.exe"
wait_for 100 listening 3050 || fail "the test server does not listen on 3050"

# 1. A traced session, and the log read back from the window.
python3 "$here/session.py" talk 3051 || fail "the session was not relayed unchanged"
form=$(window_named '^MainForm$')
[[ -n $form ]] || fail "no window captioned MainForm"
read_log() {
  xdotool windowfocus --sync "$form"
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.3
  xclip -o -selection clipboard 2>/dev/null > log.txt || true
  cmp -s log.txt "$here/expected-log.txt"
}
wait_for 50 read_log || { diff "$here/expected-log.txt" log.txt >&2 || true; fail "the log is not the expected trace"; }
echo "e2e: the session's trace read back from the window"

# 2. A second copy: the bind error box, then an idle window of its own.
"$WINE" "$build/app/dbtap.exe" &
second=$!
pids+=($second)
"$WINE" "$build/tests/windows/read_box.exe" Dbtap | tr -d '\r' > box.txt || fail "no error box"
printf 'text: %s\nicon: yes\nbuttons: OK\nowner: TApplication\n' \
  'Could not bind socket. Address and port are already in use.' > box-expected.txt
cmp -s box.txt box-expected.txt || { diff box-expected.txt box.txt >&2 || true; fail "wrong bind error box"; }
second_form() { xdotool search --onlyvisible --name '^MainForm$' | grep -vx "$form" | head -1; }
wait_for 100 second_form >/dev/null || fail "no window after the error box"
for attempt in 1 2 3 4 5; do
  close_window "$(second_form)"
  wait_for 20 ended "$second" && break
done
ended "$second" || fail "the second copy does not end"
echo "e2e: a second copy shows the bind error box, then its window"

# 3. Closing with clients connected.
python3 "$here/session.py" hold 3051 5 > hold.txt &
holder=$!
wait_for 100 grep -q holding hold.txt || fail "the clients were not relayed"
# The form hides itself as closing begins; the time is taken from then on.
# (A key sent while Wine still activates the window can be lost: press again.)
visible() { xdotool search --onlyvisible --name '^MainForm$' | grep -qx "$form"; }
hidden() { ! visible; }
for attempt in 1 2 3 4 5; do
  close_window "$form"
  wait_for 10 hidden && break
done
started=$(date +%s%N)
visible && fail "the window does not close"
wait_for 100 ended "$dbtap" || fail "dbtap.exe still runs 10 s after closing"
took=$((($(date +%s%N) - started) / 1000000))
wait "$holder"
grep -q 'closed 5 of 5' hold.txt || fail "clients left open: $(cat hold.txt)"
((took <= 5500)) || fail "closing took $took ms"
echo "e2e: closing with 5 clients connected ended in $took ms, every client closed"

# 4. Started again at once: its connections still linger on the port.
lingering=$(ss -Htan state time-wait state fin-wait-1 state fin-wait-2 state closing \
  state last-ack "( sport = :3051 )" | wc -l)
((lingering > 0)) || fail "no connection lingers on 3051: the restart proves nothing"
"$WINE" "$build/app/dbtap.exe" &
again=$!
pids+=($again)
started=$(date +%s%N)
wait_for 100 listening 3051 || fail "started again, dbtap.exe does not listen on 3051"
took=$((($(date +%s%N) - started) / 1000000))
# (Listening means the bind succeeded: the error box comes only when it fails.)
has_form() { [[ -n $(window_named '^MainForm$') ]]; }
wait_for 100 has_form || fail "started again, dbtap.exe shows no window"
form=$(window_named '^MainForm$')
for attempt in 1 2 3 4 5; do
  close_window "$form"
  wait_for 20 ended "$again" && break
done
ended "$again" || fail "the restarted dbtap.exe does not end"
echo "e2e: started again with $lingering connections lingering on 3051, listening after $took ms"
