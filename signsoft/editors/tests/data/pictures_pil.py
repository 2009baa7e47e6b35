# Picture fixtures made and decoded by PIL for the picture control tests.
#   make DIR               writes the pictures below into DIR
#   decode FILE FRAME OUT  writes PIL's RGB pixels of that frame (raw R G B bytes, rows
#                          top down) to OUT
import os
import sys
from PIL import Image

FRAME_COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]


def pattern(w, h, seed):
    img = Image.new("RGB", (w, h))
    img.putdata([((x * 37 + seed) % 256, (y * 53 + seed * 3) % 256, (x * y + seed) % 256)
                 for y in range(h) for x in range(w)])
    return img


def frame(w, h, index):
    # A distinct colour at (0, 0) tells the frames apart; the rest is a small pattern.
    img = Image.new("RGB", (w, h), FRAME_COLOURS[index])
    for x in range(1, w):
        img.putpixel((x, h - 1), (x * 20 % 256, 128, index * 60))
    return img


def make(d):
    frames = [frame(12, 6, i) for i in range(3)]
    frames[0].save(os.path.join(d, "anim3.gif"), save_all=True, append_images=frames[1:], duration=0, loop=0)
    frames[0].save(os.path.join(d, "timed.gif"), save_all=True, append_images=frames[1:], duration=120, loop=0)
    frame(12, 6, 1).save(os.path.join(d, "still.gif"))
    pattern(160, 32, 7).quantize(64).save(os.path.join(d, "banner.gif"))
    pattern(23, 11, 1).save(os.path.join(d, "photo.JPG"), "JPEG", quality=90)
    pattern(19, 9, 2).save(os.path.join(d, "pic.png"))
    pattern(17, 5, 3).save(os.path.join(d, "pic.bmp"))
    with open(os.path.join(d, "corrupt.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\nnot really a picture")
    with open(os.path.join(d, "corrupt.gif"), "wb") as f:
        f.write(b"GIF89a\x10")


def decode(path, index, out):
    with Image.open(path) as img:
        img.seek(index)
        with open(out, "wb") as f:
            f.write(img.convert("RGB").tobytes())


if sys.argv[1] == "make":
    make(sys.argv[2])
elif sys.argv[1] == "decode":
    decode(sys.argv[2], int(sys.argv[3]), sys.argv[4])
