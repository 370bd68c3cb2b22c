#!/usr/bin/env bash
# The program end to end: a connected screenshot against the simulated device and the fixture
# server (exit 0, language stored, no leak report), a second instance that leaves the first
# running, and the refusal without a display (exit 2). JUCE's instance lock is machine-wide
# (/var/tmp), so no other session of the program may run on the machine meanwhile; screenshot
# runs do not take it.
# Usage: app_smoke.sh <strumwell> <fixture_server> <fixture tree>
set -uo pipefail
app=$1 server=$2 tree=$3
work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$server" "$tree" 0 > "$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 50); do grep -q "Serving" "$work/server.out" && break; sleep 0.1; done
origin=$(sed -n 's/.* on \(http:[^ ]*\)\/$/\1/p' "$work/server.out" | head -1)
[ -n "$origin" ] || fail "the fixture server did not start"

export HOME="$work/home" TMPDIR="$work/tmp" STRUMWELL_SITE_URL="$origin/" STRUMWELL_ARCHIVE_URL="$origin"
export STRUMWELL_CONNECT_SETTLE_MS=200
mkdir -p "$HOME" "$TMPDIR"
xvfb=(xvfb-run -a -s "-screen 0 1600x1000x24")

echo "== connected screenshot"
timeout 90 "${xvfb[@]}" "$app" --state=connected-effect --screenshot="$work/connected.png" > "$work/run.out" 2>&1
rc=$?
[ $rc -eq 0 ] || { cat "$work/run.out"; fail "screenshot run exited $rc"; }
[ -s "$work/connected.png" ] || fail "no screenshot written"
grep -q 'name="language" val="en"' "$HOME/.config/VEXO Strumwell/VEXO Strumwell.settings" || fail "language not stored as en"
if grep -q "Leaked objects" "$work/run.out"; then grep "Leaked" "$work/run.out"; fail "leaks reported at exit"; fi

echo "== second instance"
lock="/var/tmp/juceAppLock_VEXO Strumwell"
if ! python3 -c 'import fcntl, sys; fcntl.lockf(open(sys.argv[1], "a"), fcntl.LOCK_EX | fcntl.LOCK_NB)' "$lock" 2>/dev/null; then
  echo "skipped: another session of the program holds the machine's instance lock"
else
timeout 90 "${xvfb[@]}" bash -c '
  "$0" > "$1/first.out" 2>&1 &
  first=$!
  sleep 4
  kill -0 $first || { echo "the first instance is not running"; exit 1; }
  timeout 20 "$0" > "$1/second.out" 2>&1 || { echo "the second instance failed: $?"; exit 1; }
  sleep 1
  kill -0 $first || { echo "the first instance went with the second"; exit 1; }
  kill $first
  wait $first 2>/dev/null
  exit 0' "$app" "$work" || fail "second instance"
fi

echo "== no display"
# A screenshot run takes no instance lock, so another session elsewhere cannot hide the answer.
env -u DISPLAY timeout 30 "$app" --screenshot="$work/none.png" > "$work/nodisplay.out" 2>&1
rc=$?
[ $rc -eq 2 ] || { cat "$work/nodisplay.out"; fail "without a display it exited $rc, not 2"; }
echo "app smoke: all passed"
