#!/usr/bin/env python3
"""Writes the seed album templates: Data/Config0/VuzaRud.cfg and its four print variants.

The templates are described here once; each print variant lays the same slots out on its page
shape. Run it again after changing a description and commit the files it writes.

    Tools/albumart/make_templates.py [Data/Config0]
"""

import os
import sys

# name, background, slot grid (columns, rows) or explicit slots, layout mode, fields, edge, edge colour
TEMPLATES = [
    ("Classic", "Paper.jp", (3, 2), 1, [256], 0, (255, 255, 255)),
    ("Single", "Linen.jp", (1, 1), 1, [256, 267], 0, (255, 255, 255)),
    ("Pair", "Paper.jp", (2, 1), 1, [256], 1, (0, 0, 0)),
    ("Trio", "Sky.jp", (3, 1), 1, [256], 2, (255, 255, 255)),
    ("Four", "Linen.jp", (2, 2), 1, [256], 3, (250, 240, 220)),
    ("Nine", "Night.jp", (3, 3), 0, [], 4, (255, 255, 255)),
    ("Feature", "Leaves.jp", [(40, 60, 470, 540), (510, 60, 760, 290), (510, 310, 760, 540)], 1, [256], 0, (255, 255, 255)),
    ("Notes", "Paper.jp", (2, 2), 2, [256, 267, 264], 5, (255, 255, 255)),
    ("Side", "Sky.jp", (2, 2), 3, [256, 267], 6, (255, 255, 255)),
    ("Poster", "Night.jp", (1, 1), 4, [256], 7, (220, 180, 60)),
    ("Wide row", "Leaves.jp", (4, 1), 5, [256], 1, (0, 0, 0)),
    ("Contact", "Linen.jp", (4, 3), 1, [256], 0x100, (0, 0, 0)),
]

SHAPES = {
    "VuzaRud.cfg": (800, 600),
    "VuzaRud_Prn.cfg": (600, 800),
    "VuzaRud_Prn2.cfg": (400, 900),
    "VuzaRud_PrnR.cfg": (800, 600),
    "VuzaRud_Prn2R.cfg": (900, 400),
}


def grid(cols, rows, w, h, top=60, margin=40, gap=24):
    if h > w and cols > rows:
        cols, rows = rows, cols
    cw = (w - 2 * margin - (cols - 1) * gap) // cols
    ch = (h - top - margin - (rows - 1) * gap) // rows
    return [(margin + c * (cw + gap), top + r * (ch + gap), margin + c * (cw + gap) + cw, top + r * (ch + gap) + ch)
            for r in range(rows) for c in range(cols)]


def section(index, t, w, h):
    name, background, layout, mode, fields, edge, colour = t
    if isinstance(layout, tuple):
        slots = grid(layout[0], layout[1], w, h)
    else:
        sx, sy = w / 800, h / 600
        slots = [(int(a * sx), int(b * sy), int(c * sx), int(d * sy)) for a, b, c, d in layout]
    lines = [f"[Template{index}]", f"Name={name}", f"Background={background}", f"Width={w}", f"Height={h}",
             f"MediaNumber={len(slots)}", f"FieldNumber={len(fields)}", "FieldHeight=18", "TextStyle=0",
             "ThumbAlignMode=12", "FieldAlignMode=0", "TextColor=40,40,40"]
    for i, (a, b, c, d) in enumerate(slots, 1):
        lines += [f"Rect{i}={a},{b},{c},{d}", f"ThumbEdgeType{i}={edge}", f"ThumbEdgeColor{i}={colour[0]},{colour[1]},{colour[2]}",
                  f"LayoutMode{i}={mode}"]
    for j, f in enumerate(fields, 1):
        lines.append(f"FieldID{j}={f}")
    # The page's date over its first picture and the title band at the top.
    lines += ["PageTextMode1=0", "PageTextField1=267", f"PageTextRect1={w - 330},14,{w - 20},44", f"TitleRect=20,8,{w - 350},48"]
    return "\n".join(lines) + "\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "Data", "Config0")
    for file, (w, h) in SHAPES.items():
        parts = []
        if file == "VuzaRud.cfg":
            parts.append(f"[Default]\nTemplateNumber={len(TEMPLATES)}\nCurrentTemplate=0\nUserDefineStart={len(TEMPLATES)}\n")
        parts += [section(i, t, w, h) for i, t in enumerate(TEMPLATES)]
        with open(os.path.join(folder, file), "w", newline="\n") as out:
            out.write("\n".join(parts))


if __name__ == "__main__":
    main()
