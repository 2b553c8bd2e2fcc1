#!/usr/bin/env bash
# Makes the seed reads of the change-record fuzz target (tiny files, committed): one kind of change
# each, on the watches the target sets up (1 "/w" a tree, 2 "/w/sub", 3 "/f" files only; a folder
# made or moved in gets 4 and up). Run again only to change the seeds.
set -euo pipefail
cd "$(dirname "$0")/corpus"
mkdir -p change_records
python3 - <<'PY'
import struct

IN_MOVED_FROM, IN_MOVED_TO, IN_CREATE, IN_DELETE = 0x40, 0x80, 0x100, 0x200
IN_CLOSE_WRITE, IN_DELETE_SELF, IN_MOVE_SELF = 0x8, 0x400, 0x800
IN_Q_OVERFLOW, IN_IGNORED, IN_ISDIR = 0x4000, 0x8000, 0x40000000

def rec(wd, mask, name=b'', cookie=0):
    # The kernel ends a name with terminators up to a multiple of 16 bytes.
    padded = name + b'\0' * (16 - len(name) % 16) if name else b''
    return struct.pack('<iIII', wd, mask, cookie, len(padded)) + padded

def seed(name, *records):
    open('change_records/' + name, 'wb').write(b''.join(records))

seed('create-close-write',
     rec(1, IN_CREATE, b'a.jpg'), rec(1, IN_CLOSE_WRITE, b'a.jpg'),
     rec(3, IN_CREATE, b'b.jpg'), rec(3, IN_CLOSE_WRITE, b'b.jpg'),
     rec(2, IN_CLOSE_WRITE, b'never-made.jpg'))
seed('folder-create',
     rec(1, IN_CREATE | IN_ISDIR, b'new'),
     rec(4, IN_CREATE, b'c.jpg'), rec(4, IN_CLOSE_WRITE, b'c.jpg'),
     rec(3, IN_CREATE | IN_ISDIR, b'ignored-folder'))
seed('folder-rename-pair',
     rec(2, IN_CREATE, b'open.jpg'),
     rec(1, IN_MOVED_FROM | IN_ISDIR, b'sub', 9), rec(1, IN_MOVED_TO | IN_ISDIR, b'renamed', 9),
     rec(2, IN_CLOSE_WRITE, b'open.jpg'), rec(2, IN_DELETE, b'open.jpg'))
seed('moved-in',
     rec(3, IN_MOVED_TO, b'from-outside.jpg', 4),
     rec(1, IN_MOVED_TO | IN_ISDIR, b'from-outside', 5))
seed('lone-moved-from',
     rec(1, IN_MOVED_FROM, b'gone.jpg', 11), rec(2, IN_MOVED_TO, b'other.jpg', 12),
     rec(1, IN_MOVED_FROM | IN_ISDIR, b'sub', 13), rec(2, IN_CREATE, b'late.jpg'),
     rec(3, IN_MOVED_FROM, b'last.jpg', 14))
seed('overflow-mid-rename',
     rec(1, IN_MOVED_FROM, b'half.jpg', 21), rec(-1, IN_Q_OVERFLOW),
     rec(1, IN_MOVED_TO, b'other-half.jpg', 21))
seed('ignored',
     rec(2, IN_IGNORED), rec(2, IN_CREATE, b'after.jpg'),
     rec(1, IN_IGNORED), rec(1, IN_CREATE | IN_ISDIR, b'after'))
seed('delete-self',
     rec(3, IN_DELETE_SELF), rec(3, IN_IGNORED), rec(3, IN_CREATE, b'after.jpg'),
     rec(1, IN_MOVE_SELF), rec(2, IN_CREATE, b'after.jpg'))
seed('unknown-watch',
     rec(1, IN_MOVED_FROM, b'half.jpg', 31), rec(77, IN_MOVED_TO, b'x.jpg', 31),
     rec(77, IN_CREATE | IN_ISDIR, b'x'), rec(-5, IN_IGNORED), rec(0, IN_DELETE, b'y.jpg'))
seed('odd-names',
     rec(1, IN_CREATE | IN_ISDIR, b'..'), rec(1, IN_MOVED_TO, b'a/b.jpg', 41),
     rec(1, IN_DELETE, b'.'), rec(1, IN_CREATE, b'\xff\xfe\x01.jpg'), rec(1, IN_CLOSE_WRITE, b'\xff\xfe\x01.jpg'),
     rec(1, IN_MOVED_TO, b'\0hidden', 42))
PY
