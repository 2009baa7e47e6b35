# Writes the pictures that the decode reference test decodes, into the folder given:
#   /usr/bin/python3 make_reference_pictures.py signsoft/pictures/tests/data/reference
# PNG files are written chunk by chunk so that every colour type, depth, interlace, block
# type, window size and IDAT split is present; GIF files come from PIL.
import os
import struct
import sys
import zlib

from PIL import Image


def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)


def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state >> 8


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        left = row[i - bpp] if i >= bpp else 0
        up = prev[i]
        ul = prev[i - bpp] if i >= bpp else 0
        pred = [0, left, up, (left + up) // 2, paeth(left, up, ul)][kind]
        out[i] = (x - pred) & 0xFF
    return bytes(out)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def sample(x, y, c, depth, seed):
    v = (x * 37 + y * 91 + c * 53 + seed * 7 + (x * y) // 3) % 251
    return v % (1 << depth) if depth < 8 else (v * 257 + x) % (1 << depth)


def pack_row(pixels, depth, channels):
    # pixels: list of sample tuples; returns packed bytes
    if depth >= 8:
        out = bytearray()
        for px in pixels:
            for s in px:
                out += s.to_bytes(depth // 8, "big")
        return bytes(out)
    bits, acc, out = 0, 0, bytearray()
    for px in pixels:
        for s in px:
            acc = (acc << depth) | s
            bits += depth
            if bits == 8:
                out.append(acc)
                bits, acc = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def raw_data(w, h, ctype, depth, interlace, seed, filters, palette_size=None):
    ch = CHANNELS[ctype]
    bpp = max(1, depth * ch // 8)
    rnd = lcg(seed)
    out = bytearray()

    def rows_of(xs, ys):
        nonlocal out
        prev = bytes(len(pack_row([(0,) * ch] * len(xs), depth, ch)))
        for y in ys:
            px = []
            for x in xs:
                if ctype == 3:
                    px.append((sample(x, y, 0, 8, seed) % palette_size,))
                else:
                    px.append(tuple(sample(x, y, c, depth, seed) for c in range(ch)))
            row = pack_row(px, depth, ch)
            kind = filters if isinstance(filters, int) else next(rnd) % 5
            out.append(kind)
            out += filter_row(kind, row, prev, bpp)
            prev = row

    if not interlace:
        rows_of(list(range(w)), list(range(h)))
    else:
        for sx, sy, dx, dy in ADAM7:
            xs, ys = list(range(sx, w, dx)), list(range(sy, h, dy))
            if xs and ys:
                rows_of(xs, ys)
    return bytes(out)


def png(name, w, h, ctype, depth, interlace=0, seed=1, filters=None, level=9, wbits=15, strategy=zlib.Z_DEFAULT_STRATEGY,
        split=None, palette_size=16, extra=b"", plte_between=False):
    raw = raw_data(w, h, ctype, depth, interlace, seed, filters, palette_size) + extra
    comp = zlib.compressobj(level, zlib.DEFLATED, wbits, 9, strategy)
    data = comp.compress(raw) + comp.flush()
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
    palette = b"".join(bytes((i * 53 % 256, i * 97 % 256, i * 151 % 256)) for i in range(palette_size))
    if ctype == 3:
        out += chunk(b"PLTE", palette)
    out += chunk(b"tEXt", b"Comment\x00reference picture")
    pieces = []
    if split is None:
        pieces = [data]
    else:
        rnd = lcg(seed + 99)
        pos = 0
        while pos < len(data):
            n = 1 + next(rnd) % split
            pieces.append(data[pos:pos + n])
            pos += n
    for i, piece in enumerate(pieces):
        out += chunk(b"IDAT", piece)
        if split is not None and i % 3 == 1:
            out += chunk(b"IDAT", b"")
            out += chunk(b"gAMA", struct.pack(">I", 45455))
        if plte_between and i == len(pieces) // 2 and ctype == 3:
            out += chunk(b"PLTE", bytes(reversed(palette)))
    out += chunk(b"IEND", b"")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(out)


folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)

# Every colour type and depth, plain and interlaced, filters mixed row by row.
for ctype, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
    for depth in depths:
        for interlace in (0, 1):
            size = (37, 29) if interlace else (45, 23)
            png("t%d_d%d%s.png" % (ctype, depth, "_i" if interlace else ""), *size, ctype, depth, interlace,
                seed=ctype * 17 + depth, palette_size=min(1 << depth, 200))
# Larger pictures: a photo-like RGB picture and a sign page, in a few deflate forms.
png("photo.png", 160, 120, 2, 8, seed=5, level=6)
png("photo_split.png", 96, 64, 2, 8, seed=6, level=9, split=700)
png("photo_tiny_idat.png", 40, 24, 6, 8, seed=7, split=7)
png("page.png", 256, 64, 3, 2, seed=8, filters=0, palette_size=4)
png("stored.png", 64, 40, 2, 8, seed=9, level=0)
png("fixed.png", 64, 40, 0, 8, seed=10, strategy=zlib.Z_FIXED)
png("rle.png", 80, 40, 3, 8, seed=11, strategy=zlib.Z_RLE, palette_size=200)
png("huffman_only.png", 80, 40, 2, 8, seed=12, strategy=zlib.Z_HUFFMAN_ONLY)
for wbits in (8, 9, 10, 12):
    png("window%d.png" % wbits, 90, 50, 2, 8, seed=wbits, wbits=wbits, level=9)
png("palette_between.png", 60, 40, 3, 4, seed=13, split=90, plte_between=True)
png("extra_data.png", 30, 20, 0, 8, seed=14, extra=b"\x00" * 300)
png("one_pixel_i.png", 1, 1, 6, 16, interlace=1, seed=15)
png("three_i.png", 3, 3, 2, 8, interlace=1, seed=16)

# GIF: PIL animations with transparency and every disposal, interlaced and not.
frames = []
for i in range(6):
    img = Image.new("P", (70, 40))
    img.putpalette([v for c in range(256) for v in ((c * 29) % 256, (c * 71) % 256, (c * 113) % 256)])
    img.putdata([((x // (3 + i)) + (y // 4) * 7 + i * 5) % 40 for y in range(40) for x in range(70)])
    frames.append(img)
frames[0].save(os.path.join(folder, "anim_pil.gif"), save_all=True, append_images=frames[1:], duration=[20, 30, 0, 40, 50, 60],
               disposal=[0, 1, 2, 3, 2, 1], transparency=3, loop=0, optimize=False)
big = Image.new("P", (120, 90))
big.putpalette([v for c in range(256) for v in (c, 255 - c, (c * 7) % 256)])
big.putdata([(x * 3 + y * 5 + (x * y) // 7) % 256 for y in range(90) for x in range(120)])
big.save(os.path.join(folder, "noise_interlaced.gif"), interlace=True, optimize=False)
big.save(os.path.join(folder, "noise_plain.gif"), interlace=False, optimize=False)
small = Image.new("P", (17, 5))
small.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 0])
small.putdata([(x + y) % 4 for y in range(5) for x in range(17)])
small.save(os.path.join(folder, "small.gif"), interlace=True, optimize=False)
