"""Makes BMP files with PIL and decodes BMP files with PIL, for the BMP interop tests.

make DIR:    writes <name>.bmp and <name>.txt (the pixels PIL decodes) for 1, 4, 8, 24
             and 32-bit files, each bottom-up and top-down.
decode DIR:  writes <name>.txt beside every <name>.bmp in DIR.
A .txt holds "W H" and then one "R G B A" line per pixel, rows top to bottom.
"""
import os
import struct
import sys

from PIL import Image


def dump(image, path):
    rgba = image.convert("RGBA")
    w, h = rgba.size
    with open(path, "w") as out:
        out.write(f"{w} {h}\n")
        for y in range(h):
            for x in range(w):
                out.write("%d %d %d %d\n" % rgba.getpixel((x, y)))


def top_down(data):
    """The same BMP with a negative height and its rows in top-to-bottom order."""
    off = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    stride = ((w * bpp + 31) // 32) * 4
    rows = [data[off + i * stride: off + (i + 1) * stride] for i in range(h)]
    head = bytearray(data[:off])
    struct.pack_into("<i", head, 22, -h)
    return bytes(head) + b"".join(reversed(rows))


def four_bit(w, h):
    palette = [(i * 17, 255 - i * 13, (i * 53) % 256) for i in range(16)]
    stride = ((w * 4 + 31) // 32) * 4
    rows = []
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x in range(w):
            v = (x * 3 + y * 5) % 16
            row[x // 2] |= v << 4 if x % 2 == 0 else v
        rows.append(bytes(row))
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    off = 14 + 40 + len(pal)
    size = off + stride * h
    head = b"BM" + struct.pack("<IHHI", size, 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, stride * h, 0, 0, 16, 0)
    return head + info + pal + b"".join(rows)


def sample(mode, w, h):
    image = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            image.putpixel((x, y), ((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y * 7) % 256,
                                    (x * 29 + y * 3) % 256))
    if mode == "RGBA":
        return image
    if mode == "1":
        return image.convert("L").point(lambda v: 255 if v > 100 else 0).convert("1")
    if mode == "P":
        return image.convert("RGB").quantize(colors=37)
    return image.convert(mode)


def make(folder):
    files = {}
    for name, mode in (("pil1", "1"), ("pil8gray", "L"), ("pil8pal", "P"), ("pil24", "RGB"), ("pil32", "RGBA")):
        path = os.path.join(folder, name + ".bmp")
        sample(mode, 13, 7).save(path)
        with open(path, "rb") as f:
            files[name] = f.read()
    files["pil4"] = four_bit(13, 7)
    for name in list(files):
        files[name + "td"] = top_down(files[name])
    for name, data in files.items():
        path = os.path.join(folder, name + ".bmp")
        with open(path, "wb") as f:
            f.write(data)
        with Image.open(path) as image:
            decoded = image.copy()
        if name.startswith("pil32"):
            # PIL reads a 32-bit BI_RGB file without its alpha; the alpha written is the source's.
            src = sample("RGBA", 13, 7)
            r, g, b, _ = decoded.convert("RGBA").split()
            decoded = Image.merge("RGBA", (r, g, b, src.split()[3]))
        dump(decoded, os.path.join(folder, name + ".txt"))


def decode(folder):
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".bmp"):
            with Image.open(os.path.join(folder, entry)) as image:
                dump(image, os.path.join(folder, entry[:-4] + ".txt"))


if __name__ == "__main__":
    {"make": make, "decode": decode}[sys.argv[1]](sys.argv[2])
