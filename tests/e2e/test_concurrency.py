"""Many requests at once against one server: a long batch never keeps the
other endpoints from answering, and concurrent changes and moves never
tear the shared state. Also run against the ThreadSanitizer build."""

import json
import os
import threading
import time
import unittest

from harness import Server, SMALL_CONFIG, write_tiff16

CONFIG = dict(SMALL_CONFIG, HeightPxDet=64, WidthPxDet=64, CmPerPx=0.05)
SETTINGS = {"CoreDiameter": 1.5, "AxisMethod": "manual", "IlowFrac": 0.05,
            "IpeakFrac": 0.4, "IhighFrac": 0.95}


class ConcurrencyTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(CONFIG)
        for k in range(40):
            write_tiff16(os.path.join(self.server.dir, "c%02d.tif" % k),
                         [[(i * 64 + j + k) % 60000 for j in range(64)] for i in range(64)])
        os.makedirs(os.path.join(self.server.dir, "sub"))
        self.server.start()

    def tearDown(self):
        self.server.cleanup()

    def test_requests_beside_a_batch(self):
        errors = []
        names = ["c%02d.tif" % k for k in range(40)]

        def batch():
            try:
                fields = {"Selected": json.dumps(names).replace(" ", ""),
                          "Settings": json.dumps(SETTINGS)}
                self.assertEqual(self.server.post("/processing", fields)[0], 200)
            except Exception as e:  # noqa: BLE001
                errors.append(e)

        def others(k):
            try:
                for n in range(15):
                    s, _, body = self.server.request("GET", "/setup")
                    self.assertEqual(s, 200)
                    json.loads(body)
                    self.server.post("/setup", {"Setup": '{"Nmass":%d}' % (n % 3 + 1)})
                    s, _, body = self.server.post("/filesystem", {"Root": "."})
                    json.loads(body)
                    self.server.post("/histogram", {"Selected": '["c01.tif","c02.tif"]'})
                    self.server.request("GET", "/log?after=0")
            except Exception as e:  # noqa: BLE001
                errors.append(e)

        threads = [threading.Thread(target=batch), threading.Thread(target=batch)]
        threads += [threading.Thread(target=others, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(600)
        self.assertEqual(errors, [])
        self.assertIsNone(self.server.proc.poll(), "server ended")
        lines = self.server.log_lines()
        self.assertEqual(lines.count("Finished processing images."), 2)
        self.assertNotIn("WARNING: ThreadSanitizer", self.server.log_text())
        for k in range(40):
            self.assertTrue(os.path.exists(os.path.join(self.server.dir, "c%02d_processed.tif" % k)))
        with open(os.path.join(self.server.dir, "setup.cfg")) as f:
            json.loads(f.read())


if __name__ == "__main__":
    unittest.main()
