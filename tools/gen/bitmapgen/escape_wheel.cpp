#include "escape_wheel.h"
#include <cmath>

namespace bitmapgen {

namespace {

constexpr double twoPi = 6.283185307179586;

// Fraction of a tooth pitch that the sloped back of a tooth takes; the rest is
// the steep front face and the flat root of the gap.
constexpr double backShare = 0.62;
constexpr double frontShare = 0.10;

// Radius of the wheel's outline at the phase p (0..1) within one tooth pitch.
double toothRadius(const EscapeWheel& w, double p) {
    if (p < backShare) {
        const double s = p / backShare; // rises along a slightly bulging back
        return w.rootRadius + (1.0 - w.rootRadius) * (s * (2.0 - s) * 0.35 + s * 0.65);
    }
    if (p < backShare + frontShare) return 1.0 - (1.0 - w.rootRadius) * (p - backShare) / frontShare;
    return w.rootRadius;
}

} // namespace

bool insideEscapeWheel(const EscapeWheel& w, double x, double y) {
    const double r = std::sqrt(x * x + y * y);
    if (r > 1.0) return false;
    if (r <= w.hubRadius) return r >= w.holeRadius;
    // y is downwards, so -y makes the angle counter-clockwise as seen.
    const double angle = std::atan2(-y, x) - w.turn;
    if (r >= w.rimInner) {
        if (r <= w.rootRadius) return true;
        // The tooth leans back towards its tip: the phase shifts with the radius.
        const double lean = w.hook * (r - w.rootRadius) / (1.0 - w.rootRadius);
        double p = angle / twoPi * w.teeth + lean;
        p -= std::floor(p);
        return r <= toothRadius(w, p);
    }
    // Spokes: the distance from the nearest spoke's centre line.
    const double pitch = twoPi / w.spokes;
    double a = angle - pitch * std::floor(angle / pitch + 0.5);
    return std::fabs(r * std::sin(a)) <= w.spokeWidth * 0.5 && std::cos(a) > 0.0;
}

bool insideSpurGear(const SpurGear& g, double x, double y) {
    const double r = std::sqrt(x * x + y * y);
    if (r > 1.0 || r < g.arborRadius) return false;
    const double angle = std::atan2(-y, x) - g.turn;
    if (r > g.rootRadius) {
        // Teeth narrower at the tip: 50% of the pitch at the root, 30% at the tip.
        double p = angle / twoPi * g.teeth;
        p -= std::floor(p);
        const double halfWidth = 0.25 - 0.10 * (r - g.rootRadius) / (1.0 - g.rootRadius);
        return std::fabs(p - 0.5) <= halfWidth;
    }
    const double pitch = twoPi / g.holes;
    const double a = angle - pitch * std::floor(angle / pitch + 0.5);
    const double hx = r * std::cos(a) - g.holeCircle, hy = r * std::sin(a);
    return hx * hx + hy * hy > g.holeRadius * g.holeRadius;
}

} // namespace bitmapgen
