#!/usr/bin/env python3
"""Fits tanh(x) ~ x P(x^2) / Q(x^2), Q(0) = 1, for relative error on 0 < x <= limit.

Prints the coefficients as C++ doubles and the largest relative error on a dense grid. Needs mpmath
(apt-get install python3-mpmath). The amplifier's fits are:

    tools/fit_tanh.py --numerator 7 --denominator 7 --limit 16    # triodes
    tools/fit_tanh.py --numerator 5 --denominator 5 --limit 9.5   # single-precision curves
    tools/fit_tanh.py --numerator 6 --denominator 6 --limit 16    # the earlier short fit

Method: linearised least squares (x P / tanh - Q = 0), reweighted by 1 / |Q| of the previous pass and by
Lawson's rule towards the minimax error, at 40 digits.
"""
import argparse

import mpmath as mp


def fit(numerator, denominator, limit, points=500, passes=40):
    xs = [limit * (1 - mp.cos(mp.pi * (i + 0.5) / points)) / 2 for i in range(points)]
    ts = [mp.tanh(x) for x in xs]
    lawson = [mp.mpf(1)] * points
    inverse_q = [mp.mpf(1)] * points
    for _ in range(passes):
        rows, rhs = [], []
        for x, t, l, iq in zip(xs, ts, lawson, inverse_q):
            w = mp.sqrt(l) * iq
            y = x * x
            rows.append([x * y**k / t * w for k in range(numerator + 1)] + [-(y**k) * w for k in range(1, denominator + 1)])
            rhs.append(w)
        solution, _ = mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))
        p = [solution[k] for k in range(numerator + 1)]
        q = [mp.mpf(1)] + [solution[numerator + 1 + k] for k in range(denominator)]
        errors = [abs(evaluate(p, q, x) / t - 1) for x, t in zip(xs, ts)]
        total = sum(l * e for l, e in zip(lawson, errors))
        lawson = [l * e / total for l, e in zip(lawson, errors)]
        inverse_q = [1 / abs(polynomial(q, x * x)) for x in xs]
    worst = max(abs(evaluate(p, q, limit * i / 5000) / mp.tanh(limit * i / 5000) - 1) for i in range(1, 5001))
    return p, q, worst


def polynomial(c, y):
    return sum(c[k] * y**k for k in range(len(c)))


def evaluate(p, q, x):
    return x * polynomial(p, x * x) / polynomial(q, x * x)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--numerator", type=int, default=6, help="degree of P in x^2")
    parser.add_argument("--denominator", type=int, default=6, help="degree of Q in x^2")
    parser.add_argument("--limit", type=float, default=16.0, help="fit on 0 < x <= limit")
    args = parser.parse_args()
    mp.mp.dps = 40
    p, q, worst = fit(args.numerator, args.denominator, mp.mpf(args.limit))
    print("p:", ", ".join(repr(float(c)) for c in p))
    print("q:", ", ".join(repr(float(c)) for c in q[1:]))
    print("largest relative error:", mp.nstr(worst, 3))


if __name__ == "__main__":
    main()
