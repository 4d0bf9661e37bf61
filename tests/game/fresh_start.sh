#!/bin/sh
# A first start in a brand-new home folder (no config, so the fullscreen branch
# at the desktop's size) either shows the game window and keeps its memory flat
# at the main menu for 20 s, or exits with a message.
# Usage: fresh_start.sh <rutvane> <home> offscreen|xvfb
#   offscreen  SDL's offscreen driver, as the other game tests run
#   xvfb       an X display whose only mode is 1280x720; the window must open
#              on it, not on a driver nobody sees
set -u
game=$1
home=$2
display=$3

if [ "$display" = xvfb ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$game" "$home" xvfb-inner
fi
rm -rf "$home"
mkdir -p "$home"

# 8 frames a second keep the test cheap; the main menu is drawn and presented
# all along. The run ends by itself after 28 s of loop tics.
if [ "$display" = offscreen ]; then
  export SDL_VIDEODRIVER=offscreen
else
  unset SDL_VIDEODRIVER
fi
XDG_DATA_HOME=$home SDL_AUDIODRIVER=dummy RV_TEST=1 "$game" --nosound --lock-fps 8 --quit-after-tics 3584 \
  2>"$home/stderr.txt" &
pid=$!
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

sleep 6
first=$(rss)
sleep 20
last=$(rss)
wait $pid
rc=$?

if [ "$rc" -ne 0 ]; then
  # Refusing is allowed, but only with a message saying why.
  if [ "$rc" -eq 1 ] && grep -q "Rutvane: " "$home/stderr.txt"; then
    echo "exited with a message: $(cat "$home/stderr.txt")"
    exit 0
  fi
  echo "rutvane exited with $rc and no message:"
  cat "$home/stderr.txt"
  exit 1
fi
log=$home/Rutvane/lastlog.txt
want=offscreen
[ "$display" = offscreen ] || want=x11
if ! grep -q "Video driver: $want" "$log"; then
  echo "the window did not open on the $want driver:"
  grep "Video driver" "$log"
  exit 1
fi
if [ -z "$first" ] || [ -z "$last" ]; then
  echo "the game was not running 6 s and 26 s after its start"
  exit 1
fi
echo "resident memory at 6 s: $first kB, at 26 s: $last kB"
# Flat: less than 16 MB more after 20 s at the menu (the fault grew by
# tens of megabytes a second).
if [ $((last - first)) -gt 16384 ]; then
  echo "memory grew by $((last - first)) kB in 20 s"
  exit 1
fi
exit 0
