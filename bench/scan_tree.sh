# The trees the folder walks are timed on, sourced by bench/scan_folder.sh and bench/folder_scan.sh.
# make_scan_tree FOLDER YEARS FILES MEDIA: YEARS x 20 event folders in two levels, FILES empty files
# each, the first MEDIA of them pictures, videos and music of mixed extension case, the rest text.
# A tree made before (its .complete mark) is kept.
make_scan_tree() {
  local tree="$1"
  [ -f "$tree/.complete" ] && return
  rm -rf "$tree"
  python3 - "$@" <<'PY'
import os, sys
root, years, files, media = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
kinds = ['jpg', 'JPG', 'jpeg', 'png', 'mov', 'mp3', 'tif', 'gif', 'avi']
for a in range(years):
    for b in range(20):
        folder = os.path.join(root, 'Year %02d' % a, 'Event %02d' % b)
        os.makedirs(folder)
        for i in range(files):
            ext = kinds[i % len(kinds)] if i < media else 'txt'
            open(os.path.join(folder, 'IMG_%04d.%s' % (i, ext)), 'wb').close()
open(os.path.join(root, '.complete'), 'w').close()
PY
}
