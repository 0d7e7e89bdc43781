// The builders through a recording sink: face counts, the side each face is
// seen from (its corners counter-clockwise), and the shades of the faces.
#include "platform/gl.h"
#include "scene/geometry.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// `color` is the one in force at the face's first corner.
struct Face {
    unsigned mode;
    float color[3];
    std::vector<Vec> corners;
    // Newell's normal: points to the side from which the corners run
    // counter-clockwise.
    Vec normal() const {
        // Each component sums over the edges. For the square (0,0), (1,0), (1,1), (0,1) only the
        // third edge adds to z, (1 - 0) * (1 + 1) = 2: positive, so it is seen from +z, and twice
        // the area in length.
        Vec n{0, 0, 0};
        for (size_t i = 0; i < corners.size(); ++i) {
            const Vec& a = corners[i];
            const Vec& b = corners[(i + 1) % corners.size()];
            n.x += (a.y - b.y) * (a.z + b.z);
            n.y += (a.z - b.z) * (a.x + b.x);
            n.z += (a.x - b.x) * (a.y + b.y);
        }
        return n;
    }
    Vec centroid() const {
        Vec c{0, 0, 0};
        for (const Vec& v : corners) c = {c.x + v.x, c.y + v.y, c.z + v.z};
        double n = double(corners.size());
        return {c.x / n, c.y / n, c.z / n};
    }
    bool hasColor(float r, float g, float b) const {
        return std::fabs(color[0] - r) < 1e-6f && std::fabs(color[1] - g) < 1e-6f && std::fabs(color[2] - b) < 1e-6f;
    }
};

// Records faces; a colour change inside a face is a fault of its own.
struct Recorder {
    // The sink's functions get no context argument, so the recording lives in statics and has to
    // be cleared before each use.
    static inline std::vector<Face> faces;
    static inline unsigned mode = 0;
    static inline bool open = false;
    static inline float color[3] = {0, 0, 0};
    static inline int colorChangesInsideFaces = 0;
    // Counts a begin inside a begin, a vertex or an end outside one, and an end that leaves a face
    // incomplete.
    static inline int unbalanced = 0;

    static void begin(unsigned m) {
        if (open) ++unbalanced;
        open = true;
        mode = m;
    }
    static void setColor(float r, float g, float b) {
        // A colour may change between two faces of one begin/end pair; it is a fault only while
        // the last face still lacks corners.
        if (!faces.empty() && open && faces.back().corners.size() % perFace() != 0) ++colorChangesInsideFaces;
        color[0] = r, color[1] = g, color[2] = b;
    }
    static void vertex(float x, float y, float z) {
        if (!open) ++unbalanced;
        // One begin/end pair may hold many faces: eight vertices under GL_QUADS become two. A face
        // takes its colour here, so the colour must be set before its first corner.
        if (faces.empty() || faces.back().corners.size() == perFace() || faces.back().mode != mode)
            faces.push_back({mode, {color[0], color[1], color[2]}, {}});
        faces.back().corners.push_back({x, y, z});
    }
    static void end() {
        if (!open || (!faces.empty() && faces.back().corners.size() != perFace())) ++unbalanced;
        open = false;
    }
    // Any mode but GL_TRIANGLES is cut into separate quads, so a strip or fan would be recorded
    // wrongly; the tests check `mode` where it matters.
    static size_t perFace() { return mode == GL_TRIANGLES ? 3 : 4; }
};
const VertexSink recordingSink = {Recorder::begin, Recorder::setColor, Recorder::vertex, Recorder::end};

class Builders : public ::testing::Test {
protected:
    // Tests with several cases call this again before each one, so that face indices start at 0.
    void SetUp() override {
        Recorder::faces.clear();
        Recorder::colorChangesInsideFaces = 0;
        Recorder::unbalanced = 0;
        Recorder::open = false;
        setVertexSink(&recordingSink);
    }
    void TearDown() override {
        EXPECT_EQ(Recorder::colorChangesInsideFaces, 0);
        EXPECT_EQ(Recorder::unbalanced, 0);
        setVertexSink(nullptr);
    }
    const std::vector<Face>& faces() { return Recorder::faces; }
};

