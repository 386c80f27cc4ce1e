#!/usr/bin/env python3
"""Checks the include arrows under src/: every quoted include runs down the layers or stays in
its folder, every library links only down, and no two classes include each other, directly or
round a longer circle. Exits 1 and names each fault.

A class is its .h/.cpp pair: A.cpp including B.h while B.cpp includes A.h is a circle, though no
header includes itself. Usage: check_includes.py [src folder]
"""

import os
import re
import sys

# Folders under src/ by layer: a file may include from its own folder and from lower layers only.
# Folders on one layer know nothing of each other.
LAYERS = [
    ["bus"],
    ["memory"],
    ["usb"],
    # What each bus is, whoever drives it.
    ["i2c", "spi", "microwire"],
    # What several adapters of one maker share.
    ["adapters/wch"],
    # One folder an adapter: its masters for each bus it has, over usb/ or the system's own.
    ["adapters/ch341a", "adapters/ch347", "adapters/ftdi", "adapters/linux", "adapters/parport", "adapters/serprog"],
    # Chip models know nothing of the program; adapter models stand at each adapter's seam.
    ["sim/chips"],
    ["sim/adapters"],
    ["core/common"],
    ["core/files"],
    ["core/image", "core/settings"],
    ["core/adapters"],
    ["core/change"],
    # The connection check reads the chip through the engine and compares reads as a change does.
    ["core/detect"],
    ["cli", "controls"],
    ["app"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}

# Geometry helpers declared in terms of their control's Q_ENUM types, which the control's .cpp
# uses: known circles, to be cut by moving those enums below both.
KNOWN_CIRCLES = [
    [("controls", "MeterGeometry"), ("controls", "TNeatoMeter")],
    [("controls", "ScrollLayout"), ("controls", "TCustomScrollText")],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LINK = re.compile(r"target_link_libraries\(\s*(kavlet_\w+)([^)]*)\)", re.S)


def source_files(src):
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(folder, src), name


def quoted_includes(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def include_faults(src, headers, graph):
    faults = []
    for folder, name in source_files(src):
        if folder not in RANK:
            faults.append(f"src/{folder}: a folder on no layer; give it one in {sys.argv[0]}")
            continue
        unit = (folder, os.path.splitext(name)[0])
        graph.setdefault(unit, set())
        for number, included in quoted_includes(os.path.join(src, folder, name)):
            target = headers.get(os.path.basename(included))
            if target is None:  # generated or third-party
                continue
            if target != folder and (target not in RANK or RANK[target] >= RANK[folder]):
                faults.append(f"src/{folder}/{name}:{number}: includes {included} from src/{target}, "
                              f"which is not below src/{folder}")
            target_unit = (target, os.path.splitext(os.path.basename(included))[0])
            if target_unit != unit:
                graph[unit].add(target_unit)
    return faults


def link_faults(src):
    faults = []
    library_folder = {}
    links = []
    for folder, _, names in os.walk(src):
        if "CMakeLists.txt" not in names:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as text:
            cmake = text.read()
        rel = os.path.relpath(folder, src)
        for library in re.findall(r"add_library\(\s*(kavlet_\w+)", cmake):
            library_folder[library] = rel
        links += [(library, rest.split()) for library, rest in LINK.findall(cmake)]
    for library, words in links:
        folder = library_folder.get(library)
        for used in words:
            used_folder = library_folder.get(used)
            if folder in RANK and used_folder in RANK and RANK[used_folder] >= RANK[folder]:
                faults.append(f"{library} (src/{folder}) links {used} (src/{used_folder}), which is not below it")
    return faults


def circles(graph):
    """Strongly connected components of more than one class (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in graph:
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in graph:
                    continue
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph[successor]))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    headers = {}
    for folder, name in source_files(src):
        if name.endswith(".h"):
            headers[name] = folder
    graph = {}
    faults = include_faults(src, headers, graph) + link_faults(src)
    for component in circles(graph):
        if component in KNOWN_CIRCLES:
            continue
        faults.append("include circle: " + " <-> ".join(f"src/{folder}/{name}" for folder, name in component))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(graph)} classes in {len(RANK)} layered folders: every include runs down, no circles beyond the {len(KNOWN_CIRCLES)} known")
    return 0


if __name__ == "__main__":
    sys.exit(main())
