# Independent reader of a rich-text message file: prints its chunks and cells one per line.
import struct
import sys

MAGIC = b"\x8bQVT\r\n\x1a\n"


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def main(path):
    data = open(path, "rb").read()
    assert data[:8] == MAGIC, "magic"
    print("version", u32(data, 8))
    pos = 12
    while True:
        tag = data[pos:pos + 4].decode("ascii")
        length = u32(data, pos + 4)
        body = data[pos + 8:pos + 8 + length]
        assert len(body) == length, "chunk past end"
        pos += 8 + length
        if tag == "PAGE":
            f = struct.unpack_from("<6iII2BH6i", body)
            print("PAGE", length, "size=%dx%d margins=%d,%d,%d,%d back=%06x initial=%04x align=%d,%d "
                  "spacing=%d,%d wrap=%d tab=%d offset=%d,%d" % (f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7],
                                                                 f[8], f[9], f[11], f[12], f[13], f[14], f[15], f[16]))
        elif tag == "BIMG":
            print("BIMG", length, "size=%d" % u32(body, 4))
        elif tag == "FONT":
            n, o, items = u32(body, 0), 4, []
            for _ in range(n):
                k = body[o]
                name = body[o + 1:o + 1 + k].decode("latin-1")
                charset, style = body[o + 1 + k], body[o + 2 + k]
                size = u32(body, o + 3 + k)
                items.append("%s/%d/%d/%d" % (name, charset, style, size))
                o += 7 + k
            assert o == length
            print("FONT", length, " ".join(items))
        elif tag == "PARA":
            n = u32(body, 0)
            items = ["%d,%d" % struct.unpack_from("<2i", body, 8 + 12 * i) for i in range(n)]
            assert 4 + 12 * n == length
            print("PARA", length, " ".join(items))
        elif tag == "COLR":
            n = u32(body, 0)
            items = ["%06x/%06x" % struct.unpack_from("<2I", body, 4 + 8 * i) for i in range(n)]
            assert 4 + 8 * n == length
            print("COLR", length, " ".join(items))
        elif tag == "TEXT":
            cells = struct.unpack_from("<%dI" % (length // 4), body)
            print("TEXT", length, " ".join("%x" % c for c in cells))
        else:
            print(tag, length, "count=%d" % u32(body, 0) if length >= 4 else "")
        if tag == "FEND":
            break
    assert pos == len(data), "bytes after FEND"


main(sys.argv[1])
