// The five builders. Points are written P(rho, theta, z) = (rho cos theta,
// rho sin theta, z), angles counter-clockwise seen from +z, in radians; all
// arithmetic is single precision with pi as 3.1415927 (base/angle.h). Colours are a middle
// colour M and M plus or minus the shade step per channel, never clamped.
#include "scene/geometry.h"
#include "base/angle.h"
#include "platform/gl.h"

#include <cmath>
#include <initializer_list>

namespace {

void glBeginSink(unsigned mode) { glBegin(mode); }
void glColorSink(float r, float g, float b) { glColor3f(r, g, b); }
void glVertexSink(float x, float y, float z) { glVertex3f(x, y, z); }
void glEndSink() { glEnd(); }
const VertexSink openGlSink = {glBeginSink, glColorSink, glVertexSink, glEndSink};

// The builders share this pointer and read it again for every call they make, so it has to be
// switched between builders, not inside an open begin and end pair.
const VertexSink* sink = &openGlSink;

// One angle with its cosine and sine, evaluated once.
struct Angle {
    float c, s;
    explicit Angle(float radians) : c(std::cos(radians)), s(std::sin(radians)) {}
};

// The polar corner becomes x and y here, before the sink sees it: rho 2 at 90 degrees arrives as
// about (0, 2, z).
void point(float rho, const Angle& theta, float z) { sink->vertex(rho * theta.c, rho * theta.s, z); }

struct Shades {
    float m[3], light[3], dark[3];
    // The step is added and subtracted per channel. The gear colour 0.45, 0.4, 0.35 with a step of
    // 0.1 gives light 0.55, 0.5, 0.45 and dark 0.35, 0.3, 0.25.
    Shades(float r, float g, float b, float s)
        : m{r, g, b}, light{r + s, g + s, b + s}, dark{r - s, g - s, b - s} {}
};
void color(const float (&c)[3]) { sink->color(c[0], c[1], c[2]); }

} // namespace

// The pointer is kept, not a copy of the struct, so a sink must outlive its use. The choice stays
// in force for later builders until null puts direct GL back.
void setVertexSink(const VertexSink* newSink) { sink = newSink ? newSink : &openGlSink; }

