#!/usr/bin/env bash
# The settings window's first paint in a fresh process, as the user meets it the first time it
# opens (fonts, icons and styles not loaded yet): AppSettingsWindow --first-open <pane>, run 15
# times per pane. Prints the median milliseconds and the ratio to the 150 ms budget (below 1:
# within it). The warm figures are the OpenToFirstPaint rows of AppSettingsWindow itself.
#   Benchmarks/settings-first-open.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
bench="$build/benchmarks/AppSettingsWindow"
[ -x "$bench" ] || { echo "settings-first-open: build the AppSettingsWindow target first" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
for pane in general capture after cards ocr; do
  times=()
  for _ in $(seq 15); do times+=("$("$bench" --first-open "$pane" 2>/dev/null | tail -1)"); done
  printf '%s\n' "${times[@]}" | sort -n | awk -v pane="$pane" '
    { t[NR] = $1 } END { m = t[int((NR + 1) / 2)]; printf "%-8s median %7.1f ms  budget_ratio %.2f\n", pane, m, m / 150 }'
done
