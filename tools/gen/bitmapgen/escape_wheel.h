// Wheel outlines, shared by the logo and the emblem. The escapement wheel: a
// ring of hooked, ratchet-like teeth on a rim, straight spokes and a hub with
// a hole for the arbor. The spur gear: straight-sided teeth on a disc with
// round lightening holes. Lengths are in units of the tooth-tip radius.
#pragma once

namespace bitmapgen {

struct EscapeWheel {
    int teeth = 15;
    double rootRadius = 0.80; // bottom of the tooth gaps
    double rimInner = 0.64;   // inside of the rim
    double hook = 0.12;       // how far a tooth leans back at its tip, in tooth pitches
    int spokes = 5;
    double spokeWidth = 0.10; // full width
    double hubRadius = 0.20;
    double holeRadius = 0.07;
    double turn = 0.0; // rotation in radians, counter-clockwise as seen
};

struct SpurGear {
    int teeth = 12;
    double rootRadius = 0.84;
    double holes = 4;           // lightening holes between hub and teeth
    double holeRadius = 0.22;   // of each lightening hole
    double holeCircle = 0.50;   // radius of the circle through their centres
    double arborRadius = 0.10;
    double turn = 0.0;
};

// True when (x, y), relative to the wheel's centre with y downwards and in
// units of the tip radius, lies on the metal of the wheel.
bool insideEscapeWheel(const EscapeWheel& wheel, double x, double y);
bool insideSpurGear(const SpurGear& gear, double x, double y);

} // namespace bitmapgen
