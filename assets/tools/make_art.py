#!/usr/bin/env python3
"""Writes every SVG picture under assets/ from our own geometry.

Run from anywhere: python3 assets/tools/make_art.py
Only the standard library is used and nothing is random, so the output is
the same on every run. The SVGs keep to what nanosvg (SDL_image) renders:
paths, basic shapes, gradients, groups with transforms; no text, filters,
masks or clip paths. Letters are drawn with the stroke font below.
"""

import math
import os
import re

ASSETS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------- helpers


def fmt(v):
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        k = k.rstrip("_").replace("_", "-")
        if isinstance(v, float):
            v = fmt(v)
        out.append('%s="%s"' % (k, v))
    return " ".join(out)


def el(tag, **kw):
    return "<%s %s/>" % (tag, attrs(**kw))


def group(children, **kw):
    a = attrs(**kw)
    return "<g%s>%s</g>" % ((" " + a) if a else "", "".join(children))


def svg_doc(w, h, body, defs=()):
    d = "<defs>%s</defs>" % "".join(defs) if defs else ""
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" '
            'viewBox="0 0 %s %s">%s%s</svg>\n' % (w, h, w, h, d, "".join(body)))


def write(rel, text):
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def lin_grad(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
        fmt(o), c, (' stop-opacity="%s"' % fmt(a)) if a is not None else "")
        for o, c, a in [(t + (None,))[:3] for t in stops])
    return ('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s'
            '</linearGradient>' % (gid, fmt(x1), fmt(y1), fmt(x2), fmt(y2), s))


def rad_grad(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
        fmt(o), c, (' stop-opacity="%s"' % fmt(a)) if a is not None else "")
        for o, c, a in [(t + (None,))[:3] for t in stops])
    f = ""
    if fx is not None:
        f = ' fx="%s" fy="%s"' % (fmt(fx), fmt(fy))
    return ('<radialGradient id="%s" cx="%s" cy="%s" r="%s"%s>%s'
            '</radialGradient>' % (gid, fmt(cx), fmt(cy), fmt(r), f, s))


# Path data: absolute M, L, C, Q, Z only, so it can be transformed here
# rather than trusting every renderer with nested transforms.

TOKEN = re.compile(r"[MLCQZ]|-?\d*\.?\d+")


def parse(d):
    toks = TOKEN.findall(d)
    cmds, i, cur = [], 0, None
    need = {"M": 2, "L": 2, "C": 6, "Q": 4, "Z": 0}
    while i < len(toks):
        t = toks[i]
        if t in need:
            cur = t
            i += 1
            if cur == "Z":
                cmds.append(("Z",))
                continue
        n = need[cur]
        nums = [float(x) for x in toks[i:i + n]]
        cmds.append((cur,) + tuple(nums))
        i += n
        if cur == "M":
            cur = "L"
    return cmds


class Aff:
    """2D affine map x' = a x + c y + e, y' = b x + d y + f."""

    def __init__(self, a=1, b=0, c=0, d=1, e=0, f=0):
        self.m = (a, b, c, d, e, f)

    def __mul__(self, o):
        a, b, c, d, e, f = self.m
        A, B, C, D, E, F = o.m
        return Aff(a * A + c * B, b * A + d * B, a * C + c * D, b * C + d * D,
                   a * E + c * F + e, b * E + d * F + f)

    def __call__(self, x, y):
        a, b, c, d, e, f = self.m
        return a * x + c * y + e, b * x + d * y + f

    def scale_len(self):
        a, b, c, d, _, _ = self.m
        return math.sqrt(abs(a * d - b * c))


def T(x, y):
    return Aff(1, 0, 0, 1, x, y)


def S(sx, sy=None):
    return Aff(sx, 0, 0, sx if sy is None else sy, 0, 0)


def R(deg):
    r = math.radians(deg)
    return Aff(math.cos(r), math.sin(r), -math.sin(r), math.cos(r), 0, 0)


def xform(d, m):
    out = []
    for c in parse(d) if isinstance(d, str) else d:
        if c[0] == "Z":
            out.append("Z")
            continue
        pts = c[1:]
        s = []
        for k in range(0, len(pts), 2):
            x, y = m(pts[k], pts[k + 1])
            s.append("%s %s" % (fmt(x), fmt(y)))
        out.append(c[0] + " ".join(s))
    return "".join(out)


