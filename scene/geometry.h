// The procedural builders: gear ring, bolt, flat gear, three-spike star and
// block. Each emits flat-coloured primitives in the current modelview frame
// and changes no other state; every face is given counter-clockwise as seen
// from the side it is meant to be seen from (back faces are culled).
#pragma once

// Where the builders send their primitives: immediate-mode GL in the
// program, a recorder in tests.
struct VertexSink {
    void (*begin)(unsigned mode); // GL_QUADS or GL_TRIANGLES
    void (*color)(float r, float g, float b);
    void (*vertex)(float x, float y, float z);
    void (*end)();
};
void setVertexSink(const VertexSink* sink); // null: OpenGL

void drawGear(float teeth, float rootRadius, float tipRadius, float innerRadius, float hubRadius, float bandWidth,
              float faceZ, float tipZ, float recessZ, float r, float g, float b, float shade);
void drawBolt(float nutRadius, float studRadius, float halfLength, float studHeight, float r, float g, float b,
              float shade);
void drawFlatGear(float teeth, float rootRadius, float tipRadius, float innerRadius, float r, float g, float b);
void drawTriStar(bool frontFacing, float size, float depth, float r, float g, float b, float shade);
void drawBlock(float half, float r, float g, float b, float shade, bool outward);
