// Whether a textured piece is sampled magnified everywhere, worked out on the
// CPU from its eye-space corners before it is drawn.
//
// A texture whose minification filter is trilinear samples each fragment by
// its level of detail: at or below 0 (a texel covers at least a pixel) it
// takes the magnification filter, bilinear on the base level, and only above
// 0 the two mipmap levels around it. A piece that is magnified at every
// fragment therefore draws the same pixels with the minification filter set
// to the magnification one, and that filter needs no level of detail at all,
// which a software renderer computes per fragment quad at a real cost.
//
// The estimate is the level of detail of the exact perspective mapping,
// log2 of the longer of a pixel step's two texel footprints, at the corners,
// the edge middles and the centre of each triangle the piece can be split
// into. A renderer's own is that of a finite step across a 2 x 2 fragment
// quad, often rounded down (the larger texel component in place of the
// length); a piece counts as magnified only with room to spare.
#pragma once
#include <cstdint>

// The perspective projection as window coordinates see it: a point at eye
// position (x, y, z), z < 0, lands focal x x / -z pixels from the centre
// across and focal x y / -z up.
struct ScreenProjection {
    double focal; // pixels: screen height / 2 / tan(field of view / 2)
};
ScreenProjection screenProjection(float fieldOfViewDegrees, int32_t screenHeight);

// The room a magnified piece keeps below level 0.
constexpr double magnifiedMargin = 0.25;

// The largest level of detail found over the triangle with eye-space corners
// p and texel coordinates uv (texture coordinates times the base level's
// size); +infinity when any of it lies within 0.1 of the eye plane or
// behind it, or it is seen edge on.
double triangleDetail(const ScreenProjection& projection, const float p[3][3], const float uv[3][2]);

// True when the quad with eye-space corners p and texel coordinates uv, in
// the order drawn, is magnified with the margin to spare over both of the
// ways it can be split into two triangles.
bool quadMagnified(const ScreenProjection& projection, const float p[4][3], const float uv[4][2]);

// The base level's width and height in texels of the bound 2D texture.
void boundTextureSize(float texels[2]);

// The bound texture's minification filter: bilinear (its magnification
// filter) or trilinear, the filter every texture is loaded with.
void useBilinearMinification(bool bilinear);