def circle_d(cx, cy, r, ccw=False):
    """A circle as four cubic arcs (transformable, consistent winding)."""
    k = 0.5523 * r
    if not ccw:
        return ("M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s "
                "C%s,%s %s,%s %s,%s Z" % tuple(fmt(v) for v in (
                    cx, cy - r,
                    cx + k, cy - r, cx + r, cy - k, cx + r, cy,
                    cx + r, cy + k, cx + k, cy + r, cx, cy + r,
                    cx - k, cy + r, cx - r, cy + k, cx - r, cy,
                    cx - r, cy - k, cx - k, cy - r, cx, cy - r)))
    return ("M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s "
            "C%s,%s %s,%s %s,%s Z" % tuple(fmt(v) for v in (
                cx, cy - r,
                cx - k, cy - r, cx - r, cy - k, cx - r, cy,
                cx - r, cy + k, cx - k, cy + r, cx, cy + r,
                cx + k, cy + r, cx + r, cy + k, cx + r, cy,
                cx + r, cy - k, cx + k, cy - r, cx, cy - r)))


def ellipse_d(cx, cy, rx, ry):
    return xform(circle_d(0, 0, 1), T(cx, cy) * S(rx, ry))


def poly_d(pts, close=True):
    d = "M" + " L".join("%s,%s" % (fmt(x), fmt(y)) for x, y in pts)
    return d + ("Z" if close else "")


def path(d, **kw):
    return el("path", d=d, **kw)


# ---------------------------------------------------------------- stroke font
# Glyphs sit on a cap height of 100 units (y down, 0 = top, 100 = baseline);
# each entry is (advance width, path data). Drawn as round-capped strokes.

GLYPHS = {
    "0": (64, "M32,2 C14,2 5,22 5,51 C5,80 14,100 32,100 C50,100 59,80 59,51 C59,22 50,2 32,2 Z"),
    "1": (40, "M10,22 L30,2 L30,100"),
    "2": (64, "M7,27 C7,11 18,2 32,2 C47,2 57,12 57,27 C57,46 40,62 7,100 L59,100"),
    "3": (64, "M7,13 C13,5 22,2 32,2 C47,2 56,11 56,25 C56,40 46,48 30,48 C48,48 59,58 59,74 C59,90 48,100 32,100 C20,100 11,96 5,88"),
    "4": (64, "M45,100 L45,2 L4,70 L61,70"),
    "5": (64, "M55,2 L14,2 L9,45 C16,39 24,37 32,37 C49,37 59,50 59,68 C59,88 47,100 30,100 C19,100 11,96 5,89"),
    "6": (64, "M53,9 C47,4 40,2 34,2 C15,2 5,24 5,56 C5,84 15,100 32,100 C49,100 59,88 59,70 C59,53 49,42 33,42 C19,42 9,50 5,62"),
    "7": (64, "M4,2 L60,2 L25,100"),
    "8": (64, "M32,48 C18,48 9,40 9,25 C9,11 19,2 32,2 C45,2 55,11 55,25 C55,40 46,48 32,48 C15,48 5,59 5,74 C5,90 16,100 32,100 C48,100 59,90 59,74 C59,59 49,48 32,48 Z"),
    "9": (64, "M11,93 C17,98 24,100 30,100 C49,100 59,78 59,46 C59,18 49,2 32,2 C15,2 5,14 5,32 C5,49 15,60 31,60 C45,60 55,52 59,40"),
    "A": (66, "M4,100 L33,2 L62,100 M14,68 L52,68"),
    "B": (64, "M8,100 L8,2 L34,2 C49,2 56,11 56,25 C56,38 48,48 34,48 L8,48 M34,48 C51,48 60,58 60,74 C60,90 51,100 34,100 L8,100"),
    "C": (66, "M61,18 C54,7 45,2 36,2 C17,2 5,22 5,51 C5,80 17,100 36,100 C45,100 54,95 61,84"),
    "D": (66, "M8,100 L8,2 L28,2 C50,2 61,22 61,51 C61,80 50,100 28,100 Z"),
    "E": (60, "M55,2 L8,2 L8,100 L55,100 M8,50 L47,50"),
    "F": (58, "M55,2 L8,2 L8,100 M8,50 L46,50"),
    "G": (68, "M61,18 C54,7 45,2 36,2 C17,2 5,22 5,51 C5,80 17,100 36,100 C52,100 63,90 63,70 L63,56 L39,56"),
    "H": (66, "M8,2 L8,100 M58,2 L58,100 M8,50 L58,50"),
    "I": (24, "M12,2 L12,100"),
    "J": (60, "M30,2 L50,2 L50,72 C50,90 41,100 27,100 C14,100 6,91 5,78"),
    "K": (64, "M8,2 L8,100 M58,2 L8,62 M25,42 L60,100"),
    "L": (58, "M8,2 L8,100 L55,100"),
    "M": (78, "M6,100 L6,2 L39,70 L72,2 L72,100"),
    "N": (68, "M8,100 L8,2 L60,100 L60,2"),
    "O": (72, "M36,2 C17,2 5,22 5,51 C5,80 17,100 36,100 C55,100 67,80 67,51 C67,22 55,2 36,2 Z"),
    "P": (62, "M8,100 L8,2 L34,2 C50,2 58,12 58,28 C58,44 50,54 34,54 L8,54"),
    "Q": (72, "M36,2 C17,2 5,22 5,51 C5,80 17,100 36,100 C55,100 67,80 67,51 C67,22 55,2 36,2 Z M42,74 L68,104"),
    "R": (64, "M8,100 L8,2 L36,2 C51,2 59,12 59,27 C59,42 51,52 36,52 L8,52 M34,52 L61,100"),
    "S": (64, "M56,15 C50,6 42,2 32,2 C17,2 7,10 7,26 C7,42 20,46 32,50 C46,54 59,58 59,76 C59,92 47,100 32,100 C20,100 11,96 5,86"),
    "T": (64, "M4,2 L60,2 M32,2 L32,100"),
    "U": (66, "M8,2 L8,68 C8,89 19,100 33,100 C47,100 58,89 58,68 L58,2"),
    "V": (66, "M4,2 L33,100 L62,2"),
    "W": (88, "M4,2 L23,100 L44,30 L65,100 L84,2"),
    "X": (64, "M6,2 L58,100 M58,2 L6,100"),
    "Y": (64, "M5,2 L32,52 L59,2 M32,52 L32,100"),
    "Z": (62, "M7,2 L56,2 L7,100 L57,100"),
    " ": (36, ""),
}