// Directions a face may be meant to be seen from, at its centroid's angle.
enum Side { Front, Outward, Inward, Ahead, Behind }; // +z, +radial, -radial, +angle, -angle

// Builds the radial and tangent directions at the centroid's angle about z and tests the sign of
// the normal along one of them. At (0, 2, 0) the radial is +y and the tangent -x. Only the sign
// counts, so a slanted face passes too.
bool facesSide(const Face& f, Side side) {
    Vec c = f.centroid(), n = f.normal();
    double angle = std::atan2(c.y, c.x);
    Vec radial{std::cos(angle), std::sin(angle), 0}, tangent{-std::sin(angle), std::cos(angle), 0};
    switch (side) {
    // The limit scales with the normal's length, so rounding in an upright wall does not make it a
    // front face.
    case Front: return n.z > 1e-9 * std::sqrt(dot(n, n));
    case Outward: return dot(n, radial) > 0;
    case Inward: return dot(n, radial) < 0;
    case Ahead: return dot(n, tangent) > 0;
    case Behind: return dot(n, tangent) < 0;
    }
    return false;
}

struct GearCase {
    float hub;
    size_t faceCount, middle, light, dark;
};

TEST_F(Builders, GearWithAndWithoutHubHasItsFacesShadesAndSides) {
    // The gear of list 1, and the same with inner teeth.
    const GearCase cases[] = {{0, 300, 120, 60, 120}, {1.75f, 390, 180, 90, 120}};
    // These lists give the order in which drawGear emits a segment's faces: ring, then inner part,
    // then outer part. Without a hub that makes 30 * 5 + 30 * 1 + 15 * 7 + 15 * 1 = 300 faces;
    // with one, 15 bores become teeth of 7 faces, 90 more.
    const std::vector<Side> ring = {Front, Inward, Front, Outward, Front};
    const std::vector<Side> bore = {Inward}, rootWall = {Outward};
    const std::vector<Side> innerTooth = {Inward, Ahead, Behind, Ahead, Behind, Front, Front};
    const std::vector<Side> outerTooth = {Outward, Ahead, Behind, Ahead, Behind, Front, Front};
    for (const GearCase& c : cases) {
        SetUp();
        drawGear(15, 5, 5.75f, 2.5f, c.hub, 0.5f, 0.75f, 0.5f, 0.5f, 0.45f, 0.4f, 0.35f, 0.1f);
        ASSERT_EQ(faces().size(), c.faceCount) << "hub " << c.hub;
        size_t middle = 0, light = 0, dark = 0;
        for (const Face& f : faces()) {
            EXPECT_EQ(f.mode, unsigned(GL_QUADS));
            // The middle shade is the colour passed in; light and dark are 0.1, the last argument,
            // above and below it.
            middle += f.hasColor(0.45f, 0.4f, 0.35f);
            light += f.hasColor(0.55f, 0.5f, 0.45f);
            dark += f.hasColor(0.35f, 0.3f, 0.25f);
        }
        EXPECT_EQ(middle, c.middle) << "hub " << c.hub;
        EXPECT_EQ(light, c.light) << "hub " << c.hub;
        EXPECT_EQ(dark, c.dark) << "hub " << c.hub;

        // 30 segments: inner teeth (with a hub) and outer teeth on the even ones.
        size_t at = 0;
        for (int k = 0; k < 30; ++k) {
            std::vector<Side> expected = ring;
            const std::vector<Side>& inner = (c.hub != 0 && k % 2 == 0) ? innerTooth : bore;
            const std::vector<Side>& outer = k % 2 == 0 ? outerTooth : rootWall;
            expected.insert(expected.end(), inner.begin(), inner.end());
            expected.insert(expected.end(), outer.begin(), outer.end());
            for (size_t j = 0; j < expected.size(); ++j, ++at) {
                // Stops before indexing past the end if the builder emitted too few faces.
                ASSERT_LT(at, faces().size());
                EXPECT_TRUE(facesSide(faces()[at], expected[j]))
                    << "hub " << c.hub << " segment " << k << " face " << j;
            }
        }
        EXPECT_EQ(at, faces().size());
    }
}

