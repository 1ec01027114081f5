#!/usr/bin/env python3
# Draws the launcher's binary artwork and writes it, ready to embed, under resources/art/:
#
#   picture129.dib       the choice window's background, a 499 x 312 24-bit bitmap in the
#                        form a BITMAP resource holds (header, bottom-up rows, two zero bytes)
#   icon256.png          the emblem at 256 x 256, the PNG image of each icon group
#   icon48/32/16.dib     the emblem at the smaller sizes: 32-bit colour image and AND mask
#   group107.bin,        icon group directories (GROUP_ICON data) naming those images by
#   group108.bin,        resource number; one per window-class icon and one per language
#   group101-<lang>.bin  of the application icon
#   thumbnail.png        the games-explorer thumbnail: the 256 x 256 emblem again, with
#                        colour-space chunks and its data in three IDAT chunks
#
# The shell, the window class and the games explorer are handed these bytes as they are,
# and the icon directories announce every image's size, so each file has one exact size.
# The PNG files reach theirs by compressing only part of the scanlines and storing the
# rest in uncompressed deflate blocks: the split point and the number of stored blocks
# are searched until the file is exactly as long as it must be.
#
# Everything is drawn procedurally from fixed salts, so a run always gives the same bytes.
# The files are committed; a build never runs this. `--check` regenerates in memory and
# fails when a committed file differs from what this script makes.
#
# Usage: make_assets.py [--check]
import math
import os
import struct
import sys
import zlib

ART_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       'resources', 'art')

PICTURE_WIDTH, PICTURE_HEIGHT = 499, 312
PICTURE_BYTES = 468042
ICON_PNG_BYTES = 121812
ICON_DIB_BYTES = {48: 9640, 32: 4264, 16: 1128}
THUMBNAIL_BYTES = 149070
THUMBNAIL_IDAT_COUNT = 3

# The ICON resource numbers each group names, entries in the order 256, 48, 32, 16.
CLASS_ICON_GROUPS = {'group107.bin': 1, 'group108.bin': 5}
APPLICATION_ICON_FIRST_IMAGE = {1024: 21, 1031: 13, 1033: 5, 1034: 29, 1036: 9,
                                1040: 17, 1041: 21, 1042: 25, 1045: 33, 1049: 37}


# ---------------------------------------------------------------------------------------
# Small numeric helpers