def text_width(s, spacing=10):
    return sum(GLYPHS[ch][0] for ch in s) + spacing * (len(s) - 1)


def text_d(s, x, y, height, spacing=10, squeeze=1.0, anchor="start"):
    """Path data of string s; (x, y) is the top of the caps at the anchor."""
    k = height / 100.0
    w = text_width(s, spacing) * k * squeeze
    if anchor == "middle":
        x -= w / 2
    elif anchor == "end":
        x -= w
    out, pen = [], 0.0
    for ch in s:
        adv, d = GLYPHS[ch]
        if d:
            out.append(xform(d, T(x + pen * k * squeeze, y) * S(k * squeeze, k)))
        pen += adv + spacing
    return "".join(out)


def stroke_text(s, x, y, height, color, weight, spacing=10, squeeze=1.0,
                anchor="start", **kw):
    return path(text_d(s, x, y, height, spacing, squeeze, anchor), fill="none",
                stroke=color, stroke_width=weight, stroke_linecap="round",
                stroke_linejoin="round", **kw)


# ---------------------------------------------------------------- suit shapes
# Each suit fits a 100x100 box centred on the origin, point/stem down.

SUIT_D = {
    "heart": "M0,46 C-18,30 -49,10 -49,-16 C-49,-35 -36,-47 -22,-47 "
             "C-10,-47 -3,-39 0,-29 C3,-39 10,-47 22,-47 C36,-47 49,-35 49,-16 "
             "C49,10 18,30 0,46 Z",
    "diamond": "M0,-50 C9,-31 21,-14 38,0 C21,14 9,31 0,50 "
               "C-9,31 -21,14 -38,0 C-21,-14 -9,-31 0,-50 Z",
    "spade": "M0,-50 C-13,-31 -48,-14 -48,9 C-48,25 -37,35 -24,35 "
             "C-15,35 -8,31 -4,24 C-5,35 -10,43 -19,50 L19,50 "
             "C10,43 5,35 4,24 C8,31 15,35 24,35 C37,35 48,25 48,9 "
             "C48,-14 13,-31 0,-50 Z",
}


def club_parts():
    return [circle_d(0, -25, 23), circle_d(-24, 10, 23), circle_d(24, 10, 23),
            poly_d([(-10, -4), (10, -4), (12, 16), (-12, 16)]),
            "M-4,10 C-4,30 -10,42 -20,50 L20,50 C10,42 4,30 4,10 Z"]


