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


def pct(v):
    # nanosvg reads bounding-box gradient coordinates only as percentages
    return fmt(v * 100) + "%"


def lin_grad(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
        fmt(o), c, (' stop-opacity="%s"' % fmt(a)) if a is not None else "")
        for o, c, a in [(t + (None,))[:3] for t in stops])
    return ('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s'
            '</linearGradient>' % (gid, pct(x1), pct(y1), pct(x2), pct(y2), s))


def rad_grad(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join('<stop offset="%s" stop-color="%s"%s/>' % (
        fmt(o), c, (' stop-opacity="%s"' % fmt(a)) if a is not None else "")
        for o, c, a in [(t + (None,))[:3] for t in stops])
    f = ""
    if fx is not None:
        f = ' fx="%s" fy="%s"' % (pct(fx), pct(fy))
    return ('<radialGradient id="%s" cx="%s" cy="%s" r="%s"%s>%s'
            '</radialGradient>' % (gid, pct(cx), pct(cy), pct(r), f, s))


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
    h, wgt = 52, 9.5
    if label == "10":
        # Two figures in the room of one: a little lower and thinner rather than squeezed, so
        # they stay apart on the small cards of a big hand.
        idx = stroke_text("10", 27, 18, 48, color, 7.5, spacing=3, squeeze=0.8,
                          anchor="middle")
    else:
        idx = stroke_text(label, 27, 16, h, color, wgt, anchor="middle")
    pip = suit_path(suit, 27, 98, 32)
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
    out.append(el("rect", x=54, y=34, width=112, height=240, rx=10, ry=10, fill=tint,
                  stroke=color, stroke_width=2.5))
    out.append(el("rect", x=60, y=40, width=100, height=228, rx=7, ry=7, fill="none",
                  stroke=GOLD, stroke_width=2))
    # mirrored headpieces and pips, classic double-ended court look
    out += court_ornament(value, suit, 110, 76, False)
    out += court_ornament(value, suit, 110, 232, True)
    letter = LABELS[value]
    out.append(stroke_text(letter, 110, 112, 90, GOLD_LIGHT, 20, anchor="middle"))
    out.append(stroke_text(letter, 110, 112, 90, color, 13, anchor="middle"))
    # flourish either side of the letter
    for sx in (-1, 1) if value != 12 else ():  # the round Q fills the frame
        fx = 110 + sx * 40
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


def card_parts(card_id):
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
    return defs, body


def card_svg(card_id):
    defs, body = card_parts(card_id)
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


def back_parts():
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
    return defs, b


def back_svg():
    defs, body = back_parts()
    return svg_doc(CW, CH, body, defs)


def card_id_of(value, suit):
    return SUITS.index(suit) * 13 + value - 2


def mini_card(value, suit, x, y, scale, rot=0, defs=None, shadow=True):
    """A card (value 0 = back) with its top-left at (x, y) turned by rot
    degrees about its centre; gradients are collected into defs."""
    d, body = back_parts() if value == 0 else card_parts(card_id_of(value, suit))
    if defs is not None:
        for item in d:
            if item not in defs:
                defs.append(item)
    tr = "translate(%s %s) rotate(%s %s %s) scale(%s)" % (
        fmt(x), fmt(y), fmt(rot), fmt(CW * scale / 2), fmt(CH * scale / 2), fmt(scale))
    out = []
    if shadow:
        out.append(group([el("rect", x=4, y=6, width=CW - 3, height=CH - 3, rx=16, ry=16,
                             fill="#000000", opacity=0.28)], transform=tr))
    out.append(group(body, transform=tr))
    return group(out)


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



# ---------------------------------------------------------------- ui

ICON = "#F4EEDC"
SHADOW = "#0A1224"
FELT = "#1E6B43"
FELT_DARK = "#0F3F27"


def arc_d(cx, cy, r, a0, a1, move=True):
    """Circular arc from angle a0 to a1 (degrees, clockwise on screen) as
    cubic segments of at most 90 degrees each."""
    n = max(1, int(math.ceil(abs(a1 - a0) / 90.0)))
    step = (a1 - a0) / n
    k = 4.0 / 3.0 * math.tan(math.radians(step) / 4.0)
    out = []
    for i in range(n):
        t0 = math.radians(a0 + i * step)
        t1 = math.radians(a0 + (i + 1) * step)
        x0, y0 = cx + r * math.cos(t0), cy + r * math.sin(t0)
        x1, y1 = cx + r * math.cos(t1), cy + r * math.sin(t1)
        c1 = (x0 - k * r * math.sin(t0), y0 + k * r * math.cos(t0))
        c2 = (x1 + k * r * math.sin(t1), y1 - k * r * math.cos(t1))
        if i == 0 and move:
            out.append("M%s,%s" % (fmt(x0), fmt(y0)))
        out.append("C%s,%s %s,%s %s,%s" % (fmt(c1[0]), fmt(c1[1]), fmt(c2[0]),
                                          fmt(c2[1]), fmt(x1), fmt(y1)))
    return "".join(out)


def line_icon(d, width=22, color=ICON, fill="none", extra=()):
    """A light line icon with a soft dark offset shadow so it reads on the
    felt and on the navy panels alike."""
    sh = path(xform(d, T(0, 5)), fill=fill if fill == "none" else SHADOW,
              stroke=SHADOW, stroke_width=width + 4, stroke_linecap="round",
              stroke_linejoin="round", opacity=0.35)
    fg = path(d, fill=fill, stroke=color, stroke_width=width, stroke_linecap="round",
              stroke_linejoin="round")
    return [sh, fg] + list(extra)


def icon_svg(parts):
    return svg_doc(256, 256, parts)


def ring_svg(light, mid, dark, gid):
    defs = [lin_grad(gid, [(0, light), (0.5, mid), (1, dark)], 0, 0, 1, 1)]
    b = [el("circle", cx=128, cy=128, r=119, fill="none", stroke=dark, stroke_width=18),
         el("circle", cx=128, cy=128, r=119, fill="none", stroke="url(#%s)" % gid,
            stroke_width=13),
         el("circle", cx=128, cy=128, r=113.5, fill="none", stroke=light,
            stroke_width=2, opacity=0.8),
         el("circle", cx=128, cy=128, r=124.5, fill="none", stroke=dark,
            stroke_width=2, opacity=0.9)]
    return svg_doc(256, 256, b, defs)


def inner_svg(light, dark, gid):
    defs = [rad_grad(gid, [(0, light), (1, dark)], 0.5, 0.5, 0.5, 0.4, 0.32)]
    b = [el("circle", cx=128, cy=128, r=112, fill="url(#%s)" % gid)]
    return svg_doc(256, 256, b, defs)


def panel_square(x=16, y=16, w=224, h=224, rx=44):
    return [el("rect", x=x, y=y + 5, width=w, height=h, rx=rx, ry=rx, fill="#000000",
               opacity=0.25),
            el("rect", x=x, y=y, width=w, height=h, rx=rx, ry=rx, fill=NAVY,
               opacity=0.88, stroke="#6F86B8", stroke_width=4)]


def star_pts(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for k in range(2 * n):
        r = r_out if k % 2 == 0 else r_in
        a = math.radians(rot + k * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def gear_d(cx, cy, r_out, r_in, teeth):
    pts = []
    for k in range(teeth):
        base = 360.0 * k / teeth
        half = 360.0 / teeth
        for a, r in ((base - half * 0.18, r_out), (base + half * 0.18, r_out),
                     (base + half * 0.32, r_in), (base + half * 0.68, r_in)):
            pts.append((cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))))
    # rotate so the list starts between teeth
    return poly_d(pts)


def speaker_d():
    return "M40,104 L76,104 L124,62 L124,194 L76,152 L40,152 Z"


def flame_d(cx, cy, s):
    d = ("M0,50 C-28,50 -42,30 -42,8 C-42,-14 -26,-24 -20,-46 C-8,-34 -6,-22 -8,-12 "
         "C2,-24 6,-40 2,-60 C26,-44 42,-18 42,8 C42,30 28,50 0,50 Z")
    return xform(d, T(cx, cy) * S(s))


def flame(cx, cy, s):
    inner = ("M0,50 C-16,50 -24,38 -24,24 C-24,10 -14,2 -10,-12 C-2,-2 4,6 4,14 "
             "C10,8 14,0 14,-8 C22,4 24,14 24,24 C24,38 16,50 0,50 Z")
    return [path(flame_d(cx, cy, s), fill="#F07A1A", stroke="#8A2A06", stroke_width=3 * s),
            path(xform(inner, T(cx, cy) * S(s)), fill="#FFD24A")]


def make_ui():
    write("ui/gold_ring.svg", ring_svg("#FFF1B0", GOLD, GOLD_DARK, "gold"))
    write("ui/blue_ring.svg", ring_svg("#BFE0FF", BLUE, BLUE_DARK, "blue"))
    write("ui/gray_inner.svg", inner_svg("#B9BEC6", "#6B717C", "gray"))
    write("ui/blue_inner.svg", inner_svg("#7FB0F5", "#24509E", "blue"))

    bars = "M76,84 L180,84 M76,128 L180,128 M76,172 L180,172"
    write("ui/menu_button.svg", icon_svg(panel_square() + [
        path(bars, stroke=ICON, stroke_width=20, stroke_linecap="round")]))

    undo = arc_d(132, 140, 70, -150, 110) 
    head = poly_d([(38, 92), (88, 50), (104, 110)])
    write("ui/undo.svg", icon_svg(line_icon(undo, 24) + [
        path(xform(head, T(0, 5)), fill=SHADOW, opacity=0.35),
        path(head, fill=ICON, stroke=ICON, stroke_width=8, stroke_linejoin="round")]))

    write("ui/close.svg", icon_svg([
        el("circle", cx=128, cy=133, r=104, fill="#000000", opacity=0.25),
        el("circle", cx=128, cy=128, r=104, fill=NAVY, opacity=0.9, stroke=ICON,
           stroke_width=10),
        path("M88,88 L168,168 M168,88 L88,168", stroke=ICON, stroke_width=22,
             stroke_linecap="round")]))

    write("ui/back_arrow.svg", icon_svg(line_icon(
        "M200,128 L64,128 M118,70 L58,128 L118,186", 26)))

    gear = gear_d(128, 128, 108, 84, 8) + circle_d(128, 128, 38, ccw=True)
    write("ui/gear.svg", icon_svg([
        path(xform(gear, T(0, 5)), fill=SHADOW, opacity=0.35, fill_rule="evenodd"),
        path(gear, fill=ICON, fill_rule="evenodd")]))

    chart = [el("rect", x=52, y=132, width=38, height=80, rx=7, fill=ICON),
             el("rect", x=109, y=82, width=38, height=130, rx=7, fill=GOLD),
             el("rect", x=166, y=44, width=38, height=168, rx=7, fill=ICON)]
    write("ui/chart.svg", icon_svg(
        [group([el("rect", x=40, y=212, width=176, height=12, rx=6, fill=SHADOW)] +
               chart, transform="translate(0 5)", opacity=0.35)] +
        chart + [el("rect", x=36, y=212, width=184, height=12, rx=6, fill=ICON)]))

    book = ("M128,70 C104,52 72,48 36,54 L36,196 C72,190 104,194 128,212 "
            "C152,194 184,190 220,196 L220,54 C184,48 152,52 128,70 Z M128,70 L128,212")
    lines = ("M62,92 C80,90 96,92 108,98 M62,124 C80,122 96,124 108,130 "
             "M148,98 C160,92 176,90 194,92 M148,130 C160,124 176,122 194,124")
    write("ui/book.svg", icon_svg(line_icon(book, 16) + [
        path(lines, fill="none", stroke=GOLD, stroke_width=9, stroke_linecap="round")]))

    person = circle_d(128, 88, 44) + "M44,220 C44,164 80,142 128,142 C176,142 212,164 212,220 Z"
    write("ui/person.svg", icon_svg([path(xform(person, T(0, 5)), fill=SHADOW, opacity=0.35),
                                     path(person, fill=ICON)]))

    play = "M84,52 L204,128 L84,204 Z"
    write("ui/play.svg", icon_svg([path(xform(play, T(0, 5)), fill=SHADOW, opacity=0.35,
                                        stroke=SHADOW, stroke_width=30, stroke_linejoin="round"),
                                   path(play, fill=ICON, stroke=ICON, stroke_width=26,
                                        stroke_linejoin="round")]))

    share_lines = "M76,128 L178,66 M76,128 L178,190"
    nodes = circle_d(76, 128, 30) + circle_d(178, 66, 30) + circle_d(178, 190, 30)
    write("ui/share.svg", icon_svg(line_icon(share_lines, 16) + [
        path(xform(nodes, T(0, 5)), fill=SHADOW, opacity=0.35), path(nodes, fill=ICON)]))

    star = poly_d(star_pts(128, 134, 112, 46))
    write("ui/star.svg", icon_svg([
        path(xform(star, T(0, 5)), fill=SHADOW, opacity=0.35, stroke=SHADOW,
             stroke_width=14, stroke_linejoin="round"),
        path(star, fill=GOLD, stroke=GOLD_LIGHT, stroke_width=10, stroke_linejoin="round")]))

    spk = speaker_d()
    waves = arc_d(136, 128, 40, -45, 45) + arc_d(136, 128, 76, -48, 48)
    write("ui/sound_on.svg", icon_svg(
        [path(xform(spk, T(0, 5)), fill=SHADOW, opacity=0.35, stroke=SHADOW,
              stroke_width=14, stroke_linejoin="round"),
         path(spk, fill=ICON, stroke=ICON, stroke_width=10, stroke_linejoin="round")] +
        line_icon(waves, 18)))
    write("ui/sound_off.svg", icon_svg(
        [path(xform(spk, T(0, 5)), fill=SHADOW, opacity=0.35, stroke=SHADOW,
              stroke_width=14, stroke_linejoin="round"),
         path(spk, fill=ICON, stroke=ICON, stroke_width=10, stroke_linejoin="round")] +
        line_icon("M156,96 L216,160 M216,96 L156,160", 20, color="#F08A7E")))

    body = ("M44,86 L84,86 L100,58 L156,58 L172,86 L212,86 C220,86 226,92 226,100 "
            "L226,192 C226,200 220,206 212,206 L44,206 C36,206 30,200 30,192 L30,100 "
            "C30,92 36,86 44,86 Z")
    lens = circle_d(128, 144, 40, ccw=True)
    write("ui/camera.svg", icon_svg([
        path(xform(body, T(0, 5)), fill=SHADOW, opacity=0.35),
        path(body + lens, fill=ICON, fill_rule="evenodd"),
        el("circle", cx=128, cy=144, r=24, fill=ICON),
        el("circle", cx=194, cy=110, r=9, fill=GOLD)]))

    write("ui/check.svg", icon_svg(line_icon("M52,134 L104,186 L206,74", 30,
                                             color="#7EE08A")))
    write("ui/plus.svg", icon_svg(line_icon("M128,50 L128,206 M50,128 L206,128", 30)))

    # faint places on the felt where the pile and the deck lie
    slot = [el("rect", x=6, y=6, width=CW - 12, height=CH - 12, rx=16, ry=16,
               fill="#FFFFFF", fill_opacity=0.05, stroke="#FFFFFF", stroke_opacity=0.32,
               stroke_width=4, stroke_dasharray="18 12")]
    write("ui/pile_slot.svg", svg_doc(CW, CH, slot))
    deck = [el("rect", x=6, y=6, width=CW - 12, height=CH - 12, rx=16, ry=16,
               fill="#000000", fill_opacity=0.12, stroke="#FFFFFF", stroke_opacity=0.3,
               stroke_width=4),
            path(xform(SUIT_D["diamond"], T(110, 154) * S(0.9, 1.3)), fill="none",
                 stroke="#FFFFFF", stroke_opacity=0.22, stroke_width=4)]
    write("ui/deck_slot.svg", svg_doc(CW, CH, deck))

    vig = [rad_grad("vig", [(0, "#000000", 0), (0.55, "#000000", 0.0),
                            (0.8, "#000000", 0.22), (1, "#000000", 0.55)],
                    0.5, 0.5, 0.71)]
    write("ui/vignette.svg", svg_doc(256, 256, [el("rect", x=0, y=0, width=256, height=256,
                                                   fill="url(#vig)")], vig))
    make_logo()
    make_title()
    make_maker()
    make_howto()


def gold_text(s, x, y, h, weight, anchor="start", spacing=10, squeeze=1.0):
    d = text_d(s, x, y, h, spacing, squeeze, anchor)
    return [path(xform(d, T(0, 4)), fill="none", stroke="#000000", stroke_opacity=0.35,
                 stroke_width=weight + 8, stroke_linecap="round", stroke_linejoin="round"),
            path(d, fill="none", stroke="#4A3208", stroke_width=weight + 7,
                 stroke_linecap="round", stroke_linejoin="round"),
            path(d, fill="none", stroke="url(#goldtxt)", stroke_width=weight,
                 stroke_linecap="round", stroke_linejoin="round"),
            path(xform(d, T(-weight * 0.12, -weight * 0.15)), fill="none", stroke="#FFF6C8",
                 stroke_width=max(1.5, weight * 0.18), stroke_linecap="round",
                 stroke_linejoin="round", opacity=0.7)]


def gold_text_grad(y0, y1):
    return ('<linearGradient id="goldtxt" gradientUnits="userSpaceOnUse" x1="0" y1="%s" '
            'x2="0" y2="%s"><stop offset="0" stop-color="#FFE89A"/>'
            '<stop offset="0.5" stop-color="%s"/><stop offset="1" stop-color="#B07F1E"/>'
            '</linearGradient>' % (fmt(y0), fmt(y1), GOLD))


def make_logo():
    defs = [gold_text_grad(28, 124)]
    b = []
    for value, suit, rot, dx in ((14, "spade", -22, -26), (13, "heart", 0, 0),
                                 (14, "diamond", 22, 26)):
        b.append(mini_card(value, suit, 52 + dx, 16 + abs(dx) * 0.25, 0.36, rot, defs))
    b += gold_text("VALCOR", 172, 28, 96, 17, spacing=16)
    write("ui/logo.svg", svg_doc(650, 150, b, defs))


def make_title():
    defs = [gold_text_grad(20, 110)]
    b = []
    b.append(mini_card(14, "spade", 56, 142, 0.58, -24, defs))
    b.append(mini_card(14, "heart", 56, 142, 0.58, 24, defs))
    crown = crown_d(120, 66, 150, 90)
    b.append(path(xform(crown, T(0, 5)), fill="#000000", opacity=0.3))
    b.append(path(crown, fill="url(#goldtxt)", stroke="#6A4A10", stroke_width=4,
                  stroke_linejoin="round"))
    b.append(el("rect", x=48, y=92, width=144, height=12, fill="#B07F1E", opacity=0.6))
    for x, r, c in ((78, 8, RED), (120, 10, "#2F63C8"), (162, 8, RED)):
        b.append(el("circle", cx=x, cy=98, r=r * 0.7, fill=c, stroke="#FFF1B0",
                    stroke_width=2))
    for x, y in ((42, 38), (75, 24), (120, 20), (165, 24), (198, 38)):
        b.append(el("circle", cx=x, cy=y, r=8, fill="#FFE89A", stroke="#6A4A10",
                    stroke_width=3))
    write("ui/title.svg", svg_doc(240, 350, b, defs))


def make_maker():
    defs = [lin_grad("ribbon", [(0, "#22386A"), (1, "#111D3C")])]
    ribbon = ("M40,6 L544,6 L520,32 L544,58 L40,58 L64,32 Z")
    b = [path(ribbon, fill="url(#ribbon)", stroke=GOLD, stroke_width=3,
              stroke_linejoin="round"),
         path(xform(ribbon, T(292, 32) * S(0.96, 0.8) * T(-292, -32)), fill="none",
              stroke=GOLD, stroke_width=1, opacity=0.6)]
    b.append(stroke_text("TAMBER GAMES", 292, 16, 32, "#F4E3A6", 5.5, spacing=14,
                         anchor="middle"))
    for x in (96, 488):
        b.append(suit_path("spade", x, 32, 24, fill=GOLD))
    write("ui/tambergames.svg", svg_doc(584, 64, b, defs))


def howto_canvas(defs):
    defs.append(rad_grad("felt", [(0, "#2A8455"), (1, FELT_DARK)], 0.5, 0.45, 0.7))
    return [el("rect", x=2, y=2, width=396, height=216, rx=18, ry=18, fill="url(#felt)",
               stroke="#0A2A19", stroke_width=3)]


def arrow_right(x0, x1, y):
    return line_icon("M%s,%s L%s,%s M%s,%s L%s,%s L%s,%s" % (
        x0, y, x1, y, x1 - 16, y - 16, x1, y, x1 - 16, y + 16), 8)


def check_mark(cx, cy):
    return [el("circle", cx=cx, cy=cy, r=17, fill="#2E9B49", stroke="#FFFFFF", stroke_width=3),
            path(xform("M-8,0 L-2,7 L9,-7", T(cx, cy)), fill="none", stroke="#FFFFFF",
                 stroke_width=5, stroke_linecap="round", stroke_linejoin="round")]


def cross_mark(cx, cy):
    return [el("circle", cx=cx, cy=cy, r=17, fill="#C8352B", stroke="#FFFFFF", stroke_width=3),
            path(xform("M-7,-7 L7,7 M7,-7 L-7,7", T(cx, cy)), fill="none", stroke="#FFFFFF",
                 stroke_width=5, stroke_linecap="round")]


def make_howto():
    sc = 0.5  # 110 x 154 cards
    # a 10 burns the pile
    defs = []
    b = howto_canvas(defs)
    for i, (v, st) in enumerate(((4, "club"), (9, "heart"), (12, "spade"))):
        b.append(mini_card(v, st, 22 + i * 26, 34 + i * 0, sc, -10 + i * 10, defs))
    b += arrow_right(196, 232, 110)
    b.append(mini_card(10, "diamond", 250, 33, sc, 0, defs))
    b += flame(330, 176, 0.62)
    write("ui/howto/burn_10.svg", svg_doc(400, 220, b, defs))

    # four of one value burn the pile
    defs = []
    b = howto_canvas(defs)
    for i, st in enumerate(SUITS):
        b.append(mini_card(8, st, 30 + i * 52, 33, sc, -12 + i * 8, defs))
    b += flame(340, 110, 0.9)
    write("ui/howto/four_kind.svg", svg_doc(400, 220, b, defs))

    # a 2 goes on anything and resets the pile
    defs = []
    b = howto_canvas(defs)
    b.append(mini_card(14, "club", 20, 33, sc, -6, defs))
    b.append(mini_card(2, "heart", 62, 40, sc, 8, defs))
    ring = arc_d(232, 110, 32, -60, 230)
    head = poly_d([(258, 58), (264, 92), (232, 84)])
    b += line_icon(ring, 9) + [path(head, fill=ICON, stroke=ICON, stroke_width=4,
                                    stroke_linejoin="round")]
    b.append(mini_card(3, "spade", 280, 33, sc, 0, defs))
    write("ui/howto/two_reset.svg", svg_doc(400, 220, b, defs))

    # the sevens rule: next card 7 or lower
    defs = []
    b = howto_canvas(defs)
    b.append(mini_card(7, "diamond", 18, 33, sc, 0, defs))
    b += arrow_right(140, 170, 110)
    b.append(mini_card(5, "club", 184, 33, sc * 0.8, -4, defs))
    b.append(mini_card(13, "spade", 286, 33, sc * 0.8, 4, defs))
    b += check_mark(228, 180)
    b += cross_mark(330, 180)
    write("ui/howto/seven_rule.svg", svg_doc(400, 220, b, defs))

    # where everything lies on the table
    defs = []
    b = howto_canvas(defs)
    s2 = 0.2  # 44 x 61.6
    w = CW * s2
    for row_y, dy, up in ((12, 6, [(9, "club"), (4, "heart"), (12, "diamond")]),
                          (144, -6, [(6, "spade"), (14, "diamond"), (11, "heart")])):
        for i, (v, st) in enumerate(up):
            x = 40 + i * (w + 14)
            b.append(mini_card(0, "", x, row_y, s2, 0, defs))
            b.append(mini_card(v, st, x + 6, row_y + dy, s2, 0, defs))
    # the opponent's hand (backs) and the user's hand (faces)
    for i in range(3):
        b.append(mini_card(0, "", 270 + i * 22, 10, s2, -10 + i * 10, defs))
    for i, (v, st) in enumerate(((3, "diamond"), (8, "club"), (13, "heart"))):
        b.append(mini_card(v, st, 262 + i * 30, 146, s2, -10 + i * 10, defs))
    # the deck and the pile in the middle
    b.append(mini_card(0, "", 96, 80, s2, 0, defs))
    b.append(mini_card(0, "", 98, 78, s2, 0, defs, shadow=False))
    b.append(mini_card(0, "", 100, 76, s2, 0, defs, shadow=False))
    b.append(mini_card(10, "spade", 196, 78, s2, -8, defs))
    b.append(mini_card(5, "heart", 204, 78, s2, 6, defs))
    write("ui/howto/table_layout.svg", svg_doc(400, 220, b, defs))


# ---------------------------------------------------------------- portraits
# Shared parts of the round head-and-shoulders pictures. Everything stays
# inside the circle of radius 124 so the pictures sit well in the rings.

PC, PR = 128, 124


def shade(hexcol, f):
    """f < 1 darkens, f > 1 lightens towards white."""
    r, g, b = (int(hexcol[i:i + 2], 16) for i in (1, 3, 5))
    if f <= 1:
        r, g, b = r * f, g * f, b * f
    else:
        t = f - 1
        r, g, b = r + (255 - r) * t, g + (255 - g) * t, b + (255 - b) * t
    return "#%02X%02X%02X" % tuple(max(0, min(255, int(round(v)))) for v in (r, g, b))


def disc_bg(color, gid="bg"):
    defs = [rad_grad(gid, [(0, shade(color, 1.25)), (1, shade(color, 0.8))], 0.5, 0.4, 0.6)]
    return defs, [el("circle", cx=PC, cy=PC, r=PR, fill="url(#%s)" % gid)]


def in_circle(y):
    """Half-width of the picture circle at height y."""
    return math.sqrt(max(0.0, PR * PR - (y - PC) ** 2))


def torso_d(top=178, width=74, drop=26):
    """Shoulders from the neck down to the bottom edge of the circle."""
    y_edge = top + drop + 12
    hw = in_circle(y_edge)
    a_r = math.degrees(math.atan2(y_edge - PC, hw))
    a_l = 180 - a_r
    xl, xr = PC - hw, PC + hw
    return ("M%s,%s C%s,%s %s,%s %s,%s L%s,%s C%s,%s %s,%s %s,%s" % tuple(fmt(v) for v in (
        xl, y_edge, xl + 14, top + drop * 0.2, PC - width * 0.8, top, PC - width * 0.45, top,
        PC + width * 0.45, top, PC + width * 0.8, top, xr - 14, top + drop * 0.2, xr, y_edge))
        + arc_d(PC, PC, PR, a_r, a_l, move=False) + "Z")


def head_d(cx, cy, w, h, j1=0.55, j2=0.55):
    return ("M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s "
            "C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z" % tuple(fmt(v) for v in (
                cx - w, cy,
                cx - w, cy - h * 0.55, cx - w * 0.55, cy - h, cx, cy - h,
                cx + w * 0.55, cy - h, cx + w, cy - h * 0.55, cx + w, cy,
                cx + w, cy + h * j1, cx + w * j2, cy + h, cx, cy + h,
                cx - w * j2, cy + h, cx - w, cy + h * j1, cx - w, cy)))


class Face:
    def __init__(self, skin, cx=128, cy=110, w=44, h=52, j1=0.55, j2=0.55):
        self.skin, self.cx, self.cy, self.w, self.h = skin, cx, cy, w, h
        self.j1, self.j2 = j1, j2

    def neck(self):
        x, y = self.cx, self.cy
        return [path("M%s,%s L%s,%s C%s,%s %s,%s %s,%s L%s,%s Z" % tuple(fmt(v) for v in (
            x - 17, y + 20, x - 19, y + 72, x - 6, y + 80, x + 6, y + 80, x + 19, y + 72,
            x + 17, y + 20)), fill=shade(self.skin, 0.86))]

    def ears(self, pointed=False):
        out = []
        for sx in (-1, 1):
            ex = self.cx + sx * (self.w - 2)
            ey = self.cy + 6
            if pointed:
                d = poly_d([(ex, ey - 12), (ex + sx * 30, ey - 34), (ex + sx * 6, ey + 14)])
                out.append(path(d, fill=self.skin, stroke=shade(self.skin, 0.8),
                                stroke_width=2, stroke_linejoin="round"))
            else:
                out.append(el("ellipse", cx=ex + sx * 2, cy=ey, rx=10, ry=14, fill=self.skin))
                out.append(el("ellipse", cx=ex + sx * 3, cy=ey, rx=4.5, ry=8,
                              fill=shade(self.skin, 0.82)))
        return out

    def head(self):
        return [path(head_d(self.cx, self.cy, self.w, self.h, self.j1, self.j2),
                     fill=self.skin)]

    def eyes(self, color="#2A1E18", dy=4, gap=18, size=1.0, lids=None):
        out = []
        for sx in (-1, 1):
            x = self.cx + sx * gap
            y = self.cy + dy
            out.append(el("ellipse", cx=x, cy=y, rx=5.5 * size, ry=7 * size, fill=color))
            out.append(el("circle", cx=x + 2 * size, cy=y - 2.5 * size, r=1.9 * size,
                          fill="#FFFFFF"))
            if lids:
                out.append(path("M%s,%s C%s,%s %s,%s %s,%s" % tuple(fmt(v) for v in (
                    x - 9, y - 4, x - 4, y - 10, x + 4, y - 10, x + 9, y - 4)),
                    fill="none", stroke=lids, stroke_width=3, stroke_linecap="round"))
        return out

    def brows(self, color, dy=-10, gap=18, tilt=0, weight=5, arch=3):
        out = []
        for sx in (-1, 1):
            x = self.cx + sx * gap
            y = self.cy + dy
            x0, x1 = x - sx * 10, x + sx * 10
            y0, y1 = y + tilt, y - tilt
            out.append(path("M%s,%s Q%s,%s %s,%s" % tuple(fmt(v) for v in (
                x0, y0, x, y - arch, x1, y1)), fill="none", stroke=color,
                stroke_width=weight, stroke_linecap="round"))
        return out

    def nose(self, size=1.0, dy=20):
        x, y = self.cx, self.cy + dy
        return [path("M%s,%s C%s,%s %s,%s %s,%s" % tuple(fmt(v) for v in (
            x - 2, y - 12 * size, x - 3, y, x - 8 * size, y + 2 * size, x + 4 * size,
            y + 3 * size)), fill="none", stroke=shade(self.skin, 0.7), stroke_width=3.5,
            stroke_linecap="round", stroke_linejoin="round")]

    def mouth(self, kind="smile", color=None, dy=34, width=13):
        x, y = self.cx, self.cy + dy
        c = color or shade(self.skin, 0.55)
        if kind == "smile":
            return [path("M%s,%s Q%s,%s %s,%s" % tuple(fmt(v) for v in (
                x - width, y - 2, x, y + 9, x + width, y - 2)), fill="none", stroke=c,
                stroke_width=4, stroke_linecap="round")]
        if kind == "grin":
            return [path("M%s,%s Q%s,%s %s,%s Z" % tuple(fmt(v) for v in (
                x - width, y - 3, x, y + 16, x + width, y - 3)), fill="#7A2A22"),
                path("M%s,%s L%s,%s L%s,%s Z" % tuple(fmt(v) for v in (
                    x - width + 3, y - 2, x + width - 3, y - 2, x, y + 3)), fill="#FFFFFF")]
        if kind == "lips":
            return [path("M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z" % tuple(fmt(v) for v in (
                x - width, y, x, y - 7, x + width, y, x, y + 9, x - width, y)), fill=c)]
        if kind == "smirk":
            return [path("M%s,%s Q%s,%s %s,%s" % tuple(fmt(v) for v in (
                x - width, y + 1, x + 2, y + 5, x + width, y - 5)), fill="none", stroke=c,
                stroke_width=4, stroke_linecap="round")]
        return [path("M%s,%s L%s,%s" % (fmt(x - width * 0.7), fmt(y + 1), fmt(x + width * 0.7),
                                         fmt(y + 1)), stroke=c, stroke_width=4,
                     stroke_linecap="round")]

    def cheeks(self, color="#E86A6A", opacity=0.35, dy=22, gap=28):
        return [el("circle", cx=self.cx + sx * gap, cy=self.cy + dy, r=9, fill=color,
                   opacity=opacity) for sx in (-1, 1)]


def portrait_svg(color, layers_fn):
    defs, body = disc_bg(color)
    body += layers_fn()
    return svg_doc(256, 256, body, defs)


def persona_talbin():
    f = Face("#F2C59B", w=50, h=50, j1=0.7, j2=0.7, cy=114)
    hair = "#7A4A22"
    out = [path(torso_d(), fill="#3E7A3A"),
           path("M98,178 L128,214 L158,178 Z", fill="#F4EEDC")]
    out += f.neck() + [path("M98,178 L128,214 L158,178 L146,178 L128,198 L110,178 Z",
                            fill="#F4EEDC")]
    out += f.ears() + f.head()
    out.append(el("ellipse", cx=112, cy=76, rx=14, ry=7, fill="#FFFFFF", opacity=0.35))
    for sx in (-1, 1):
        out.append(path(xform("M0,-20 C-10,-16 -14,-2 -10,16 C-4,12 2,10 6,12 "
                              "C4,0 6,-10 10,-18 Z", T(128 + sx * 46, 104) * S(sx, 1)),
                        fill=hair))
    out += f.brows(hair, dy=-12, weight=6) + f.eyes(dy=0) + f.cheeks(opacity=0.45)
    out += f.nose(1.4, dy=16)
    out += f.mouth("grin", dy=40, width=12)
    stache = ("M128,132 C118,124 102,124 92,134 C86,140 80,140 76,136 C80,150 98,150 110,142 "
              "C118,138 124,138 128,140 C132,138 138,138 146,142 C158,150 176,150 180,136 "
              "C176,140 170,140 164,134 C154,124 138,124 128,132 Z")
    out.append(path(stache, fill=hair))
    return out


def persona_ostrel():
    f = Face("#EFCFAE", w=40, h=52, j1=0.5, j2=0.45, cy=118)
    robe, hat = "#2D4FA8", "#2A3F8F"
    out = [path(torso_d(), fill=robe)]
    out += f.neck() + f.ears() + f.head()
    out += f.brows("#FFFFFF", dy=-12, weight=7, tilt=-2) + f.eyes(dy=0, size=0.9)
    out += f.nose(1.3, dy=16)
    beard = ("M86,128 C86,170 100,214 128,236 C156,214 170,170 170,128 "
             "C160,146 150,150 128,150 C106,150 96,146 86,128 Z")
    out.append(path(beard, fill="#F1F1F4", stroke="#C9CCD6", stroke_width=2))
    out.append(path("M104,142 C112,134 122,134 128,140 C134,134 144,134 152,142 "
                    "C144,146 136,146 128,144 C120,146 112,146 104,142 Z", fill="#DADCE4"))
    out.append(path("M110,180 C118,196 122,206 128,220 M146,180 C138,196 134,206 128,220",
                    fill="none", stroke="#C9CCD6", stroke_width=2.5))
    # tall hat with a floppy tip
    out.append(path("M60,82 C96,70 160,70 196,82 C190,92 66,92 60,82 Z", fill=shade(hat, 0.8)))
    out.append(path("M84,80 C96,56 110,30 128,8 C140,2 160,6 176,20 C160,18 150,22 146,32 "
                    "C156,52 166,68 172,80 C150,86 106,86 84,80 Z", fill=hat))
    out.append(path("M88,76 C112,82 144,82 168,76 L170,82 C146,88 110,88 86,82 Z",
                    fill=GOLD))
    for (x, y, r) in ((118, 50, 7), (144, 62, 5), (134, 34, 4)):
        out.append(path(poly_d(star_pts(x, y, r, r * 0.45)), fill=GOLD_LIGHT))
    return out


def persona_brannic():
    f = Face("#E9B48C", w=42, h=50, j1=0.85, j2=0.75, cy=116)
    steel, steel_dark = "#C3CBD6", "#7D8898"
    out = [path(torso_d(top=176, width=96), fill=steel),
           path("M96,176 L160,176 L150,236 L106,236 Z", fill="#B52A2A"),
           path("M128,190 L128,226 M114,204 L142,204", stroke=GOLD, stroke_width=6,
                stroke_linecap="round")]
    for sx in (-1, 1):
        out.append(path(xform("M0,0 C24,-6 48,4 58,26 C40,22 18,18 0,20 Z",
                              T(128 + sx * 50, 178) * S(sx, 1)), fill=steel_dark))
    out += f.neck() + f.head()
    out += f.brows("#A0401E", dy=-8, weight=6, tilt=2) + f.eyes(dy=4)
    out.append(path("M150,122 L160,142", stroke="#B97660", stroke_width=3,
                    stroke_linecap="round"))
    # short red beard along the jaw
    out.append(path("M86,124 C88,150 104,168 128,168 C152,168 168,150 170,124 "
                    "C166,140 156,150 146,152 C140,146 116,146 110,152 C100,150 90,140 86,124 Z",
                    fill="#B0502A"))
    out += f.mouth("flat", dy=38, width=10, color="#6A2A18")
    # helmet with a nose guard
    helm = ("M78,118 C74,74 96,50 128,50 C160,50 182,74 178,118 L166,118 C166,96 152,86 128,86 "
            "C104,86 90,96 90,118 Z")
    out.append(path(helm, fill=steel, stroke=steel_dark, stroke_width=3))
    out.append(path("M122,80 L134,80 L133,124 L128,130 L123,124 Z", fill=steel,
                    stroke=steel_dark, stroke_width=2.5))
    out.append(path("M80,92 C100,80 156,80 176,92", fill="none", stroke=steel_dark,
                    stroke_width=3))
    out.append(path("M128,50 L128,82", stroke="#FFFFFF", stroke_width=3, opacity=0.5))
    return out


def persona_mirelda():
    f = Face("#F5D2B8", w=40, h=48, j1=0.5, j2=0.5, cy=112)
    hair = "#C0461E"
    back = ("M76,110 C64,150 66,200 80,232 L176,232 C190,200 192,150 180,110 "
            "C176,70 160,52 128,52 C96,52 80,70 76,110 Z")
    out = [path(back, fill=hair)]
    out += [path(torso_d(top=182, width=70), fill="#2F7A4E"),
            path("M104,182 C110,196 146,196 152,182", fill="none", stroke="#F4EEDC",
                 stroke_width=5)]
    out += f.neck() + f.head()
    out += f.brows("#8E3014", dy=-12, weight=4) + f.eyes(dy=2, lids="#3A2418")
    out += f.nose(0.9, dy=18) + f.mouth("lips", dy=34, width=10, color="#C2505A")
    for (x, y) in ((108, 126), (114, 130), (104, 132), (148, 126), (142, 130), (152, 132)):
        out.append(el("circle", cx=x, cy=y, r=1.8, fill="#C07A50"))
    fringe = ("M86,112 C84,76 104,60 128,60 C154,60 172,76 170,112 C160,96 150,86 136,80 "
              "C126,92 106,100 86,112 Z")
    out.append(path(fringe, fill=hair))
    for (x, y), c in zip(((92, 76), (110, 62), (128, 58), (146, 62), (164, 76)),
                         ("#F6D65A", "#F28DB2", "#FFFFFF", "#F28DB2", "#F6D65A")):
        out.append(path(poly_d(star_pts(x, y, 11, 6, 5)), fill=c, stroke=shade(c, 0.75),
                        stroke_width=1.5, stroke_linejoin="round"))
        out.append(el("circle", cx=x, cy=y, r=3.5, fill="#E69A2E"))
    return out


def persona_fayella():
    f = Face("#FBE0CF", w=38, h=48, j1=0.45, j2=0.3, cy=116)
    hair = "#F2CF5B"
    out = []
    for sx in (-1, 1):
        out.append(path(xform("M0,0 C20,-50 60,-70 84,-58 C86,-26 50,4 0,10 Z",
                              T(128 + sx * 34, 196) * S(sx, 1)), fill="#CDEFFF",
                        stroke="#FFFFFF", stroke_width=3, opacity=0.85))
    out += [path(torso_d(top=184, width=64), fill="#9A5BC9")]
    out += f.neck() + f.ears(pointed=True) + f.head()
    out.append(el("circle", cx=128, cy=42, r=24, fill=hair))
    out.append(path("M90,114 C86,78 104,64 128,64 C152,64 170,78 166,114 "
                    "C158,96 144,86 128,86 C112,86 98,96 90,114 Z", fill=hair))
    out += f.brows("#C9A033", dy=-10, weight=3.5) + f.eyes(dy=4, size=1.1, lids="#3A2418")
    out += f.cheeks(color="#F27AA0", opacity=0.4, dy=24, gap=24)
    out += f.nose(0.7, dy=20) + f.mouth("smile", dy=32, width=9, color="#D0506A")
    out.append(path("M100,76 L112,68 L128,58 L144,68 L156,76 C140,72 116,72 100,76 Z",
                    fill="#E8EEF8", stroke="#A0B0C8", stroke_width=2))
    out.append(path(xform(SUIT_D["diamond"], T(128, 66) * S(0.14)), fill="#5EC8F0"))
    return out


def persona_ellowyn():
    f = Face("#F0D6BE", w=38, h=50, j1=0.45, j2=0.4, cy=114)
    hair = "#DCE2EA"
    back = ("M82,100 C74,150 76,210 88,236 L168,236 C180,210 182,150 174,100 Z")
    out = [path(back, fill=hair)]
    out += [path(torso_d(top=180, width=76), fill="#2F6B32"),
            path("M92,182 L178,236", stroke="#7A4E26", stroke_width=9, stroke_linecap="round"),
            path("M116,186 C122,196 134,196 140,186 L128,210 Z", fill="#C9A94A")]
    out += f.neck() + f.ears(pointed=True) + f.head()
    out.append(path("M88,112 C84,76 104,60 128,60 C152,60 172,76 168,112 "
                    "C164,92 150,80 132,78 L128,90 L124,78 C106,80 92,92 88,112 Z",
                    fill=hair))
    out += f.brows("#A8B0BC", dy=-10, weight=3.5, tilt=-2) + f.eyes(dy=4, color="#2E6A3A")
    out += f.nose(0.8, dy=20) + f.mouth("smile", dy=34, width=9)
    # circlet of leaves
    out.append(path("M88,86 C108,76 148,76 168,86", fill="none", stroke="#8A6A2A",
                    stroke_width=3))
    for x, a in ((100, -30), (114, -10), (128, 0), (142, 10), (156, 30)):
        d = xform("M0,0 C6,-6 6,-14 0,-20 C-6,-14 -6,-6 0,0 Z", T(x, 82 if x in (100, 156) else 78) * R(a))
        out.append(path(d, fill="#6CC04A", stroke="#3A7A2A", stroke_width=1.5))
    return out


def persona_corvella():
    f = Face("#EADDE8", w=38, h=48, j1=0.5, j2=0.4, cy=118)
    hood = "#4B2A6E"
    out = [path("M54,236 C48,170 56,84 128,50 C200,84 208,170 202,236 Z", fill=hood)]
    out += [path(torso_d(top=186, width=70), fill="#2A1840")]
    out += f.neck() + f.head()
    out.append(path("M90,118 C88,84 106,72 128,72 C150,72 168,84 166,118 C156,100 144,92 "
                    "128,92 C112,92 100,100 90,118 Z", fill="#15101C"))
    out.append(path("M90,118 C88,150 94,170 100,184 L88,184 C82,160 82,130 90,118 Z "
                    "M166,118 C168,150 162,170 156,184 L168,184 C174,160 174,130 166,118 Z",
                    fill="#15101C"))
    out.append(path("M70,232 C66,170 80,100 128,66 C176,100 190,170 186,232 L172,232 "
                    "C176,170 164,110 128,84 C92,110 80,170 84,232 Z", fill=shade(hood, 1.2)))
    out += f.brows("#15101C", dy=-8, weight=4, tilt=3, arch=1)
    out += f.eyes(dy=4, color="#6A2A8A", lids="#15101C")
    out += f.nose(0.8, dy=20) + f.mouth("lips", dy=34, width=9, color="#5A1E4A")
    # raven feather and a clasp
    out.append(path("M160,200 C172,176 190,162 206,156 C202,176 188,196 166,206 Z",
                    fill="#101018", stroke="#3A3A58", stroke_width=2))
    out.append(el("circle", cx=128, cy=196, r=8, fill="#B5A0E0", stroke="#E0D0FF",
                  stroke_width=2))
    return out


def persona_adanne():
    f = Face("#8A5632", w=40, h=50, j1=0.5, j2=0.45, cy=118)
    hair = "#1C1410"
    out = []
    for (x, y, r) in ((128, 78, 52), (86, 96, 34), (170, 96, 34), (96, 64, 30), (160, 64, 30),
                      (80, 126, 26), (176, 126, 26)):
        out.append(el("circle", cx=x, cy=y, r=r, fill=hair))
    out += [path(torso_d(top=184, width=70), fill="#6A2A8A"),
            path("M100,184 C110,204 146,204 156,184", fill="none", stroke=GOLD, stroke_width=7)]
    out += f.neck() + f.head()
    out.append(path("M90,112 C90,86 106,74 128,74 C150,74 166,86 166,112 C154,96 142,90 "
                    "128,90 C114,90 102,96 90,112 Z", fill=hair))
    out += f.brows("#1C1410", dy=-10, weight=4) + f.eyes(dy=4, lids="#1C1410")
    out += f.nose(1.0, dy=20) + f.mouth("lips", dy=34, width=11, color="#5A2418")
    for sx in (-1, 1):
        out.append(el("circle", cx=128 + sx * 40, cy=140, r=7, fill="none", stroke=GOLD,
                      stroke_width=3))
    crown = crown_d(128, 52, 64, 40)
    out.append(path(crown, fill=GOLD, stroke=GOLD_DARK, stroke_width=2.5,
                    stroke_linejoin="round"))
    out.append(el("circle", cx=128, cy=62, r=5, fill="#D2304A"))
    return out


def persona_thaddor():
    f = Face("#E8AE86", w=46, h=46, j1=0.6, j2=0.6, cy=118)
    beard_c = "#D2702A"
    out = [path(torso_d(top=180, width=90), fill="#5A4A3A")]
    out += f.neck() + f.ears() + f.head()
    out += f.brows(beard_c, dy=-6, weight=8, tilt=-2, arch=2) + f.eyes(dy=6, size=0.9)
    beard = ("M80,118 C78,170 96,216 128,240 C160,216 178,170 176,118 C170,136 160,146 150,146 "
             "C142,140 114,140 106,146 C96,146 86,136 80,118 Z")
    out.append(path(beard, fill=beard_c))
    out.append(path("M112,190 L112,226 M144,190 L144,226", stroke="#9A4A18", stroke_width=6,
                    stroke_linecap="round"))
    for y in (200, 214):
        out.append(el("rect", x=106, y=y, width=12, height=6, rx=3, fill=GOLD))
        out.append(el("rect", x=138, y=y, width=12, height=6, rx=3, fill=GOLD))
    out.append(path("M100,144 C108,132 122,132 128,140 C134,132 148,132 156,144 C146,150 "
                    "136,150 128,146 C120,150 110,150 100,144 Z", fill="#E08A46"))
    out.append(el("ellipse", cx=128, cy=130, rx=11, ry=10, fill=shade(f.skin, 0.88)))
    # horned helmet
    for sx in (-1, 1):
        out.append(path(xform("M0,0 C16,-8 26,-26 24,-52 C36,-34 36,-6 14,12 Z",
                              T(128 + sx * 46, 86) * S(sx, 1)), fill="#F2ECDC",
                        stroke="#B8AC90", stroke_width=2))
    out.append(path("M76,104 C74,66 98,52 128,52 C158,52 182,66 180,104 Z", fill="#8D96A4",
                    stroke="#5A6270", stroke_width=3))
    out.append(path("M74,100 L182,100 L182,110 L74,110 Z", fill="#6A7382"))
    for x in (88, 108, 128, 148, 168):
        out.append(el("circle", cx=x, cy=105, r=2.5, fill="#D8DEE8"))
    return out


def persona_ilvena():
    f = Face("#F6E6E8", w=38, h=48, j1=0.5, j2=0.42, cy=118)
    hair = "#CFE8F8"
    out = [path("M62,236 C56,160 70,76 128,58 C186,76 200,160 194,236 Z", fill="#F8FBFF",
                stroke="#BFD8EA", stroke_width=3)]
    out.append(path("M86,120 C80,160 84,206 92,232 L164,232 C172,206 176,160 170,120 Z",
                    fill=hair))
    out += [path(torso_d(top=186, width=66), fill="#3F7FC0")]
    out += f.neck() + f.head()
    out.append(path("M90,116 C88,88 104,76 128,76 C152,76 168,88 166,116 C150,102 134,96 "
                    "110,96 C102,102 96,108 90,116 Z", fill=hair))
    out += f.brows("#9FC4DE", dy=-10, weight=3.5) + f.eyes(dy=4, color="#3A7EC8", lids="#5A7A98")
    out += f.cheeks(color="#9CC8F0", opacity=0.4, dy=22, gap=26)
    out += f.nose(0.8, dy=20) + f.mouth("smile", dy=33, width=8, color="#9A6A8A")
    # snowflake pendant
    cx, cy = 128, 206
    d = "".join("M%s,%s L%s,%s" % (fmt(cx), fmt(cy), fmt(cx + 13 * math.cos(math.radians(a))),
                                   fmt(cy + 13 * math.sin(math.radians(a)))) for a in range(0, 360, 60))
    out.append(path(d, stroke="#FFFFFF", stroke_width=4, stroke_linecap="round"))
    out.append(el("circle", cx=cx, cy=cy, r=4, fill="#9FE0FF"))
    return out


def persona_dravin():
    f = Face("#D9A47C", w=42, h=50, j1=0.7, j2=0.6, cy=118)
    out = [path(torso_d(top=180, width=80), fill="#3A2E28"),
           path("M108,180 L128,206 L148,180 Z", fill="#1E1814"),
           path("M86,186 L118,236", stroke="#6A4A2E", stroke_width=8, stroke_linecap="round")]
    out += f.neck() + f.ears() + f.head()
    out.append(path("M88,140 C92,160 108,170 128,170 C148,170 164,160 168,140 C160,150 150,156 "
                    "128,156 C106,156 96,150 88,140 Z", fill="#2A2220", opacity=0.35))
    out += f.brows("#1E1814", dy=-10, weight=5, tilt=3, arch=1)
    out += f.eyes(dy=4)[0:2]  # the left eye only; a patch covers the right
    out += f.nose(1.1, dy=20) + f.mouth("smirk", dy=36, width=12)
    # eye patch over the right eye
    out.append(path("M84,92 L176,112", stroke="#1E1814", stroke_width=4))
    out.append(el("ellipse", cx=146, cy=122, rx=12, ry=10, fill="#1E1814"))
    out.append(path("M170,160 C176,150 176,140 172,132", fill="none",
                    stroke=shade(f.skin, 0.75), stroke_width=2))
    # red bandana with a knot
    out.append(path("M82,104 C80,70 100,56 128,56 C156,56 176,70 174,104 C150,92 106,92 82,104 Z",
                    fill="#C42A2A"))
    out.append(path("M170,90 C186,92 196,104 198,120 C188,114 180,108 172,102 Z M172,96 "
                    "C188,106 192,122 188,136 C180,124 174,112 166,102 Z", fill="#A41E1E"))
    for (x, y) in ((104, 74), (128, 66), (152, 74), (116, 86), (140, 86)):
        out.append(el("circle", cx=x, cy=y, r=3, fill="#F4EEDC"))
    return out


def persona_kovrin():
    f = Face("#9A6440", w=42, h=50, j1=0.55, j2=0.5, cy=120)
    hat = "#7A1E3A"
    out = [path(torso_d(top=182, width=80), fill="#D9A63A"),
           path("M104,182 L128,214 L152,182 Z", fill="#F4EEDC"),
           path("M118,196 L138,196", stroke="#7A1E3A", stroke_width=4)]
    out += f.neck() + f.ears() + f.head()
    out += f.brows("#1A1210", dy=-8, weight=5) + f.eyes(dy=6)
    out += f.nose(1.1, dy=22)
    out.append(path("M114,154 C118,170 138,170 142,154 C136,160 120,160 114,154 Z",
                    fill="#1A1210"))
    out.append(path("M108,144 C116,138 124,140 128,142 C132,140 140,138 148,144",
                    fill="none", stroke="#1A1210", stroke_width=5, stroke_linecap="round"))
    out += f.mouth("smile", dy=30, width=8, color="#5A2A1A")
    out.append(el("circle", cx=84, cy=140, r=5, fill=GOLD))
    # wide feathered hat
    out.append(path("M44,96 C64,78 192,78 212,96 C200,108 56,108 44,96 Z", fill=shade(hat, 0.8)))
    out.append(path("M84,92 C82,58 104,44 128,44 C152,44 174,58 172,92 Z", fill=hat))
    out.append(path("M84,86 L172,86 L172,94 L84,94 Z", fill=GOLD))
    out.append(path("M150,82 C160,50 186,26 222,22 C210,48 186,72 156,86 Z", fill="#FFFFFF",
                    stroke="#D0D4DC", stroke_width=2))
    out.append(path("M156,84 C172,60 192,40 218,26", fill="none", stroke="#C8CCD6",
                    stroke_width=2))
    return out


PERSONAS = [
    ("#E8A33D", persona_talbin), ("#6A4C9C", persona_ostrel), ("#5D7A99", persona_brannic),
    ("#2E8C7E", persona_mirelda), ("#E07AA8", persona_fayella), ("#4E9A44", persona_ellowyn),
    ("#2B2340", persona_corvella), ("#B0304A", persona_adanne), ("#A8703A", persona_thaddor),
    ("#7EC4E0", persona_ilvena), ("#434A54", persona_dravin), ("#2F5FB0", persona_kovrin),
]


def make_personas():
    for n, (color, fn) in enumerate(PERSONAS):
        write("personas/persona_%d.svg" % n, portrait_svg(color, fn))


# ---------------------------------------------------------------- avatars

INK = "#2A1E18"


def E(cx, cy, rx, ry, fill, **kw):
    return el("ellipse", cx=cx, cy=cy, rx=rx, ry=ry, fill=fill, **kw)


def C(cx, cy, r, fill, **kw):
    return el("circle", cx=cx, cy=cy, r=r, fill=fill, **kw)


def P(d, fill, **kw):
    return path(d, fill=fill, **kw)


def St(d, color, width, **kw):
    return path(d, fill="none", stroke=color, stroke_width=width, stroke_linecap="round",
                stroke_linejoin="round", **kw)


def eye_pair(y, gap, r=9, color=INK, x=128):
    out = []
    for sx in (-1, 1):
        out.append(C(x + sx * gap, y, r, color))
        out.append(C(x + sx * gap + r * 0.35, y - r * 0.35, r * 0.33, "#FFFFFF"))
    return out


def smile(y, w, color=INK, width=5, x=128, depth=10):
    return St("M%s,%s Q%s,%s %s,%s" % tuple(fmt(v) for v in (x - w, y, x, y + depth, x + w, y)),
              color, width)


def animal_mouth(y, color=INK):
    return St("M112,%s Q120,%s 128,%s Q136,%s 144,%s M128,%s L128,%s" % tuple(fmt(v) for v in (
        y, y + 10, y, y + 10, y, y - 8, y)), color, 4.5)


def av_cat():
    fur, inner = "#9A9AA6", "#F2A8B8"
    out = []
    for sx in (-1, 1):
        out.append(P(xform("M0,0 L14,-62 L50,-14 Z", T(128 + sx * 66, 120) * S(-sx, 1)), fur))
        out.append(P(xform("M10,-10 L18,-46 L38,-18 Z", T(128 + sx * 66, 120) * S(-sx, 1)), inner))
    out.append(E(128, 140, 76, 66, fur))
    out.append(E(128, 168, 34, 24, "#E8E8EE"))
    out += eye_pair(130, 30, 10, "#3A7A2A")
    out.append(P("M120,154 L136,154 L128,164 Z", "#E07A90"))
    out.append(animal_mouth(170))
    for sx in (-1, 1):
        out.append(St("M%s,164 L%s,156 M%s,172 L%s,174" % (128 + sx * 34, 128 + sx * 86,
                                                           128 + sx * 34, 128 + sx * 86),
                      "#FFFFFF", 3))
    return out


def av_dog():
    fur, ear = "#D9A05A", "#8A5A2A"
    out = [E(128, 134, 70, 68, fur)]
    for sx in (-1, 1):
        out.append(P(xform("M0,0 C-30,6 -40,50 -30,90 C-10,86 4,50 8,10 Z",
                           T(128 + sx * 56, 80) * S(-sx, 1)), ear))
    out.append(E(128, 168, 40, 30, "#F4E2C4"))
    out.append(C(98, 120, 14, "#F4E2C4"))
    out += eye_pair(124, 28, 9)
    out.append(E(128, 154, 14, 10, INK))
    out.append(animal_mouth(172))
    out.append(P("M120,178 C120,196 136,196 136,178 Z", "#E0607A"))
    return out


def av_fox():
    fur = "#E8772A"
    out = []
    for sx in (-1, 1):
        out.append(P(xform("M0,0 L10,-70 L52,-20 Z", T(128 + sx * 64, 110) * S(-sx, 1)), fur))
        out.append(P(xform("M12,-20 L14,-56 L38,-26 Z", T(128 + sx * 64, 110) * S(-sx, 1)), "#3A2418"))
    out.append(P("M52,110 C56,80 90,70 128,70 C166,70 200,80 204,110 C200,150 160,196 128,206 "
                 "C96,196 56,150 52,110 Z", fur))
    out.append(P("M60,124 C80,134 110,150 128,206 C146,150 176,134 196,124 C188,160 160,196 128,206 "
                 "C96,196 68,160 60,124 Z", "#FFF4E8"))
    out += eye_pair(126, 30, 8)
    out.append(E(128, 190, 11, 8, INK))
    return out


def av_bear(fur="#8A5A36", muzzle="#D9B48A"):
    out = [C(72, 80, 26, fur), C(184, 80, 26, fur), C(72, 80, 13, muzzle), C(184, 80, 13, muzzle),
           C(128, 138, 76, fur), E(128, 166, 36, 28, muzzle)]
    out += eye_pair(128, 30, 9)
    out.append(E(128, 154, 14, 10, INK))
    out.append(animal_mouth(172))
    return out


def av_owl():
    out = [P("M64,84 L84,40 L104,76 Z M192,84 L172,40 L152,76 Z", "#6A4A2E"),
           E(128, 140, 74, 84, "#8A6240"), E(128, 170, 44, 50, "#D9B890")]
    for sx in (-1, 1):
        out.append(C(128 + sx * 32, 112, 30, "#FFFFFF", stroke="#E8B84A", stroke_width=6))
        out.append(C(128 + sx * 32, 114, 14, INK))
        out.append(C(128 + sx * 32 + 5, 109, 4.5, "#FFFFFF"))
    out.append(P("M116,132 L140,132 L128,156 Z", "#F09A2A"))
    for (x, y) in ((112, 176), (144, 176), (128, 192), (112, 206), (144, 206)):
        out.append(St("M%s,%s Q%s,%s %s,%s" % (x - 8, y, x, y + 8, x + 8, y), "#A8865A", 3.5))
    return out


def av_rabbit():
    fur, inner = "#F2F0F4", "#F4B4C4"
    out = []
    for sx in (-1, 1):
        out.append(E(128 + sx * 30, 64, 18, 52, fur, stroke="#D6D2DC", stroke_width=3))
        out.append(E(128 + sx * 30, 68, 9, 40, inner))
    out.append(E(128, 158, 66, 60, fur, stroke="#D6D2DC", stroke_width=3))
    out += eye_pair(148, 26, 9)
    out += [P("M120,166 L136,166 L128,174 Z", "#E07A90"), animal_mouth(180),
            el("rect", x=121, y=182, width=14, height=14, rx=3, fill="#FFFFFF", stroke="#D6D2DC",
               stroke_width=2)]
    out.append(C(90, 172, 10, "#F4B4C4", opacity=0.6))
    out.append(C(166, 172, 10, "#F4B4C4", opacity=0.6))
    return out


def av_panda():
    out = [C(70, 82, 26, INK), C(186, 82, 26, INK), C(128, 140, 76, "#FAFAFA")]
    for sx in (-1, 1):
        out.append(P(xform(ellipse_d(0, 0, 18, 24), T(128 + sx * 32, 134) * R(sx * 30)), INK))
        out.append(C(128 + sx * 30, 130, 6, "#FFFFFF"))
    out.append(E(128, 162, 12, 8, INK))
    out.append(animal_mouth(176))
    return out


def av_frog():
    g = "#5DBB4A"
    out = [C(84, 92, 32, g), C(172, 92, 32, g), E(128, 154, 86, 62, g)]
    for x in (84, 172):
        out.append(C(x, 90, 20, "#FFFFFF"))
        out.append(C(x, 92, 10, INK))
    out.append(St("M72,160 Q128,204 184,160", "#2A6A22", 6))
    out.append(C(78, 150, 10, "#F08AA0", opacity=0.6))
    out.append(C(178, 150, 10, "#F08AA0", opacity=0.6))
    out.append(C(118, 134, 3, "#2A6A22"))
    out.append(C(138, 134, 3, "#2A6A22"))
    return out


def av_penguin():
    out = [E(128, 140, 80, 86, "#22262E"),
           P("M128,96 C112,72 72,80 72,124 C72,170 100,200 128,200 C156,200 184,170 184,124 "
             "C184,80 144,72 128,96 Z", "#FFFFFF")]
    out += eye_pair(124, 26, 9)
    out.append(P("M110,146 L146,146 L128,168 Z", "#F0A02A"))
    out.append(C(86, 156, 10, "#F4A8B8", opacity=0.6))
    out.append(C(170, 156, 10, "#F4A8B8", opacity=0.6))
    return out


def av_lion():
    out = [P(poly_d(star_pts(128, 134, 100, 78, 14)), "#B8642A"), C(128, 134, 84, "#C8742E")]
    out += [C(80, 86, 16, "#E8B050"), C(176, 86, 16, "#E8B050"), C(128, 138, 62, "#F0C060"),
            E(128, 166, 30, 22, "#FFF0C8")]
    out += eye_pair(126, 24, 8)
    out.append(P("M116,150 L140,150 L128,162 Z", "#7A3A1E"))
    out.append(animal_mouth(172, "#7A3A1E"))
    return out


def av_mouse():
    out = [C(70, 90, 40, "#A8A8B6"), C(186, 90, 40, "#A8A8B6"), C(70, 90, 26, "#F4B4C4"),
           C(186, 90, 26, "#F4B4C4"),
           P("M64,136 C64,104 92,90 128,90 C164,90 192,104 192,136 C192,170 152,204 128,206 "
             "C104,204 64,170 64,136 Z", "#A8A8B6")]
    out += eye_pair(138, 26, 8)
    out.append(C(128, 194, 10, "#E07A90"))
    for sx in (-1, 1):
        out.append(St("M%s,180 L%s,172 M%s,188 L%s,192" % (128 + sx * 20, 128 + sx * 70,
                                                           128 + sx * 20, 128 + sx * 70),
                      "#5A5A6A", 3))
    return out


def av_pig():
    pink = "#F4A6B6"
    out = []
    for sx in (-1, 1):
        out.append(P(xform("M0,0 L30,-44 L44,4 Z", T(128 + sx * 60, 96) * S(-sx, 1)), "#E8869A"))
    out.append(E(128, 140, 78, 70, pink))
    out.append(E(128, 162, 30, 22, "#F28CA2", stroke="#D86A82", stroke_width=3))
    out.append(E(118, 162, 5, 8, "#B04A62"))
    out.append(E(138, 162, 5, 8, "#B04A62"))
    out += eye_pair(124, 30, 8)
    return out


def av_koala():
    g = "#9A9CA8"
    out = [C(64, 96, 40, g), C(192, 96, 40, g), C(64, 96, 24, "#E8E2EC"), C(192, 96, 24, "#E8E2EC"),
           E(128, 144, 70, 66, g)]
    out += eye_pair(134, 30, 8)
    out.append(E(128, 160, 18, 26, "#3A3440"))
    out.append(smile(190, 14))
    return out


def av_tiger():
    o = "#F08A2A"
    out = [C(70, 84, 22, o), C(186, 84, 22, o), C(70, 84, 11, "#FFF0DC"), C(186, 84, 11, "#FFF0DC"),
           E(128, 140, 78, 70, o), E(128, 170, 40, 30, "#FFF4E6")]
    stripes = ("M128,70 L120,92 L136,92 Z M66,124 L94,130 L66,138 Z M190,124 L162,130 L190,138 Z "
               "M70,154 L96,154 L72,164 Z M186,154 L160,154 L184,164 Z M100,78 L108,98 L92,96 Z "
               "M156,78 L148,98 L164,96 Z")
    out.append(P(stripes, INK))
    out += eye_pair(128, 28, 8, "#2A6A2A")
    out.append(P("M116,154 L140,154 L128,166 Z", "#B04A3A"))
    out.append(animal_mouth(176))
    return out


def av_chick():
    out = [P("M118,52 C110,40 114,30 124,32 C126,40 132,42 138,36 C142,46 136,54 128,58 Z",
             "#F0B82A"),
           C(128, 140, 82, "#FFD84A")]
    out += eye_pair(124, 28, 9)
    out.append(P("M110,148 L146,148 L128,166 Z", "#F08A2A"))
    out.append(C(84, 156, 12, "#F49A8A", opacity=0.6))
    out.append(C(172, 156, 12, "#F49A8A", opacity=0.6))
    out.append(P("M46,160 C60,150 76,170 74,190 C60,192 48,178 46,160 Z "
                 "M210,160 C196,150 180,170 182,190 C196,192 208,178 210,160 Z", "#F0C03A"))
    return out


def av_raccoon():
    g = "#8A8E9A"
    out = []
    for sx in (-1, 1):
        out.append(P(xform("M0,0 L12,-50 L44,-10 Z", T(128 + sx * 62, 110) * S(-sx, 1)), g))
        out.append(P(xform("M10,-10 L16,-36 L32,-14 Z", T(128 + sx * 62, 110) * S(-sx, 1)), "#3A3C46"))
    out += [E(128, 142, 78, 66, g),
            P("M58,130 C80,104 110,118 128,128 C146,118 176,104 198,130 C180,152 150,150 128,140 "
              "C106,150 76,152 58,130 Z", "#2E3038"),
            E(128, 174, 34, 24, "#F0F0F4"),
            P("M128,96 C118,110 118,122 128,128 C138,122 138,110 128,96 Z", "#F0F0F4")]
    out += eye_pair(132, 32, 8, "#FFFFFF")
    out.append(C(96, 132, 4, INK))
    out.append(C(160, 132, 4, INK))
    out.append(E(128, 166, 10, 7, INK))
    return out


ANIMALS = [("#7FC8E8", av_cat), ("#F0D37A", av_dog), ("#3F8F5A", av_fox), ("#9ED17A", av_bear),
           ("#4A6AA8", av_owl), ("#F4A4B4", av_rabbit), ("#6FBF7A", av_panda), ("#F2C94C", av_frog),
           ("#7AB8F0", av_penguin), ("#3A7EC0", av_lion), ("#F5C6A5", av_mouse), ("#8FD4C8", av_pig),
           ("#B59CE0", av_koala), ("#2E8A6A", av_tiger), ("#E86A5A", av_chick), ("#E8B46A", av_raccoon)]


def emb_star():
    return [P(poly_d(star_pts(128, 136, 86, 36)), GOLD_LIGHT, stroke=GOLD, stroke_width=8,
              stroke_linejoin="round")]


def emb_heart():
    return [suit_path("heart", 128, 134, 150, fill="#F04A5A", stroke="#FFFFFF", stroke_width=6)]


def emb_crown():
    return [P(crown_d(128, 132, 150, 100), GOLD_LIGHT, stroke=GOLD_DARK, stroke_width=5,
              stroke_linejoin="round"), C(128, 150, 9, "#D2304A"), C(92, 152, 7, "#2F63C8"),
            C(164, 152, 7, "#2F63C8")]


def emb_anchor():
    d = ("M128,70 L128,200 M96,100 L160,100 M62,150 C66,186 96,204 128,204 C160,204 190,186 194,150 "
         "M62,150 L52,164 M62,150 L78,160 M194,150 L204,164 M194,150 L178,160")
    return [St(d, "#F4EEDC", 14), C(128, 62, 16, "none", stroke="#F4EEDC", stroke_width=10)]


def emb_shield():
    d = "M128,44 L200,70 C200,140 176,190 128,214 C80,190 56,140 56,70 Z"
    return [P(d, "#C0303A", stroke="#F4EEDC", stroke_width=8, stroke_linejoin="round"),
            P("M128,44 L128,214 C80,190 56,140 56,70 Z", "#F4EEDC", opacity=0.25),
            St("M96,120 L160,120 M128,88 L128,168", GOLD_LIGHT, 12)]


def emb_moon():
    d = circle_d(128, 128, 80) + circle_d(160, 104, 66, ccw=True)
    return [P(d, "#F6E8A8"), C(170, 170, 6, "#FFFFFF"), C(194, 84, 4, "#FFFFFF"),
            P(poly_d(star_pts(186, 140, 14, 6)), "#FFFFFF")]


def emb_sun():
    rays = poly_d(star_pts(128, 128, 96, 62, 12))
    return [P(rays, "#FFB02E"), C(128, 128, 56, "#FFD84A")] + eye_pair(118, 20, 7, "#A0561A") + \
        [smile(140, 20, "#A0561A", 5)]


def emb_bolt():
    return [P("M142,36 L72,142 L122,142 L106,220 L186,106 L134,106 L158,36 Z", "#FFE04A",
              stroke="#F4A02A", stroke_width=6, stroke_linejoin="round")]


def emb_leaf():
    return [P("M60,196 C50,110 110,50 204,52 C206,150 150,206 60,196 Z", "#6CC04A",
              stroke="#3A7A2A", stroke_width=6),
            St("M60,196 C100,150 140,110 180,76 M110,150 L106,112 M140,118 L140,90 "
               "M110,150 L148,150 M140,118 L170,120", "#3A7A2A", 5)]


def emb_flower():
    out = []
    for k in range(6):
        a = math.radians(k * 60 - 90)
        out.append(C(128 + 46 * math.cos(a), 128 + 46 * math.sin(a), 34, "#FFFFFF",
                     stroke="#F2B8D0", stroke_width=3))
    return out + [C(128, 128, 28, "#F6C02E", stroke="#E08A1A", stroke_width=4)]


def emb_tree():
    return [el("rect", x=116, y=180, width=24, height=36, fill="#7A4E26"),
            P("M128,34 L178,102 L156,102 L194,154 L164,154 L208,196 L48,196 L92,154 L62,154 "
              "L100,102 L78,102 Z", "#2F8A4A", stroke="#1E5E32", stroke_width=4,
              stroke_linejoin="round"),
            P(poly_d(star_pts(128, 40, 18, 8)), GOLD_LIGHT)]


def emb_mountain():
    return [P("M28,206 L100,84 L136,140 L164,104 L228,206 Z", "#4A5A8A"),
            P("M100,84 L122,120 L110,114 L100,128 L90,116 L80,120 Z", "#FFFFFF"),
            P("M164,104 L180,130 L170,126 L162,134 L152,122 Z", "#FFFFFF"),
            C(184, 64, 20, "#FFE07A")]


def emb_rocket():
    body = "M128,34 C160,60 168,110 160,170 L96,170 C88,110 96,60 128,34 Z"
    return [P("M96,136 L62,190 L100,176 Z M160,136 L194,190 L156,176 Z", "#D2304A"),
            P("M108,170 L148,170 L138,214 L128,200 L118,214 Z", "#FFB02E"),
            P(body, "#F4EEDC", stroke="#9AA0B0", stroke_width=4),
            C(128, 104, 20, "#5EC8F0", stroke="#2F63C8", stroke_width=6)]


def emb_gem():
    outline = poly_d([(70, 94), (100, 58), (156, 58), (186, 94), (128, 206)])
    facets = "M70,94 L186,94 M100,58 L112,94 L128,206 L144,94 L156,58 M112,94 L128,58 L144,94"
    return [P(outline, "#5EDCF0", stroke="#FFFFFF", stroke_width=5, stroke_linejoin="round"),
            P(poly_d([(70, 94), (112, 94), (128, 206)]), "#2FA8D0"),
            P(poly_d([(144, 94), (186, 94), (128, 206)]), "#8AEAF8"),
            St(facets, "#FFFFFF", 3.5)]


def emb_note():
    return [P("M96,180 L96,70 L188,50 L188,160", "none", stroke="#F4EEDC", stroke_width=12,
              stroke_linejoin="round"),
            P("M96,70 L188,50 L188,80 L96,100 Z", "#F4EEDC"),
            P(xform(ellipse_d(0, 0, 26, 19), T(74, 184) * R(-20)), "#F4EEDC"),
            P(xform(ellipse_d(0, 0, 26, 19), T(166, 164) * R(-20)), "#F4EEDC")]


def emb_trophy():
    return [St("M82,74 C44,74 48,128 92,128 M174,74 C212,74 208,128 164,128", GOLD_DARK, 10),
            P("M76,56 L180,56 C180,126 160,150 128,150 C96,150 76,126 76,56 Z", GOLD_LIGHT,
              stroke=GOLD_DARK, stroke_width=5),
            el("rect", x=116, y=150, width=24, height=30, fill=GOLD),
            el("rect", x=86, y=180, width=84, height=24, rx=6, fill=GOLD_DARK),
            P(poly_d(star_pts(128, 98, 22, 10)), "#FFFFFF", opacity=0.8)]


def emb_key():
    return [C(92, 92, 40, "none", stroke=GOLD_LIGHT, stroke_width=16),
            St("M120,120 L200,200 M170,170 L192,148 M188,188 L206,170", GOLD_LIGHT, 16)]


def emb_snowflake():
    d = []
    for k in range(6):
        a = math.radians(k * 60 - 90)
        ca, sa = math.cos(a), math.sin(a)
        d.append("M128,128 L%s,%s" % (fmt(128 + 92 * ca), fmt(128 + 92 * sa)))
        for r, l in ((54, 24), (78, 16)):
            bx, by = 128 + r * ca, 128 + r * sa
            for side in (-1, 1):
                b = a + side * math.radians(45)
                d.append("M%s,%s L%s,%s" % (fmt(bx), fmt(by), fmt(bx + l * math.cos(b)),
                                            fmt(by + l * math.sin(b))))
    return [St("".join(d), "#FFFFFF", 9)]


def emb_flame():
    return flame(128, 150, 1.7)


def emb_spade():
    return [suit_path("spade", 128, 130, 150, fill="#1E1E26", stroke="#F4EEDC", stroke_width=5)]


EMBLEMS = [("#2F4F9E", emb_star), ("#F4D6DC", emb_heart), ("#7A2A5A", emb_crown),
           ("#1F6A8A", emb_anchor), ("#3A3A4A", emb_shield), ("#1E2A5A", emb_moon),
           ("#7FC8F0", emb_sun), ("#5A3A9A", emb_bolt), ("#F4E8B0", emb_leaf),
           ("#E86A9A", emb_flower), ("#A8D8F0", emb_tree), ("#F4B86A", emb_mountain),
           ("#243A6A", emb_rocket), ("#3A2A5A", emb_gem), ("#D2503A", emb_note),
           ("#2E6A4A", emb_trophy), ("#6A3A2A", emb_key), ("#4A8AD0", emb_snowflake),
           ("#3A1E2A", emb_flame), ("#C8A040", emb_spade)]

SKINS = ["#F6D5B8", "#EBC09A", "#D09A70", "#A86E48", "#7A4A2E", "#5A3420"]
HAIRS = ["#2A1E18", "#6A4222", "#C0701E", "#E8C860", "#9A9AA6", "#B0302A", "#3A3A8A"]


def hair_layers(style, f, color):
    """Back and front hair for the simple faces."""
    x, y, w, h = f.cx, f.cy, f.w, f.h
    back, front = [], []
    cap = ("M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Q%s,%s %s,%s Z" % tuple(
        fmt(v) for v in (x - w - 2, y, x - w - 4, y - h * 1.2, x + w + 4, y - h * 1.2, x + w + 2, y,
                         x + w * 0.7, y - h * 0.5, x - w * 0.2, y - h * 0.6, x - w * 0.6,
                         y - h * 0.5, x - w * 0.8, y - h * 0.3, x - w - 2, y)))
    if style == "short":
        front.append(P(cap, color))
    elif style == "long":
        back.append(P("M%s,%s C%s,%s %s,%s %s,%s L%s,%s C%s,%s %s,%s %s,%s Z" % tuple(
            fmt(v) for v in (x - w - 8, y, x - w - 10, y - h * 1.3, x + w + 10, y - h * 1.3, x + w + 8,
                             y, x + w + 14, y + 90, x, y + 100, x, y + 100, x - w - 14, y + 90)),
            color))
        front.append(P(cap, color))
    elif style == "bun":
        back.append(C(x, y - h - 12, 26, color))
        front.append(P(cap, color))
    elif style == "curly":
        for k in range(9):
            a = math.radians(180 + k * 22.5)
            back.append(C(x + (w + 4) * math.cos(a), y - 6 + (h + 2) * math.sin(a), 20, color))
        back.append(C(x - w - 6, y + 8, 18, color))
        back.append(C(x + w + 6, y + 8, 18, color))
        front.append(P(cap, color))
        for k in range(5):
            front.append(C(x - w * 0.6 + k * w * 0.3, y - h * 0.72, 12, color))
    elif style == "ponytail":
        back.append(P("M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z" % tuple(fmt(v) for v in (
            x + w - 6, y - h * 0.6, x + w + 40, y - h * 0.6, x + w + 30, y + 40, x + w + 14, y + 70,
            x + w + 10, y + 40, x + w + 8, y, x + w - 6, y - h * 0.6)), color))
        front.append(P(cap, color))
    elif style == "spiky":
        pts = [(x - w - 2, y - 4)]
        for k in range(7):
            t = k / 6.0
            px = x - w + 2 * w * t
            pts.append((px - 4, y - h * 0.55 - 30 * math.sin(math.pi * t) - 6))
            pts.append((px + w / 6.0, y - h * 0.55 - 6 - 20 * math.sin(math.pi * t) * 0.4))
        pts.append((x + w + 2, y - 4))
        pts.append((x + w * 0.6, y - h * 0.5))
        pts.append((x - w * 0.6, y - h * 0.5))
        front.append(P(poly_d(pts), color))
    elif style == "bald":
        front.append(P("M%s,%s C%s,%s %s,%s %s,%s L%s,%s Z M%s,%s C%s,%s %s,%s %s,%s L%s,%s Z" % tuple(
            fmt(v) for v in (x - w, y + 4, x - w, y - 18, x - w + 6, y - 28, x - w + 12, y - 32,
                             x - w + 10, y + 4, x + w, y + 4, x + w, y - 18, x + w - 6, y - 28,
                             x + w - 12, y - 32, x + w - 10, y + 4)), color))
    return back, front


FACE_SET = [
    # skin, hair, style, shirt, bg, extras
    (0, 1, "short", "#3A7EC0", "#F4C86A", ""), (3, 0, "curly", "#D2503A", "#8FD4C8", ""),
    (1, 3, "long", "#9A5BC9", "#7FC8E8", ""), (4, 0, "short", "#2E8A6A", "#F4A4B4", "glasses"),
    (2, 5, "bun", "#F0B82A", "#5A6AA8", ""), (0, 2, "spiky", "#2F4F9E", "#9ED17A", ""),
    (5, 0, "bald", "#C0303A", "#F0D37A", "beard"), (1, 1, "ponytail", "#3F8F5A", "#E8B4D0", ""),
    (3, 4, "short", "#5A3A9A", "#A8D8F0", "glasses"), (0, 3, "bun", "#E86A9A", "#3A7EC0", ""),
    (2, 0, "long", "#E8772A", "#B59CE0", ""), (4, 1, "spiky", "#2A6A8A", "#F5C6A5", ""),
    (1, 4, "bald", "#6A4A2E", "#8FC0FF", "glasses beard"), (5, 0, "curly", "#F0D37A", "#D2503A", ""),
    (0, 5, "long", "#2F8A4A", "#F4E8B0", ""), (2, 1, "short", "#B0304A", "#7AB8F0", "beard"),
    (3, 6, "spiky", "#F4A02A", "#3A2A5A", ""), (1, 2, "curly", "#3A7EC0", "#F4D6DC", "glasses"),
    (4, 0, "ponytail", "#9A5BC9", "#6FBF7A", ""), (0, 0, "short", "#E8B050", "#4A6AA8", "glasses"),
    (5, 4, "short", "#3A3A4A", "#E8A33D", "beard"), (2, 3, "ponytail", "#2F63C8", "#F49A8A", ""),
    (3, 1, "long", "#E86A5A", "#2E8A6A", ""),
]


def simple_face(skin_i, hair_i, style, shirt, extras):
    skin, hair = SKINS[skin_i], HAIRS[hair_i]
    f = Face(skin, cy=118, w=44, h=50)
    back, front = hair_layers(style, f, hair)
    out = back + [path(torso_d(top=186, width=78), fill=shirt)] + f.neck() + f.ears() + f.head()
    out += front
    out += f.eyes(dy=6, size=1.2) + f.brows(hair if hair_i != 4 else "#6A6A76", dy=-10, weight=5)
    out += f.cheeks(opacity=0.3)
    out += f.mouth("smile", dy=32, width=14, color=shade(skin, 0.45))
    if "beard" in extras:
        out.append(path("M84,122 C86,160 104,176 128,176 C152,176 170,160 172,122 C166,140 156,148 "
                        "146,150 C140,156 116,156 110,150 C100,148 90,140 84,122 Z", fill=hair))
    if "glasses" in extras:
        for sx in (-1, 1):
            out.append(C(128 + sx * 18, 124, 15, "none", stroke="#1E1E26", stroke_width=4))
        out.append(St("M122,122 Q128,118 134,122", "#1E1E26", 4))
    return out


def avatar_default():
    body = "#E8EEF6"
    a = 42
    xr, yr = PC + PR * math.cos(math.radians(a)), PC + PR * math.sin(math.radians(a))
    xl = 2 * PC - xr
    shoulders = ("M%s,%s C%s,%s %s,%s 128,168 C%s,%s %s,%s %s,%s" % tuple(fmt(v) for v in (
        xl, yr, xl + 14, 184, 86, 168, 170, 168, xr - 14, 184, xr, yr))
        + arc_d(PC, PC, PR, a, 180 - a, move=False) + "Z")
    return [path(shoulders, fill=body),
            C(128, 104, 52, body)] + eye_pair(100, 18, 7, "#3A4A6A") + \
        [smile(120, 18, "#3A4A6A", 6)]


def make_avatars():
    pictures = [("#4FA8C8", avatar_default)] + ANIMALS + EMBLEMS
    for args in FACE_SET:
        pictures.append((args[4], (lambda a: lambda: simple_face(a[0], a[1], a[2], a[3], a[5]))(args)))
    assert len(pictures) == 60, len(pictures)
    for n, (color, fn) in enumerate(pictures):
        defs, body = disc_bg(color)
        body += fn()
        body.append(el("circle", cx=PC, cy=PC, r=PR - 1, fill="none", stroke="#000000",
                       stroke_opacity=0.15, stroke_width=2))
        write("avatars/avatar_%d.svg" % n, svg_doc(256, 256, body, defs))

# ---------------------------------------------------------------- main


def main():
    make_cards()
    make_ui()
    make_personas()
    make_avatars()


if __name__ == "__main__":
    main()