def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def smoothstep(edge0, edge1, x):
    t = clamp((x - edge0) / (edge1 - edge0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def add(a, b, k=1.0):
    return (a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k)


def scale(a, k):
    return (a[0] * k, a[1] * k, a[2] * k)


def hash01(i, j, salt):
    """A well-mixed value in [0, 1) for integer lattice point (i, j) under a salt."""
    n = ((i * 73856093) ^ (j * 19349663) ^ (salt * 83492791)) & 0xffffffff
    n ^= n >> 16
    n = (n * 0x7feb352d) & 0xffffffff
    n ^= n >> 15
    n = (n * 0x846ca68b) & 0xffffffff
    n ^= n >> 16
    return n / 4294967296.0


def value_noise1(x, salt):
    i = math.floor(x)
    f = x - i
    a = hash01(i, 0, salt)
    b = hash01(i + 1, 0, salt)
    return a + (b - a) * f * f * (3.0 - 2.0 * f)


def fbm1(x, salt, octaves=5):
    total, amplitude, norm = 0.0, 1.0, 0.0
    for octave in range(octaves):
        total += amplitude * value_noise1(x, salt + octave * 101)
        norm += amplitude
        amplitude *= 0.5
        x *= 2.03
    return total / norm


def value_noise2(x, y, salt):
    i, j = math.floor(x), math.floor(y)
    fx, fy = x - i, y - j
    sx, sy = fx * fx * (3.0 - 2.0 * fx), fy * fy * (3.0 - 2.0 * fy)
    a = hash01(i, j, salt)
    b = hash01(i + 1, j, salt)
    c = hash01(i, j + 1, salt)
    d = hash01(i + 1, j + 1, salt)
    top = a + (b - a) * sx
    bottom = c + (d - c) * sx
    return top + (bottom - top) * sy


def fbm2(x, y, salt, octaves=4):
    total, amplitude, norm = 0.0, 1.0, 0.0
    for octave in range(octaves):
        total += amplitude * value_noise2(x, y, salt + octave * 131)
        norm += amplitude
        amplitude *= 0.5
        x *= 2.07
        y *= 2.07
    return total / norm


# ---------------------------------------------------------------------------------------
# The background picture: dusk over a mountain lake. The sun sets in a saddle left of
# centre; the right half, where the window puts its buttons, holds only sky, a few stars
# and the low far ridges.

SUN_X, SUN_Y, SUN_RADIUS = 176.0, 186.0, 14.0
MOON_X, MOON_Y, MOON_RADIUS = 66.0, 54.0, 12.0
SKY_BOTTOM = 200.0          # where the sky's gradient reaches the sun's colour
WATERLINE = 228.0

SKY_STOPS = [
    (0.00, (12, 16, 44)),
    (0.30, (36, 38, 92)),
    (0.55, (96, 64, 128)),
    (0.74, (186, 100, 122)),
    (0.87, (238, 146, 104)),
    (1.00, (255, 206, 138)),
]

# far to near: base row, peak amplitude, wavelength in pixels, salt, colour, haze colour
RIDGES = [
    (190.0, 58.0, 80.0, 11, (150, 92, 134), (226, 146, 132)),
    (206.0, 40.0, 55.0, 23, (96, 62, 112), (186, 112, 128)),
    (222.0, 26.0, 36.0, 37, (52, 36, 80), (118, 72, 106)),
]


def sky_gradient(t):
    t = clamp(t)
    for (t0, c0), (t1, c1) in zip(SKY_STOPS, SKY_STOPS[1:]):
        if t <= t1:
            return mix(c0, c1, smoothstep(t0, t1, t))
    return SKY_STOPS[-1][1]


def ridge_envelope(x):
    """Lower ridges in the sun's saddle and towards the calm right-hand side."""
    saddle = 0.8 * math.exp(-((x - SUN_X) / 48.0) ** 2)
    right = 0.45 * smoothstep(250.0, 400.0, x)
    left = 0.25 * smoothstep(90.0, 0.0, x)
    return 1.0 - saddle - right + left


def ridge_tops():
    """Row of each ridge's skyline for every column, sampled once."""
    tops, smooth_tops = [], []
    for base, amplitude, wavelength, salt, _, _ in RIDGES:
        row = []
        for x in range(PICTURE_WIDTH + 1):
            n = fbm1(x / wavelength, salt)
            # sharpen the noise into peaks
            peak = 1.0 - abs(2.0 * n - 1.0)
            row.append(base - amplitude * ridge_envelope(x) * (0.35 + 0.65 * peak * peak))
        tops.append(row)
        # shading follows the broad shape of the ridge, not every notch of its skyline
        radius = 12
        smooth_tops.append([sum(row[max(0, x - radius):x + radius + 1])
                            / len(row[max(0, x - radius):x + radius + 1])
                            for x in range(len(row))])
    return tops, smooth_tops


def star_field():
    """Additive star light per pixel, denser where the sky is dark."""
    stars = {}
    count = 0
    index = 0
    while count < 170:
        index += 1
        x = hash01(index, 1, 5) * PICTURE_WIDTH
        y = hash01(index, 2, 5) * 170.0
        darkness = 1.0 - smoothstep(40.0, 165.0, y)
        if hash01(index, 3, 5) > darkness:
            continue
        count += 1
        brightness = 0.25 + 0.75 * hash01(index, 4, 5) ** 3
        radius = 0.55 + 0.9 * brightness
        for py in range(int(y - 3), int(y + 4)):
            for px in range(int(x - 3), int(x + 4)):
                if 0 <= px < PICTURE_WIDTH and 0 <= py < PICTURE_HEIGHT:
                    d2 = (px + 0.5 - x) ** 2 + (py + 0.5 - y) ** 2
                    glow = brightness * math.exp(-d2 / (radius * radius))
                    # the brightest few get a faint cross
                    if brightness > 0.7:
                        dx, dy = abs(px + 0.5 - x), abs(py + 0.5 - y)
                        if min(dx, dy) < 0.6:
                            glow += 0.25 * brightness * math.exp(-max(dx, dy) / 1.4)
                    stars[(px, py)] = stars.get((px, py), 0.0) + glow
    return stars


def sky_colour(x, y, stars):
    c = sky_gradient(y / SKY_BOTTOM)
    # the setting sun's glow, wide and flattened along the horizon
    dx, dy = x - SUN_X, (y - SUN_Y) * 1.7
    dist = math.sqrt(dx * dx + dy * dy)
    glow = 0.55 * math.exp(-dist / 95.0) + 0.5 * math.exp(-dist / 26.0)
    c = add(c, (255, 176, 110), glow * 0.55)
    # thin clouds lit from below, mostly on the sun's side
    band = smoothstep(88.0, 118.0, y) * (1.0 - smoothstep(150.0, 182.0, y))
    if band > 0.0:
        density = smoothstep(0.52, 0.78, fbm2(x / 95.0, y / 7.5, 71))
        density *= band * (1.0 - 0.55 * smoothstep(230.0, 330.0, x))
        if density > 0.0:
            lit = smoothstep(95.0, 180.0, y)
            cloud = mix((120, 72, 132), (255, 160, 128), lit)
            # brighter rims towards the sun
            cloud = add(cloud, (255, 190, 140), 0.35 * math.exp(-abs(x - SUN_X) / 110.0))
            c = mix(c, cloud, 0.8 * density)
    # the sun's disc, half sunk behind the saddle
    if dist < 60.0:
        d = math.sqrt((x - SUN_X) ** 2 + (y - SUN_Y) ** 2)
        c = mix(c, (255, 242, 206), clamp(SUN_RADIUS - d + 0.5))
    # a thin waxing crescent, its lit edge turned to the sun
    mdx, mdy = x - MOON_X, y - MOON_Y
    md = math.sqrt(mdx * mdx + mdy * mdy)
    if md < 60.0:
        c = add(c, (150, 150, 190), 0.28 * math.exp(-md / 16.0))
        disc = clamp(MOON_RADIUS - md + 0.5)
        if disc > 0.0:
            ux, uy = SUN_X - MOON_X, SUN_Y - MOON_Y
            ul = math.sqrt(ux * ux + uy * uy)
            cx = MOON_X - ux / ul * 4.2
            cy = MOON_Y - uy / ul * 4.2
            shadow = clamp(MOON_RADIUS * 0.98 - math.sqrt((x - cx) ** 2 + (y - cy) ** 2) + 0.5)
            earthshine = mix(c, (54, 56, 96), disc)
            c = mix(earthshine, (250, 246, 226), disc * (1.0 - shadow))
            return c
    star = stars.get((int(x), int(y)), 0.0)
    if star > 0.0:
        c = add(c, (255, 250, 236), min(star, 1.2) * (1.0 - c[1] / 255.0))
    return c


def scene_above_water(x, y, ridges, stars):
    """Sky and ridges at a point above the waterline (x, y may be fractional)."""
    tops, smooth_tops = ridges
    c = sky_colour(x, y, stars)
    column = min(max(int(x), 0), PICTURE_WIDTH)
    sun_near = math.exp(-abs(x - SUN_X) / 120.0)
    for layer, (base, amplitude, _, _, colour, haze) in enumerate(RIDGES):
        top = tops[layer][column]
        coverage = clamp(y - top + 0.5)
        if coverage <= 0.0:
            continue
        depth = y - top
        body = mix(colour, scale(colour, 0.72),
                   smoothstep(0.0, 45.0, y - smooth_tops[layer][column]))
        # mist gathers at the foot of each ridge
        body = mix(body, haze, 0.55 * smoothstep(base - 18.0, base + 22.0, y))
        # warm rim light on the skyline, strongest near the sun
        rim = math.exp(-depth / 2.2) * (0.55 - 0.15 * layer) * sun_near
        body = add(body, (255, 170, 110), rim)
        c = mix(c, body, coverage)
    return c


def foreground_top(x):
    """Skyline of the dark near shore: a wooded hill on the left, a low bank elsewhere."""
    bank = 292.0 - 12.0 * fbm1(x / 40.0, 53)
    hill = 62.0 * smoothstep(150.0, 10.0, x) ** 1.3
    right = 18.0 * smoothstep(430.0, 499.0, x)
    return bank - hill - right


# x, ground row, height, half width at the foot
PINES = [
    (8, 240, 118, 20), (27, 238, 96, 17), (44, 248, 104, 18), (63, 252, 78, 15),
    (80, 262, 70, 14), (97, 270, 56, 12), (118, 282, 40, 9), (18, 258, 60, 13),
    (54, 266, 52, 12), (474, 286, 66, 13), (489, 282, 84, 16), (461, 292, 38, 9),
]


def pine_coverage(x, y):
    cover = 0.0
    for px, ground, height, half_width in PINES:
        t = (y - (ground - height)) / height
        if t <= 0.0 or t > 1.2:
            continue
        tier = (t * 7.0) % 1.0
        hw = half_width * min(t, 1.0) ** 0.95 * (0.55 + 0.45 * tier) + 0.6
        cover = max(cover, clamp(hw - abs(x - px) + 0.5))
    return cover


def render_picture():
    ridges = ridge_tops()
    stars = star_field()
    rows = []
    for y in range(PICTURE_HEIGHT):
        row = []
        fy = y + 0.5
        for x in range(PICTURE_WIDTH):
            fx = x + 0.5
            if fy < WATERLINE:
                c = scene_above_water(fx, fy, ridges, stars)
            else:
                below = fy - WATERLINE
                # ripples bend the reflection more the nearer the water
                ripple = 1.0 + below / 30.0
                wobble = (fbm2(fx / 30.0, fy / 1.6, 91) - 0.5) * 5.0 * ripple
                mirror_y = WATERLINE - below * 1.05 - 0.5
                c = scene_above_water(fx + wobble, max(mirror_y, 0.5), ridges, stars)
                c = mix(c, (18, 20, 48), 0.30 + 0.45 * smoothstep(0.0, 70.0, below))
                # glitter on the sun's path across the water
                spread = 10.0 + below * 0.9
                path = math.exp(-((fx - SUN_X) / spread) ** 2)
                if path > 0.01:
                    sparkle = smoothstep(0.55, 0.85, fbm2(fx / 9.0, fy / 1.2, 97))
                    c = add(c, (255, 200, 140), path * sparkle * 0.9)
                # a faint light line where the water meets the ridges
                c = add(c, (255, 190, 150), 0.25 * math.exp(-below / 1.5))
            ground = foreground_top(fx)
            land = max(clamp(fy - ground + 0.5), pine_coverage(fx, fy))
            if land > 0.0:
                shade = mix((20, 16, 38), (8, 8, 20), smoothstep(250.0, 312.0, fy))
                c = mix(c, shade, land)
            # fine grain keeps the gradients free of bands
            grain = (hash01(x, y, 7) - 0.5) * 3.0
            row.append((c[0] + grain, c[1] + grain, c[2] + grain))
        rows.append(row)
    return rows


def picture_dib(rows):
    header = struct.pack('<IiiHHIIiiII', 40, PICTURE_WIDTH, PICTURE_HEIGHT, 1, 24, 0, 0,
                         3779, 3779, 0, 0)
    stride = (PICTURE_WIDTH * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((channel(b), channel(g), channel(r)))
        line += bytes(stride - len(line))
        body += line
    return header + bytes(body) + b'\0\0'


def channel(value):
    return int(clamp(round(value), 0, 255))


# ---------------------------------------------------------------------------------------
# The emblem: a heater shield with a gold rim, a snow peak under a crescent moon on a
# night-blue field, casting a soft shadow. Drawn from distance functions in a square
# [-1, 1] x [-1, 1] (v grows downwards) so every size is rendered, not resampled.

SHIELD_HALF_WIDTH = 0.74
SHIELD_TOP = -0.84
SHIELD_CURVE_START = -0.05
SHIELD_POINT = 0.92
SHIELD_CORNER = 0.06
# The lower sides are arcs centred on the far side, meeting in the point.
ARC_CENTRE = (SHIELD_HALF_WIDTH ** 2 - (SHIELD_POINT - SHIELD_CURVE_START) ** 2) / (2 * SHIELD_HALF_WIDTH)
ARC_RADIUS = SHIELD_HALF_WIDTH - ARC_CENTRE

MOUNTAIN = [(-0.95, 0.47), (-0.24, -0.07), (-0.10, 0.05), (0.12, -0.29), (0.95, 0.47)]


def shield_distance(u, v):
    r = SHIELD_CORNER
    top = (SHIELD_TOP + r) - v
    side = math.sqrt((abs(u) - ARC_CENTRE) ** 2 + max(v - SHIELD_CURVE_START, 0.0) ** 2) \
        - (ARC_RADIUS - r)
    if top > 0.0 and side > 0.0:
        return math.sqrt(top * top + side * side) - r
    return max(top, side) - r


def polygon_distance(u, v, points):
    d = (u - points[0][0]) ** 2 + (v - points[0][1]) ** 2
    sign = 1.0
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        ex, ey = xj - xi, yj - yi
        wx, wy = u - xi, v - yi
        t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey))
        bx, by = wx - ex * t, wy - ey * t
        d = min(d, bx * bx + by * by)
        above, below, left = v >= yi, v < yj, ex * wy > ey * wx
        if (above and below and left) or not (above or below or left):
            sign = -sign
        j = i
    return sign * math.sqrt(d)


def circle_distance(u, v, cu, cv, radius):
    return math.sqrt((u - cu) ** 2 + (v - cv) ** 2) - radius


def render_emblem(size):
    """Rows of (r, g, b, a) floats, top row first; colours not premultiplied."""
    pixel = 2.0 / size

    def inside(d):
        return clamp(0.5 - d / pixel)

    light = (-0.6, -0.8)
    rows = []
    for py in range(size):
        row = []
        v = (py + 0.5) * pixel - 1.0
        for px in range(size):
            u = (px + 0.5) * pixel - 1.0
            d = shield_distance(u, v)
            shadow_d = shield_distance(u - 0.035, v - 0.055)
            shadow = 0.5 * (1.0 - smoothstep(-0.04, 0.13, shadow_d))
            cover = inside(d)
            if cover <= 0.0:
                row.append((0.0, 0.0, 0.0, shadow))
                continue

            # field: night blue, lighter behind the moon, darker towards the point
            c = mix((30, 56, 124), (46, 22, 82), smoothstep(-0.8, 0.9, v))
            c = add(c, (70, 90, 150), 0.55 * math.exp(-((u + 0.02) ** 2 + (v + 0.5) ** 2) / 0.12))
            if size >= 48:
                c = add(c, (1, 1, 1), (hash01(px, py, 19) - 0.5) * 7.0)
            for su, sv, sr in ((0.34, -0.55, 0.022), (-0.38, -0.42, 0.018),
                               (0.42, -0.22, 0.016), (-0.30, -0.66, 0.014)):
                c = mix(c, (255, 236, 180), inside(circle_distance(u, v, su, sv, sr)))

            # the moon's reflection on the water below the mountain
            if v > 0.47:
                wave = 0.5 + 0.5 * math.sin(v * 70.0)
                glint = math.exp(-(u / (0.05 + 0.25 * (v - 0.47))) ** 2) * wave
                c = add(c, (230, 190, 110), 0.45 * glint * smoothstep(0.47, 0.52, v))

            # crescent moon, its lit edge to the lower left
            moon = max(circle_distance(u, v, -0.02, -0.56, 0.155),
                       -circle_distance(u, v, 0.055, -0.605, 0.13))
            moon_colour = mix((255, 238, 160), (226, 164, 56), smoothstep(-0.7, -0.42, v))
            c = mix(c, moon_colour, inside(moon))

            # the peak: lit on the left of each ridge line, snow above the snowline
            mountain = polygon_distance(u, v, MOUNTAIN)
            m_cover = inside(mountain)
            if m_cover > 0.0:
                if u < -0.10:
                    lit = u < -0.24 + 0.12 * (v + 0.07)
                    snowline = 0.02 + 0.02 * math.sin(u * 43.0)
                else:
                    lit = u < 0.12 + 0.16 * (v + 0.29)
                    snowline = -0.11 + 0.025 * math.sin(u * 37.0)
                if v < snowline:
                    rock = (246, 248, 255) if lit else (172, 184, 226)
                else:
                    rock = (128, 140, 192) if lit else (70, 76, 128)
                rock = mix(rock, (40, 36, 86), 0.6 * smoothstep(0.1, 0.5, v))
                c = mix(c, rock, m_cover)

            # bevelled gold rim between a dark inner line and a dark outline
            c = mix(c, (26, 16, 30), 1.0 - inside(d + 0.145))
            rim = 1.0 - inside(d + 0.12)
            if rim > 0.0:
                e = 0.004
                nu = shield_distance(u + e, v) - shield_distance(u - e, v)
                nv = shield_distance(u, v + e) - shield_distance(u, v - e)
                nl = math.sqrt(nu * nu + nv * nv) or 1.0
                facing = (nu * light[0] + nv * light[1]) / nl
                across = clamp((d + 0.12) / 0.09)          # 0 inner edge, 1 outer edge
                slope = facing if across > 0.5 else -facing
                shade = clamp(0.5 + 0.45 * slope * (0.4 + 0.6 * abs(2.0 * across - 1.0)))
                gold = mix((112, 66, 14), (255, 222, 126), shade)
                gold = add(gold, (255, 255, 230), 0.6 * shade ** 8)
                c = mix(c, gold, rim)
            c = mix(c, (52, 30, 10), 1.0 - inside(d + 0.028))

            # a soft sheen across the upper left
            sheen = 0.13 * (1.0 - smoothstep(-0.45, -0.25, u + 0.8 * v))
            c = add(c, (255, 255, 255), sheen)

            alpha = cover + shadow * (1.0 - cover)
            c = scale(c, cover / alpha)
            row.append((c[0], c[1], c[2], alpha))
        rows.append(row)
    return rows


def quantise_rgba(rows):
    """Byte rows of RGBA; fully transparent pixels are all zero."""
    out = []
    for row in rows:
        line = []
        for r, g, b, a in row:
            alpha = channel(a * 255.0)
            line.append((channel(r), channel(g), channel(b), alpha) if alpha else (0, 0, 0, 0))
        out.append(line)
    return out


# ---------------------------------------------------------------------------------------
# Icon images and directories

def icon_dib(pixels):
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x >> 3] |= 0x80 >> (x & 7)
        mask += line
    return header + bytes(colour) + bytes(mask)