SUITS = ["spade", "heart", "diamond", "club"]
RED = "#C4202F"
BLACK = "#1E1E26"


def suit_color(suit):
    return RED if suit in ("heart", "diamond") else BLACK


def suit_path(suit, cx, cy, size, flip=False, **kw):
    """A filled suit pip of the given height centred at (cx, cy)."""
    m = T(cx, cy) * S(size / 100.0)
    if flip:
        m = m * R(180)
    fill = kw.pop("fill", suit_color(suit))
    parts = club_parts() if suit == "club" else [SUIT_D[suit]]
    return path("".join(xform(p, m) for p in parts), fill=fill, **kw)


# ---------------------------------------------------------------- cards

CW, CH = 220, 308
CREAM = "#FBF6E8"
CREAM_EDGE = "#F1E8D2"
BORDER = "#B8AC90"
GOLD = "#D8B04A"
GOLD_LIGHT = "#F3D77E"
GOLD_DARK = "#9A7322"
NAVY = "#152445"
BLUE = "#3D7BE0"
BLUE_LIGHT = "#8FC0FF"
BLUE_DARK = "#1F4C9C"
LABELS = {11: "J", 12: "Q", 13: "K", 14: "A"}


def card_base(gid="face"):
    defs = [lin_grad(gid, [(0, "#FFFDF6"), (1, CREAM_EDGE)])]
    body = [el("rect", x=1.5, y=1.5, width=CW - 3, height=CH - 3, rx=16, ry=16,
               fill="url(#%s)" % gid, stroke=BORDER, stroke_width=2.5)]
    return defs, body


def corner_index(label, suit):
    color = suit_color(suit)
    h, wgt = 46, 8.5
    if label == "10":
        idx = stroke_text("10", 27, 16, h, color, wgt, spacing=4, squeeze=0.66,
                          anchor="middle")
    else:
        idx = stroke_text(label, 27, 16, h, color, wgt, anchor="middle")
    pip = suit_path(suit, 27, 90, 30)
    return group([idx, pip])


def corners(label, suit):
    c = corner_index(label, suit)
    return [c, group([c], transform="rotate(180 110 154)")]


X3 = (72, 110, 148)
Y_TOP, Y_BOT = 62, 246


def pip_layout(v):
    L, M, Rr = X3
    rows4 = [62, 123.3, 184.7, 246]
    mid = 154
    if v == 2:
        return [(M, Y_TOP), (M, Y_BOT)]
    if v == 3:
        return [(M, Y_TOP), (M, mid), (M, Y_BOT)]
    four = [(L, Y_TOP), (Rr, Y_TOP), (L, Y_BOT), (Rr, Y_BOT)]
    if v == 4:
        return four
    if v == 5:
        return four + [(M, mid)]
    six = four + [(L, mid), (Rr, mid)]
    if v == 6:
        return six
    if v == 7:
        return six + [(M, 108)]
    if v == 8:
        return six + [(M, 108), (M, 200)]
    sides = [(x, y) for y in rows4 for x in (L, Rr)]
    if v == 9:
        return sides + [(M, mid)]
    return sides + [(M, 92.7), (M, 215.3)]


def crown_d(cx, cy, w, h):
    """A five-point crown, band bottom at cy + h/2."""
    x0, x1 = cx - w / 2, cx + w / 2
    top, bot = cy - h / 2, cy + h / 2
    band = bot - h * 0.22
    pts = [(x0, bot), (x0, band), (x0 - w * 0.04, top + h * 0.18),
           (cx - w * 0.26, band - h * 0.28), (cx - w * 0.22, top),
           (cx, band - h * 0.36), (cx + w * 0.22, top),
           (cx + w * 0.26, band - h * 0.28), (x1 + w * 0.04, top + h * 0.18),
           (x1, band), (x1, bot)]
    return poly_d(pts)