TEST_F(Builders, GearToothTipsAndNearTipCornersSitInsideTheirSegment) {
    drawGear(15, 5, 5.75f, 2.5f, 0, 0.5f, 0.75f, 0.5f, 0.5f, 0.45f, 0.4f, 0.35f, 0.1f);
    // Segment 0's outer tooth starts at face 6: its tip (face 6) and its
    // front at the tip (face 12).
    const double sigma = 12 * 3.14159265358979 / 180;
    // A segment spans 12 degrees, as 15 teeth and 15 gaps share the circle. The tip's corners lie
    // at 8.1 and 3.9 degrees, the larger angle first, since it is seen from outside.
    const Face& tip = faces()[6];
    EXPECT_NEAR(std::atan2(tip.corners[0].y, tip.corners[0].x), sigma - 0.325 * sigma, 1e-5);
    EXPECT_NEAR(std::atan2(tip.corners[1].y, tip.corners[1].x), 0.325 * sigma, 1e-5);
    EXPECT_NEAR(std::hypot(tip.corners[0].x, tip.corners[0].y), 5.75, 1e-5);
    const Face& front = faces()[12];
    EXPECT_NEAR(std::hypot(front.corners[0].x, front.corners[0].y), 5.65, 1e-5);
    EXPECT_NEAR(std::atan2(front.corners[0].y, front.corners[0].x), sigma - 0.2 * sigma, 1e-5);
    EXPECT_FLOAT_EQ(front.corners[0].z, 0.5f);
}

TEST_F(Builders, BlockOutsideAndInsideSwapTheirSidesAndShades) {
    for (bool outward : {true, false}) {
        SetUp();
        drawBlock(0.5f, 0.4f, 0.3f, 0.2f, 0.1f, outward);
        ASSERT_EQ(faces().size(), 6u);
        for (const Face& f : faces()) {
            Vec c = f.centroid();
            // The block is centred on the origin, so a centroid doubles as the outward direction
            // of its face.
            double facing = dot(f.normal(), c);
            EXPECT_TRUE(outward ? facing > 0 : facing < 0) << "outward " << outward;
            // z faces lighter outside and darker inside, y faces the reverse.
            float shade = std::fabs(c.z) > 0.4 ? (outward ? 0.1f : -0.1f)
                          : std::fabs(c.y) > 0.4 ? (outward ? -0.1f : 0.1f)
                                                 : 0.0f;
            // Outside, a z face is (0.5, 0.4, 0.3), a y face (0.3, 0.2, 0.1) and an x face the
            // plain colour.
            EXPECT_TRUE(f.hasColor(0.4f + shade, 0.3f + shade, 0.2f + shade)) << "outward " << outward;
        }
    }
}

