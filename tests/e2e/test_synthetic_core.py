"""A homogeneous synthetic core, made by the generator's own ray geometry,
processed through the server with its true axis and with the axis the
server detects: every pixel is scaled to the reference thickness, so the
output must be flat across the core's width."""

import json
import os
import subprocess
import unittest

from harness import SYNTH, Server, read_tiff16

# Output counts (of 65535) the core's inner part may spread over. The chord
# table is looked up in half-pixel steps without interpolation, so the
# thickness, and with it the output, wobbles a little across the width.
TRUE_AXIS_SPREAD = 2000
DETECTED_AXIS_SPREAD = 4000
INNER = 0.6  # the middle part of each row's shadow that is checked


class SyntheticCoreTest(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(os.environ["DENSORA_SOURCE_DIR"], "tools", "synth",
                               "demo_setup.cfg")) as f:
            cfg = json.load(f)
        cfg.update(HeightPxDet=128, WidthPxDet=160, CmPerPx=0.07)
        self.server = Server(cfg)
        self.server.start()

    def tearDown(self):
        self.server.cleanup()

    def make(self, name, core, angle, offset):
        path = os.path.join(self.server.dir, name)
        subprocess.run([SYNTH, "--config", os.path.join(self.server.dir, "setup.cfg"),
                        "--out", path, "--homogeneous", "--i0", "65535", "--dark", "0",
                        "--core", core, "--angle", str(angle), "--offset", str(offset),
                        "--diameter", "5", "--sidecar"], check=True)
        with open(path + ".json") as f:
            return json.load(f)["Settings"]

    def inner_spread(self, raw_name, out_name):
        raw = read_tiff16(os.path.join(self.server.dir, raw_name))
        out = read_tiff16(os.path.join(self.server.dir, out_name))
        values = []
        for r, o in zip(raw, out):
            shadow = [j for j, v in enumerate(r) if v < 0.95 * 65535]
            if not shadow:
                continue
            a, b = shadow[0], shadow[-1]
            margin = (b - a) * (1 - INNER) / 2
            values += [o[j] for j in range(a, b + 1) if a + margin <= j <= b - margin]
        self.assertGreater(len(values), 1000)
        return max(values) - min(values)

    def test_flat_across_the_core(self):
        for core, angle, offset in [("full", 0, 0), ("full", 4, 0.3), ("half", -3, -0.2)]:
            with self.subTest(core=core, angle=angle):
                name = "%s%d.tif" % (core, angle + 10)
                settings = self.make(name, core, angle, offset)
                settings.update(IlowFrac=0.05, IpeakFrac=0.25, IhighFrac=0.9)
                for method, limit in [("manual", TRUE_AXIS_SPREAD),
                                      ("autoDetect", DETECTED_AXIS_SPREAD)]:
                    settings.update(AxisMethod=method, FileAppend="_" + method)
                    status, _, _ = self.server.post("/processing", {
                        "Selected": json.dumps([name]), "Settings": json.dumps(settings)})
                    self.assertEqual(status, 200)
                    self.assertEqual(self.server.log_lines()[-1], "Finished processing images.")
                    out = name.split(".")[0] + "_" + method + ".tif"
                    self.assertLess(self.inner_spread(name, out), limit, method)


if __name__ == "__main__":
    unittest.main()