def court_ornament(value, suit, cx, cy, flip):
    """Headpiece above the letter: crown (K), coronet (Q), plumed cap (J)."""
    color = suit_color(suit)
    m = T(cx, cy) * (R(180) if flip else Aff())
    parts = []
    if value == 13:
        d = crown_d(0, 0, 70, 40)
        parts.append(path(xform(d, m), fill=color))
        parts.append(path(xform(poly_d([(-30, 12), (30, 12)], False), m),
                          stroke=GOLD_LIGHT, stroke_width=3, fill="none"))
        for x, y in ((-38, -16), (-19, -22), (0, -24), (19, -22), (38, -16)):
            px, py = m(x, y)
            parts.append(el("circle", cx=px, cy=py, r=4.5, fill=GOLD, stroke=color,
                            stroke_width=1.5))
    elif value == 12:
        # coronet: low arch band with three fleurons
        band = "M-34,16 C-20,8 20,8 34,16 L34,4 C20,-4 -20,-4 -34,4 Z"
        parts.append(path(xform(band, m), fill=color))
        for x, s in ((-22, 16), (0, 22), (22, 16)):
            d = xform(SUIT_D["diamond"], m * T(x, -4 - s / 2) * S(s / 100.0 * 1.2, s / 100.0 * 1.4))
            parts.append(path(d, fill=color))
        px, py = m(0, -24)
        parts.append(el("circle", cx=px, cy=py, r=4.5, fill=GOLD, stroke=color,
                        stroke_width=1.5))
    else:
        # cap with a feather
        cap = "M-32,16 C-32,-6 -16,-14 0,-14 C16,-14 32,-6 32,16 Z"
        parts.append(path(xform(cap, m), fill=color))
        feather = "M10,-10 C18,-26 30,-34 42,-36 C38,-24 28,-14 14,-6 Z"
        parts.append(path(xform(feather, m), fill=GOLD, stroke=color, stroke_width=2))
        parts.append(path(xform("M12,-8 C22,-20 31,-28 40,-34", m), fill="none",
                          stroke=color, stroke_width=2))
        parts.append(path(xform(poly_d([(-32, 12), (32, 12)], False), m),
                          stroke=GOLD_LIGHT, stroke_width=3, fill="none"))
    return parts


def court_face(value, suit):
    color = suit_color(suit)
    tint = "#F7E3E0" if color == RED else "#E6E4EC"
    out = []
    # inner frame
    out.append(el("rect", x=50, y=34, width=120, height=240, rx=10, ry=10, fill=tint,
                  stroke=color, stroke_width=2.5))
    out.append(el("rect", x=56, y=40, width=108, height=228, rx=7, ry=7, fill="none",
                  stroke=GOLD, stroke_width=2))
    # mirrored headpieces and pips, classic double-ended court look
    out += court_ornament(value, suit, 110, 76, False)
    out += court_ornament(value, suit, 110, 232, True)
    letter = LABELS[value]
    out.append(stroke_text(letter, 110, 112, 90, GOLD_LIGHT, 20, anchor="middle"))
    out.append(stroke_text(letter, 110, 112, 90, color, 13, anchor="middle"))
    # flourish either side of the letter
    for sx in (-1, 1):
        fx = 110 + sx * 48
        out.append(suit_path(suit, fx, 154, 18))
    return out


def ace_face(suit):
    out = []
    out.append(el("circle", cx=110, cy=154, r=70, fill="none", stroke=GOLD,
                  stroke_width=2.5))
    out.append(el("circle", cx=110, cy=154, r=63, fill="none", stroke=GOLD,
                  stroke_width=1, opacity=0.8))
    out.append(suit_path(suit, 110, 156, 96))
    # four little diamonds on the ring
    for ang in (0, 90, 180, 270):
        x = 110 + 70 * math.cos(math.radians(ang))
        y = 154 + 70 * math.sin(math.radians(ang))
        out.append(path(xform(SUIT_D["diamond"], T(x, y) * S(0.13)), fill=GOLD))
    return out


