// Cubic roots: the closed forms for the depressed cubic (one real root by cube roots, three by the
// trigonometric form) and the quadratic, each root polished by Newton steps so that float-sized
// coefficients give roots good to float rounding.
#include "Modules/ParticleSystem/PolynomialRoots.h"

#include <cmath>

namespace
{
// Coefficients this much smaller than the largest one count as zero: the lower degree then holds.
const double kNegligibleCoefficient = 1e-9;

double Polish(double a, double b, double c, double d, double x)
{
    for (int i = 0; i < 3; ++i)
    {
        const double value = ((a * x + b) * x + c) * x + d;
        const double slope = (3.0 * a * x + 2.0 * b) * x + c;
        if (slope == 0.0)
            break;
        const double next = x - value / slope;
        if (!std::isfinite(next))
            break;
        x = next;
    }
    return x;
}

int SolveQuadratic(double a, double b, double c, double scale, double roots[2])
{
    if (std::fabs(a) <= kNegligibleCoefficient * scale)
    {
        if (std::fabs(b) <= kNegligibleCoefficient * scale)
            return 0;
        roots[0] = -c / b;
        return 1;
    }
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0)
        return 0;
    // The form without cancellation between b and the root of the discriminant.
    const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
    if (q == 0.0)
    {
        roots[0] = 0.0;
        return 1;
    }
    roots[0] = q / a;
    roots[1] = c / q;
    return 2;
}

int SolveCubic(double a, double b, double c, double d, double roots[3])
{
    const double scale = std::fmax(std::fmax(std::fabs(a), std::fabs(b)), std::fmax(std::fabs(c), std::fabs(d)));
    if (scale == 0.0)
        return 0;
    if (std::fabs(a) <= kNegligibleCoefficient * scale)
        return SolveQuadratic(b, c, d, scale, roots);

    // x = y - b / 3a turns the cubic into y³ + p·y + q.
    const double B = b / a, C = c / a, D = d / a;
    const double shift = B / 3.0;
    const double p = C - B * B / 3.0;
    const double q = 2.0 * B * B * B / 27.0 - B * C / 3.0 + D;
    const double discriminant = q * q / 4.0 + p * p * p / 27.0;
    int count = 0;
    if (discriminant > 0.0)
    {
        const double root = std::sqrt(discriminant);
        roots[count++] = std::cbrt(-q / 2.0 + root) + std::cbrt(-q / 2.0 - root) - shift;
    }
    else if (p == 0.0)
    {
        roots[count++] = -shift;
    }
    else
    {
        const double m = 2.0 * std::sqrt(-p / 3.0);
        double argument = 3.0 * q / (p * m);
        argument = std::fmax(-1.0, std::fmin(1.0, argument));
        const double angle = std::acos(argument) / 3.0;
        for (int k = 0; k < 3; ++k)
            roots[count++] = m * std::cos(angle - 2.0 * M_PI * k / 3.0) - shift;
    }
    for (int i = 0; i < count; ++i)
        roots[i] = Polish(a, b, c, d, roots[i]);
    return count;
}
} // namespace

int FindCubicRootsInInterval(double a, double b, double c, double d, double lo, double hi, double roots[3])
{
    double all[3];
    const int found = SolveCubic(a, b, c, d, all);
    int count = 0;
    for (int i = 0; i < found; ++i)
    {
        if (all[i] > lo && all[i] < hi && std::isfinite(all[i]))
            roots[count++] = all[i];
    }
    for (int i = 1; i < count; ++i)
    {
        for (int j = i; j > 0 && roots[j] < roots[j - 1]; --j)
        {
            const double swap = roots[j];
            roots[j] = roots[j - 1];
            roots[j - 1] = swap;
        }
    }
    return count;
}
