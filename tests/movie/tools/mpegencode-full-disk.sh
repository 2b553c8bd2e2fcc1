#!/usr/bin/env bash
# mpegencode on a full disk (a file-size limit stands in for it) and killed mid-stream (the limit's
# signal): the old output stays whole, the failure says why, and the next run removes the killed
# run's temporary and writes the whole stream.
#   mpegencode-full-disk.sh path/to/mpegencode
set -u
enc="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Noise codes to far more than the limit.
{
  printf 'YUV4MPEG2 W352 H288 F25:1 Ip A1:1 C420jpeg\n'
  for _ in $(seq 12); do printf 'FRAME\n'; head -c $((352 * 288 * 3 / 2)) /dev/urandom; done
} >"$dir/in.y4m"
printf 'the old stream' >"$dir/out.m2v"
temporaries() { find "$dir" -name '.out.m2v.*.tmp' | wc -l; }

# Full: the write fails (the signal ignored), and the tool says so with the system's reason.
(ulimit -f 40; trap '' XFSZ; exec "$enc" -preset 1 "$dir/in.y4m" "$dir/out.m2v") 2>"$dir/err"
[ $? -ne 0 ] || fail "a failed write was reported as success"
[ "$(cat "$dir/out.m2v")" = 'the old stream' ] || fail "the old output was touched"
grep -q 'was not written: File too large' "$dir/err" || fail "no reason given: $(cat "$dir/err")"
[ "$(temporaries)" -eq 0 ] || fail "the failed run left its temporary"

# Killed at the limit: the old output is whole; the temporary stays until the next run.
{ (ulimit -f 40; exec "$enc" -preset 1 "$dir/in.y4m" "$dir/out.m2v"); } 2>/dev/null
[ "$(cat "$dir/out.m2v")" = 'the old stream' ] || fail "a killed run replaced the old output"
[ "$(temporaries)" -eq 1 ] || fail "expected the killed run's temporary"

"$enc" -preset 1 "$dir/in.y4m" "$dir/out.m2v" 2>/dev/null || fail "the run with room failed"
[ "$(temporaries)" -eq 0 ] || fail "the killed run's temporary was not removed"
[ "$(head -c 4 "$dir/out.m2v" | od -An -tx1 | tr -d ' ')" = 000001b3 ] || fail "the new output is no stream"
echo "ok"