// The ring is cut into 2 x teeth equal sectors. Even ones carry a tooth and odd ones a gap, so
// teeth must be whole for the two to alternate all the way round. No face looks towards -z, which
// leaves the gear open from behind. The band edges must keep the order innerRadius - bandWidth,
// innerRadius, rootRadius - bandWidth, rootRadius, and recessZ must stay below faceZ, or faces
// turn over and are culled.
void drawGear(float teeth, float rootRadius, float tipRadius, float innerRadius, float hubRadius, float bandWidth,
              float faceZ, float tipZ, float recessZ, float r, float g, float b, float shade) {
    const float sigma = degreesToRadians(360.0f / (2.0f * teeth));
    const float rr = rootRadius, t = tipRadius, i = innerRadius, h = hubRadius, w = bandWidth;
    const float za = faceZ, zb = tipZ, zc = recessZ;
    const Shades c(r, g, b, shade);

    sink->begin(GL_QUADS);
    for (int k = 0; float(k) < 2.0f * teeth; ++k) {
        // Each start angle is multiplied out from k instead of summed, so rounding does not build
        // up around the ring. With 15 teeth sigma is 12 degrees and k runs from 0 to 29.
        const float aRad = float(k) * sigma;
        const float bRad = aRad + sigma;
        // a2 and b2 bound the tooth where its chamfer starts, at 60 percent of the sector's width,
        // and a3 and b3 bound its tip, at 35 percent. In a sector from 0 to 12 degrees they lie at
        // 2.4 and 9.6, and at 3.9 and 8.1.
        const Angle a(aRad), bb(bRad), a2(aRad + 0.2f * sigma), b2(bRad - 0.2f * sigma),
            a3(aRad + 0.325f * sigma), b3(bRad - 0.325f * sigma);
        const bool even = k % 2 == 0;

        // Outer band, the step down, the recessed face, the step up, the inner band.
        color(c.m);
        point(rr - w, bb, za), point(rr - w, a, za), point(rr, a, za), point(rr, bb, za);
        color(c.dark);
        point(rr - w, a, za), point(rr - w, bb, za), point(rr - w, bb, zc), point(rr - w, a, zc);
        // In gear 1, with root radius 5, inner radius 2.5 and bands of 0.5, this floor runs from
        // 2.5 to 4.5, between an outer band up to 5 and an inner band down to 2.
        color(c.light);
        point(i, bb, zc), point(i, a, zc), point(rr - w, a, zc), point(rr - w, bb, zc);
        color(c.dark);
        point(i, bb, za), point(i, a, za), point(i, a, zc), point(i, bb, zc);
        color(c.m);
        point(i - w, bb, za), point(i - w, a, za), point(i, a, za), point(i, bb, za);

        // A hub radius of exactly 0 stands for no inner teeth, and the bore is then a plain wall
        // in every sector. Otherwise the even sectors replace that wall with an inner tooth, in
        // line with the outer one.
        if (h == 0 || !even) {
            color(c.dark); // bore wall
            point(i - w, a, za), point(i - w, bb, za), point(i - w, bb, -za), point(i - w, a, -za);
        } else {
            // An inner tooth pointing to the centre: tip, flanks, chamfers, fronts.
            const float hn = h + 0.1f;
            // The flanks run from the bore at i - w to hn, and the chamfers from hn to h. In gear
            // 3 these radii are 7.75, 7.35 and 7.25. The hub must lie more than 0.1 inside the
            // bore, or the flanks would fold back.
            color(c.dark);
            point(h, a3, zb), point(h, b3, zb), point(h, b3, -zb), point(h, a3, -zb);
            color(c.light);
            point(hn, b2, -zb), point(hn, b2, zb), point(i - w, bb, za), point(i - w, bb, -za);
            color(c.light);
            point(i - w, a, -za), point(i - w, a, za), point(hn, a2, zb), point(hn, a2, -zb);
            color(c.m);
            point(h, b3, -zb), point(h, b3, zb), point(hn, b2, zb), point(hn, b2, -zb);
            color(c.m);
            point(hn, a2, -zb), point(hn, a2, zb), point(h, a3, zb), point(h, a3, -zb);
            color(c.m);
            point(hn, b2, zb), point(hn, a2, zb), point(i - w, a, za), point(i - w, bb, za);
            color(c.m);
            point(h, b3, zb), point(h, a3, zb), point(hn, a2, zb), point(hn, b2, zb);
        }

        if (!even) {
            color(c.dark); // root wall between two teeth
            point(rr, bb, za), point(rr, a, za), point(rr, a, -za), point(rr, bb, -za);
        } else {
            // The chamfers take up the last 0.1 of the radius, so the tip must stand more than 0.1
            // above the root. In gear 1 the tooth front slopes from z 0.75 at radius 5 to 0.5 at
            // 5.65, then stays level out to 5.75.
            const float tn = t - 0.1f;
            color(c.dark);
            point(t, b3, zb), point(t, a3, zb), point(t, a3, -zb), point(t, b3, -zb);
            color(c.light);
            point(rr, bb, -za), point(rr, bb, za), point(tn, b2, zb), point(tn, b2, -zb);
            color(c.light);
            point(tn, a2, -zb), point(tn, a2, zb), point(rr, a, za), point(rr, a, -za);
            color(c.m);
            point(tn, b2, -zb), point(tn, b2, zb), point(t, b3, zb), point(t, b3, -zb);
            color(c.m);
            point(t, a3, -zb), point(t, a3, zb), point(tn, a2, zb), point(tn, a2, -zb);
            color(c.m);
            point(rr, bb, za), point(rr, a, za), point(tn, a2, zb), point(tn, b2, zb);
            color(c.m);
            point(tn, b2, zb), point(tn, a2, zb), point(t, a3, zb), point(t, b3, zb);
        }
    }
    sink->end();
}

