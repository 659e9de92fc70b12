/*
 * Penner's easing curves as pure Double functions of time position, start, change and duration,
 * plus getEaseValue, which maps a type number 0..30 to one curve, and DisplayNames, which gives
 * the label for each number in the same order. The in-out variants split time at d / 2 and run a
 * half-change curve on each half. The elastic and back curves take extra shape parameters, which
 * getEaseValue fills with each curve's default marker. easeInBounce and easeInOutBounce are built
 * from easeOutBounce, and no function keeps state between calls.
 */
#include "components/AnimationEasing.h"

#include <cmath>

// Every bracket below is one rounded Double operation; do not regroup or simplify,
// the exact results (the back curves' overshoot at the ends, for one) depend on it.
namespace AnimationEasing {

namespace {
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Default overshoot of the back curves, used when the caller passes -1.
constexpr double kBackOvershoot = 1.70158;
} // namespace

// Straight line: t = 5, b = 10, c = 20, d = 10 gives 20 * 5 / 10 + 10 = 20.
double linearTween(double t, double b, double c, double d) { return ((c * t) / d) + b; }

double easeInQuad(double t, double b, double c, double d)
{
    const double q = t / d;
    return ((c * q) * q) + b;
}

double easeOutQuad(double t, double b, double c, double d)
{
    const double q = t / d;
    return (((-c) * q) * (q - 2)) + b;
}

double easeInOutQuad(double t, double b, double c, double d)
{
    // Q runs 0 to 2 over the duration. At t = d / 2, Q = 1 takes the second branch: (-c / 2) * ((0
    // * -2) - 1) + b = b + c / 2, which is where the first half ends.
    const double Q = t / (d / 2);
    if (Q < 1)
        return (((c / 2) * Q) * Q) + b;
    return (((-c) / 2) * (((Q - 1) * (Q - 3)) - 1)) + b;
}

double easeInCubic(double t, double b, double c, double d)
{
    const double q = t / d;
    return (((c * q) * q) * q) + b;
}

double easeOutCubic(double t, double b, double c, double d)
{
    const double r = (t / d) - 1;
    return (c * (((r * r) * r) + 1)) + b;
}

double easeInOutCubic(double t, double b, double c, double d)
{
    const double Q = t / (d / 2);
    if (Q < 1)
        return ((((c / 2) * Q) * Q) * Q) + b;
    // R runs -1 to 0 across the second half, so R^3 + 2 goes from 1 to 2 and the result climbs
    // from b + c / 2 to b + c.
    const double R = Q - 2;
    return ((c / 2) * (((R * R) * R) + 2)) + b;
}

double easeInQuart(double t, double b, double c, double d)
{
    const double q = t / d;
    return ((((c * q) * q) * q) * q) + b;
}

double easeOutQuart(double t, double b, double c, double d)
{
    const double r = (t / d) - 1;
    return ((-c) * ((((r * r) * r) * r) - 1)) + b;
}

double easeInOutQuart(double t, double b, double c, double d)
{
    const double Q = t / (d / 2);
    if (Q < 1)
        return (((((c / 2) * Q) * Q) * Q) * Q) + b;
    const double R = Q - 2;
    return (((-c) / 2) * ((((R * R) * R) * R) - 2)) + b;
}

double easeInQuint(double t, double b, double c, double d)
{
    const double q = t / d;
    return (((((c * q) * q) * q) * q) * q) + b;
}

double easeOutQuint(double t, double b, double c, double d)
{
    const double r = (t / d) - 1;
    return (c * (((((r * r) * r) * r) * r) + 1)) + b;
}

double easeInOutQuint(double t, double b, double c, double d)
{
    const double Q = t / (d / 2);
    if (Q < 1)
        return ((((((c / 2) * Q) * Q) * Q) * Q) * Q) + b;
    const double R = Q - 2;
    return ((c / 2) * (((((R * R) * R) * R) * R) + 2)) + b;
}

double easeInSine(double t, double b, double c, double d)
{
    const double q = t / d;
    return (((-c) * std::cos(q * kHalfPi)) + c) + b;
}

double easeOutSine(double t, double b, double c, double d)
{
    const double q = t / d;
    return (c * std::sin(q * kHalfPi)) + b;
}

double easeInOutSine(double t, double b, double c, double d)
{
    // The cosine covers a half turn, from 1 at t = 0 to -1 at t = d, so (cos - 1) goes from 0 to
    // -2 and the result goes from b to b + c.
    return (((-c) / 2) * (std::cos((kPi * t) / d) - 1)) + b;
}

double easeInExpo(double t, double b, double c, double d)
{
    // Gives an exact start: without this check, t = 0 yields c * 2^-10 + b, which is b + c / 1024.
    if (t == 0)
        return b;
    const double q = t / d;
    return (c * std::pow(2.0, 10 * (q - 1))) + b;
}

double easeOutExpo(double t, double b, double c, double d)
{
    // Likewise for the end: 1 - 2^-10 would leave the result c / 1024 short of b + c.
    if (t == d)
        return b + c;
    return (c * (-std::pow(2.0, (-10 * t) / d) + 1)) + b;
}

double easeInOutExpo(double t, double b, double c, double d)
{
    if (t == 0)
        return b;
    if (t == d)
        return b + c;
    // Both halves use c / 2. At Q = 1 the second branch gives (c / 2) * (-1 + 2) + b = b + c / 2,
    // the value the first half approaches.
    const double Q = t / (d / 2);
    if (Q < 1)
        return ((c / 2) * std::pow(2.0, 10 * (Q - 1))) + b;
    return ((c / 2) * (-std::pow(2.0, -10 * (Q - 1)) + 2)) + b;
}

double easeInCirc(double t, double b, double c, double d)
{
    const double q = t / d;
    // A quarter circle. A t beyond d makes 1 - q * q negative, and std::sqrt then returns NaN.
    return ((-c) * (std::sqrt(1 - (q * q)) - 1)) + b;
}

double easeOutCirc(double t, double b, double c, double d)
{
    const double r = (t / d) - 1;
    return (c * std::sqrt(1 - (r * r))) + b;
}

double easeInOutCirc(double t, double b, double c, double d)
{
    const double Q = t / (d / 2);
    if (Q < 1)
        return (((-c) / 2) * (std::sqrt(1 - (Q * Q)) - 1)) + b;
    const double R = Q - 2;
    return ((c / 2) * (std::sqrt(1 - (R * R)) + 1)) + b;
}

namespace {
// Amplitude and phase shift of the elastic curves: an amplitude below |c| (0 included)
// becomes c with a quarter-period shift.
void elasticShape(double c, double p, double& a, double& s)
{
    // Example: c = 50 with a = 0, as getEaseValue passes to the out and in-out curves, gives a =
    // 50 and s = p / 4. The -1 from easeInElastic's default is below |c| whenever c is a number,
    // so it takes this branch too. Only an amplitude of at least |c| keeps its value and gets the
    // asin phase, which is then defined because |c / a| is at most 1.
    if (a == 0 || a < std::abs(c)) {
        a = c;
        s = p / 4;
    } else {
        s = (p / kTwoPi) * std::asin(c / a);
    }
}
} // namespace

double easeInElastic(double t, double b, double c, double d, double a, double p)
{
    if (t == 0)
        return b;
    const double q = t / d;
    // The end is caught as q == 1 after the division, not as t == d.
    if (q == 1)
        return b + c;
    // This curve's open-period marker is -1, while easeOutElastic and easeInOutElastic use 0,
    // matching what getEaseValue passes to each.
    if (p == -1)
        p = d * 0.3;
    double s = 0;
    elasticShape(c, p, a, s);
    const double r = q - 1;
    // r runs from -1 to 0, so 2^(10r) grows from 1/1024 to 1 and the oscillation swells toward the
    // end.
    return -((a * std::pow(2.0, 10 * r)) * std::sin((((r * d) - s) * kTwoPi) / p)) + b;
}

double easeOutElastic(double t, double b, double c, double d, double a, double p)
{
    if (t == 0)
        return b;
    const double q = t / d;
    if (q == 1)
        return b + c;
    if (p == 0)
        p = d * 0.3;
    double s = 0;
    elasticShape(c, p, a, s);
    // 2^(-10q) decays from 1 to 1/1024, so the oscillation around b + c dies out toward the end.
    return (((a * std::pow(2.0, -10 * q)) * std::sin((((q * d) - s) * kTwoPi) / p)) + c) + b;
}

double easeInOutElastic(double t, double b, double c, double d, double a, double p)
{
    if (t == 0)
        return b;
    const double Q = t / (d / 2);
    if (Q == 2)
        return b + c;
    // The in-out curve's default period is 0.45 of d, against 0.3 for the other two.
    if (p == 0)
        p = d * 0.45;
    double s = 0;
    elasticShape(c, p, a, s);
    // r runs from -1 to 1. Q below 1 takes the swelling half scaled by -0.5; the rest takes the
    // decaying half scaled by 0.5 and raised by c.
    const double r = Q - 1;
    if (Q < 1)
        return (-0.5 * ((a * std::pow(2.0, 10 * r)) * std::sin((((r * d) - s) * kTwoPi) / p))) + b;
    return ((((a * std::pow(2.0, -10 * r)) * std::sin((((r * d) - s) * kTwoPi) / p)) * 0.5) + c) + b;
}

double easeInBack(double t, double b, double c, double d, double s)
{
    // Only -1 selects the default. An s of 0 is used as given and reduces the curve to the plain
    // cubic c * q^3 + b.
    if (s == -1)
        s = kBackOvershoot;
    const double q = t / d;
    // (s + 1) * q - s is negative for q below s / (s + 1), so the value first moves away from b +
    // c (below b for a positive c) before rising.
    return (((c * q) * q) * (((s + 1) * q) - s)) + b;
}

double easeOutBack(double t, double b, double c, double d, double s)
{
    if (s == -1)
        s = kBackOvershoot;
    const double r = (t / d) - 1;
    return (c * (((r * r) * (((s + 1) * r) + s)) + 1)) + b;
}

double easeInOutBack(double t, double b, double c, double d, double s)
{
    if (s == -1)
        s = kBackOvershoot;
    // The scaled s feeds both halves, so the default here becomes 1.70158 * 1.525.
    s = s * 1.525;
    const double Q = t / (d / 2);
    if (Q < 1)
        return ((c / 2) * ((Q * Q) * (((s + 1) * Q) - s))) + b;
    const double R = Q - 2;
    return ((c / 2) * (((R * R) * (((s + 1) * R) + s)) + 2)) + b;
}

// Mirrors the out-bounce: t = 0 evaluates easeOutBounce at d, which is about c, so the result is
// about b.
double easeInBounce(double t, double b, double c, double d) { return (c - easeOutBounce(d - t, 0, c, d)) + b; }

double easeOutBounce(double t, double b, double c, double d)
{
    // the breaks are 1, 2 and 2.5 over 2.75; the offsets 1.5, 2.25 and 2.625 over 2.75
    const double q = t / d;
    // Example: q = 0.5 falls in the second band: u = 0.5 - 0.5454... = -0.04545..., and 7.5625 * u
    // * u = 0.015625, plus 0.75 gives c * 0.765625 + b. Each later band is an upward parabola with
    // its minimum (0.75, 0.9375, 0.984375) at its offset, so the bounces shrink.
    if (q < 0.36363636363636365)
        return (c * ((7.5625 * q) * q)) + b;
    if (q < 0.7272727272727273) {
        const double u = q - 0.5454545454545454;
        return (c * (((7.5625 * u) * u) + 0.75)) + b;
    }
    if (q < 0.9090909090909091) {
        const double u = q - 0.8181818181818182;
        return (c * (((7.5625 * u) * u) + 0.9375)) + b;
    }
    const double u = q - 0.9545454545454546;
    return (c * (((7.5625 * u) * u) + 0.984375)) + b;
}

double easeInOutBounce(double t, double b, double c, double d)
{
    // The first half runs easeInBounce at double speed and half height. The second half starts
    // easeOutBounce from 0 at t = d / 2, also at half height, and raises it by c / 2.
    if (t < d / 2)
        return (easeInBounce(t * 2, 0, c, d) * 0.5) + b;
    return ((easeOutBounce((t * 2) - d, 0, c, d) * 0.5) + (c * 0.5)) + b;
}

double getEaseValue(int32_t type, double t, double b, double c, double d)
{
    // The case numbers follow the declaration order in the header. The elastic and back cases pass
    // each curve's own markers (-1 or 0) for amplitude, period and overshoot.
    switch (type) {
    case 0:
        return linearTween(t, b, c, d);
    case 1:
        return easeInQuad(t, b, c, d);
    case 2:
        return easeOutQuad(t, b, c, d);
    case 3:
        return easeInOutQuad(t, b, c, d);
    case 4:
        return easeInCubic(t, b, c, d);
    case 5:
        return easeOutCubic(t, b, c, d);
    case 6:
        return easeInOutCubic(t, b, c, d);
    case 7:
        return easeInQuart(t, b, c, d);
    case 8:
        return easeOutQuart(t, b, c, d);
    case 9:
        return easeInOutQuart(t, b, c, d);
    case 10:
        return easeInQuint(t, b, c, d);
    case 11:
        return easeOutQuint(t, b, c, d);
    case 12:
        return easeInOutQuint(t, b, c, d);
    case 13:
        return easeInSine(t, b, c, d);
    case 14:
        return easeOutSine(t, b, c, d);
    case 15:
        return easeInOutSine(t, b, c, d);
    case 16:
        return easeInExpo(t, b, c, d);
    case 17:
        return easeOutExpo(t, b, c, d);
    case 18:
        return easeInOutExpo(t, b, c, d);
    case 19:
        return easeInCirc(t, b, c, d);
    case 20:
        return easeOutCirc(t, b, c, d);
    case 21:
        return easeInOutCirc(t, b, c, d);
    case 22:
        return easeInElastic(t, b, c, d, -1, -1);
    case 23:
        return easeOutElastic(t, b, c, d, 0, 0);
    case 24:
        return easeInOutElastic(t, b, c, d, 0, 0);
    case 25:
        return easeInBack(t, b, c, d, -1);
    case 26:
        return easeOutBack(t, b, c, d, -1);
    case 27:
        return easeInOutBack(t, b, c, d, -1);
    case 28:
        return easeInBounce(t, b, c, d);
    case 29:
        return easeOutBounce(t, b, c, d);
    case 30:
        return easeInOutBounce(t, b, c, d);
    default:
        return 0.0; // not b: an unknown type yields 0
    }
}

const std::array<const char*, EaseTypeCount>& DisplayNames()
{
    // Built on the first call and kept; index i is the name of type i in getEaseValue.
    static const std::array<const char*, EaseTypeCount> names = {
        "LinearTween",      "EaseInQuad",  "EaseOutQuad",  "EaseInOutQuad",  "EaseInCubic",   "EaseOutCubic",
        "EaseInOutCubic",   "EaseInQuart", "EaseOutQuart", "EaseInOutQuart", "EaseInQuint",   "EaseOutQuint",
        "EaseInOutQuint",   "EaseInSine",  "EaseOutSine",  "EaseInOutSine",  "EaseInExpo",    "EaseOutExpo",
        "EaseInOutExpo",    "EaseInCirc",  "EaseOutCirc",  "EaseInOutCirc",  "EaseInElastic", "EaseOutElastic",
        "EaseInOutElastic", "EaseInBack",  "EaseOutBack",  "EaseInOutBack",  "EaseInBounce",  "EaseOutBounce",
        "EaseInOutBounce",
    };
    return names;
}

} // namespace AnimationEasing
