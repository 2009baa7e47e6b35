# Solid-colour skin pictures for the skinned control tests, written by PIL (run from
# this folder to make them again):
#   skin/leave.png  4 x 4 red (200, 0, 0)      skin/hover.png  4 x 4 green (0, 200, 0)
#   skin/down.png   4 x 4 blue (0, 0, 200)     skin/icon.png   8 x 6 yellow (255, 255, 0)
#   skin/glass.png  4 x 4 white at alpha 128 (half see-through)
from PIL import Image

Image.new("RGBA", (4, 4), (200, 0, 0, 255)).save("skin/leave.png")
Image.new("RGBA", (4, 4), (0, 200, 0, 255)).save("skin/hover.png")
Image.new("RGBA", (4, 4), (0, 0, 200, 255)).save("skin/down.png")
Image.new("RGBA", (8, 6), (255, 255, 0, 255)).save("skin/icon.png")
Image.new("RGBA", (4, 4), (255, 255, 255, 128)).save("skin/glass.png")
