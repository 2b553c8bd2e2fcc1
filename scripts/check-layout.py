#!/usr/bin/env python3
"""Checks every include of the tree against the floor plan in scripts/floors.txt.

An include may point into the file's own room or down a floor; a headless room may not include a
room that stands on the window layer. An include counts by the file it reaches: a quoted name beside
the including file or from the root, a name in angle brackets where the tree holds it. Every source folder must belong to a room of the table. The
folders under Main/ include each other without a cycle, and so do the role folders inside each room
(a room's own files count as the folder "."). Under Main/ and Components/ a file includes the project's
own headers (in quotes, by their path from the root) and, in angle brackets, only what ALLOWED below
lists for its place: the system, the window toolkit and every other library stand behind Platform/;
elsewhere a headless room includes no Qt header. A file is also judged by the targets that build it,
as the CMakeLists.txt files name their sources: a target without Qt (a test program marked HEADLESS,
and every library it links) may have sources in a "qt" room, and then those sources, the headers
named after them and every header of a "qt" room they reach include no Qt header and no file that
only targets with Qt build. Prints each fault and exits 1 when there is one.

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
# What a file under Main/ or Components/ may include in angle brackets, and where: the headers (one
# ending in "/" stands for every header of that folder), the folder or file they are allowed in, and
# why. Everything else is reached through Platform/.
ALLOWED = (
    (STANDARD, "Main", "the standard libraries"),
    (STANDARD, "Components", "the standard libraries"),
    (INTRINSICS, "Main", "the kernels' SIMD and the CPU's features"),
    (CODECS, "Main/core/codecs", "the picture file libraries stay behind the codecs"),
    (("libexif/",), "Main/library/metadata",
     "the camera's EXIF tags are read where the library builds its metadata, not decoded with the pixels"),
    (("sanitizer/asan_interface.h",), "Main/media/video/MpegVideoDecoder.cpp",
     "the compiler's address-sanitizer interface, included only in sanitizer builds: the decoder's pooled "
     "frame stores are poisoned while they are free"),
)
TOP_FOLDERS = ("Platform", "Main", "Components", "Tools", "bench", "tests")
# The folders held to ALLOWED, and what it lets each of them include everywhere.
HEADER_RULE = {"Main": "the standard libraries and the intrinsics", "Components": "the standard libraries"}
# The window toolkit's headers: a class header ("QWidget") or one of a module's folder ("QtCore/").
QT_HEADER = re.compile(r"^(Q\w+|Qt\w*/.*)$")
# A CMake command and its arguments; the arguments hold no parenthesis in this tree's lists.
CMAKE_COMMAND = re.compile(r"^\s*(\w+)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)", re.M)
# The test programs the build checks link no Qt: tavelor_add_test(area ... HEADLESS ... LIBS ...).
TEST_FUNCTION, TEST_KEYWORDS = "tavelor_add_test", ("PLAIN_LEVEL_TOO", "HEADLESS", "SOURCES", "LIBS")
# A test program built with tavelor_add_test also compiles this source.
TEST_DEFAULTS = "tests/support/HeadlessDefaults.cpp"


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
    """What is wrong with an include line of a file under a folder of HEADER_RULE, or None."""
    top = path.split("/", 1)[0]
    quoted = INCLUDE.match(line)
    if quoted:
        if in_tree(os.path.normpath(quoted.group(1)), root):
            return None
        return f"not a file of the tree: {top}/ includes its own headers by their path from the root"
    system = SYSTEM_INCLUDE.match(line)
    if not system:
        if ANY_INCLUDE.match(line):
            return f"a header the line does not name: {top}/ writes each include's header on its own line"
        return None
    # A path that climbs ("libexif/../unistd.h") is judged by where it lands.
    header = os.path.normpath(system.group(1))
    if in_tree(header, root):
        return f"a header of the tree in angle brackets: {top}/ includes its own headers in quotes"
    places = [(place, why) for headers, place, why in ALLOWED if listed(header, headers)]
    if any(inside(path, place) for place, _ in places):
        return None
    if places:
        return "allowed only in " + "; ".join(f"{place} ({why})" for place, why in places)
    return f"{top}/ includes {HEADER_RULE[top]}; the system, Qt and other libraries stand behind Platform/"


def cmake_arguments(text):
    """The arguments of a command's parenthesis, quotes taken off."""
    return [a.strip('"') for a in re.findall(r'"[^"]*"|[^\s"]+', text)]


def cmake_source(argument, folder):
    """A source named in a CMakeLists.txt by its path from the root, or None where a variable other
    than the source folders' names it."""
    argument = argument.replace("${PROJECT_SOURCE_DIR}/", "/").replace("${CMAKE_SOURCE_DIR}/", "/")
    argument = argument.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "")
    if "$" in argument or not argument.endswith(SOURCES):
        return None
    if argument.startswith("/"):
        return os.path.normpath(argument[1:])
    return os.path.normpath(os.path.join(folder, argument))


