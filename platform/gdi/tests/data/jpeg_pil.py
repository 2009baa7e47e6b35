# JPEG fixtures made and checked by PIL for the JPEG tests.
#   make DIR          writes colour.jpg, grey.jpg, progressive.jpg and PIL's decoded
#                     RGB pixels of each as NAME.rgb (raw R G B bytes, rows top down)
#   decode FILE OUT   decodes FILE with PIL and writes its RGB pixels to OUT
import os
import sys
from PIL import Image


def picture(w, h):
    img = Image.new("RGB", (w, h))
    img.putdata([((x * 255) // (w - 1), (y * 255) // (h - 1), (x * y) % 256) for y in range(h) for x in range(w)])
    return img


def save_with_pixels(img, path, **opts):
    img.save(path, "JPEG", **opts)
    with Image.open(path) as back:
        back = back.convert("RGB")
        with open(os.path.splitext(path)[0] + ".rgb", "wb") as f:
            f.write(back.tobytes())


mode = sys.argv[1]
if mode == "make":
    d = sys.argv[2]
    save_with_pixels(picture(61, 37), os.path.join(d, "colour.jpg"), quality=85)
    save_with_pixels(picture(40, 30).convert("L"), os.path.join(d, "grey.jpg"), quality=90)
    save_with_pixels(picture(33, 17), os.path.join(d, "progressive.jpg"), quality=75, progressive=True)
elif mode == "decode":
    with Image.open(sys.argv[2]) as img:
        if img.format != "JPEG":
            sys.exit(1)
        with open(sys.argv[3], "wb") as f:
            f.write(img.convert("RGB").tobytes())
