#!/bin/bash
# Starts the program in a private home on a virtual display, waits for its first painted main
# window and takes a screenshot of the whole screen; then closes the program.
#   Tools/shellshot/screenshot.sh [build folder, build/release by default] [output PNG,
#                                 tavelor-main-window.png] [screen, 1280x800]
#                                 [storyboard|welcome|options|database|movie|menu=<n>|importing|
#                                  infopanel|secondstart|skipped|browse|watched|slideshow]
# With "storyboard" the window opens with its storyboard pane and without the menu bar; "welcome"
# is the first start with its welcome pages; "options", "database" and "movie" open Tools > Options,
# Tools > Database and Help > Welcome Pages from the menu bar (keys typed with xdotool); with
# "menu=<n>" the n-th popup of the menu bar (0 File ... 6 Help) is open in the screenshot.
# With "importing" the program is given a folder of 40 generated pictures, then a named pipe that
# no one writes, which holds the import at its last file: the screenshot shows the import's
# progress (the tips panel and the progress popup), and the program is killed.
# "infopanel" opens View > Information Panel; "secondstart" starts a maximized window, then starts
# the program again with a picture, which the running window takes (it stays maximized);
# "skipped" imports a folder of pictures and a named .mp4 file: the screenshot shows the report of
# the file not taken.
# "browse" imports pictures in three folders (or the folder SHOT_MEDIA names, when set) and selects
# a few thumbnails with a click and Ctrl+clicks: the library as a photo browser (one group until the
# media tree, which groups by folder, is built).
# "watched" starts with the Pictures folder watched and Music imported once (MediaDetect.cfg) and
# opens File > Watched Folders: the page with the folders' marks.
# "slideshow" imports the same pictures as "browse", clicks a thumbnail and the Slideshow button,
# moves on with the Right key and takes the screenshot mid-show with the bar and its strip shown.
# A window manager frames the window where openbox is installed (bench/packages.txt).
set -euo pipefail
build=${1:-build/release}
out=${2:-tavelor-main-window.png}
screen=${3:-1280x800}
mode=${4:-}
program="$build/bin/tavelor"
[ -x "$program" ] || { echo "no $program: build the tavelor target first" >&2; exit 1; }
program=$(realpath "$program")
out=$(realpath -m "$out")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data/Dravisk"
keys=
clicks=
open_menu=
case "$mode" in
  storyboard) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nOpenStoryBoard=1\nMenuOn=0\n' > "$home/data/Dravisk/Main.cfg" ;;
  welcome) ;;
  options) keys='alt+t o' ;;
  database) keys='alt+t d' ;;
  movie) keys='alt+h w' ;;
  infopanel) keys='alt+v i' ;;
  watched)
    keys='alt+f w'
    mkdir -p "$home/Pictures/2024 Summer" "$home/Music" "$home/Documents"
    convert -seed 7 -size 480x360 plasma: -blur 0x2 "$home/Pictures/2024 Summer/IMG_2001.jpg"
    printf '[Main]\nTreeSelPath=%s\nTotal=2\n[Node0]\nPath=%s\nStatus=2\n[Node1]\nPath=%s\nStatus=1\n' \
      "$home/Pictures/2024 Summer" "$home/Pictures" "$home/Music" > "$home/data/Dravisk/MediaDetect.cfg" ;;
  secondstart) printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nMainWndWidth=4000\nMainWndHeight=4000\n' > "$home/data/Dravisk/Main.cfg" ;;
  menu=*)
    # Where each popup's entry of the English menu bar stands, in pixels from the window's left edge.
    entries=(14 50 104 146 192 242 290)
    open_menu=${entries[${mode#menu=}]} ;;
esac
# Every start but the first-start one is a later start: the welcome pages do not come.
[ -f "$home/data/Dravisk/Main.cfg" ] || [ "$mode" = welcome ] ||
  printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\n' > "$home/data/Dravisk/Main.cfg"
arguments=""
second=""
if [ "$mode" = secondstart ] || [ "$mode" = skipped ]; then
  pictures="$home/Pictures/2024-07-14 Summer holiday"
  mkdir -p "$pictures"
  for i in 1 2 3; do
    convert -seed "$i" -size 480x360 plasma: -blur 0x2 "$pictures/IMG_$((1000 + i)).jpg"
  done
  if [ "$mode" = skipped ]; then
    printf '\0\0\0\30ftypisom' > "$home/Pictures/Beach.mp4"
    arguments="'$pictures' '$home/Pictures/Beach.mp4'"
  else
    second="'$pictures/IMG_1001.jpg'"
  fi
fi
if [ "$mode" = browse ] || [ "$mode" = slideshow ]; then
  if [ -n "${SHOT_MEDIA:-}" ]; then
    arguments="'$(realpath "$SHOT_MEDIA")'"
  else
    n=0
    for folder in "2024-07-14 Summer holiday" "2024-09-02 Mountains" "2024-12-24 Christmas"; do
      mkdir -p "$home/Pictures/$folder"
      for i in $(seq 1 9); do
        n=$((n + 1))
        convert -seed "$n" -size 640x480 plasma: -blur 0x3 "$home/Pictures/$folder/IMG_$((1000 + n)).jpg"
      done
      arguments="$arguments '$home/Pictures/$folder'"
    done
  fi
  # Clicks on thumbnails of the first rows: one, then two more with Ctrl.
  clicks='340 230 - 740 230 ctrl 540 400 ctrl'
  # The slideshow: a thumbnail, then the Slideshow button of the main bar.
  if [ "$mode" = slideshow ]; then clicks='340 230 - 160 45 -'; fi
fi
if [ "$mode" = importing ]; then
  pictures="$home/Pictures/2024-07-14 Summer holiday"
  mkdir -p "$pictures"
  for i in $(seq 1 40); do
    convert -seed "$i" -size 480x360 plasma: -blur 0x2 "$pictures/IMG_$((1000 + i)).jpg"
  done
  mkfifo "$home/Pictures/waiting.jpg"
  arguments="'$pictures' '$home/Pictures/waiting.jpg'"
fi
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home" ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 ${screen}x24" bash -c "
  command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & sleep 1; }
  command -v xsetroot >/dev/null && xsetroot -solid '#3a6ea5'
  mkfifo '$home/ready'
  exec 3<>'$home/ready'
  TAVELOR_READY_FD=3 '$program' $arguments &
  pid=\$!
  read -r -n 1 -t 120 <&3 || echo 'the window did not appear' >&2
  if [ '$mode' = importing ]; then
    for n in \$(seq 1 1200); do
      grep -q 'waiting.jpg' '$home/data/Dravisk/log.cfg' 2>/dev/null && break
      sleep 0.1
    done
  fi
  sleep 1
  if [ -n \"$second\" ]; then '$program' $second; sleep 3; fi
  [ '$mode' = skipped ] && sleep 4
  if [ '$mode' = browse ] || [ '$mode' = slideshow ]; then
    sleep 12
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    set -- $clicks
    while [ \$# -ge 3 ]; do
      if [ \$3 = ctrl ]; then xdotool keydown ctrl; fi
      xdotool mousemove --window \$window \$1 \$2 click 1
      if [ \$3 = ctrl ]; then xdotool keyup ctrl; fi
      sleep 0.5
      shift 3
    done
    sleep 1
  fi
  if [ '$mode' = slideshow ]; then
    # Two slides on by key, then a move of the mouse keeps the bar up for the screenshot.
    sleep 2
    xdotool key Right; sleep 1.5
    xdotool key Right; sleep 1
    xdotool mousemove 600 300; sleep 0.3; xdotool mousemove 640 320; sleep 0.6
  fi
  for key in $keys; do xdotool key --delay 300 \$key; sleep 0.5; done
  [ -z '$keys' ] || sleep 2
  if [ -n '$open_menu' ]; then
    window=\$(xdotool search --onlyvisible --name Tavelor | head -n 1)
    xdotool mousemove --window \$window $open_menu 8 click 1
    sleep 1
  fi
  import -window root '$out'
  if [ '$mode' = importing ]; then kill -KILL \$pid; else kill -TERM \$pid; fi
  # A modal message box (the import report) holds the quit until it is answered: give the program
  # ten seconds, then end it.
  for i in \$(seq 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.2; done
  kill -KILL \$pid 2>/dev/null || true
  wait \$pid || true
"
echo "$out"