def icon_group(image_bytes, first_image):
    """GROUP_ICON data: image_bytes lists (size, byte count) in entry order."""
    data = struct.pack('<HHH', 0, 1, len(image_bytes))
    for number, (size, count) in enumerate(image_bytes, first_image):
        data += struct.pack('<BBBBHHIH', size & 0xff, size & 0xff, 0, 0, 1, 32, count, number)
    return data


# ---------------------------------------------------------------------------------------
# PNG writing with an exact file size

def png_chunk(kind, data):
    return (struct.pack('>I', len(data)) + kind + data
            + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))


def png_header(width, height):
    return b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height,
                                                                 8, 6, 0, 0, 0))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered_scanlines(pixels):
    """Each row filtered with whichever of the five filters leaves the smallest sum."""
    out = bytearray()
    previous = bytes(len(pixels[0]) * 4)
    for row in pixels:
        line = bytes(channel_value for pixel in row for channel_value in pixel)
        candidates = []
        for kind in range(5):
            f = bytearray(len(line))
            for i, x in enumerate(line):
                a = line[i - 4] if i >= 4 else 0
                b = previous[i]
                c = previous[i - 4] if i >= 4 else 0
                predictor = (0, a, b, (a + b) >> 1, paeth(a, b, c) if kind == 4 else 0)[kind]
                f[i] = (x - predictor) & 0xff
            cost = sum(x if x < 128 else 256 - x for x in f)
            candidates.append((cost, kind, f))
        cost, kind, f = min(candidates, key=lambda entry: (entry[0], entry[1]))
        out.append(kind)
        out += f
        previous = line
    return bytes(out)


