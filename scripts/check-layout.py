#!/usr/bin/env python3
"""Checks every include of the tree against the floor plan in scripts/floors.txt.

An include may point into the file's own room or down a floor; a headless room may not include a
room that stands on the window layer. An include counts by the file it reaches: a quoted name beside
the including file or from the root, a name in angle brackets where the tree holds it. Every source folder must belong to a room of the table. The
folders under Main/ include each other without a cycle, and so do the role folders inside each room
(a room's own files count as the folder "."). Under Main/ a file includes the project's own headers (in
quotes, by their path from the root) and, in angle brackets, only what ALLOWED below lists for its
place: the system, the window toolkit and every other library stand behind Platform/. Prints each
fault and exits 1 when there is one.

    scripts/check-layout.py [source root]
"""

import collections
import os
import re
import sys

# Every kind of file the compiler reads as C or C++: a fragment any name may include counts as well.
SOURCES = (".h", ".hh", ".hpp", ".hxx", ".inc", ".inl", ".ipp", ".tcc", ".cpp", ".cc", ".cxx", ".c")
# include_next finds a header as include does, only further along the search path.
INCLUDE = re.compile(r'^\s*#\s*include(?:_next)?\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include(?:_next)?\s*<([^>]+)>')
# Any line that includes, also by a macro's value, over a line break or as #import.
ANY_INCLUDE = re.compile(r'^\s*#\s*(?:include(?:_next)?|import)\b')

# The C++ standard library's headers (the C library's among them as <cname>) and the C standard's.
STANDARD = frozenset("""
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
    cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
    csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
    exception execution expected filesystem format forward_list fstream functional future
    initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
    memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
    regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
    stop_token streambuf string string_view syncstream system_error thread tuple type_traits
    typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
    assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h
    setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h
    stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h
""".split())
# The compiler's own headers for the SIMD kernels and the CPU's features.
INTRINSICS = frozenset("""
    mmintrin.h xmmintrin.h emmintrin.h pmmintrin.h tmmintrin.h smmintrin.h nmmintrin.h wmmintrin.h
    immintrin.h x86intrin.h cpuid.h
""".split())
# The libraries that read and write picture files, as the codecs include them.
CODECS = ("jpeglib.h", "jerror.h", "turbojpeg.h", "png.h", "gif_lib.h", "tiffio.h", "emf2svg.h", "librsvg/",
          "libwmf/")
# What a file under Main/ may include in angle brackets, and where: the headers (one ending in "/"
# stands for every header of that folder), the folder or file they are allowed in, and why.
# Everything else is reached through Platform/.
ALLOWED = (
    (STANDARD, "Main", "the standard libraries"),
    (INTRINSICS, "Main", "the kernels' SIMD and the CPU's features"),
    (CODECS, "Main/core/codecs", "the picture file libraries stay behind the codecs"),
    (("libexif/",), "Main/library/metadata",
     "the camera's EXIF tags are read where the library builds its metadata, not decoded with the pixels"),
    (("sanitizer/asan_interface.h",), "Main/media/video/MpegVideoDecoder.cpp",
     "the compiler's address-sanitizer interface, included only in sanitizer builds: the decoder's pooled "
     "frame stores are poisoned while they are free"),
)
TOP_FOLDERS = ("Platform", "Main", "Components", "Tools", "bench", "tests")


def read_floors(path):
    rooms = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) != 3 or not line[0].isdigit() or line[2] not in ("qt", "headless"):
                sys.exit(f"{path}:{number}: expected 'floor room qt|headless'")
            rooms[line[1]] = (int(line[0]), line[2] == "qt")
    return rooms


def room_of(path, rooms):
    """The longest room folder that holds the path, or None."""
    best = None
    for room in rooms:
        if (path == room or path.startswith(room + "/")) and (best is None or len(room) > len(best)):
            best = room
    return best


