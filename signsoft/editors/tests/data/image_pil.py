# PIL's view of the image editor's files.
#   gifinfo FILE               prints the GIF's logical screen, loop count and per frame the
#                              region, disposal, transparent index and duration, as JSON
#   decode FILE FRAME OUT      writes PIL's RGB pixels of that frame (R G B bytes, rows top down)
#   delays OUT                 writes a 4 x 2 GIF of two frames lasting 0 and 50 ms
import json
import sys
from PIL import Image


def gifinfo(path):
    with Image.open(path) as im:
        info = {"size": list(im.size), "loop": im.info.get("loop"), "frames": []}
        for i in range(im.n_frames):
            im.seek(i)
            info["frames"].append({
                "extent": list(im.tile[0][1]) if im.tile else list(im.dispose_extent),
                "disposal": im.disposal_method,
                "transparency": im.info.get("transparency"),
                "duration": im.info.get("duration"),
            })
        print(json.dumps(info))


def decode(path, index, out):
    with Image.open(path) as im:
        im.seek(index)
        with open(out, "wb") as f:
            f.write(im.convert("RGB").tobytes())


def delays(out):
    frames = [Image.new("RGB", (4, 2), (255, 0, 0)), Image.new("RGB", (4, 2), (0, 255, 0))]
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=[0, 50], loop=0)


if sys.argv[1] == "gifinfo":
    gifinfo(sys.argv[2])
elif sys.argv[1] == "decode":
    decode(sys.argv[2], int(sys.argv[3]), sys.argv[4])
elif sys.argv[1] == "delays":
    delays(sys.argv[2])