def build_targets(root):
    """The sources and the linked libraries of every target the CMakeLists.txt files name, and the
    test programs among them that link no Qt."""
    sources, links, headless = collections.defaultdict(set), collections.defaultdict(set), set()
    lists = {}
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(s for s in subfolders if not s.startswith(".") and s != "build")
        if "CMakeLists.txt" not in files:
            continue
        here = os.path.relpath(folder, root)
        here = "" if here == "." else here
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as file:
            text = "\n".join(re.sub(r'#[^"\n]*$', "", line) for line in file.read().splitlines())
        for command, argument_text in CMAKE_COMMAND.findall(text):
            command, arguments = command.lower(), []
            # A list a variable holds counts where it is used, each item from the folder that named it.
            for argument in cmake_arguments(argument_text):
                whole = re.fullmatch(r"\$\{(\w+)\}", argument)
                arguments += lists.get(whole.group(1), []) if whole else [(argument, here)]
            if not arguments or "$" in arguments[0][0]:
                continue
            name, rest = arguments[0][0], arguments[1:]
            if command == "set":
                lists[name] = [item for item in rest if item[0] not in ("PARENT_SCOPE", "CACHE")]
            elif command in ("add_library", "add_executable", "target_sources"):
                if any(a in ("IMPORTED", "ALIAS") for a, _ in rest):
                    continue
                sources[name].update(filter(None, (cmake_source(a, base) for a, base in rest)))
            elif command == "target_link_libraries":
                links[name].update(a for a, _ in rest)
            elif command == TEST_FUNCTION:
                target, keyword = "test_" + name, None
                sources[target].add(TEST_DEFAULTS)
                for argument, base in rest:
                    if argument in TEST_KEYWORDS:
                        keyword = argument
                        if argument == "HEADLESS":
                            headless.add(target)
                    elif keyword == "SOURCES":
                        source = cmake_source(argument, base)
                        if source:
                            sources[target].add(source)
                    elif keyword == "LIBS":
                        links[target].add(argument)
    # A program links every library its libraries link, whatever their visibility.
    stack = list(headless)
    while stack:
        for library in links.get(stack.pop(), ()):
            if library in sources and library not in headless:
                headless.add(library)
                stack.append(library)
    return sources, headless


def headless_builds(root):
    """{a compiled file's path without its ending: the targets without Qt that compile it} and the
    same for the files only targets with Qt compile."""
    sources, headless = build_targets(root)
    without_qt, with_qt = collections.defaultdict(set), collections.defaultdict(set)
    for target, files in sources.items():
        for path in files:
            (without_qt if target in headless else with_qt)[os.path.splitext(path)[0]].add(target)
    return without_qt, {stem: targets for stem, targets in with_qt.items() if stem not in without_qt}


def qt_header(line, root):
    """Whether an include line names a header of the window toolkit."""
    system = SYSTEM_INCLUDE.match(line)
    return bool(system and QT_HEADER.match(system.group(1)) and not in_tree(os.path.normpath(system.group(1)), root))


def programs(targets):
    """The first of some targets by name, and how many more."""
    targets = sorted(targets)
    return targets[0] + (f" and {len(targets) - 1} more" if len(targets) > 1 else "")


def build_faults(root, rooms):
    """The faults of the files of window rooms that a target without Qt compiles: such a source, the
    header named after it and every header of a window room they reach that no target builds
    include no Qt header and no file that only targets with Qt build."""
    without_qt, with_qt = headless_builds(root)
    owners, stack = collections.defaultdict(set), []
    for stem, targets in without_qt.items():
        for path in (stem + ending for ending in SOURCES):
            room = room_of(path, rooms)
            if room and rooms[room][1] and os.path.isfile(os.path.join(root, path)):
                owners[path] |= targets
                stack.append(path)
    lines = {}
    # Every header of a window room that such a file reaches is held to what the target can link.
    while stack:
        path = stack.pop()
        if path not in lines:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                lines[path] = text.read().splitlines()
        for line in lines[path]:
            included = included_file(path, line, root)
            room = included and in_tree(included, root) and room_of(included, rooms)
            if not room or not rooms[room][1] or os.path.splitext(included)[0] in with_qt:
                continue
            if not owners[path] <= owners[included]:
                owners[included] |= owners[path]
                stack.append(included)
    faults = []
    for path in sorted(lines):
        for number, line in enumerate(lines[path], 1):
            where = f"{path}:{number}: {line.strip()}: built without Qt into {programs(owners[path])}"
            if qt_header(line, root) and path.split("/", 1)[0] not in HEADER_RULE:
                faults.append(f"{where}, includes a Qt header")
            included = included_file(path, line, root)
            window = included and with_qt.get(os.path.splitext(included)[0])
            room = included and room_of(included, rooms)
            if window and room and rooms[room][1]:
                faults.append(f"{where}, includes {included}, which only {programs(window)} on the window layer builds")
    return faults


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
                        if top in HEADER_RULE:
                            fault = header_fault(path, line, root)
                            if fault:
                                faults.append(f"{path}:{number}: {line.strip()}: {fault}")
                        # Under Main/ and Components/ the header rule refuses Qt wherever the file stands.
                        if not qt and top not in HEADER_RULE and qt_header(line, root):
                            faults.append(f"{path}:{number}: {line.strip()}: headless {source} links no Qt")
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
    faults += build_faults(root, rooms)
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
