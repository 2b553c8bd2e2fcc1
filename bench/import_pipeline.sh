#!/usr/bin/env bash
# The import through the program itself, and picture indexing:
#  - process against process: the program started on a virtual display with the photos on its
#    command line, importing them on its one UI thread (batches of 100, thumbnails, EXIF dates,
#    folder tags, records, tree placement, saves at batch ends and at the end; no face search),
#    from its start to the trace's "Import: finished", against djpeg -scale 1/8 -ppm into /dev/null
#    run once a file, as a shell loop runs it, in interleaved rounds (bench/rounds.py), each side's
#    start-up measured apart (the program importing one 640 x 480 JPEG, djpeg on it as many times)
#    and taken out; and, for scale, the JPEG library's decode at 1/8 alone in one process;
#  - indexing: the indexing worker over a library of the first photos (bench_indexing), face
#    search in every picture and scene classification in those without a face, pictures a second.
# Photos: make_photo_cache (12-megapixel fractal colour fields with sensor noise and an EXIF date,
# fixed seeds, made once into the cache folder shared with import_throughput.sh).
#   bench/import_pipeline.sh [files, default 60] [rounds, default 3] [indexed pictures, default 100]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-60}"
rounds="${2:-3}"
indexed="${3:-100}"
. bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target tavelor program_data bench_indexing bench_jpeg_decode -j3 >/dev/null
cached_import_photos "$count"

tiny=$(mktemp --suffix=.jpg)
trap 'rm -f "$tiny"' EXIT
/usr/bin/convert -size 640x480 gradient: -quality 90 "$tiny"

python3 - "$rounds" "$(realpath build/bench/bin/tavelor)" "$tiny" "${files[@]}" <<'PY'
import os, subprocess, sys, tempfile, time, shutil, signal
sys.path.insert(0, "bench")
import rounds
count, program, tiny, files = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                        stdout=subprocess.PIPE)
display = ":" + xvfb.stdout.readline().decode().strip()

def import_once(files):
    home = tempfile.mkdtemp()
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
               XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=home, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    trace = home + "/data/Dravisk/trace.txt"
    start = time.monotonic()
    p = subprocess.Popen([program] + files, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    line = ""
    while p.poll() is None:
        try:
            with open(trace) as f:
                line = next((l for l in f if l.startswith("Import: finished")), "")
        except FileNotFoundError:
            pass
        if line:
            break
        time.sleep(0.02)
    seconds = time.monotonic() - start
    p.send_signal(signal.SIGTERM)
    p.wait()
    shutil.rmtree(home, ignore_errors=True)
    if not line:
        sys.exit("the program ended without finishing the import")
    return seconds, line.strip()

def djpeg_once(files):
    start = time.monotonic()
    for f in files:
        subprocess.run(["djpeg", "-scale", "1/8", "-ppm", "-outfile", "/dev/null", f], check=True)
    return time.monotonic() - start

trace = []
def program_import():
    seconds, line = import_once(files)
    trace[:] = [line]
    return seconds
n = len(files)
run = rounds.Runner(f"Import of {n} photos of 4000 x 3000 through the program, one UI thread, s", unit="s")
run.case("the program's import", rounds.Call(program_import, lambda: import_once([tiny])[0]),
         [("djpeg -scale 1/8, a process a file",
           rounds.Call(lambda: djpeg_once(files), lambda: djpeg_once([tiny] * n)))], rounds=count)
xvfb.terminate()
run.note("goal: at most 1.43 (the throughput at least 0.7 of djpeg's)")
run.note(f"the program's trace: {trace[0]}")
run.print()
PY

# Loop against loop for scale: the JPEG library decoding the same files at 1/8 in one process, as
# djpeg does without a process a file (bench_jpeg_decode thumbnail-library, best of the rounds).
limit=$(./build/bench/bin/bench_jpeg_decode thumbnail-library "$rounds" "${files[@]}")
echo "  decoding alone at 1/8 in one process: $limit s; the program's import takes the decode plus the rest"

read -r seconds analysed rate < <(./build/bench/bin/bench_indexing "${files[@]:0:$indexed}")
echo "indexing ($indexed photos, faces and scenes, one worker): $analysed analysed in $seconds s, $rate pictures/s"
