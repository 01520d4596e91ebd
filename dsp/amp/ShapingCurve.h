#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace tamborn64::shaping
{
// The power stage's asymmetric shaping,
//   d(z) = (tanh(0.85 z + 0.15 (z - 0.42 tanh(z / 0.42)) + 0.1) - tanh(0.1)) / (1 + tanh(0.1)),
// evaluated as written (two curves and the arithmetic between them), and as one curve: z times a polynomial
// of degree 5 on each of 64 equal segments of |z| <= 1.35, which z (1.35 tanh of something) never leaves.
// The polynomials interpolate d(z) / z at Chebyshev points of their segment, from the formula in double
// with the library's tanh: within 2e-11 of it (relative), and d(0) = 0 exactly.
constexpr double shapeOffset = 0.1;
constexpr double limit = 1.35;
constexpr int segments = 64;
constexpr int degree = 5;
constexpr double segmentsPerUnit = segments / (2.0 * limit);

// The formula with any tanh.
template <typename Tanh>
inline double formula (double z, Tanh&& tanh) noexcept
{
    const double offsetTanh = tanh (shapeOffset);
    return (tanh (0.85 * z + 0.15 * (z - 0.42 * tanh (z / 0.42)) + shapeOffset) - offsetTanh) / (1.0 + std::abs (offsetTanh));
}

// Per segment, the coefficients of d(z) / z in u = 2 (position in the segment) - 1, lowest first.
using Table = std::array<std::array<double, degree + 1>, segments>;

inline const Table table = []
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int nodes = degree + 1;
    Table t {};
    for (int s = 0; s < segments; ++s)
    {
        // Values at the Chebyshev points u_j = cos (pi (j + 1/2) / nodes), then the interpolating polynomial's
        // Chebyshev coefficients, then its monomial ones.
        std::array<double, nodes> value {}, chebyshev {};
        for (int j = 0; j < nodes; ++j)
        {
            const double u = std::cos (pi * (j + 0.5) / nodes);
            const double z = (s + 0.5 * (u + 1.0)) / segmentsPerUnit - limit;
            value[(size_t) j] = formula (z, [] (double x) { return std::tanh (x); }) / z;
        }
        for (int k = 0; k < nodes; ++k)
        {
            double sum = 0.0;
            for (int j = 0; j < nodes; ++j)
                sum += value[(size_t) j] * std::cos (pi * k * (j + 0.5) / nodes);
            chebyshev[(size_t) k] = (k == 0 ? 1.0 : 2.0) * sum / nodes;
        }
        // T_k in monomials, by T_{k+1} = 2 u T_k - T_{k-1}.
        std::array<std::array<double, nodes>, nodes> basis {};
        basis[0][0] = 1.0;
        basis[1][1] = 1.0;
        for (int k = 1; k + 1 < nodes; ++k)
            for (int m = 0; m < nodes; ++m)
                basis[(size_t) k + 1][(size_t) m] = (m > 0 ? 2.0 * basis[(size_t) k][(size_t) m - 1] : 0.0) - basis[(size_t) k - 1][(size_t) m];
        for (int k = 0; k < nodes; ++k)
            for (int m = 0; m < nodes; ++m)
                t[(size_t) s][(size_t) m] += chebyshev[(size_t) k] * basis[(size_t) k][(size_t) m];
    }
    return t;
}();

// The segment of z (clamped to the range; a NaN lands in segment 0 and stays a NaN) and u in it. The NaN
// is sent to segment 0 by the comparison: converting it to an integer would be undefined.
inline int segmentOf (double clamped, double& u) noexcept
{
    const double position = (clamped + limit) * segmentsPerUnit;
    const int s = position > 0.0 ? std::min ((int) position, segments - 1) : 0;
    u = 2.0 * (position - (double) s) - 1.0;
    return s;
}

inline double curve (double z) noexcept
{
    const double c = std::min (std::max (z, -limit), limit);
    double u;
    const auto& p = table[(size_t) segmentOf (c, u)];
    const double r = ((((p[5] * u + p[4]) * u + p[3]) * u + p[2]) * u + p[1]) * u + p[0];
    return c * r;
}
} // namespace tamborn64::shaping
