#!/usr/bin/env python3
"""Draws the six LED bitmaps of TALed as 4-bit, bottom-up, uncompressed BMP files.

Usage: tools/make_led_bitmaps.py [output-dir]   (default: src/controls/leds)

Every image has a body in key green (palette index 10, RGB 0,255,0) that holds the centre
pixel (w//2, h//2) and is one 4-connected area; TALed recolours it by flood fill from the
centre. No other pixel is key green, and the glint pixels sit inside the body in another colour.
"""
import math
import os
import struct
import sys

# The 16-colour VGA palette in its usual index order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, SILVER, GREY, GREEN, WHITE = 0, 1, 7, 8, 10, 15


def new_image(w, h, colour):
    return [[colour] * w for _ in range(h)]


def ring(img, inset, light, dark):
    """One bevel ring: top row and left column light, bottom row and right column dark."""
    h, w = len(img), len(img[0])
    left, top, right, bottom = inset, inset, w - 1 - inset, h - 1 - inset
    for x in range(left, right + 1):
        img[top][x] = light
        img[bottom][x] = dark
    for y in range(top + 1, bottom + 1):
        img[y][left] = light
        img[y][right] = dark
    img[bottom][left] = dark


def small_round():
    img = new_image(15, 15, SILVER)
    c = 7.0
    for y in range(15):
        for x in range(15):
            d = math.hypot(x - c, y - c)
            if d <= 4.7:
                img[y][x] = GREEN
            elif d <= 5.8:
                img[y][x] = MAROON
            elif d <= 7.3:
                img[y][x] = BLACK
    for x, y in [(4, 4), (5, 4), (4, 5)]:
        img[y][x] = WHITE
    for x, y in [(6, 4), (4, 6), (5, 5)]:
        img[y][x] = SILVER
    for x, y in [(11, 9), (9, 11), (10, 10), (11, 8), (8, 11)]:
        img[y][x] = GREY
    return img


def large_round():
    img = new_image(22, 22, SILVER)
    ring(img, 0, WHITE, GREY)
    c = 10.5
    for y in range(1, 21):
        for x in range(1, 21):
            dx, dy = x - c, y - c
            d = math.hypot(dx, dy)
            if d <= 5.6:
                img[y][x] = GREEN
            elif d <= 6.7:
                img[y][x] = BLACK
            elif d <= 8.0:
                img[y][x] = WHITE if dx + dy < 0 else GREY
            elif d <= 9.2:
                img[y][x] = BLACK
    for x, y in [(7, 7), (8, 7), (7, 8), (9, 7), (7, 9), (8, 8)]:
        img[y][x] = WHITE
    return img


def rectangular(w, h):
    img = new_image(w, h, GREEN)
    ring(img, 0, WHITE, GREY)
    ring(img, 1, BLACK, BLACK)
    ring(img, 2, SILVER, GREY)
    ring(img, 3, BLACK, BLACK)
    bw, bh = w - 8, h - 8
    arc = [(5, 8), (5, 7), (5, 6), (6, 5), (7, 5), (8, 5)]
    if bw >= 10 and bh >= 10:
        arc = [(5, 9), (5, 8), (5, 7), (6, 6), (7, 5), (8, 5), (9, 5)]
    for x, y in arc:
        img[y][x] = WHITE
    return img


def check(name, img):
    h, w = len(img), len(img[0])
    start = (w // 2, h // 2)
    assert img[start[1]][start[0]] == GREEN, name + ": centre is not key green"
    seen, todo = {start}, [start]
    while todo:
        x, y = todo.pop()
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < w and 0 <= ny < h and (nx, ny) not in seen and img[ny][nx] == GREEN:
                seen.add((nx, ny))
                todo.append((nx, ny))
    total = sum(row.count(GREEN) for row in img)
    assert total == len(seen), name + ": key green is not one connected area"


def write_bmp(path, img):
    h, w = len(img), len(img[0])
    stride = ((w * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(img):  # bottom-up
        line = bytearray(stride)
        for x, index in enumerate(row):
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += line
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + pixels)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "src", "controls", "leds")
    os.makedirs(out, exist_ok=True)
    images = {
        "ALEDSM": small_round(),
        "ALEDLG": large_round(),
        "ALEDSQSM": rectangular(16, 16),
        "ALEDSQLG": rectangular(22, 22),
        "ALEDVT": rectangular(14, 22),
        "ALEDHZ": rectangular(22, 14),
    }
    for name, img in images.items():
        check(name, img)
        write_bmp(os.path.join(out, name.lower() + ".bmp"), img)


if __name__ == "__main__":
    main()
