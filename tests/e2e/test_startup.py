import socket
import unittest

from harness import Server, SMALL_CONFIG


def occupy(port):
    s = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
    # Closed connections of earlier tests may linger on the port.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("::", port))
        s.listen(1)
        return s
    except OSError:
        s.close()
        return None


class StartupTest(unittest.TestCase):
    def tearDown(self):
        self.server.cleanup()

    def test_banner_and_static(self):
        self.server = Server(SMALL_CONFIG)
        self.server.start()
        b = self.server.banner
        self.assertEqual(len(b), 17)
        for line in b[:8]:
            self.assertEqual(len(line), 66)
        self.assertEqual(b[0], "_" * 66)
        self.assertEqual(b[7], "_" * 66)
        self.assertEqual(b[8:12], ["", "Welcome to the X-Ray Image Processing Program", "",
                                   "Please access the program via:"])
        self.assertEqual(b[13:], ["", "Type 'Ctrl+C' or close this window to terminate the program.",
                                  "", "PROGRAM LOG:"])
        status, headers, body = self.server.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b"densora", body)
        # Paths that only begin with an endpoint are files of the front end.
        for path in ["/setup/", "/setup/x", "/filesystem/"]:
            self.assertEqual(self.server.request("GET", path)[0], 404, path)
        # Nothing outside the static folder can be reached.
        for path in ["/../setup.cfg", "/%2e%2e/setup.cfg", "/static/../setup.cfg"]:
            self.assertEqual(self.server.request("GET", path)[0], 404, path)

    def test_without_static_folder_endpoints_still_work(self):
        self.server = Server(SMALL_CONFIG, static=False)
        self.server.start()
        self.assertEqual(self.server.request("GET", "/")[0], 404)
        status, _, body = self.server.request("GET", "/setup")
        self.assertEqual(status, 200)
        self.assertTrue(body.startswith(b'{"SrcHeight":30,'))

    def test_fatal_stops(self):
        cases = [
            ("missing", None, "open setup.cfg: No such file or directory"),
            ("malformed", "{", None),
            ("array", "[1]", None),
            ("string", '"x"', None),
            ("bits fraction", '{"Bits":12.5}', None),
            ("colour out of range", '{"R":300}', None),
            ("empty", "", None),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                self.server = Server(setup_text=text)
                code = self.server.start(expect_banner=False)
                self.assertEqual(code, 1)
                self.assertEqual(self.server.stdout, "")
                lines = self.server.log_lines()
                self.assertEqual(len(lines), 1, lines)
                if message:
                    self.assertEqual(lines[0], message)
                self.server.cleanup()

    def test_empty_object_is_accepted(self):
        self.server = Server(setup_text="{}")
        self.server.start()
        _, _, body = self.server.request("GET", "/setup")
        self.assertIn(b'"SrcHeight":0,', body)

    def test_port_fallback(self):
        held = occupy(8080)
        probe = occupy(8081)
        if probe:
            probe.close()
        try:
            self.server = Server(SMALL_CONFIG)
            self.server.start()
            self.assertNotEqual(self.server.port, 8080)
            if held is not None and probe is not None:
                self.assertEqual(self.server.port, 8081)
            self.assertEqual(self.server.log_lines(), [])
        finally:
            if held:
                held.close()

    def test_all_fixed_ports_taken(self):
        held = [occupy(p) for p in (8080, 8081, 8082, 6060)]
        try:
            self.server = Server(SMALL_CONFIG)
            self.server.start()
            self.assertNotIn(self.server.port, (0, 8080, 8081, 8082, 6060))
            self.assertEqual(self.server.request("GET", "/setup")[0], 200)
        finally:
            for h in held:
                if h:
                    h.close()


if __name__ == "__main__":
    unittest.main()
