#!/usr/bin/python3
"""Draws the configuration tool's skin pictures into a folder (skin/blue of the program).

    make_skin.py <folder>

Every picture is drawn here from shapes, so the skin is our own and the same on every
build. Needs PIL.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

BAND = (0x22, 0x83, 0xD8)      # the band under the caption (COLORREF 0xD88322)
NAVY = (0x0E, 0x3F, 0x7A)
SKY = (0x5C, 0xB1, 0xF2)
WHITE = (255, 255, 255)
FRAME = (0xAE, 0xDB, 0xFC)     # the frame's background (COLORREF 0xFCDBAE)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def gradient(size, top, bottom, radius=0, alpha=255, open_bottom=False):
    """A vertical gradient, its corners rounded by radius (transparent outside); with
    open_bottom only the upper corners are rounded."""
    w, h = size
    picture = Image.new("RGBA", size, (0, 0, 0, 0))
    strip = Image.new("RGBA", size)
    px = strip.load()
    for y in range(h):
        c = mix(top, bottom, y / max(1, h - 1))
        for x in range(w):
            px[x, y] = c + (alpha,)
    mask = Image.new("L", size, 0)
    extra = radius if open_bottom else 0
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1 + extra), radius=radius, fill=255)
    picture.paste(strip, (0, 0), mask)
    return picture


def outline(picture, colour, radius, width=1, open_bottom=False):
    d = ImageDraw.Draw(picture)
    w, h = picture.size
    extra = radius if open_bottom else 0
    d.rounded_rectangle((0, 0, w - 1, h - 1 + extra), radius=radius, outline=colour + (255,), width=width)
    return picture


def gloss(picture, radius):
    """A soft light on the upper half, as glass buttons have."""
    w, h = picture.size
    light = Image.new("RGBA", picture.size, (0, 0, 0, 0))
    ImageDraw.Draw(light).rounded_rectangle((2, 2, w - 3, h // 2), radius=max(1, radius - 2), fill=(255, 255, 255, 56))
    return Image.alpha_composite(picture, light)


def icon_canvas(size=40):
    return Image.new("RGBA", (size * 4, size * 4), (0, 0, 0, 0))


def finish_icon(big, size):
    return big.resize((size, size), Image.LANCZOS)


def house_icon(size=40):
    big = icon_canvas(size)
    d = ImageDraw.Draw(big)
    s = size * 4
    d.polygon([(s * 0.5, s * 0.08), (s * 0.95, s * 0.5), (s * 0.82, s * 0.5), (s * 0.82, s * 0.92),
               (s * 0.18, s * 0.92), (s * 0.18, s * 0.5), (s * 0.05, s * 0.5)], fill=WHITE + (255,))
    d.rectangle((s * 0.42, s * 0.62, s * 0.58, s * 0.92), fill=NAVY + (255,))
    return finish_icon(big, size)


def sliders_icon(size=40):
    big = icon_canvas(size)
    d = ImageDraw.Draw(big)
    s = size * 4
    for i, knob in enumerate((0.3, 0.65, 0.45)):
        y = s * (0.22 + 0.28 * i)
        d.rounded_rectangle((s * 0.1, y - s * 0.04, s * 0.9, y + s * 0.04), radius=s * 0.04, fill=WHITE + (255,))
        x = s * knob
        d.ellipse((x - s * 0.1, y - s * 0.1, x + s * 0.1, y + s * 0.1), fill=WHITE + (255,), outline=NAVY + (255,),
                  width=int(s * 0.03))
    return finish_icon(big, size)


def gear_icon(size=40):
    big = icon_canvas(size)
    d = ImageDraw.Draw(big)
    s = size * 4
    c = s / 2
    points = []
    teeth = 8
    for i in range(teeth * 4):
        angle = 2 * math.pi * i / (teeth * 4)
        r = s * (0.46 if (i % 4) in (0, 1) else 0.34)
        points.append((c + r * math.cos(angle), c + r * math.sin(angle)))
    d.polygon(points, fill=WHITE + (255,))
    d.ellipse((c - s * 0.14, c - s * 0.14, c + s * 0.14, c + s * 0.14), fill=(0, 0, 0, 0))
    return finish_icon(big, size)


def card_icon(size=24):
    big = icon_canvas(size)
    d = ImageDraw.Draw(big)
    s = size * 4
    d.rounded_rectangle((s * 0.08, s * 0.2, s * 0.92, s * 0.8), radius=s * 0.06, fill=(0x2E, 0x9E, 0x5B, 255),
                        outline=WHITE + (255,), width=int(s * 0.04))
    d.rectangle((s * 0.2, s * 0.34, s * 0.45, s * 0.62), fill=(0x20, 0x20, 0x20, 255))
    for i in range(5):
        x = s * (0.55 + 0.07 * i)
        d.rectangle((x, s * 0.72, x + s * 0.04, s * 0.86), fill=(0xE8, 0xC0, 0x40, 255))
    d.polygon([(s * 0.6, s * 0.3), (s * 0.86, s * 0.3), (s * 0.86, s * 0.22), (s * 0.98, s * 0.38),
               (s * 0.86, s * 0.54), (s * 0.86, s * 0.46), (s * 0.6, s * 0.46)], fill=WHITE + (255,))
    return finish_icon(big, size)


def plug_icon(size=24):
    big = icon_canvas(size)
    d = ImageDraw.Draw(big)
    s = size * 4
    d.rounded_rectangle((s * 0.2, s * 0.3, s * 0.8, s * 0.62), radius=s * 0.08, fill=WHITE + (255,))
    d.rectangle((s * 0.32, s * 0.08, s * 0.4, s * 0.3), fill=WHITE + (255,))
    d.rectangle((s * 0.6, s * 0.08, s * 0.68, s * 0.3), fill=WHITE + (255,))
    d.rectangle((s * 0.45, s * 0.62, s * 0.55, s * 0.95), fill=WHITE + (255,))
    return finish_icon(big, size)


def module_icon(size=16):
    big = icon_canvas(size)
    d = ImageDraw.Draw(big)
    s = size * 4
    d.rectangle((s * 0.06, s * 0.06, s * 0.94, s * 0.94), fill=(0x20, 0x20, 0x28, 255))
    for row in range(4):
        for col in range(4):
            colour = [(255, 60, 60), (60, 220, 90), (70, 120, 255)][(row + col) % 3]
            x = s * (0.16 + 0.2 * col)
            y = s * (0.16 + 0.2 * row)
            d.ellipse((x, y, x + s * 0.12, y + s * 0.12), fill=colour + (255,))
    return finish_icon(big, size)


def tab_states(size, radius, backdrop, open_bottom=False):
    """The leave, hover and down pictures of a button, opaque on the colour it stands on
    (a button's own memory bitmap shows black wherever a picture is transparent)."""
    def on_backdrop(picture):
        base = Image.new("RGBA", size, backdrop + (255,))
        return Image.alpha_composite(base, picture)
    leave = gloss(gradient(size, mix(BAND, SKY, 0.35), BAND, radius, open_bottom=open_bottom), radius)
    hover = gloss(gradient(size, mix(SKY, WHITE, 0.25), mix(BAND, SKY, 0.4), radius, open_bottom=open_bottom), radius)
    down = gradient(size, NAVY, mix(NAVY, BAND, 0.55), radius, open_bottom=open_bottom)
    return (on_backdrop(outline(leave, mix(BAND, NAVY, 0.4), radius, open_bottom=open_bottom)),
            on_backdrop(outline(hover, WHITE, radius, open_bottom=open_bottom)),
            on_backdrop(outline(down, mix(SKY, WHITE, 0.5), radius, 2, open_bottom=open_bottom)))


def sign_panel(size):
    """The HOME view's left panel: a computer linked to a sign by a cable."""
    w, h = size
    picture = Image.new("RGB", size, (0xAE, 0xDB, 0xFC))
    px = picture.load()
    for y in range(h):
        c = mix((0xD6, 0xEC, 0xFD), (0x7F, 0xBE, 0xEE), y / (h - 1))
        for x in range(w):
            px[x, y] = c
    d = ImageDraw.Draw(picture)
    # The sign: a dark board of lit pixels on two legs.
    sx0, sy0, sx1, sy1 = 24, 40, 236, 150
    d.rectangle((sx0 + 40, sy1, sx0 + 48, sy1 + 40), fill=(0x55, 0x5A, 0x66))
    d.rectangle((sx1 - 48, sy1, sx1 - 40, sy1 + 40), fill=(0x55, 0x5A, 0x66))
    d.rounded_rectangle((sx0, sy0, sx1, sy1), radius=6, fill=(0x1A, 0x1C, 0x24), outline=(0x70, 0x78, 0x88), width=3)
    word = ["#...###.##.", "#...#...#.#", "#...###.#.#", "#...#...#.#", "###.###.##."]
    palette = [(255, 70, 50), (255, 190, 40), (60, 230, 90)]
    for row in range(12):
        for col in range(26):
            x = sx0 + 10 + col * 7.6
            y = sy0 + 10 + row * 7.6
            lit = 3 <= row < 8 and 7 <= col < 18 and word[row - 3][col - 7] == "#"
            colour = palette[(col - 7) // 4] if lit else (0x34, 0x38, 0x44)
            d.ellipse((x, y, x + 4.6, y + 4.6), fill=colour)
    # The computer: a screen and a keyboard.
    cx0, cy0 = 60, 250
    d.rounded_rectangle((cx0, cy0, cx0 + 140, cy0 + 96), radius=6, fill=(0x38, 0x3E, 0x4A), outline=(0x22, 0x26, 0x30),
                        width=3)
    d.rectangle((cx0 + 10, cy0 + 10, cx0 + 130, cy0 + 84), fill=(0x2F, 0x8C, 0xE0))
    d.rectangle((cx0 + 16, cy0 + 18, cx0 + 80, cy0 + 26), fill=(0xEE, 0xF6, 0xFF))
    d.rectangle((cx0 + 16, cy0 + 34, cx0 + 110, cy0 + 40), fill=(0xB8, 0xDC, 0xFA))
    d.rectangle((cx0 + 16, cy0 + 48, cx0 + 96, cy0 + 54), fill=(0xB8, 0xDC, 0xFA))
    d.rectangle((cx0 + 60, cy0 + 96, cx0 + 80, cy0 + 112), fill=(0x55, 0x5A, 0x66))
    d.rounded_rectangle((cx0 + 20, cy0 + 112, cx0 + 120, cy0 + 124), radius=4, fill=(0x55, 0x5A, 0x66))
    d.rounded_rectangle((cx0 - 10, cy0 + 136, cx0 + 150, cy0 + 156), radius=4, fill=(0xE4, 0xE8, 0xEE),
                        outline=(0x70, 0x78, 0x88))
    for i in range(14):
        d.rectangle((cx0 - 4 + i * 11, cy0 + 140, cx0 + 4 + i * 11, cy0 + 146), fill=(0xA0, 0xA8, 0xB4))
    # The cable from the computer to the sign's card.
    cable = [(cx0 + 140, cy0 + 48), (cx0 + 172, cy0 + 48), (cx0 + 172, 120), (sx1 - 4, 120)]
    d.line(cable, fill=(0x20, 0x50, 0x90), width=5, joint="curve")
    d.rectangle((sx1 - 14, 112, sx1 + 2, 128), fill=(0x2E, 0x9E, 0x5B), outline=(0x10, 0x40, 0x20))
    # Light waves: the link is live.
    for r in (10, 18, 26):
        d.arc((cx0 + 172 - r, 200 - r, cx0 + 172 + r, 200 + r), start=-60, end=60, fill=(0xFF, 0xFF, 0xFF), width=2)
    return picture


def status_panel(size):
    w, h = size
    picture = gradient(size, (0xF4, 0xF9, 0xFE), (0xB9, 0xDA, 0xF6))
    d = ImageDraw.Draw(picture)
    d.line((0, 0, w, 0), fill=(0x5F, 0x8F, 0xC0, 255), width=1)
    d.line((0, 1, w, 1), fill=(255, 255, 255, 255), width=1)
    return picture


def scroll_skin(cell=18):
    """9 x 3 square cells: arrows, thumb and track of a vertical then a horizontal bar, in
    the normal, hot and pressed looks. The cells are as wide as the selector lists' bar."""
    picture = Image.new("RGB", (cell * 9, cell * 3), (0xE8, 0xF2, 0xFC))
    d = ImageDraw.Draw(picture)
    looks = [(BAND, mix(BAND, WHITE, 0.35)), (SKY, mix(SKY, WHITE, 0.45)), (NAVY, mix(NAVY, BAND, 0.5))]
    for row, (face, light) in enumerate(looks):
        y = row * cell
        for col in range(9):
            x = col * cell
            kind = col % 4 if col < 8 else 4
            if kind == 3 or kind == 4:
                d.rectangle((x, y, x + cell - 1, y + cell - 1), fill=mix(light, WHITE, 0.6))
                continue
            d.rounded_rectangle((x + 1, y + 1, x + cell - 2, y + cell - 2), radius=3, fill=face, outline=light)
            vertical = col < 4
            m = cell / 2
            if kind == 2:  # the thumb's grip
                for k in (-3, 0, 3):
                    if vertical:
                        d.line((x + 4, y + m + k, x + cell - 5, y + m + k), fill=WHITE)
                    else:
                        d.line((x + m + k, y + 4, x + m + k, y + cell - 5), fill=WHITE)
                continue
            first = kind == 0
            if vertical:
                tip, base = (y + 4, y + cell - 5) if first else (y + cell - 5, y + 4)
                d.polygon([(x + m, tip), (x + 4, base), (x + cell - 4, base)], fill=WHITE)
            else:
                tip, base = (x + 4, x + cell - 5) if first else (x + cell - 5, x + 4)
                d.polygon([(tip, y + m), (base, y + 4), (base, y + cell - 4)], fill=WHITE)
    return picture


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    save = lambda picture, name: picture.save(os.path.join(folder, name))

    tab_size = (220, 64)
    for name, icon in (("home", house_icon), ("basic", sliders_icon), ("advanced", gear_icon)):
        # The tabs stand on the band, their lower edge on the page below.
        leave, hover, down = tab_states(tab_size, 10, BAND, open_bottom=True)
        save(leave, f"tab-{name}-leave.png")
        save(hover, f"tab-{name}-hover.png")
        save(down, f"tab-{name}-down.png")
        save(icon(), f"tab-{name}.png")
    for prefix, size, radius in (("tab-mode", (100, 30), 6), ("tab-advanceditem", (130, 30), 6),
                                 ("changecard", (230, 34), 8), ("moduleselection", (230, 34), 8)):
        leave, hover, down = tab_states(size, radius, FRAME)
        save(leave, f"{prefix}-leave.png")
        save(hover, f"{prefix}-hover.png")
        save(down, f"{prefix}-down.png")
    save(card_icon(), "changecard.png")
    save(plug_icon(), "connectdevice.png")
    save(module_icon(), "moduleselectionicon.png")
    sign_panel((260, 440)).save(os.path.join(folder, "signconect_normal.jpg"), quality=92)
    save(status_panel((800, 58)), "statuspanel.png")
    save(scroll_skin(), "scrollbar.bmp")


if __name__ == "__main__":
    main()
