import json
import os
import unittest

import reference
from harness import Server, SMALL_CONFIG, read_tiff16, write_tiff16, write_tiff8

CONFIG = dict(SMALL_CONFIG, HeightPxDet=4, WidthPxDet=8, Bits=16)
SETTINGS = {"CoreType": "", "CoreDiameter": 1.5, "AxisMethod": "manual", "AxisAngle": 0,
            "AxisOffset": 0, "IlowFrac": 0.05, "IpeakFrac": 0.4, "IhighFrac": 0.95,
            "FolderName": "", "FileAppend": ""}


def raw_image(seed=0):
    return [[(1000 + 7919 * (i * 8 + j) + 104729 * seed) % 60000 for j in range(8)]
            for i in range(4)]


class ProcessingTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(CONFIG)
        self.server.start()
        self.dir = self.server.dir

    def tearDown(self):
        self.server.cleanup()

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def process(self, names, settings=None, timeout=300):
        n = len(self.server.log_lines())
        fields = {"Selected": json.dumps(names, separators=(",", ":")),
                  "Settings": json.dumps(settings or SETTINGS)}
        status, _, body = self.server.post("/processing", fields, timeout=timeout)
        self.assertEqual((status, body), (200, b""))
        return self.server.log_lines()[n:]

    def test_output_matches_independent_model(self):
        cases = [
            ("full, straight", {}),
            ("half-round", {"CoreType": "HR"}),
            ("full, angled and offset", {"AxisAngle": 3.5, "AxisOffset": 0.2}),
            ("half-round, angled", {"CoreType": "HR", "AxisAngle": -2, "AxisOffset": -0.1}),
        ]
        for k, (name, change) in enumerate(cases):
            with self.subTest(name):
                raw = raw_image(k)
                write_tiff16(self.path("core%d.tif" % k), raw)
                settings = dict(SETTINGS, **change)
                lines = self.process(["core%d.tif" % k], settings)
                self.assertEqual(lines, ["Started processing 1 images...",
                                         "Finished processing images."])
                got = read_tiff16(self.path("core%d_processed.tif" % k))
                self.assertEqual(got, reference.processed(CONFIG, settings, raw))

    def test_bad_files_in_the_middle_do_not_stop_the_batch(self):
        write_tiff8(self.path("eight.tif"), [[1] * 8] * 4)
        write_tiff16(self.path("small.tif"), [[1] * 7] * 4)
        write_tiff16(self.path("bright.tif"), [[4096] * 8] * 4)
        self.server.post("/setup", {"Setup": '{"Bits":12}'})
        settings = dict(SETTINGS)
        names = ["a.tif", "missing.tif", "eight.tif", "small.tif", "bright.tif", "z.tif"]
        # a.tif and z.tif fit the 12 bits.
        write_tiff16(self.path("a.tif"), [[v % 4096 for v in r] for r in raw_image(1)])
        write_tiff16(self.path("z.tif"), [[4095] * 8] * 4)
        lines = self.process(names, settings)
        self.assertEqual(lines[0], "Started processing 6 images...")
        self.assertIn("missing.tif", lines[1])
        self.assertEqual(lines[2:], [
            "Image not Gray16 format",
            "Image dimensions don't match those specified in the configuration. small.tif will not be processed.",
            "Maximum pixel value exceeds number of bits specified in the configuration. bright.tif will not be processed.",
            "Finished processing images.",
        ])
        self.assertTrue(os.path.exists(self.path("a_processed.tif")))
        self.assertTrue(os.path.exists(self.path("z_processed.tif")))
        for bad in ["eight", "small", "bright", "missing"]:
            self.assertFalse(os.path.exists(self.path(bad + "_processed.tif")))

    def test_progress_lines(self):
        for i in range(45):
            write_tiff16(self.path("f%02d.tif" % i), raw_image(i))
        for count, expected in [(20, []), (21, ["20 files completed"]),
                                (45, ["20 files completed", "40 files completed"])]:
            names = ["f%02d.tif" % i for i in range(count)]
            lines = self.process(names)
            self.assertEqual(lines[0], "Started processing %d images..." % count)
            self.assertEqual(lines[1:], expected + ["Finished processing images."])

    def test_folder_and_suffix(self):
        write_tiff16(self.path("core.01.tif"), raw_image(3))
        lines = self.process(["core.01.tif"], dict(SETTINGS, FolderName="out", FileAppend="_c"))
        self.assertEqual(lines[-1], "Finished processing images.")
        self.assertTrue(os.path.isfile(self.path("out", "core_c.tif")))
        self.assertEqual(os.stat(self.path("out", "core_c.tif")).st_size, 8 * 4 * 2 + 174)

    def test_an_input_is_never_overwritten(self):
        write_tiff16(self.path("a.x.tif"), raw_image(4))
        before = self.read(self.path("a.x.tif"))
        lines = self.process(["a.x.tif"], dict(SETTINGS, FileAppend=".x"))
        self.assertEqual(lines[1], "Output would overwrite an input file. a.x.tif will not be processed.")
        self.assertEqual(self.read(self.path("a.x.tif")), before)

    def test_request_errors(self):
        write_tiff16(self.path("a.tif"), raw_image(5))
        cases = [
            ({}, ["Selected not present"]),
            ({"Selected": "[]", "Settings": "{}"}, ["No images selected."]),
            ({"Selected": '["a.tif"]'}, ["Settings not present"]),
            ({"Selected": '["a.tif"]', "Settings": "{"}, None),
            ({"Selected": '["a.tif"]', "Settings": "{}"}, ["Invalid measurement geometry"]),
        ]
        for fields, expected in cases:
            n = len(self.server.log_lines())
            status, _, body = self.server.post("/processing", fields)
            self.assertEqual((status, body), (200, b""))
            lines = self.server.log_lines()[n:]
            self.assertEqual(len(lines), 1, lines)
            if expected:
                self.assertEqual(lines, expected)
        status, _, body = self.server.post("/filesystem", {"Root": "nowhere"})
        self.assertEqual(json.loads(body)["Selected"], ["a.tif"])

    def test_autodetect_skips_an_image_without_a_core(self):
        write_tiff16(self.path("blank.tif"), [[60000] * 8] * 4)
        lines = self.process(["blank.tif"], dict(SETTINGS, AxisMethod="autoDetect"))
        self.assertEqual(lines[1], "Core axis could not be detected. blank.tif will not be processed.")


if __name__ == "__main__":
    unittest.main()