def stored_blocks(data, count, final):
    """data split as evenly as possible over count stored deflate blocks."""
    out = bytearray()
    start = 0
    for index in range(count):
        end = start + (len(data) - start) // (count - index)
        length = end - start
        last = final and index == count - 1
        out += struct.pack('<BHH', 1 if last else 0, length, length ^ 0xffff)
        out += data[start:end]
        start = end
    return bytes(out)


def zlib_stream_of_size(raw, size):
    """A zlib stream of exactly `size` bytes that inflates to raw.

    raw[:split] is deflated and flushed to a byte boundary; raw[split:] follows in stored
    blocks. Moving the split point changes the length by about a byte at a time, and
    every extra stored block adds five bytes, so some split point lands exactly."""

    def compressed_prefix(split):
        compressor = zlib.compressobj(9, zlib.DEFLATED, 15, 9)
        return compressor.compress(raw[:split]) + compressor.flush(zlib.Z_SYNC_FLUSH)

    def fewest_blocks(split):
        return max(1, -(-(len(raw) - split) // 65535))

    def length_at(split):
        return len(compressed_prefix(split)) + 5 * fewest_blocks(split) + len(raw) - split + 4

    if length_at(len(raw) - 1) > size:
        raise SystemExit('image does not compress into %d bytes' % size)
    # the largest split whose stream is still too long; past it the length falls by
    # about a byte per step, so each remainder modulo 5 comes round soon
    low, high = 0, len(raw) - 1
    while low < high:
        middle = (low + high + 1) // 2
        if length_at(middle) > size:
            low = middle
        else:
            high = middle - 1
    for split in range(low + 1, min(low + 4096, len(raw))):
        short = size - length_at(split)
        if short >= 0 and short % 5 == 0:
            blocks = fewest_blocks(split) + short // 5
            if blocks <= len(raw) - split:
                stream = (compressed_prefix(split) + stored_blocks(raw[split:], blocks, True)
                          + struct.pack('>I', zlib.adler32(raw) & 0xffffffff))
                assert len(stream) == size and zlib.decompress(stream) == raw
                return stream
    raise SystemExit('no split point gives a %d-byte stream' % size)


def icon_png(pixels, scanlines):
    size = len(pixels)
    head = png_header(size, size)
    tail = png_chunk(b'IEND', b'')
    stream = zlib_stream_of_size(scanlines, ICON_PNG_BYTES - len(head) - len(tail) - 12)
    return head + png_chunk(b'IDAT', stream) + tail


def thumbnail_png(pixels, scanlines):
    size = len(pixels)
    head = (png_header(size, size)
            + png_chunk(b'sRGB', b'\0')
            + png_chunk(b'gAMA', struct.pack('>I', 45455))
            + png_chunk(b'cHRM', struct.pack('>8I', 31270, 32900, 64000, 33000,
                                             30000, 60000, 15000, 6000))
            + png_chunk(b'pHYs', struct.pack('>IIB', 3779, 3779, 1)))
    tail = png_chunk(b'IEND', b'')
    stream = zlib_stream_of_size(
        scanlines, THUMBNAIL_BYTES - len(head) - len(tail) - 12 * THUMBNAIL_IDAT_COUNT)
    cuts = [len(stream) * k // THUMBNAIL_IDAT_COUNT for k in range(THUMBNAIL_IDAT_COUNT + 1)]
    idats = b''.join(png_chunk(b'IDAT', stream[a:b]) for a, b in zip(cuts, cuts[1:]))
    return head + idats + tail


# ---------------------------------------------------------------------------------------

def build_assets():
    """File name -> bytes, for every file under resources/art."""
    files = {}
    files['picture129.dib'] = picture_dib(render_picture())

    master = quantise_rgba(render_emblem(256))
    scanlines = filtered_scanlines(master)
    images = [(256, icon_png(master, scanlines))]
    for size in (48, 32, 16):
        images.append((size, icon_dib(quantise_rgba(render_emblem(size)))))
    for size, data in images:
        files['icon%d.%s' % (size, 'png' if size == 256 else 'dib')] = data
    files['thumbnail.png'] = thumbnail_png(master, scanlines)

    image_bytes = [(size, len(data)) for size, data in images]
    for name, first_image in CLASS_ICON_GROUPS.items():
        files[name] = icon_group(image_bytes, first_image)
    for language, first_image in APPLICATION_ICON_FIRST_IMAGE.items():
        files['group101-%d.bin' % language] = icon_group(image_bytes, first_image)

    expected = {'picture129.dib': PICTURE_BYTES, 'icon256.png': ICON_PNG_BYTES,
                'thumbnail.png': THUMBNAIL_BYTES}
    expected.update(('icon%d.dib' % size, count) for size, count in ICON_DIB_BYTES.items())
    for name, count in expected.items():
        assert len(files[name]) == count, '%s is %d bytes, not %d' % (name, len(files[name]), count)
    for name in files:
        if name.startswith('group'):
            assert len(files[name]) == 62, name
    return files


def main(argv):
    if argv[1:] not in ([], ['--check']):
        sys.stderr.write('usage: make_assets.py [--check]\n')
        return 2
    files = build_assets()
    if argv[1:] == ['--check']:
        stale = []
        for name, data in files.items():
            path = os.path.join(ART_DIR, name)
            try:
                with open(path, 'rb') as existing:
                    if existing.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
        for name in stale:
            sys.stderr.write('resources/art/%s is not what tools/make_assets.py makes\n' % name)
        return 1 if stale else 0
    os.makedirs(ART_DIR, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(ART_DIR, name), 'wb') as out:
            out.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