def cycles(edges):
    """The strongly connected parts of more than one node of a graph {node: {node: why}}."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(start):
        # Tarjan's walk with an explicit stack, so that deep graphs need no recursion.
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, following = work[-1]
            for target in following:
                if target not in index:
                    index[target] = low[target] = len(index)
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(edges.get(target, ())))))
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    part = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        part.append(member)
                        if member == node:
                            break
                    if len(part) > 1:
                        found.append(sorted(part))

    for node in sorted(set(edges) | {t for targets in edges.values() for t in targets}):
        if node not in index:
            visit(node)
    return found


def cycle_faults(edges, grain):
    faults = []
    for part in cycles(edges):
        members = set(part)
        links = [f"{a} -> {b} ({why})" for a in part for b, why in sorted(edges.get(a, {}).items()) if b in members]
        faults.append(f"{grain} include each other in a cycle: {', '.join(part)}\n    " + "\n    ".join(links))
    return faults


def listed(header, headers):
    return any(header.startswith(h) if h.endswith("/") else header == h for h in headers)


def inside(path, place):
    return path == place or path.startswith(place + "/")


def in_tree(included, root):
    """Whether a path names a file of the tree from its root."""
    return not os.path.isabs(included) and not included.startswith("..") and \
        os.path.isfile(os.path.join(root, included))


def included_file(path, line, root):
    """The file an include line reaches, by its path from the root, or None: a quoted name is
    looked for beside the including file first, as the compiler does, then from the root; a name in
    angle brackets counts only where it is a file of the tree."""
    quoted = INCLUDE.match(line)
    match = quoted or SYSTEM_INCLUDE.match(line)
    if not match:
        return None
    included = os.path.normpath(match.group(1))
    if not quoted:
        return included if in_tree(included, root) else None
    beside = os.path.normpath(os.path.join(os.path.dirname(path), match.group(1)))
    # A quoted header the tree does not hold (one the build writes) is taken by the path written.
    return beside if in_tree(beside, root) else included


def header_fault(path, line, root):
    """What is wrong with an include line of a file under Main/, or None."""
    quoted = INCLUDE.match(line)
    if quoted:
        if in_tree(os.path.normpath(quoted.group(1)), root):
            return None
        return "not a file of the tree: Main/ includes its own headers by their path from the root"
    system = SYSTEM_INCLUDE.match(line)
    if not system:
        if ANY_INCLUDE.match(line):
            return "a header the line does not name: Main/ writes each include's header on its own line"
        return None
    # A path that climbs ("libexif/../unistd.h") is judged by where it lands.
    header = os.path.normpath(system.group(1))
    if in_tree(header, root):
        return "a header of the tree in angle brackets: Main/ includes its own headers in quotes"
    places = [(place, why) for headers, place, why in ALLOWED if listed(header, headers)]
    if any(inside(path, place) for place, _ in places):
        return None
    if places:
        return "allowed only in " + "; ".join(f"{place} ({why})" for place, why in places)
    return "Main/ includes the standard libraries and the intrinsics; the system, Qt and other libraries " \
           "stand behind Platform/"


def role_folder(path, room):
    """The role folder of a file inside its room: the room's first folder level, '.' for its own files."""
    rest = os.path.dirname(path)[len(room):].strip("/")
    return rest.split("/", 1)[0] if rest else "."


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    rooms = read_floors(os.path.join(root, "scripts", "floors.txt"))
    faults = []
    main_folders = collections.defaultdict(dict)
    role_folders = collections.defaultdict(lambda: collections.defaultdict(dict))
    for top in TOP_FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = [s for s in subfolders if not s.startswith(".")]
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                source = room_of(path, rooms)
                if source is None:
                    faults.append(f"{path}: in no room of scripts/floors.txt")
                    continue
                floor, qt = rooms[source]
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        if top == "Main":
                            fault = header_fault(path, line, root)
                            if fault:
                                faults.append(f"{path}:{number}: {line.strip()}: {fault}")
                        included = included_file(path, line, root)
                        if included is None:
                            continue
                        target = room_of(included, rooms)
                        if top == "Main" and included.startswith("Main/"):
                            mine, theirs = "/".join(path.split("/")[:2]), "/".join(included.split("/")[:2])
                            if mine != theirs:
                                main_folders[mine].setdefault(theirs, f"{path} includes {included}")
                        if target == source and top in ("Main", "Platform", "Components"):
                            mine, theirs = role_folder(path, source), role_folder(included, source)
                            if mine != theirs:
                                role_folders[source][mine].setdefault(theirs, f"{path} includes {included}")
                        if target is None or target == source:
                            continue
                        target_floor, target_qt = rooms[target]
                        where = f"{path}:{number}: {included}"
                        if target_floor >= floor:
                            faults.append(f"{where}: {source} (floor {floor}) includes {target} (floor {target_floor})")
                        elif target_qt and not qt:
                            faults.append(f"{where}: headless {source} includes {target}, which stands on the window layer")
    faults += cycle_faults(main_folders, "Folders under Main/")
    for room in sorted(role_folders):
        faults += cycle_faults(role_folders[room], f"Role folders of {room}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} faults against the floor plan")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
