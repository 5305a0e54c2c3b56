"""An independent model of the processing arithmetic, written from the
description of the method in plain Python doubles (IEEE binary64 and the C
library's log, pow and sin, like the program). Used to check the program's
output bit for bit on tiny images."""

import math


def trunc64(x):
    if math.isnan(x) or not (-2.0 ** 63 <= x < 2.0 ** 63):
        return -(2 ** 63)
    return int(x)


def conv16(x):
    if math.isnan(x) or abs(x) >= 2.0 ** 31:
        v = -(2 ** 31)
    else:
        v = int(x)
    return v & 0xFFFF


def processed(cfg, s, raw):
    H, W = cfg["HeightPxDet"], cfg["WidthPxDet"]
    cm = float(cfg["CmPerPx"])
    src = float(cfg["SrcHeight"])
    core_h = float(cfg["CoreHeight"])
    D = float(s["CoreDiameter"])
    imax_in = math.pow(2.0, float(cfg["Bits"])) - 1
    lstep = 0.001
    imax_out = 65535.0

    def att(v):
        return math.log(1 + imax_in) - math.log(1 + v)

    omin = math.log(1 + imax_in) - math.log(1 + s["IhighFrac"] * imax_in)
    opeak = math.log(1 + imax_in) - math.log(1 + s["IpeakFrac"] * imax_in)
    omax = math.log(1 + imax_in) - math.log(1 + s["IlowFrac"] * imax_in)
    tref = D / 2 if s.get("CoreType") == "HR" else D

    # Contrast table.
    p = (opeak - omin) / (omax - omin)
    g = math.log(0.5) / math.log(p)
    w = math.pow(abs(2 * (p - 0.5)), 2)
    u = 1 - w
    table = []
    for k in range(trunc64(1 / lstep) + 1):
        x = k * lstep
        a = 0.5 + 0.5 * math.sin(math.pi * (x - 0.5))
        b = 0.5 + 0.5 * math.sin(math.pi * (math.pow(x, g) - 0.5))
        m = b * u + a * (1 - u)
        table.append(conv16(imax_out * (1 - m)))

    xc = (cm * W) / 2
    yc = (H * cm) / 2
    xd = [j * cm + cm / 2 for j in range(W)]
    yd = [i * cm + cm / 2 for i in range(H)]

    # Cylinder model.
    R = D / 2
    th = s["AxisAngle"] * 0.017453292519943295
    cos0, sin0 = math.cos(th), math.sin(th)
    xra = (s["AxisOffset"] + xc) * cos0 - yc * sin0
    zra = core_h + R
    xrs = xc * cos0 - yc * sin0
    yrs = xc * sin0 + yc * cos0
    zrs = src
    delzr = 0 - src
    delzr2 = delzr * delzr
    C = (xrs * xrs - 2 * xrs * xra + xra * xra) + (zrs * zrs - 2 * zrs * zra + zra * zra - R * R)
    step = cm / 2
    xrmin = xrs + delzr * ((xra - R - xrs) / (zra + R - zrs))
    xrmax = xrs + delzr * ((xra + R - xrs) / (zra + R - zrs))
    chords = []
    for k in range(trunc64((xrmax - xrmin) / step) + 1):
        dx = k * step + xrmin - xrs
        m = max(math.sqrt(dx * dx + delzr2), 0.1)
        ux, uz = dx / m, delzr / m
        s_axis = (zra - zrs) / uz
        a = ux * ux + uz * uz
        b = 2 * ux * (xrs - xra) + 2 * uz * (zrs - zra)
        disc = b * b - 4 * a * C
        chord = 0.0
        if disc > 0:
            s1 = (-b - math.sqrt(disc)) / (2 * a)
            s2 = (-b + math.sqrt(disc)) / (2 * a)
            if s.get("CoreType") != "HR" or s_axis < s1:
                chord = s2 - s1
            elif s1 < s_axis < s2:
                chord = s2 - s_axis
        chords.append(chord * chord)

    out = []
    for i in range(H):
        row = []
        for j in range(W):
            X, Y = xd[j], yd[i]
            xp = X * cos0 - Y * sin0
            yp = X * sin0 + Y * cos0
            q = (xp - xrmin) / step
            t = 0.0
            if not math.isnan(q) and -1 < q < len(chords):
                k = int(q)
                dx, dy = xp - xrs, yp - yrs
                t = math.sqrt(chords[k] * (1 + dy * dy / (dx * dx + delzr2)))
            d = att(raw[i][j])
            if t >= cfg["Tmin"]:
                d = d * (tref / t) if t != 0 else (math.inf if d > 0 else math.nan)
            f = (d - omin) / (omax - omin)
            if f < 0:
                f = 0.0
            if f > 1:
                f = 1.0
            k = 0 if math.isnan(f) else int(f / lstep)
            v = table[k]
            if cfg["Tedge"] > t > 0:
                v = 0
            row.append(v)
        out.append(row)
    return out