// A six-sided nut reaches from -halfLength to halfLength and an eight-sided stud stands on its
// front; like the gear, the bolt has no back faces. Caps are triangles and walls are quads, so
// each facet needs two begin and end pairs.
void drawBolt(float nutRadius, float studRadius, float halfLength, float studHeight, float r, float g, float b,
              float shade) {
    const float p = nutRadius, q = studRadius, cz = halfLength, d = studHeight;
    const Shades c(r, g, b, shade);
    for (int k = 0; k < 6; ++k) {
        // The end angle is computed just as the next pass computes its start, so neighbouring
        // facets meet in the same corners.
        const Angle a(degreesToRadians(float(k) * (360.0f / 6.0f))), bb(degreesToRadians(float(k + 1) * (360.0f / 6.0f)));
        color(c.m);
        sink->begin(GL_TRIANGLES);
        sink->vertex(0, 0, cz), point(p, a, cz), point(p, bb, cz);
        sink->end();
        color(c.dark);
        sink->begin(GL_QUADS);
        point(p, a, -cz), point(p, bb, -cz), point(p, bb, cz), point(p, a, cz);
        sink->end();
    }
    for (int k = 0; k < 8; ++k) {
        const Angle a(degreesToRadians(float(k) * (360.0f / 8.0f))), bb(degreesToRadians(float(k + 1) * (360.0f / 8.0f)));
        color(c.light);
        sink->begin(GL_TRIANGLES);
        // The stud's cap lies studHeight in front of the nut's cap, so the two do not compete in
        // the depth test. With 0.2 and 0.125, as in gear 1, they are at 0.325 and 0.2.
        sink->vertex(0, 0, cz + d), point(q, a, cz + d), point(q, bb, cz + d);
        sink->end();
        color(c.dark);
        sink->begin(GL_QUADS);
        point(q, a, cz), point(q, bb, cz), point(q, bb, cz + d), point(q, a, cz + d);
        sink->end();
    }
}

// Ring and teeth lie at z = 0 and are wound clockwise for a y axis pointing up. They therefore
// count as front faces in a view whose y axis points down, and are culled in one that is not
// mirrored.
void drawFlatGear(float teeth, float rootRadius, float tipRadius, float innerRadius, float r, float g, float b) {
    const float sigma = degreesToRadians(360.0f / (2.0f * teeth));
    sink->begin(GL_QUADS);
    for (int k = 0; float(k) < 2.0f * teeth; ++k) {
        const float aRad = float(k) * sigma, bRad = aRad + sigma;
        const Angle a(aRad), bb(bRad);
        sink->color(r, g, b);
        point(rootRadius, bb, 0), point(rootRadius, a, 0), point(innerRadius, a, 0), point(innerRadius, bb, 0);
        // With 10 teeth a sector is 18 degrees wide, and the tip of the first tooth spans 4.5 to
        // 13.5 degrees.
        if (k % 2 == 0) {
            // The tip is half as wide as the root.
            const Angle bTip(bRad - sigma / 4.0f), aTip(aRad + sigma / 4.0f);
            point(rootRadius, a, 0), point(rootRadius, bb, 0), point(tipRadius, bTip, 0), point(tipRadius, aTip, 0);
        }
    }
    sink->end();
}

