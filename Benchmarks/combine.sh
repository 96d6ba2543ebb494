#!/usr/bin/env bash
# Combining 20 screenshots into a 4-column grid with 16 px gaps: ours (build/test/benchmarks/
# AppImageCombine --combine, the flat result and the editable one) against ImageMagick's
# `montage -tile 4x -geometry +16+16`, each a whole process, in one hyperfine run; then the peak
# resident memory of each from /usr/bin/time. Prints the mean times, the ratios ours ÷ montage
# (below 1: ours is faster) and our peak against the canvas plus one decoded file per worker.
#   Benchmarks/combine.sh [build-dir] [width] [height]
# 20 pictures of 3840×2160 make a canvas of 167 MP, beyond the combiner's 100 MP: the default is
# 1920×1080 (a 42 MP canvas).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
width=${2:-1920}
height=${3:-1080}
ours=$(realpath "$build/benchmarks/AppImageCombine")
[ -x "$ours" ] || { echo "combine: build the AppImageCombine target first" >&2; exit 1; }
for tool in hyperfine montage ffmpeg python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "combine: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export BRISKLET_CAPTURE_HOME="$work/home"
# Twenty different frames of a test pattern with fine text, as screenshots have.
ffmpeg -v error -y -f lavfi -i "testsrc2=s=${width}x${height}:r=1" -frames:v 20 shot-%02d.png
files=$(echo shot-*.png)
mkdir -p flat editable

hyperfine --warmup 1 --min-runs 8 --export-json combine.json \
  -n ours "$ours --combine flat 4 16 $files" \
  -n ours-editable "$ours --combine editable 4 16 --editable $files" \
  -n montage "montage $files -tile 4x -geometry +16+16 -background none montage.png" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ours_kb=$(peak "$ours" --combine flat 4 16 $files)
editable_kb=$(peak "$ours" --combine editable 4 16 --editable $files)
montage_kb=$(peak montage $files -tile 4x -geometry +16+16 -background none montage.png)
result=$(ls flat/*.png | head -1)

WIDTH=$width HEIGHT=$height OURS_KB=$ours_kb EDITABLE_KB=$editable_kb MONTAGE_KB=$montage_kb RESULT="$result" \
python3 - <<'PY'
import json, os, struct
results = {r["command"]: r["mean"] for r in json.load(open("combine.json"))["results"]}
w, h = int(os.environ["WIDTH"]), int(os.environ["HEIGHT"])
with open(os.environ["RESULT"], "rb") as f:
    head = f.read(24)
cw, ch = struct.unpack(">II", head[16:24])
canvas = cw * ch * 4
workers = min(os.cpu_count() or 1, 8, 20)
budget = 1.5 * canvas + workers * w * h * 4
m = results["montage"]
print(f"20 × {w}×{h} PNG, 4 columns, gap 16: canvas {cw}×{ch}")
for name in ("ours", "ours-editable"):
    print(f"  {name}: {results[name] * 1000:.0f} ms, {results[name] / m:.2f}× montage ({m * 1000:.0f} ms)")
for name, key in (("ours", "OURS_KB"), ("ours-editable", "EDITABLE_KB"), ("montage", "MONTAGE_KB")):
    kb = int(os.environ[key])
    print(f"  {name} peak {kb / 1024:.0f} MB = {kb * 1024 / budget:.2f}× (1.5 × canvas + {workers} decoded files)")
PY
