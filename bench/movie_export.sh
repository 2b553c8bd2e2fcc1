#!/usr/bin/env bash
# A whole movie export, process against process in interleaved rounds (bench/rounds.py): a 60 s
# storyboard, eight 12-megapixel photos (bench/jpeg_photos.sh, fixed seeds) 5 s each with 1 s
# dissolves, then a 20 s 720 x 576 MPEG-1 clip (decoded, not passed through), with 60 s of music
# under all, written as a PAL DVD and a PAL VCD by the movie output job (bench_movie_export mpg).
# Peer: the same storyboard rendered the same way (bench_movie_export raw), its pictures piped raw to
# FFmpeg and its sound through a named pipe, coded by `ffmpeg -threads 1 -target pal-dvd` or
# `pal-vcd` (sound as the program codes it: layer II at 224 kbit/s). Both sides render alike, so the
# difference is the coding and the multiplexing. Start-up is measured apart on a 1 s storyboard of
# a tiny picture, a 1 s clip and 1 s of music. Goal: within 1.5 x. Before the rounds each disc is
# written once and its streams' durations, as ffprobe reads them, are printed. The photos come from
# the benchmarks' shared cache (made on the first run). BENCH_ROUNDS (default 3) sets the rounds.
#   bench/movie_export.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_movie_export -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cached_import_photos 8
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=720x576:rate=25:duration=20" -c:v mpeg1video -b:v 6M \
  -f mpeg "$work/clip.mpg"
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=720x576:rate=25:duration=1" -c:v mpeg1video -b:v 6M \
  -f mpeg "$work/tinyclip.mpg"
notes="0.3*sin(2*PI*(220+110*mod(floor(t*4),5))*t)*exp(-3*mod(t,0.25))"
ffmpeg -nostdin -loglevel error -f lavfi -i "aevalsrc='$notes|$notes*0.8':s=44100:d=60" -c:a pcm_s16le "$work/music.wav"
ffmpeg -nostdin -loglevel error -i "$work/music.wav" -t 1 -c:a pcm_s16le "$work/tinymusic.wav"
/usr/bin/convert -size 64x48 gradient:red-blue -quality 90 "$work/tiny.jpg"
echo "storyboard: ${#files[@]} photos of 4000 x 3000, a 20 s clip of 720 x 576, 60 s of music"
for disc in dvd vcd; do
  QT_QPA_PLATFORM=offscreen build/bench/bin/bench_movie_export "$disc" mpg "$work/check.mpg" 5 "$work/clip.mpg" 20 \
    "$work/music.wav" "${files[@]}" >/dev/null 2>&1
  echo "$disc: $(ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "$work/check.mpg" | tr '\n' ' ')"
done

python3 - "$work" "${files[@]}" <<'PY'
import os, subprocess, sys, time
sys.path.insert(0, "bench")
import rounds
work, photos = sys.argv[1], sys.argv[2:]
bench = os.path.abspath("build/bench/bin/bench_movie_export")
out = os.path.join(work, "out.mpg")
fifo = os.path.join(work, "sound.pcm")
full = ["5", os.path.join(work, "clip.mpg"), "20", os.path.join(work, "music.wav")] + photos
tiny = ["1", os.path.join(work, "tinyclip.mpg"), "1", os.path.join(work, "tinymusic.wav"), os.path.join(work, "tiny.jpg")]

def peer(disc, story):
    """Our rendering piped raw into FFmpeg, which codes and multiplexes."""
    width, height, rate = ("720", "576", "48000") if disc == "dvd" else ("352", "288", "44100")
    def run():
        if os.path.exists(fifo):
            os.unlink(fifo)
        os.mkfifo(fifo)
        start = time.monotonic()
        render = subprocess.Popen([bench, disc, "raw", fifo] + story, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        code = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-threads", "1",
                               "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{width}x{height}", "-r", "25",
                               "-i", "-", "-f", "s16le", "-probesize", "32", "-analyzeduration", "0", "-ar", rate, "-ac", "2", "-i", fifo,
                               "-target", f"pal-{disc}", "-c:a", "mp2", "-b:a", "224k", "-threads", "1", out],
                              stdin=render.stdout).returncode
        render.stdout.close()
        assert render.wait() == 0 and code == 0, "the peer failed"
        return time.monotonic() - start
    return run

run = rounds.Runner("Movie export of a 60 s storyboard (photos with dissolves, a 720 x 576 clip, music), "
                    "process against process, s", rounds=int(os.environ.get("BENCH_ROUNDS", "3")), unit="s")
for disc in ("dvd", "vcd"):
    run.case(f"PAL {disc.upper()}",
             rounds.Process([bench, disc, "mpg", out] + full, [bench, disc, "mpg", out] + tiny),
             [("render | ffmpeg -target pal-" + disc, rounds.Call(peer(disc, full), peer(disc, tiny)))])
run.print()
PY
