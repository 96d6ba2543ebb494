#!/usr/bin/env bash
# History thumbnails (400 px longer side, with the file facts) of a 5120×2880 screenshot PNG and a
# 24 MP photograph JPEG, each a whole process: ours (build/test/benchmarks/AppHistoryThumbnail,
# the media library's own step) against vipsthumbnail, in one hyperfine run per file. Prints the
# mean times and ours ÷ vipsthumbnail (below 1: ours is faster); exits 1 when ours is slower.
#   Benchmarks/history-thumbnails.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
ours=$(realpath "$build/benchmarks/AppHistoryThumbnail")
[ -x "$ours" ] || { echo "history-thumbnails: build the AppHistoryThumbnail target first" >&2; exit 1; }
for tool in hyperfine vipsthumbnail ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "history-thumbnails: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -v error -y -f lavfi -i testsrc2=s=5120x2880 -frames:v 1 screen.png
ffmpeg -v error -y -f lavfi -i "testsrc2=s=6000x4000,noise=alls=24:allf=u" -frames:v 1 -q:v 3 photo.jpg
for name in screen.png photo.jpg; do
  # Each run starts without a thumbnail, so every run makes one.
  hyperfine --warmup 2 --min-runs 15 --prepare "rm -rf thumbs; mkdir thumbs" --export-json "$name.json" \
    -n ours "$ours $name thumbs" -n vipsthumbnail "vipsthumbnail $name -s 400 -o thumbs/vips.jpg" >/dev/null
done
python3 - <<'PY'
import json
status = 0
for name, label in (("screen.png", "5120×2880 PNG"), ("photo.jpg", "24 MP JPEG")):
    r = {x["command"]: x["mean"] for x in json.load(open(f"{name}.json"))["results"]}
    ratio = r["ours"] / r["vipsthumbnail"]
    print(f"{label}: ours {r['ours'] * 1000:.0f} ms, vipsthumbnail {r['vipsthumbnail'] * 1000:.0f} ms, ours ÷ vipsthumbnail {ratio:.2f}")
    if ratio > 1.05: status = 1
if status: print("history-thumbnails: ours is slower than vipsthumbnail")
raise SystemExit(status)
PY
