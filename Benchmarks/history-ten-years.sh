#!/bin/sh
# Ten years of history (the 3,153,600-row database of the fuzz findings: a row every 100 s since
# 2015, every one of them past the 30-day window): the real application started on it under the X
# server in $DISPLAY. From the start, Super+Alt+H (the history panel) is pressed every 100 ms until
# the application answers it; meanwhile the resident memory is sampled every 100 ms until the
# retention pass has logged what it removed. The reference is Debian's sqlite3 shell removing the
# same rows in one statement from a copy of the same file (its time and peak resident memory).
# Every sample (seconds since the start, resident kB) is kept in $work/timeline.txt, so a peak
# can be placed against the launch, the answer and the pass.
#
# With PANEL=closed the key is pressed once more after the answer, which closes the panel again,
# so the pass runs with the panel closed.
#
# Usage: DISPLAY=:N [PANEL=closed] Benchmarks/history-ten-years.sh [build folder]   (default build/test)
# Needs: sqlite3, xdotool, GNU time; about 2 GB free in $TMPDIR.
set -eu
build=${1:-build/test}
app="$build/bin/brisklet-capture"
work=${TMPDIR:-/tmp}/brisklet-ten-years
mkdir -p "$work"
template="$work/template.sqlite"
if [ ! -s "$template" ]; then
  sqlite3 "$template" "PRAGMA journal_mode=OFF; CREATE TABLE captures (id TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, source TEXT NOT NULL, path TEXT NOT NULL, file_name TEXT NOT NULL, byte_size INTEGER, width REAL, height REAL, duration REAL, thumbnail_path TEXT, created REAL NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, screen_x REAL, screen_y REAL, screen_w REAL, screen_h REAL); WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < 3153599) INSERT INTO captures SELECT printf('%08X-0000-4000-8000-%012d', i, i), 'image', 'area', printf('/home/u/Pictures/Brisklet 캡처/캡처 %d.png', i), printf('캡처 %d.png', i), 123456, 1920, 1080, NULL, NULL, 1420070400 + i*100, 0, 0, 0, 1920, 1080 FROM n; CREATE INDEX captures_created ON captures(created DESC); CREATE INDEX captures_path ON captures(path); PRAGMA user_version=1;"
fi

# The reference first, so that no more than one copy of the file is on the disk at a time.
cp "$template" "$work/reference.sqlite"
reference=$( { /usr/bin/time -f "%e s %M kB" sqlite3 "$work/reference.sqlite" \
  "PRAGMA journal_mode=WAL; DELETE FROM captures WHERE deleted = 0 AND created < strftime('%s','now') - 30*86400;" ; } 2>&1 | tail -1)
rm -f "$work/reference.sqlite" "$work/reference.sqlite-wal" "$work/reference.sqlite-shm"

home="$work/home"
rm -rf "$home"
mkdir -p "$home/data/Brisklet Capture" "$home/config/Brisklet Capture" "$home/run"
chmod 700 "$home/run"
cp "$template" "$home/data/Brisklet Capture/History.sqlite"
echo '{"app.onboardingDone":true}' > "$home/config/Brisklet Capture/defaults.json"
logs="$home/state/Brisklet Capture/Logs"

now() { date +%s.%N; }
rss() { awk '/VmRSS/ {r = $2} END {print r + 0}' "/proc/$1/status" 2>/dev/null || echo 0; }
logged() { cat "$logs"/*.log 2>/dev/null | grep -c "$1" || true; }

start=$(now)
echo "started at $(date -u +%H:%M:%S.%N | cut -c1-12)"
BRISKLET_CAPTURE_HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb "$app" > "$work/app.txt" 2>&1 &
pid=$!
# The application never outlives the script, whatever ends it.
trap 'kill $pid 2>/dev/null || true' EXIT INT TERM
answered=""
idle=0 peak=0 peakAt=0 done=""
: > "$work/timeline.txt"
while :; do
  t=$(now)
  elapsed=$(echo "$t - $start" | bc)
  r=$(rss $pid)
  if [ "$r" -gt "$peak" ]; then peak=$r; peakAt=$elapsed; fi
  echo "$elapsed $r" >> "$work/timeline.txt"
  if [ -z "$answered" ]; then
    xdotool key super+alt+h 2>/dev/null || true
    if [ "$(logged '\[app\] command history.open')" -gt 0 ]; then
      answered=$elapsed
      if [ "${PANEL:-open}" = closed ]; then sleep 0.5; xdotool key super+alt+h 2>/dev/null || true; fi
    fi
  fi
  if [ -z "$done" ] && [ "$(logged 'retention removed')" -gt 0 ]; then done=$elapsed; fi
  # Idle: the memory once the launch has settled, before the pass has grown it (its first second).
  if [ "$idle" -eq 0 ] && [ -n "$answered" ]; then idle=$r; fi
  [ -n "$done" ] && [ -n "$answered" ] && break
  if [ "$(echo "$elapsed > 600" | bc)" -eq 1 ]; then echo "no answer within 600 s"; break; fi
  sleep 0.1
done
sleep 10
settled=$(rss $pid)
rows=$(sqlite3 "$home/data/Brisklet Capture/History.sqlite" "SELECT count(*) FROM captures")
kill $pid; wait $pid || true
launched=$(grep -h -m1 'launch ' "$logs"/*.log | cut -c12-23)
rm -rf "$home"

echo "hot key answered after:        ${answered} s"
echo "retention pass logged after:   ${done} s"
echo "resident at the answer:        $((idle / 1024)) MB"
echo "resident 10 s after the pass:  $((settled / 1024)) MB (idle)"
echo "peak resident during the pass: $((peak / 1024)) MB ($(((peak - settled) / 1024)) MB above idle) at ${peakAt} s"
echo "process start to launch:       ${launched} (log time of the launch line)"
echo "rows left:                     ${rows}"
echo "sqlite3 shell, one DELETE:     ${reference}"