def card_svg(card_id):
    value = 2 + card_id % 13
    suit = SUITS[card_id // 13]
    label = LABELS.get(value, str(value))
    defs, body = card_base()
    if value <= 10:
        for (x, y) in pip_layout(value):
            body.append(suit_path(suit, x, y, 34, flip=y > 154.5))
    elif value == 14:
        body += ace_face(suit)
    else:
        body += court_face(value, suit)
    body += corners(label, suit)
    return svg_doc(CW, CH, body, defs)


def clip_segment(p, q, x0, y0, x1, y1):
    """Liang-Barsky: the part of segment pq inside the box, or None."""
    (px, py), (qx, qy) = p, q
    dx, dy = qx - px, qy - py
    t0, t1 = 0.0, 1.0
    for pk, qk in ((-dx, px - x0), (dx, x1 - px), (-dy, py - y0), (dy, y1 - py)):
        if pk == 0:
            if qk < 0:
                return None
            continue
        t = qk / pk
        if pk < 0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
    if t0 > t1:
        return None
    return (px + t0 * dx, py + t0 * dy), (px + t1 * dx, py + t1 * dy)


def lattice_d(x0, y0, x1, y1, step):
    d = []
    w, h = x1 - x0, y1 - y0
    n = int((w + h) / step) + 2
    for i in range(-n, n + 1):
        c = x0 + i * step
        for p, q in (((c, y0), (c + h, y1)), ((c, y1), (c + h, y0))):
            seg = clip_segment(p, q, x0, y0, x1, y1)
            if seg and math.dist(*seg) > 1:
                (ax, ay), (bx, by) = seg
                d.append("M%s,%s L%s,%s" % (fmt(ax), fmt(ay), fmt(bx), fmt(by)))
    return "".join(d)


def back_svg():
    defs = [lin_grad("bk", [(0, "#1E3B80"), (1, "#0F1F4A")], 0, 0, 1, 1),
            rad_grad("glow", [(0, "#3A63B8", 0.9), (1, "#1E3B80", 0)])]
    b = []
    b.append(el("rect", x=1.5, y=1.5, width=CW - 3, height=CH - 3, rx=16, ry=16,
                fill="#F8F1DD", stroke=BORDER, stroke_width=2.5))
    b.append(el("rect", x=9, y=9, width=CW - 18, height=CH - 18, rx=11, ry=11,
                fill="url(#bk)"))
    b.append(el("rect", x=16, y=16, width=CW - 32, height=CH - 32, rx=7, ry=7,
                fill="none", stroke=GOLD, stroke_width=2.5))
    x0, y0, x1, y1 = 22, 22, CW - 22, CH - 22
    b.append(path(lattice_d(x0, y0, x1, y1, 22), stroke=GOLD, stroke_width=1.4,
                  opacity=0.55, fill="none"))
    b.append(el("rect", x=x0, y=y0, width=x1 - x0, height=y1 - y0, fill="url(#glow)"))
    # central medallion
    cx, cy = 110, 154
    b.append(path(xform(SUIT_D["diamond"], T(cx, cy) * S(1.3, 1.9)), fill="#132a62",
                  stroke=GOLD, stroke_width=3))
    b.append(path(xform(SUIT_D["diamond"], T(cx, cy) * S(1.1, 1.65)), fill="none",
                  stroke=GOLD_LIGHT, stroke_width=1.2))
    b.append(el("circle", cx=cx, cy=cy, r=38, fill="#0F1F4A", stroke=GOLD, stroke_width=3))
    # eight-point star
    star = []
    for k in range(16):
        r = 32 if k % 2 == 0 else 12
        a = math.radians(k * 22.5 - 90)
        star.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    b.append(path(poly_d(star), fill=GOLD))
    b.append(el("circle", cx=cx, cy=cy, r=7, fill="#0F1F4A", stroke=GOLD_LIGHT,
                stroke_width=2))
    # corner fans
    for (x, y, r) in ((x0, y0, 0), (x1, y0, 90), (x1, y1, 180), (x0, y1, 270)):
        m = T(x, y) * R(r)
        b.append(path(xform("M0,0 L34,0 C34,19 19,34 0,34 Z", m), fill="#0F1F4A",
                      stroke=GOLD, stroke_width=2))
        b.append(path(xform("M0,0 L22,0 C22,12 12,22 0,22 Z", m), fill=GOLD, opacity=0.85))
    return svg_doc(CW, CH, b, defs)


def outline_svg():
    b = [el("rect", x=3, y=3, width=CW - 6, height=CH - 6, rx=16, ry=16, fill="none",
            stroke=GOLD_LIGHT, stroke_width=6, opacity=0.45),
         el("rect", x=5, y=5, width=CW - 10, height=CH - 10, rx=14, ry=14, fill="none",
            stroke=GOLD, stroke_width=5),
         el("rect", x=9.5, y=9.5, width=CW - 19, height=CH - 19, rx=10, ry=10,
            fill="none", stroke=GOLD_LIGHT, stroke_width=1.5, opacity=0.9)]
    return svg_doc(CW, CH, b)


def make_cards():
    for i in range(52):
        write("cards/card_%d.svg" % i, card_svg(i))
    write("cards/back.svg", back_svg())
    write("cards/outline.svg", outline_svg())


# ---------------------------------------------------------------- main


def main():
    make_cards()


if __name__ == "__main__":
    main()
