#!/usr/bin/env bash
# Gathers a corpus of real images of every kind a user saves as PNG, then runs PngCorpus on it:
# our PNG writer against libpng level 6 and 9 and `optipng -o1`, image by image, failing when we
# write more bytes than libpng level 9 on any of them (or are slower than a quarter of libpng 6 on
# 2 MP and more).
#
#   wallpapers and gradients  packaged wallpapers (desktop-base, gnome-backgrounds, Plasma's)
#   photos                    Plasma's photographic wallpapers (JPEG)
#   artwork with alpha        Adwaita's 512 px icons, an alpha wallpaper
#   few colours               desktop-base's boot splash backgrounds (palette PNGs)
#   screenshots               taken here, on a private X server, of real applications' windows
#                             (xterm, xfce4-terminal, FeatherPad, xcalc) at 1920×1080 and 5120×2880
#
# Nothing is committed: the packages are installed and the screenshots taken at run time.
#
#   Benchmarks/png-corpus.sh [build-dir] [--runs N]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/test
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
bench=$build/benchmarks/PngCorpus
display=${PNG_CORPUS_DISPLAY:-:155}

packages=(desktop-base gnome-backgrounds plasma-workspace-wallpapers adwaita-icon-theme
          xvfb openbox xterm xfce4-terminal featherpad x11-apps imagemagick xdotool optipng)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  exec 9>/tmp/brisklet-install-deps.lock
  flock 9
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  exec 9>&-
fi
[ -x "$bench" ] || { echo "build PngCorpus first: cmake --build $build --target PngCorpus" >&2; exit 2; }

work=$(mktemp -d /tmp/brisklet-png-corpus.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

W=/usr/share/wallpapers
corpus=(
  "$W/MilkyWay/contents/images/5120x2880.png"          # smooth gradient, 5K
  "$W/Cascade/contents/images/3840x2160.png"           # smooth gradient, 4K
  /usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png  # gradient waves, 1080p
  /usr/share/backgrounds/gnome/adwaita-l.webp          # rendered wallpaper with grain, 4096²
  "$W/ColorfulCups/contents/images/2560x1600.jpg"      # photo
  "$W/Path/contents/images/2560x1600.jpg"              # photo
  "$W/SafeLanding/contents/images/5120x2880.jpg"       # photo, 5K
  "$W/Grey/contents/images/2560x1600.jpg"              # grey photo
  "$W/Kay/contents/images/5120x2880.png"               # artwork with alpha, 5K
  /usr/share/icons/Adwaita/512x512/devices/camera-web.png      # icon with alpha
  /usr/share/icons/Adwaita/512x512/mimetypes/image-x-generic.png
  /usr/share/plymouth/themes/lines/background.png      # few colours (palette)
  /usr/share/plymouth/themes/spacefun/background.png   # few colours (palette)
)

# Screenshots: a desktop with a wallpaper and real windows, as a user captures it.
shoot() {  # width height name
  local w=$1 h=$2 name=$3 scale=$(( $1 / 1920 ))
  [ "$scale" -lt 1 ] && scale=1
  Xvfb "$display" -screen 0 "${w}x${h}x24" -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  export DISPLAY=$display
  openbox >/dev/null 2>&1 & pids+=($!)
  display -window root -resize "${w}x${h}!" "$W/Altai/contents/images/5120x2880.png" >/dev/null 2>&1 || true
  local font=$(( 11 * scale ))
  xterm -geometry 100x40+20+20 -fa Monospace -fs "$font" -e sh -c 'ls -l /usr/bin | head -60; sleep 60' >/dev/null 2>&1 & pids+=($!)
  xterm -T bitmap-term -geometry 80x24+$(( w / 2 ))+$(( 40 * scale )) -e sh -c 'dmesg 2>/dev/null | head -30 || ls -la /etc; ps aux | head -30; sleep 60' >/dev/null 2>&1 & pids+=($!)
  xfce4-terminal --disable-server --geometry 110x35+$(( w / 3 ))+$(( h / 3 )) --font="Monospace $font" \
    -x sh -c 'ls -la /usr/share/doc | head -80; sleep 60' >/dev/null 2>&1 & pids+=($!)
  featherpad "$root/README.md" >/dev/null 2>&1 & pids+=($!)
  xcalc -geometry +$(( w - 300 * scale ))+$(( h - 500 * scale )) >/dev/null 2>&1 & pids+=($!)
  sleep 6
  # FeatherPad opens where it likes; put it on the right half.
  xdotool search --name FeatherPad windowmove $(( w / 2 )) $(( h / 2 )) windowsize $(( w * 2 / 5 )) $(( h * 2 / 5 )) >/dev/null 2>&1 || true
  sleep 1
  import -window root "$work/$name-desktop.png"
  # A plain terminal window with a bitmap font: a few colours only.
  import -window "$(xdotool search --name bitmap-term | head -1)" "$work/$name-bitmap-term.png" 2>/dev/null || true
  # One terminal filling the screen: what a capture of a maximised terminal holds.
  xfce4-terminal --disable-server --maximize --font="Monospace $font" \
    -x sh -c 'ls -la --color=always /usr/lib/x86_64-linux-gnu | head -400; sleep 60' >/dev/null 2>&1 & pids+=($!)
  sleep 4
  import -window root "$work/$name-terminal.png"
  for pid in "${pids[@]}"; do [ "$pid" = "$xvfb" ] || kill "$pid" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  pids=()
  unset DISPLAY
}
shoot 1920 1080 screen1080
shoot 5120 2880 screen5k
corpus+=("$work"/screen1080-*.png "$work"/screen5k-*.png)

[ -n "${PNG_CORPUS_KEEP:-}" ] && cp "$work"/*.png "$PNG_CORPUS_KEEP"/
status=0
"$bench" "$@" "${corpus[@]}" || status=$?
exit $status
