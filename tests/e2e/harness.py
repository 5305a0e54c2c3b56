"""Starts the real densora binary in a temporary working folder and talks
HTTP to it. Shared by the end-to-end tests."""

import http.client
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import urllib.parse

BIN = os.environ.get("DENSORA_BIN", "")
SYNTH = os.environ.get("DENSORA_SYNTH", "")
SOURCE_DIR = os.environ.get("DENSORA_SOURCE_DIR", "")

PREFIX = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ")

SMALL_CONFIG = {
    "SrcHeight": 30, "CoreHeight": 8, "Motion": 0, "HeightPxDet": 4, "WidthPxDet": 6,
    "CmPerPx": 0.5, "Bits": 16, "Nbins": 256, "HeightPxHist": 20, "WidthPxHist": 32,
    "R": 0, "G": 0, "B": 255, "ThreshFrac": 0.6, "GapMinFrac": 0.5, "GapMaxFrac": 1.5,
    "Nmass": 2, "FilterSteps": 3, "MaxTheta": 10, "Tmin": 0.5, "Tedge": 0.2,
    "BorderPx": 0, "ScaleWidth": 0, "RoiWidth": 0,
}


def write_tiff(path, rows, bits=16, big_endian=False, photometric=1):
    """An uncompressed grey TIFF of 8- or 16-bit samples, written by hand."""
    h = len(rows)
    w = len(rows[0]) if h else 0
    e = ">" if big_endian else "<"
    sample = "H" if bits == 16 else "B"
    pix = b"".join(struct.pack(e + sample, v) for r in rows for v in r)
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, bits), (259, 3, 1, 1),
               (262, 3, 1, photometric), (273, 4, 1, 8), (277, 3, 1, 1),
               (278, 3, 1, h), (279, 4, 1, len(pix))]
    ifd = struct.pack(e + "H", len(entries))
    for tag, typ, count, value in entries:
        if typ == 3:
            ifd += struct.pack(e + "HHIHH", tag, typ, count, value, 0)
        else:
            ifd += struct.pack(e + "HHII", tag, typ, count, value)
    ifd += struct.pack(e + "I", 0)
    head = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8 + len(pix))
    with open(path, "wb") as f:
        f.write(head + pix + ifd)


def write_tiff16(path, rows, **layout):
    write_tiff(path, rows, 16, **layout)


def write_tiff8(path, rows):
    write_tiff(path, rows, 8)


def read_tiff16(path):
    """An uncompressed little-endian 16-bit file in any number of strips, the
    program's own outputs among them."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"II*\x00"
    ifd = struct.unpack("<I", data[4:8])[0]
    n = struct.unpack("<H", data[ifd:ifd + 2])[0]
    tags = {}
    for k in range(n):
        tag, typ, count, value = struct.unpack("<HHII", data[ifd + 2 + 12 * k:ifd + 14 + 12 * k])
        tags[tag] = (typ, count, value & 0xFFFF if typ == 3 else value)
    w, h = tags[256][2], tags[257][2]
    offsets_typ, offsets_count, offsets_value = tags[273]
    counts_typ, counts_count, counts_value = tags[279]

    def longs(typ, count, value):
        if count == 1:
            return [value]
        size = 2 if typ == 3 else 4
        fmt = "<%d%s" % (count, "H" if typ == 3 else "I")
        return list(struct.unpack(fmt, data[value:value + size * count]))

    pix = b"".join(data[o:o + c] for o, c in zip(longs(offsets_typ, offsets_count, offsets_value),
                                                  longs(counts_typ, counts_count, counts_value)))
    vals = struct.unpack("<%dH" % (w * h), pix[:2 * w * h])
    return [list(vals[i * w:(i + 1) * w]) for i in range(h)]


class Server:
    def __init__(self, config=None, static=True, setup_text=None, workdir=None):
        self.dir = workdir or tempfile.mkdtemp(prefix="densora-e2e-")
        if setup_text is None and config is not None:
            setup_text = json.dumps(config, separators=(",", ":"))
        if setup_text is not None:
            with open(os.path.join(self.dir, "setup.cfg"), "w") as f:
                f.write(setup_text)
        if static:
            os.makedirs(os.path.join(self.dir, "static"), exist_ok=True)
            with open(os.path.join(self.dir, "static", "index.html"), "w") as f:
                f.write("<!doctype html><title>densora</title>")
        self.proc = None
        self.port = None
        self.stdout = ""
        self.stderr_path = os.path.join(self.dir, ".stderr")

    def start(self, expect_banner=True, timeout=20):
        self.err = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([BIN], cwd=self.dir, stdout=subprocess.PIPE,
                                     stderr=self.err, text=True)
        if not expect_banner:
            self.stdout, _ = self.proc.communicate(timeout=timeout)
            return self.proc.returncode
        lines = []
        deadline = time.time() + timeout
        while time.time() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            lines.append(line.rstrip("\n"))
            if line.startswith("PROGRAM LOG:"):
                break
        self.banner = lines
        self.stdout = "\n".join(lines)
        for l in lines:
            m = re.match(r"^http://localhost:(\d+)/$", l)
            if m:
                self.port = int(m.group(1))
        if self.port is None:
            raise RuntimeError("no banner: %r / %r" % (lines, self.log_text()))
        return None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc and self.proc.stdout:
            self.proc.stdout.close()
        if getattr(self, "err", None):
            self.err.close()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def log_text(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def log_lines(self):
        """Log lines without their date and time prefix."""
        out = []
        for l in self.log_text().splitlines():
            assert PREFIX.match(l), "line without date prefix: %r" % l
            out.append(l[20:])
        return out

    def request(self, method, path, body=None, headers=None, timeout=120):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        hdrs = dict(headers or {})
        if isinstance(body, dict):
            body = urllib.parse.urlencode(body)
            hdrs.setdefault("Content-Type", "application/x-www-form-urlencoded")
        conn.request(method, path, body=body, headers=hdrs)
        r = conn.getresponse()
        data = r.read()
        result = (r.status, dict(r.getheaders()), data)
        conn.close()
        return result

    def post(self, path, fields, timeout=300):
        return self.request("POST", path, body=fields, timeout=timeout)

    def wait_log(self, text, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.log_lines():
                return True
            time.sleep(0.05)
        return False