// The inner corners at size / 2 are the edge middles of the large triangle through the outer
// corners at size. The spikes are thus its three corner triangles, and the middle one stays open.
// The two values of frontFacing give the same surfaces with opposite winding, so drawing both
// shows each surface from either side.
void drawTriStar(bool frontFacing, float size, float depth, float r, float g, float b, float shade) {
    const float d = size, h = depth;
    const Shades c(r, g, b, shade);
    // Inner corners at 30, 150, 270 degrees, outer at 90, 210, 330.
    const Angle inner[3] = {Angle(0.5235988f), Angle(2.6179938f), Angle(4.712389f)};
    const Angle outer[3] = {Angle(1.5707964f), Angle(3.6651917f), Angle(5.759587f)};
    struct Corner {
        float x, y;
    };
    Corner spikes[3][3]; // (Ia, O, Ib) of each spike
    for (int n = 0; n < 3; ++n) {
        const Angle& ia = inner[n];
        // The index wraps, so the last spike runs from the inner corner at 270 degrees to the one
        // at 30, around the outer corner at 330.
        const Angle& ib = inner[(n + 1) % 3];
        spikes[n][0] = {d / 2 * ia.c, d / 2 * ia.s};
        spikes[n][1] = {d * outer[n].c, d * outer[n].s};
        spikes[n][2] = {d / 2 * ib.c, d / 2 * ib.s};
    }

    color(c.m);
    sink->begin(GL_TRIANGLES);
    // Both layers get the same winding: they face +z when frontFacing is set and -z otherwise. The
    // star is therefore not a closed solid with one cap for each side.
    for (float z : {h, 0.0f}) {
        for (const auto& s : spikes) {
            if (frontFacing) {
                sink->vertex(s[0].x, s[0].y, z), sink->vertex(s[1].x, s[1].y, z), sink->vertex(s[2].x, s[2].y, z);
            } else {
                sink->vertex(s[2].x, s[2].y, z), sink->vertex(s[1].x, s[1].y, z), sink->vertex(s[0].x, s[0].y, z);
            }
        }
    }
    sink->end();

    color(c.dark);
    // Swapping the two depths reverses the winding of the walls, to match the caps. With
    // frontFacing set they face out of their spike, otherwise into it.
    const float z1 = frontFacing ? h : 0.0f, z2 = frontFacing ? 0.0f : h;
    sink->begin(GL_QUADS);
    for (const auto& s : spikes) {
        // The walls along Ia->Ib, Ib->O and O->Ia.
        const Corner edges[3][2] = {{s[0], s[2]}, {s[2], s[1]}, {s[1], s[0]}};
        for (const auto& e : edges) {
            sink->vertex(e[0].x, e[0].y, z1), sink->vertex(e[1].x, e[1].y, z1);
            sink->vertex(e[1].x, e[1].y, z2), sink->vertex(e[0].x, e[0].y, z2);
        }
    }
    sink->end();
}

// The cube spans -half to half on each axis. With outward set it is seen from outside; otherwise
// its faces are wound to be seen from within, like a room.
void drawBlock(float half, float r, float g, float b, float shade, bool outward) {
    const float a = half;
    const Shades c(r, g, b, shade);
    // Corners must come in winding order, since the quad is passed on unchanged. The lambda needs
    // no capture because sink is a namespace variable.
    auto quad = [](float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                   float y3, float z3) {
        sink->vertex(x0, y0, z0), sink->vertex(x1, y1, z1), sink->vertex(x2, y2, z2), sink->vertex(x3, y3, z3);
    };
    sink->begin(GL_QUADS);
    if (outward) {
        color(c.light);
        quad(a, a, a, -a, a, a, -a, -a, a, a, -a, a);
        quad(a, a, -a, a, -a, -a, -a, -a, -a, -a, a, -a);
        color(c.m);
        quad(-a, a, a, -a, a, -a, -a, -a, -a, -a, -a, a);
        quad(a, a, a, a, -a, a, a, -a, -a, a, a, -a);
        color(c.dark);
        quad(a, -a, a, -a, -a, a, -a, -a, -a, a, -a, -a);
        quad(a, a, a, a, a, -a, -a, a, -a, -a, a, a);
    } else {
        // Seen from inside, the shades of the z and y faces trade places: z turns dark and y
        // light, while the x faces keep the middle colour.
        color(c.dark);
        quad(a, a, -a, -a, a, -a, -a, -a, -a, a, -a, -a);
        quad(a, a, a, a, -a, a, -a, -a, a, -a, a, a);
        color(c.m);
        quad(a, a, a, a, a, -a, a, -a, -a, a, -a, a);
        quad(-a, a, a, -a, -a, a, -a, -a, -a, -a, a, -a);
        color(c.light);
        quad(a, a, a, -a, a, a, -a, a, -a, a, a, -a);
        quad(a, -a, a, a, -a, -a, -a, -a, -a, -a, -a, a);
    }
    sink->end();
}
