#!/bin/bash
# Installs the build into a temporary prefix and checks it as a desktop finds it: the program in
# bin, its libraries (with the face search's data) in lib/tavelor, the program folder in
# share/tavelor, a menu entry desktop-file-validate accepts, the icon at every size of the theme, and
# the projects' type that update-mime-database takes in. Then starts the installed program in a
# private home with a storyboard project on its command line, as the menu entry does: its window
# comes up with the texts and skin of share/tavelor and no failure traced; a second start hands it a
# picture, which it imports; Library > Find Faces and Scenes then runs the two libraries of
# lib/tavelor over it (the face search reading its levels beside its library).
# Runs on an X display (tests/support/run-under-xvfb.sh) for the keys typed to the menu.
#   tests/install/check-install.sh <build folder> <storyproject program>
set -uo pipefail
build=$1
storyproject=$2
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }

prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

# The layout: only the program in bin; the libraries and their data in lib/tavelor.
[ "$(ls "$prefix/bin")" = tavelor ] || fault "bin holds more than the program: $(ls "$prefix/bin" | tr '\n' ' ')"
for f in lib/tavelor/libkallidor.so lib/tavelor/libpetravox.so lib/tavelor/Kallidor.cfg lib/tavelor/Level/Level00Y.cfg \
  share/tavelor/Resource0.lang share/tavelor/UI0/Main.WUI share/tavelor/HTML/Index.html share/tavelor/DAT \
  share/applications/tavelor.desktop share/mime/packages/tavelor.xml; do
  [ -e "$prefix/$f" ] || fault "missing $f"
done

# The menu entry, and the program it starts.
desktop-file-validate "$prefix/share/applications/tavelor.desktop" || fault "desktop-file-validate refuses the entry"
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/tavelor.desktop")
[ -x "$prefix/bin/${exec_line%% *}" ] || fault "the entry starts '$exec_line', which is not in bin"

# The icon: a PNG of each size of the theme, as large as its folder says.
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/tavelor.png
  got=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print(d[:8]==b'\x89PNG\r\n\x1a\n' and '%dx%d' % struct.unpack('>II', d[16:24]))" "$icon" 2>/dev/null)
  [ "$got" = "${size}x${size}" ] || fault "icon $icon: '$got'"
done

# The projects' type: the MIME database made from the prefix's packages types *.hws by it, and the
# entry opens that type.
update-mime-database "$prefix/share/mime" >/dev/null || fault "update-mime-database refuses the type"
grep -q 'application/x-tavelor-project:\*\.hws' "$prefix/share/mime/globs" || fault "no *.hws glob in the MIME database"
grep -q '^MimeType=.*application/x-tavelor-project;' "$prefix/share/applications/tavelor.desktop" ||
  fault "the entry does not open projects"

# The installed program, started as the desktop starts it with a picture and a project.
home=$work/home
mkdir -p "$home/data/Dravisk" "$home/config" "$home/cache" "$home/Pictures"
# A later start (no welcome pages) that runs the face search without asking first.
printf '[UIConfig]\nVersion=1500\nFirstLaunch=0\nShowAutoTag2=0\n' >"$home/data/Dravisk/Main.cfg"
convert -seed 1 -size 640x480 plasma: -blur 0x2 "$home/Pictures/Clip.jpg"
"$storyproject" "$home/Trip.hws" "$home/Pictures/Clip.jpg" "$home/Pictures/Clip.jpg" >/dev/null ||
  fault "the project could not be written"
trace=$home/data/Dravisk/trace.txt
(
  cd "$home" &&
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
      XDG_RUNTIME_DIR=$home ASAN_OPTIONS=detect_leaks=0 \
      exec "$prefix/bin/tavelor" "$home/Trip.hws"
) >"$work/program.log" 2>&1 &
pid=$!
for n in $(seq 1 600); do
  grep -q 'Start: main window shown' "$trace" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'Start: main window shown' "$trace" 2>/dev/null || fault "the installed program did not show its window"
grep -q 'language module not loaded' "$trace" 2>/dev/null && fault "the installed program found no language module"
# A second start hands its picture to the running one, which imports it.
(
  cd "$home" &&
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
      XDG_RUNTIME_DIR=$home ASAN_OPTIONS=detect_leaks=0 \
      timeout 60 "$prefix/bin/tavelor" "$home/Pictures/Clip.jpg"
) >>"$work/program.log" 2>&1
for n in $(seq 1 600); do
  grep -q 'Import: finished' "$trace" 2>/dev/null && break
  sleep 0.1
done
grep -q 'Import: finished with 1 media' "$trace" || fault "the picture was not imported"
sleep 1
window=$(xdotool search --onlyvisible --name Tavelor | head -n 1)
xdotool mousemove --window "$window" 600 400 click 1
sleep 0.5
xdotool key --delay 300 alt+l Up Return
for n in $(seq 1 600); do
  grep -q 'Indexing: finished' "$trace" 2>/dev/null && break
  sleep 0.1
done
grep -q 'Indexing: finished' "$trace" || fault "Find Faces and Scenes did not run"
for library in libkallidor.so libpetravox.so; do
  grep -q "$prefix/lib/tavelor/$library" "/proc/$pid/maps" 2>/dev/null || fault "$library was not loaded from lib/tavelor"
done
grep -q 'could not be loaded' "$trace" && fault "a library could not be loaded: $(grep 'could not be loaded' "$trace")"
kill -TERM "$pid"
for n in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fault "the installed program did not end on SIGTERM"
pid=

if [ "$faults" -gt 0 ]; then
  echo "--- trace"
  cat "$trace" 2>/dev/null | tail -40
  echo "--- program output"
  tail -40 "$work/program.log"
  exit 1
fi
echo "the installed program starts and finds its data and libraries"
