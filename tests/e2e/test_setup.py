import json
import os
import socket
import unittest

from harness import Server, SMALL_CONFIG

KEYS = ["SrcHeight", "CoreHeight", "Motion", "HeightPxDet", "WidthPxDet", "CmPerPx", "Bits",
        "Nbins", "HeightPxHist", "WidthPxHist", "R", "G", "B", "ThreshFrac", "GapMinFrac",
        "GapMaxFrac", "Nmass", "FilterSteps", "MaxTheta", "Tmin", "Tedge", "BorderPx",
        "ScaleWidth", "RoiWidth"]


class SetupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(SMALL_CONFIG)
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def get(self):
        status, headers, body = self.server.request("GET", "/setup")
        self.assertEqual(status, 200)
        return body.decode()

    def file(self):
        with open(os.path.join(self.server.dir, "setup.cfg")) as f:
            return f.read()

    def post(self, setup_value, expect_log):
        n = len(self.server.log_lines())
        fields = {} if setup_value is None else {"Setup": setup_value}
        status, headers, body = self.server.post("/setup", fields)
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(self.server.log_lines()[n:], expect_log)

    def test_get_matches_file_form(self):
        body = self.get()
        self.assertEqual(list(json.loads(body).keys()), KEYS)
        self.assertNotIn(" ", body)

    def test_cases(self):
        self.post('{"Bits":12}', ["Setup updated."])
        self.assertEqual(json.loads(self.get())["Bits"], 12)
        self.assertEqual(self.file(), self.get())
        self.assertEqual(list(json.loads(self.file()).keys()), KEYS)

        before_file = self.file()
        n = len(self.server.log_lines())
        self.server.post("/setup", {"Setup": '{"Bits":"14","CmPerPx":0.25}'})
        lines = self.server.log_lines()[n:]
        self.assertEqual(len(lines), 1)
        self.assertIn("Bits", lines[0])
        cfg = json.loads(self.get())
        self.assertEqual((cfg["Bits"], cfg["CmPerPx"]), (12, 0.25))
        self.assertEqual(self.file(), before_file)

        self.post("null", ["Setup updated."])
        self.assertEqual(self.file(), self.get())
        self.assertEqual(json.loads(self.file())["CmPerPx"], 0.25)

        for bad in ["{", "[1,2]", '{"Bits":1}x']:
            n = len(self.server.log_lines())
            self.server.post("/setup", {"Setup": bad})
            self.assertEqual(len(self.server.log_lines()) - n, 1, bad)
        self.assertEqual(json.loads(self.get())["Bits"], 12)

        self.post(None, ["Setup not present"])
        self.post('{"tmin":0.75}', ["Setup updated."])
        self.assertEqual(json.loads(self.get())["Tmin"], 0.75)

    def test_other_methods(self):
        for method in ["DELETE", "HEAD", "get", "PUT"]:
            n = len(self.server.log_lines())
            status, headers, body = self.server.request(method, "/setup")
            self.assertEqual((status, body), (200, b""), method)
            self.assertEqual(self.server.log_lines()[n:],
                             ["Only GET and POST methods are supported."], method)
            self.assertEqual(headers.get("Content-Length"), "0")
            self.assertNotIn("Content-Type", headers)

    def test_body_over_limit_is_refused_and_server_goes_on(self):
        n = len(self.server.log_lines())
        # Only the head is sent: the answer must come without the body
        # ever being read.
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=30) as s:
            s.sendall(b"POST /setup HTTP/1.1\r\nHost: x\r\n"
                      b"Content-Type: application/x-www-form-urlencoded\r\n"
                      b"Content-Length: %d\r\n\r\nSetup=" % (10 * 1024 * 1024 + 1))
            answer = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\r\n"), answer)
        self.assertTrue(answer.endswith(b"Content-Length: 0\r\n\r\n"), answer)
        self.assertEqual(len(self.server.log_lines()) - n, 1)
        self.assertEqual(self.server.request("GET", "/setup")[0], 200)

    def test_bad_escape_is_a_parse_error(self):
        n = len(self.server.log_lines())
        self.server.request("POST", "/setup", body="Setup=%zz",
                            headers={"Content-Type": "application/x-www-form-urlencoded"})
        lines = self.server.log_lines()[n:]
        self.assertEqual(len(lines), 1)
        self.assertIn("escape", lines[0])


if __name__ == "__main__":
    unittest.main()
