#!/usr/bin/env bash
# A 20-page contact sheet of 12-megapixel photos printed to PDF at 300 dpi, process against process
# in interleaved rounds (bench/rounds.py): ours lays 80 photos out four to a page as 3.5 x 5 inch
# pictures on the PDF printer's letter page and prints it as Make does (bench_print_montage: each
# page rendered once and written into the PDF); the peer is ImageMagick's montage making the same
# sheets (2 x 2 tiles of 1050 x 1500 pixels at 300 dpi, 2400 x 3148 pixels a sheet, JPEG quality
# 90; one montage run a sheet), which img2pdf puts into one PDF as they are (Debian's ImageMagick
# policy refuses PDF). Like with like: both decode each photo at the JPEG reduction that still
# covers its tile (montage told by -define jpeg:size) on one thread (MAGICK_THREAD_LIMIT=1; the
# runner pins both sides). Each side's start-up is measured apart on one small picture and taken
# out once (the peer's 19 further montage start-ups stay in its time). The photos are the import
# benchmarks' cached ones (fixed seeds). Goal: within 1.5x. Three rounds by default (BENCH_ROUNDS).
#   bash bench/print_montage.sh [pages, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
pages="${1:-20}"
count=$(( pages * 4 ))
. bench/jpeg_photos.sh
bash scripts/install-deps.sh scripts/packages.txt bench/packages.txt
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_print_montage program_data -j2 >/dev/null
cached_import_photos "$count"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/convert -size 160x120 gradient: -quality 90 "$work/tiny.jpg"
export BENCH_ROUNDS="${BENCH_ROUNDS:-3}"

python3 - ./build/bench/bin/bench_print_montage "$work" "$pages" "${files[@]}" <<'PY'
import subprocess, sys
sys.path.insert(0, "bench")
import rounds
bench, work, pages, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
tiny = f"{work}/tiny.jpg"
env = {"QT_QPA_PLATFORM": "offscreen", "MAGICK_THREAD_LIMIT": "1"}

def ours(photos, out):
    return [bench, out] + photos

def montage(photos, out):
    # A montage run per sheet: one run over all the photos holds them all at once and exceeds
    # ImageMagick's memory and disk policy.
    sheets = out + ".sheets"
    steps = [f"rm -rf {sheets}", f"mkdir {sheets}"]
    for n in range(0, len(photos), 4):
        listed = " ".join(photos[n:n + 4])
        steps.append(f"montage -define jpeg:size=1050x1500 {listed} -tile 2x2 -geometry 1050x1500+75+37 "
                     f"-density 300 -units PixelsPerInch -quality 90 {sheets}/sheet-{n // 4:03d}.jpg")
    steps.append(f"img2pdf {sheets}/sheet-*.jpg -o {out}")
    return ["sh", "-c", " && ".join(steps)]

# Both make the same number of pages.
for name, argv, out in (("ours", ours(files, f"{work}/ours.pdf"), f"{work}/ours.pdf"),
                        ("montage", montage(files, f"{work}/montage.pdf"), f"{work}/montage.pdf")):
    subprocess.run(argv, check=True, env=dict(__import__("os").environ, **env))
    info = subprocess.run(["pdfinfo", out], check=True, capture_output=True, text=True).stdout
    got = [l.split()[1] for l in info.splitlines() if l.startswith("Pages:")][0]
    print(f"{name}: {got} pages")
    if int(got) != pages:
        sys.exit(f"{name} made {got} pages, not {pages}")

run = rounds.Runner(f"A {pages}-page contact sheet of {len(files)} photos of 4000 x 3000 printed to PDF at 300 dpi, s", unit="s")
run.case("process", rounds.Process(ours(files, f"{work}/ours.pdf"), ours([tiny], f"{work}/ours-tiny.pdf"), env=env),
         [("montage + img2pdf", rounds.Process(montage(files, f"{work}/montage.pdf"), montage([tiny], f"{work}/montage-tiny.pdf"),
                                              env={"MAGICK_THREAD_LIMIT": "1"}))])
run.print()
PY
