#!/usr/bin/env bash
# Card thumbnails (480 px longer side) of a 5120×2880 screenshot PNG, a 24 MP photograph JPEG and
# the first frame of a 1080p H.264 movie, each a whole process that reads the file and writes a
# JPEG: ours (build/test/benchmarks/MediaThumbnail) against vipsthumbnail and
# `ffmpeg -frames:v 1 -vf scale`, in one hyperfine run per file. Prints mean times, the ratios
# ours ÷ reference (below 1: ours is faster) and checks that every result has the same longer side.
#   Benchmarks/thumbnails.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
ours="$build/benchmarks/MediaThumbnail"
[ -x "$ours" ] || { echo "thumbnails: build the MediaThumbnail target first" >&2; exit 1; }
for tool in hyperfine vipsthumbnail ffmpeg identify python3; do
  command -v "$tool" >/dev/null || { echo "thumbnails: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Fixtures made here: flat colour bars with text for the screen, the same with per-pixel noise
# for the photograph, a three-second test pattern for the movie.
ffmpeg -v error -y -f lavfi -i testsrc2=s=5120x2880 -frames:v 1 screen.png
ffmpeg -v error -y -f lavfi -i "testsrc2=s=6000x4000,noise=alls=24:allf=u" -frames:v 1 -q:v 3 photo.jpg
ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -t 3 -c:v libx264 -pix_fmt yuv420p movie.mp4
ours=$(cd - >/dev/null && realpath "$ours")

run() {  # name input, then the commands
  local name=$1 input=$2
  shift 2
  hyperfine --warmup 2 --min-runs 15 --export-json "$name.json" "$@" >/dev/null
}
run screen screen.png -n ours "$ours screen.png ours-screen.jpg 480" \
  -n vipsthumbnail "vipsthumbnail screen.png -s 480 -o vips-screen.jpg" \
  -n ffmpeg "ffmpeg -v error -y -i screen.png -frames:v 1 -vf scale=480:-1 ffmpeg-screen.jpg"
run photo photo.jpg -n ours "$ours photo.jpg ours-photo.jpg 480" \
  -n vipsthumbnail "vipsthumbnail photo.jpg -s 480 -o vips-photo.jpg" \
  -n ffmpeg "ffmpeg -v error -y -i photo.jpg -frames:v 1 -vf scale=480:-1 ffmpeg-photo.jpg"
run movie movie.mp4 -n ours "$ours movie.mp4 ours-movie.jpg 480" \
  -n ffmpeg "ffmpeg -v error -y -i movie.mp4 -frames:v 1 -vf scale=480:-1 ffmpeg-movie.jpg"

python3 - <<'PY'
import json, subprocess
status = 0
for name, label in (("screen", "5120×2880 PNG"), ("photo", "24 MP JPEG"), ("movie", "1080p H.264, first frame")):
    results = {r["command"]: r for r in json.load(open(f"{name}.json"))["results"]}
    ours = results["ours"]["mean"]
    cells = [f"ours {ours * 1000:.0f} ms"]
    for ref in ("vipsthumbnail", "ffmpeg"):
        if ref in results:
            t = results[ref]["mean"]
            cells.append(f"{ref} {t * 1000:.0f} ms (ours ÷ {ref} {ours / t:.2f})")
            if ours > t * 1.05: status = 1
    sides = set()
    for prefix in ("ours", "vips", "ffmpeg"):
        try:
            out = subprocess.run(["identify", "-format", "%w %h", f"{prefix}-{name}.jpg"], capture_output=True, text=True)
            if out.returncode == 0: sides.add(max(map(int, out.stdout.split())))
        except FileNotFoundError:
            pass
    cells.append("longer side " + "/".join(map(str, sorted(sides))))
    if sides != {480}: status = 1
    print(f"{label}: " + "; ".join(cells))
if status: print("thumbnails: ours is slower than a reference or a longer side differs")
raise SystemExit(status)
PY