TEST_F(Builders, StarFrontAndBackAreWoundForTheirSides) {
    for (bool front : {true, false}) {
        SetUp();
        drawTriStar(front, 2, 0.5f, 0.75f, 0.625f, 0.5f, 0.25f);
        // Two layers of three spikes, at z 0.5 and then at z 0, followed by three walls for each
        // spike.
        ASSERT_EQ(faces().size(), 6u + 9u);
        for (size_t i = 0; i < 6; ++i) {
            const Face& f = faces()[i];
            EXPECT_EQ(f.mode, unsigned(GL_TRIANGLES));
            EXPECT_TRUE(f.hasColor(0.75f, 0.625f, 0.5f));
            EXPECT_EQ(f.normal().z > 0, front) << i;
            EXPECT_FLOAT_EQ(float(f.corners[0].z), i < 3 ? 0.5f : 0.0f);
            // The centre between the inner corners stays open.
            Vec a = f.corners[0], b = f.corners[1], c = f.corners[2];
            auto side = [](Vec p, Vec q) { return p.x * q.y - p.y * q.x; };
            // The origin is inside when it lies on the same side of all three edges; two positive
            // products prove that the three signs agree.
            bool containsCentre = side(b - a, Vec{0, 0, 0} - a) * side(c - b, Vec{0, 0, 0} - b) > 0 &&
                                  side(c - b, Vec{0, 0, 0} - b) * side(a - c, Vec{0, 0, 0} - c) > 0;
            EXPECT_FALSE(containsCentre) << i;
        }
        // Walls face away from their spike outside, towards it inside.
        for (size_t i = 6; i < faces().size(); ++i) {
            const Face& wall = faces()[i];
            EXPECT_TRUE(wall.hasColor(0.5f, 0.375f, 0.25f));
            // Walls 6 to 8 belong to spike 0, 9 to 11 to spike 1 and 12 to 14 to spike 2.
            const Face& spike = faces()[(i - 6) / 3];
            Vec away = wall.centroid() - spike.centroid();
            // The spike lies at one end of the wall's depth, so its centroid differs in z as well;
            // only the direction in the plane tells outside from inside.
            away.z = 0;
            EXPECT_EQ(dot(wall.normal(), away) > 0, front) << i;
        }
    }
}

TEST_F(Builders, BoltHasNutAndStudFacingOutAndForward) {
    drawBolt(0.625f, 0.25f, 0.2f, 0.125f, 0.45f, 0.425f, 0.375f, 0.125f);
    ASSERT_EQ(faces().size(), 2u * (6 + 8));
    for (size_t i = 0; i < faces().size(); ++i) {
        const Face& f = faces()[i];
        // The nut comes first with 6 triangles and 6 sides, then the stud with 8 of each.
        bool stud = i >= 12;
        if (f.mode == GL_TRIANGLES) {
            EXPECT_GT(f.normal().z, 0) << i;
            // The stud's front is 0.125 above the nut's 0.2. Its colour is lighter by the last
            // argument, also 0.125, and the sides of both are darker by as much.
            EXPECT_FLOAT_EQ(float(f.corners[0].z), stud ? 0.325f : 0.2f);
            if (stud) EXPECT_TRUE(f.hasColor(0.575f, 0.55f, 0.5f)) << i;
            else EXPECT_TRUE(f.hasColor(0.45f, 0.425f, 0.375f)) << i;
        } else {
            EXPECT_TRUE(facesSide(f, Outward)) << i;
            EXPECT_TRUE(f.hasColor(0.325f, 0.3f, 0.25f)) << i;
        }
    }
}

TEST_F(Builders, FlatGearRunsClockwiseForTheScreenView) {
    drawFlatGear(10, 19.5f, 26, 13, 0.1f, 0.1f, 0.1f);
    ASSERT_EQ(faces().size(), 20u + 10u);
    for (const Face& f : faces()) {
        EXPECT_LT(f.normal().z, 0); // counter-clockwise once y points down
        EXPECT_TRUE(f.hasColor(0.1f, 0.1f, 0.1f));
    }
    // A tooth's tip is half as wide as its root.
    const Face& tooth = faces()[1];
    // Corners 0 and 1 are the root and 2 and 3 the tip. The outline runs back along the tip, so
    // its difference is taken the other way round to give both the same sign.
    auto angle = [&](int n) { return std::atan2(tooth.corners[n].y, tooth.corners[n].x); };
    EXPECT_NEAR((angle(2) - angle(3)) / (angle(1) - angle(0)), 0.5, 1e-5);
    EXPECT_NEAR(std::hypot(tooth.corners[2].x, tooth.corners[2].y), 26, 1e-4);
}

} // namespace
