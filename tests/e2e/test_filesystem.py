import json
import os
import unittest

from harness import Server, SMALL_CONFIG


class FileSystemTest(unittest.TestCase):
    def setUp(self):
        self.server = Server(SMALL_CONFIG)
        d = self.server.dir
        os.makedirs(os.path.join(d, "data", "x.tif"))
        for name in ["b.tif", "A.tif", "c.TIF", "d.tiff", "e.tif.bak", ".tif"]:
            open(os.path.join(d, "data", name), "w").close()
        os.makedirs(os.path.join(d, "data", "sub"))
        os.makedirs(os.path.join(d, "empty"))
        os.symlink(os.path.join(d, "data", "sub"), os.path.join(d, "data", "link.tif"))
        os.symlink(os.path.join(d, "data", "sub"), os.path.join(d, "data", "link"))
        self.server.start()

    def tearDown(self):
        self.server.cleanup()

    def move(self, root):
        status, _, body = self.server.post("/filesystem", {"Root": root})
        self.assertEqual(status, 200)
        return json.loads(body) if body else None

    def test_listing_and_moves(self):
        start = self.move(".")
        self.assertEqual(start["Root"], os.path.realpath(self.server.dir))
        fc = self.move("data")
        self.assertEqual(fc["Dirs"], ["sub", "x.tif"])
        self.assertEqual(fc["Files"], [".tif", "A.tif", "b.tif", "link.tif"])
        self.assertEqual(fc["Selected"], [])
        self.assertEqual(list(fc.keys()), ["Root", "Dirs", "Files", "Selected"])

        sub = self.move("sub")
        self.assertEqual((sub["Dirs"], sub["Files"]), ([], []))

        # The selection stays on a failed move and is emptied by a good one.
        self.server.post("/histogram", {"Selected": '["a.tif"]'})
        n = len(self.server.log_lines())
        same = self.move("nothing-here")
        self.assertEqual(same["Root"], sub["Root"])
        self.assertEqual(same["Selected"], ["a.tif"])
        self.assertEqual(len(self.server.log_lines()) - n, 1)
        self.assertEqual(self.move(".")["Selected"], [])

        up = self.move("..")
        self.assertEqual(up["Root"], fc["Root"])
        self.assertEqual(self.move("../..")["Root"], os.path.dirname(start["Root"]))
        self.assertEqual(self.move("/")["Root"], os.path.dirname(start["Root"]))

    def test_root_of_file_system(self):
        fc = self.move("../../../../../../../../..")
        self.assertEqual(fc["Root"], "/")
        n = len(self.server.log_lines())
        fc = self.move("..")
        self.assertEqual(fc["Root"], "/")
        self.assertEqual(len(self.server.log_lines()) - n, 1)

    def test_missing_root_field(self):
        n = len(self.server.log_lines())
        status, _, body = self.server.post("/filesystem", {})
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(self.server.log_lines()[n:], ["Root not present"])


if __name__ == "__main__":
    unittest.main()
