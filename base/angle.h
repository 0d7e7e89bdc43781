// Angles: pi as the float 3.1415927f throughout the show, and the one
// conversion from degrees to radians, in float or in double as the caller
// computes. Both multiply by pi first and divide by 180 after.
#pragma once

constexpr float anglePi = 3.1415927f;
constexpr float quarterTurn = anglePi / 2; // 1.5707964f, exactly

inline float degreesToRadians(float degrees) { return degrees * anglePi / 180.0f; }
// The float pi widened to double.
inline double degreesToRadians(double degrees) { return degrees * double(anglePi) / 180.0; }
