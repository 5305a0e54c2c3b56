import base64
import json
import math
import os
import struct
import unittest
import zlib

from harness import Server, SMALL_CONFIG, write_tiff16, write_tiff8


def decode_png(data):
    """RGB(A) 8-bit, non-interlaced PNG to rows of (r, g, b, a) tuples."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            assert depth == 8 and colour in (2, 6) and interlace == 0
            bpp = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        prev = line
        rows.append([tuple(line[x * bpp:x * bpp + bpp]) + ((255,) if bpp == 3 else ())
                     for x in range(width)])
    return rows


def expected_chart(counts, cfg):
    nbins, W, H = cfg["Nbins"], cfg["WidthPxHist"], cfg["HeightPxHist"]
    top = 0.0
    for c in counts[:nbins - 1]:
        top = max(top, c)
    ratio = nbins / W
    q = top / H
    rows = [[None] * W for _ in range(H)]
    for j in range(W):
        c = counts[int(j * ratio)]
        v = (top - c) / q if q != 0 else math.nan
        white = int(v) if math.isfinite(v) else -(2 ** 63)
        for k in range(H):
            rows[k][j] = (255, 255, 255, 255) if k < white else (cfg["R"], cfg["G"], cfg["B"], 255)
    return rows


class HistogramTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(SMALL_CONFIG)
        self.server.start()
        self.dir = self.server.dir

    def tearDown(self):
        self.server.cleanup()

    def histogram(self, names):
        n = len(self.server.log_lines())
        status, _, body = self.server.post("/histogram", {"Selected": json.dumps(names)
                                                          .replace(" ", "")})
        self.assertEqual(status, 200)
        return body, self.server.log_lines()[n:]

    def test_chart_pixels(self):
        values = [0, 255, 256, 256, 300, 5000, 5000, 5000, 65535, 65535, 40000, 12]
        write_tiff16(os.path.join(self.dir, "a.tif"), [values[:6], values[6:]])
        write_tiff8(os.path.join(self.dir, "b.tif"), [[1, 2], [3, 4]])
        body, lines = self.histogram(["missing.tif", "a.tif", "b.tif"])
        self.assertEqual(lines, ["Started generating histogram...", "Error opening missing.tif",
                                 "b.tif not Gray16 format", "Sending histogram..."])
        self.assertNotIn(b"\n", body)
        counts = [0] * 256
        for v in values:
            counts[min(int(math.floor(v / 256.0)), 255)] += 1
        self.assertEqual(decode_png(base64.b64decode(body)), expected_chart(counts, SMALL_CONFIG))

    def test_nothing_readable_gives_a_full_colour_chart(self):
        body, lines = self.histogram(["missing.tif"])
        rows = decode_png(base64.b64decode(body))
        self.assertEqual({p for r in rows for p in r}, {(0, 0, 255, 255)})

    def test_a_selection_of_thousands_of_names_passes(self):
        names = ["core-%05d-with-a-longer-name.tif" % k for k in range(6000)]
        body, lines = self.histogram(names)
        self.assertGreater(len(json.dumps(names)), 200 * 1024)
        self.assertEqual(lines[0], "Started generating histogram...")
        self.assertEqual(lines[-1], "Sending histogram...")
        self.assertIn("5980 files completed", lines)
        self.assertEqual(sum(1 for l in lines if l.startswith("Error opening ")), 6000)

    def test_refusals(self):
        status, _, body = self.server.post("/histogram", {})
        self.assertEqual(self.server.log_lines()[-1], "Selected not present")
        body, lines = self.histogram([])
        self.assertEqual((body, lines), (b"", ["No images selected."]))
        self.server.post("/setup", {"Setup": '{"Nbins":0}'})
        body, lines = self.histogram(["a.tif"])
        self.assertEqual((body, lines), (b"", ["Invalid configuration values for histogram"]))
        self.server.post("/setup", {"Setup": '{"Nbins":16,"WidthPxHist":-5}'})
        body, lines = self.histogram(["a.tif"])
        self.assertEqual(body, b"")
        self.assertEqual(len(lines), 1)


if __name__ == "__main__":
    unittest.main()
