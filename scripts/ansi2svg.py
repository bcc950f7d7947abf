#!/usr/bin/env python3
"""Turns a text screen with ANSI colour codes into an SVG picture.

The input is what `tmux capture-pane -e -p -N` prints: one line per row,
with SGR escape sequences (ESC [ ... m) where the colours change.  Colours
are drawn in the 16-colour palette of a PC text screen; the cells the
program leaves plain are light grey on black, as on that screen.  Every run
of cells with the same colours becomes one <tspan>, on a background <rect>
when its background is not black.  Only the standard library is used.

usage: ansi2svg.py [--cols 80] [--rows 25] [--cursor X,Y] [--title T] < in > out.svg
"""

import argparse
import re
import sys
import unicodedata
from xml.sax.saxutils import escape

# The PC palette in ANSI order: black, red, green, brown, blue, magenta,
# cyan, light grey, then the bright eight.
PALETTE = [
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
]
DEFAULT_FG = 7
DEFAULT_BG = 0

CELL_WIDTH = 9.6   # pixels per column at the font size below
CELL_HEIGHT = 19.0  # pixels per row
FONT_SIZE = 16
PADDING = 8

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|.)")


def cube_to_palette(index):
    """The nearest palette colour of an xterm 256-colour index."""
    if index < 16:
        return index
    if index >= 232:
        level = 8 + (index - 232) * 10
        rgb = (level, level, level)
    else:
        index -= 16
        steps = [0, 95, 135, 175, 215, 255]
        rgb = (steps[index // 36], steps[(index // 6) % 6], steps[index % 6])
    return nearest(rgb)


def nearest(rgb):
    best, best_distance = 0, None
    for i, colour in enumerate(PALETTE):
        c = tuple(int(colour[k:k + 2], 16) for k in (1, 3, 5))
        distance = sum((a - b) ** 2 for a, b in zip(rgb, c))
        if best_distance is None or distance < best_distance:
            best, best_distance = i, distance
    return best


class Pen:
    """The current drawing colours, changed by SGR parameters."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None  # None: the default colour
        self.bg = None
        self.bold = False
        self.reverse = False

    def apply(self, text):
        params = [int(p) if p else 0 for p in re.split("[;:]", text)] if text else [0]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                self.reset()
            elif p == 1:
                self.bold = True
            elif p == 22:
                self.bold = False
            elif p == 7:
                self.reverse = True
            elif p == 27:
                self.reverse = False
            elif 30 <= p <= 37:
                self.fg = p - 30
            elif p == 39:
                self.fg = None
            elif 40 <= p <= 47:
                self.bg = p - 40
            elif p == 49:
                self.bg = None
            elif 90 <= p <= 97:
                self.fg = p - 90 + 8
            elif 100 <= p <= 107:
                self.bg = p - 100 + 8
            elif p in (38, 48) and i + 1 < len(params):
                if params[i + 1] == 5 and i + 2 < len(params):
                    colour = cube_to_palette(params[i + 2])
                    i += 2
                elif params[i + 1] == 2 and i + 4 < len(params):
                    colour = nearest(tuple(params[i + 2:i + 5]))
                    i += 4
                else:
                    colour = None
                    i += 1
                if p == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1

    def colours(self):
        fg = DEFAULT_FG if self.fg is None else self.fg
        bg = DEFAULT_BG if self.bg is None else self.bg
        if self.bold and fg < 8:
            fg += 8
        if self.reverse:
            fg, bg = bg, fg
        return fg, bg


def cell_width(ch):
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


def parse_row(line, cols, pen):
    """The cells of one row: a list of (character, fg, bg); wide characters
    take their cell and a following None placeholder."""
    cells = []
    pos = 0
    while pos < len(line) and len(cells) < cols:
        if line[pos] == "\x1b":
            match = SGR.match(line, pos)
            if match:
                pen.apply(match.group(1))
                pos = match.end()
                continue
            match = OTHER_ESCAPE.match(line, pos)
            pos = match.end() if match else pos + 1
            continue
        ch = line[pos]
        pos += 1
        if ch < " ":
            continue
        fg, bg = pen.colours()
        cells.append((ch, fg, bg))
        if cell_width(ch) == 2:
            cells.append((None, fg, bg))
    # Without -N capture-pane leaves out the blanks at the end of a row.
    while len(cells) < cols:
        cells.append((" ", DEFAULT_FG, DEFAULT_BG))
    return cells[:cols]


def runs(cells):
    """Splits a row into runs of equal colours: (start column, cells, fg, bg)."""
    start = 0
    while start < len(cells):
        _, fg, bg = cells[start]
        end = start + 1
        while end < len(cells) and cells[end][1:] == (fg, bg):
            end += 1
        yield start, cells[start:end], fg, bg
        start = end


def render(lines, cols, rows, cursor, title):
    width = cols * CELL_WIDTH + 2 * PADDING
    height = rows * CELL_HEIGHT + 2 * PADDING
    out = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width:g}" height="{height:g}" '
        f'viewBox="0 0 {width:g} {height:g}" role="img">',
    ]
    if title:
        out.append(f"<title>{escape(title)}</title>")
    out.append(f'<rect width="100%" height="100%" fill="{PALETTE[DEFAULT_BG]}"/>')
    out.append(
        f'<g font-family="DejaVu Sans Mono, Consolas, Menlo, monospace" font-size="{FONT_SIZE}" '
        f'xml:space="preserve">'
    )
    pen = Pen()
    for row in range(rows):
        line = lines[row] if row < len(lines) else ""
        cells = parse_row(line, cols, pen)
        y = PADDING + row * CELL_HEIGHT
        baseline = y + CELL_HEIGHT * 0.78
        spans = []
        for start, run, fg, bg in runs(cells):
            x = PADDING + start * CELL_WIDTH
            if bg != DEFAULT_BG:
                out.append(
                    f'<rect x="{x:g}" y="{y:g}" width="{len(run) * CELL_WIDTH:g}" '
                    f'height="{CELL_HEIGHT:g}" fill="{PALETTE[bg]}"/>'
                )
            # Trailing blanks draw nothing; the rest is stretched or squeezed
            # to exactly its cells, whatever the font's advance.
            used = len(run)
            while used > 0 and run[used - 1][0] == " ":
                used -= 1
            text = "".join(ch for ch, _, _ in run[:used] if ch is not None)
            if text.strip():
                spans.append(
                    f'<tspan x="{x:g}" fill="{PALETTE[fg]}" textLength="{used * CELL_WIDTH:g}" '
                    f'lengthAdjust="spacingAndGlyphs">{escape(text)}</tspan>'
                )
        if spans:
            out.append(f'<text y="{baseline:g}">' + "".join(spans) + "</text>")
    if cursor is not None:
        cx, cy = cursor
        if 0 <= cx < cols and 0 <= cy < rows:
            out.append(
                f'<rect x="{PADDING + cx * CELL_WIDTH:g}" y="{PADDING + (cy + 0.85) * CELL_HEIGHT:g}" '
                f'width="{CELL_WIDTH:g}" height="{CELL_HEIGHT * 0.15:g}" fill="{PALETTE[DEFAULT_FG]}"/>'
            )
    out.append("</g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description="ANSI text screen to SVG")
    parser.add_argument("--cols", type=int, default=80)
    parser.add_argument("--rows", type=int, default=25)
    parser.add_argument("--cursor", help="X,Y: the cursor cell, 0-based")
    parser.add_argument("--title", default="")
    args = parser.parse_args()
    cursor = None
    if args.cursor:
        x, y = args.cursor.split(",")
        cursor = (int(x), int(y))
    data = sys.stdin.buffer.read().decode("utf-8", errors="replace")
    lines = data.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    sys.stdout.write(render(lines, args.cols, args.rows, cursor, args.title))


if __name__ == "__main__":
    main()
