#!/usr/bin/env python3
"""Generates the 481-value tone-match target curve (dB at 48 points per octave from 20 Hz).

The bass plateau and the falling stairs are written out; everything above 80 Hz is a monotone cubic
(Fritsch-Carlson) through hand-placed knots, so every local extreme sits exactly on a knot and no
segment overshoots its neighbours. The 24 values from 2.56 kHz to 3.6 kHz are knots of their own.
Values are rounded to two decimals. Prints the C++ initialiser used in dsp/post/ToneMatch.cpp.
"""

import math

STAIRS = [(6, 20.04), (6, 18.65), (6, 17.31), (6, 15.98), (6, 14.72), (6, 13.46), (6, 12.27),
          (6, 11.13), (6, 10.08), (3, 9.67), (2, 9.95)]  # entries 37..95

PRESENCE = [-5.34, -4.5, -4.16, -4.66, -5.21, -3.84, -4.58, -8.12, -8.79, -9.63, -10.16, -10.5,
            -11.57, -9.8, -8.01, -9.58, -9.7, -8.06, -8.71, -8.65, -6.02, -5.59, -6.45, -5.34]  # 336..359

KNOTS = [
    # low mids, 80..172 Hz
    (96, 10.69), (104, 8.2), (112, 5.1), (120, 2.95), (128, 4.4), (136, 6.8), (143, 5.9), (149, 7.3),
    # uneven ripple, 174 Hz..1.5 kHz
    (150, 5.75), (156, 2.85), (161, 5.05), (167, 0.45), (172, -2.95), (177, 1.55), (182, 4.35), (187, -8.98),
    (192, -1.85), (198, 3.95), (204, 6.25), (209, 1.75), (214, 5.45), (220, 8.05), (226, 3.55), (231, -0.15),
    (236, 4.15), (240, 6.85), (244, 10.0), (249, 5.95), (254, 1.25), (259, 3.45), (264, -3.45), (269, 0.55),
    (274, 4.05), (279, 1.65), (284, -2.05), (289, 2.25), (294, 0.35), (299, -0.95),
    # broad presence dip, 1.5..7.1 kHz
    (300, -1.0), (306, -2.2), (312, -1.7), (318, -3.4), (324, -2.6), (330, -4.1), (335, -4.7),
] + [(336 + k, v) for k, v in enumerate(PRESENCE)] + [
    (365, -4.5), (371, -6.1), (377, -4.9), (383, -3.7), (389, -4.6), (395, -3.0), (401, -2.5), (407, -1.9),
    # air: rise to 10 kHz, notch, peak, second notch, climb
    (408, -2.0), (414, 1.3), (420, 4.6), (426, 7.4), (430, 9.0), (434, 7.1), (439, 1.8), (445, -7.92),
    (450, 3.5), (455, 14.2), (459, 20.87), (462, 9.8), (464, 1.72), (467, 10.5), (470, 18.6),
] + [(i, 24.0) for i in range(473, 481)]


def pchip(xs, ys, x):
    n = len(xs)
    h = [xs[k + 1] - xs[k] for k in range(n - 1)]
    d = [(ys[k + 1] - ys[k]) / h[k] for k in range(n - 1)]
    m = [0.0] * n
    m[0], m[-1] = d[0], d[-1]
    for k in range(1, n - 1):
        if d[k - 1] * d[k] <= 0:
            m[k] = 0.0
        else:
            w1, w2 = 2 * h[k] + h[k - 1], h[k] + 2 * h[k - 1]
            m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k])
    for k in range(n - 1):
        if xs[k] <= x <= xs[k + 1]:
            t = (x - xs[k]) / h[k]
            h00, h10 = 2 * t**3 - 3 * t**2 + 1, t**3 - 2 * t**2 + t
            h01, h11 = -2 * t**3 + 3 * t**2, t**3 - t**2
            return h00 * ys[k] + h10 * h[k] * m[k] + h01 * ys[k + 1] + h11 * h[k] * m[k + 1]
    raise ValueError(x)


def curve():
    values = [24.0] * 37
    for count, value in STAIRS:
        values += [value] * count
    xs, ys = [k for k, _ in KNOTS], [v for _, v in KNOTS]
    values += [pchip(xs, ys, i) for i in range(96, 481)]
    return [round(v + 0.0, 2) for v in values]


if __name__ == "__main__":
    c = curve()
    assert len(c) == 481
    for lo, hi in [(0, 36), (37, 95), (96, 149), (150, 299), (300, 407), (408, 472), (473, 480)]:
        seg = c[lo:hi + 1]
        print(f"// {lo}..{hi}: min {min(seg)} max {max(seg)} mean {sum(seg) / len(seg):.2f}")
    for row in range(0, 481, 12):
        print("    " + ", ".join(f"{v:.2f}f" for v in c[row:row + 12]) + ",")
