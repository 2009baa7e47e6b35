# Writes a schedule file that shows one picture: schedule_rdf.py PICTURE OUT
# One source (the picture's bytes), the root of 128 x 32, one task of pictures over the
# whole screen with one frame (Slide in, 1 s pause).
import struct
import sys


def text(s):
    b = s.encode("latin-1")
    return struct.pack("<H", len(b)) + b


def task_record(frames):
    r = struct.pack("<BB", 0, 0)                       # pictures, run always
    r += bytes([0, 0, 0, 0, 58, 59, 23, 0])            # 00:00:00 - 23:59:58
    r += bytes([1, 1]) + struct.pack("<H", 2000)       # 2000-01-01
    r += bytes([31, 12]) + struct.pack("<H", 2099)     # 2099-12-31
    r += bytes([127]) + struct.pack("<HHHH", 0, 0, 128, 32) + text("")
    r += struct.pack("<I", len(frames)) + b"".join(frames)
    r += bytes([0, 1]) + struct.pack("<HH", 50, 0) + bytes([1, 1, 1, 1])
    r += struct.pack("<II", 1, 0x00FF00) + bytes([0]) + struct.pack("<HH", 50, 0)
    return r


def frame_record(source):
    return struct.pack("<H", 0) + text(source) + struct.pack("<H", 0) + bytes([4, 0, 0, 0, 0, 0]) + struct.pack("<iI", 1000, 128)


picture, out = sys.argv[1], sys.argv[2]
data = open(picture, "rb").read()
frame = frame_record(picture)
rdf = b"\x8bRDF\r\n\x1a\n" + struct.pack("<I", 0x01230000)
rdf += struct.pack("<I", 1) + text(picture) + struct.pack("<I", len(data)) + data + struct.pack("<I", 0) + bytes([0])
rdf += text("KVT Sign") + struct.pack("<HHH", 0, 128, 32)
rdf += text("Show") + struct.pack("<H", 1) + task_record([frame])
rdf += text("Frame1") + struct.pack("<H", 2) + frame
rdf += struct.pack("<H", 0) + struct.pack("<H", 0)
open(out, "wb").write(rdf)
