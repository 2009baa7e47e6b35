# Skin picture fixtures written by PIL (run from this folder to make them again):
#   alpha.png    3 x 2 RGBA: row 0 red at alpha 255, 128, 0; row 1 green, blue, white opaque
#   palette.png  2 x 1 palette picture, index 0 transparent (tRNS), index 1 opaque blue
#   solid.jpg    8 x 8 JPEG of one grey (128, 128, 128)
from PIL import Image

img = Image.new("RGBA", (3, 2))
img.putdata([(255, 0, 0, 255), (255, 0, 0, 128), (255, 0, 0, 0),
             (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)])
img.save("alpha.png")

pal = Image.new("P", (2, 1))
pal.putpalette([0, 0, 0, 0, 0, 255])
pal.putdata([0, 1])
pal.save("palette.png", transparency=0)

Image.new("RGB", (8, 8), (128, 128, 128)).save("solid.jpg", quality=95)
