// OpenGL 1.1 on WebGL. Vertices are taken to eye space on the CPU as they
// come (so a change of the modelview never ends a batch), with the current
// colour and texture coordinate of the moment; primitives are split into
// triangles and collected until some state that the shaders read changes,
// then drawn in one call. Display lists record the calls and replay them.
// Textures keep the intro's own names; BGR data is repacked to RGB, and the
// scaling to powers of two and the mipmaps are made as the desktop's GLU
// makes them (platform/web/mipmaps.cpp).
#include <GLES2/gl2.h>
#define ESCAPEMENT_GL11_IMPLEMENTATION
#include "platform/web/gl11.h"
#include "platform/web/mipmaps.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The element at row r, column c is m[c * 4 + r], so a translation sits in m[12], m[13] and m[14].
struct Matrix {
    float m[16]; // column major, as GL keeps it
};
const Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Returns a times b, so b acts on a vertex first and a second. The result is built in a matrix of
// its own, which lets applyMatrix assign it back to one of the operands.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

// What one vertex carries to the shaders: eye position, colour, texture coordinate.
struct Vertex {
    // The order of the members is the layout flush gives to WebGL: position at byte 0, colour at
    // byte 16, texture coordinate at byte 32, 40 bytes in all. Change both together.
    float x, y, z, w;
    float r, g, b, a;
    float s, t;
};

// A recorded call of a display list.
enum class Op : uint8_t {
    // Each value needs a case in gl11CallList, or the recorded call would be dropped at replay.
    Begin, End, Vertex, TexCoord, Color, MatrixMode, LoadIdentity, Push, Pop, Translate, Rotate, Scale,
    Enable, Disable, BlendFunc, DepthMask, CullFace, PolygonMode, Fogf, Fogi, FogColor, ClearColor, ClearDepth,
    Clear, Viewport, CallList, BindTexture
};
struct Call {
    // Enums, names and masks travel in e1 and e2, numbers in f. Which of them count depends on op;
    // the rest stay zero.
    Op op;
    GLenum e1, e2;
    float f[4];
};

// The WebGL object is made on first use by boundTexture. A width of 0 means that level 0 has not
// been loaded, and textureUsable then has the triangles drawn untextured.
struct Texture {
    GLuint object = 0;
    int width = 0, height = 0;
    GLint minFilter = GL_LINEAR, wrapS = GL_REPEAT, wrapT = GL_REPEAT;
};

// The setters below write here and seldom touch WebGL; flush hands the values over when it draws.
struct State {
    // matrices
    GLenum matrixMode = GL_MODELVIEW;
    // Neither stack is ever empty: each begins with one matrix and gl11PopMatrix keeps the last,
    // so back() is always valid.
    std::vector<Matrix> modelview{identity}, projection{identity};
    // the current vertex attributes
    float color[4] = {1, 1, 1, 1};
    float texCoord[2] = {0, 0};
    // the primitive being given
    bool inside = false;
    GLenum mode = 0;
    // Holds vertices already in eye space. Quads, triangles and lines empty it as soon as one is
    // complete; strips, fans and polygons fill it until glEnd.
    std::vector<Vertex> primitive;
    // the state the shaders and WebGL read
    bool texturing = false, fog = false, blend = false, depthTest = false, cull = false;
    GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;
    bool depthWrite = true;
    GLenum cullFace = GL_BACK;
    GLenum frontMode = GL_FILL, backMode = GL_FILL;
    GLenum fogMode = GL_EXP;
    float fogStart = 0, fogEnd = 1, fogDensity = 1;
    float fogColor[4] = {0, 0, 0, 0};
    // The caller's name for the texture, not the WebGL object; 0 means none.
    GLuint boundTexture = 0;
    int unpackAlignment = 4;
    // what waits to be drawn
    std::vector<Vertex> triangles, lines;
    // display lists
    std::map<GLuint, std::vector<Call>> lists;
    GLuint recording = 0;
    bool executeWhileRecording = false;
    int listDepth = 0; // how deep in display lists being replayed
    // Not null between gl11NewList and gl11EndList, which is how record knows that a list is open.
    // std::map keeps its elements in place, so the pointer stays good while other lists are added.
    std::vector<Call>* recordInto = nullptr;
    GLuint nextList = 1;
    std::map<GLuint, Texture> textures;
    // WebGL objects
    GLuint program = 0, buffer = 0;
    GLint positionAt = -1, colorAt = -1, texCoordAt = -1;
    GLint projectionAt = -1, textureOnAt = -1, fogOnAt = -1, fogColorAt = -1, fogStartAt = -1, fogEndAt = -1,
          samplerAt = -1;
    bool started = false;
};
State gl;

// True means the call is only being recorded and the caller must return without acting. False
// means act now: either no list is open, or it was opened with GL_COMPILE_AND_EXECUTE. Callers ask
// before they change any state.
bool record(Op op, GLenum e1 = 0, GLenum e2 = 0, float a = 0, float b = 0, float c = 0, float d = 0) {
    if (!gl.recordInto) return false;
    gl.recordInto->push_back(Call{op, e1, e2, {a, b, c, d}});
    return !gl.executeWhileRecording;
}

// A mode other than GL_PROJECTION selects the modelview stack.
Matrix& currentMatrix() {
    return gl.matrixMode == GL_PROJECTION ? gl.projection.back() : gl.modelview.back();
}

// Positions arrive in eye space, so only the projection is left to apply. The fog distance is the
// eye depth, not the length of the line to the eye.
const char* const vertexShader = R"(
attribute vec4 position;
attribute vec4 color;
attribute vec2 texCoord;
uniform mat4 projection;
varying vec4 vColor;
varying vec2 vTexCoord;
varying float vFogDistance;
void main() {
    gl_Position = projection * position;
    vColor = clamp(color, 0.0, 1.0);
    vTexCoord = texCoord;
    vFogDistance = abs(position.z / position.w);
}
)";

// Fog is linear: with a start of 10 and an end of 30, a distance of 15 gives f = 15 / 20 = 0.75,
// three quarters own colour and one quarter fog. Fog leaves alpha alone, and as textures are
// uploaded as RGB their alpha samples as 1, so alpha comes from the vertex colour.
const char* const fragmentShader = R"(
precision highp float;
uniform sampler2D sampler;
uniform bool textureOn;
uniform bool fogOn;
uniform vec3 fogColor;
uniform float fogStart;
uniform float fogEnd;
varying vec4 vColor;
varying vec2 vTexCoord;
varying float vFogDistance;
void main() {
    vec4 c = vColor;
    if (textureOn) c *= texture2D(sampler, vTexCoord);
    if (fogOn) {
        float f = clamp((fogEnd - vFogDistance) / (fogEnd - fogStart), 0.0, 1.0);
        c.rgb = mix(fogColor, c.rgb, f);
    }
    gl_FragColor = c;
}
)";

// The compile status is not read here: a shader that failed makes the link fail, and gl11Start
// returns false.
GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Desktop GL draws as if texturing were off when the texture has no image, while WebGL would
// sample black. This check keeps the desktop behaviour.
bool textureUsable() {
    if (!gl.texturing || gl.boundTexture == 0) return false;
    auto it = gl.textures.find(gl.boundTexture);
    return it != gl.textures.end() && it->second.width > 0;
}

// Draws what was collected with the state as it is now.
void flush() {
    // With nothing collected this costs almost nothing, so setters can call it without first
    // asking whether a batch is waiting.
    if (!gl.started || (gl.triangles.empty() && gl.lines.empty())) return;
    // All the state goes to WebGL at each draw. A setter must therefore flush before it stores a
    // new value, or vertices collected earlier would be drawn with the later state.
    glUseProgram(gl.program);
    // The projection is applied by the shader at draw time, unlike the modelview, so calls that
    // change its top matrix flush first.
    glUniformMatrix4fv(gl.projectionAt, 1, GL_FALSE, gl.projection.back().m);
    const bool textured = textureUsable();
    glUniform1i(gl.textureOnAt, textured);
    glUniform1i(gl.fogOnAt, gl.fog);
    glUniform3f(gl.fogColorAt, gl.fogColor[0], gl.fogColor[1], gl.fogColor[2]);
    glUniform1f(gl.fogStartAt, gl.fogStart);
    glUniform1f(gl.fogEndAt, gl.fogEnd);
    glUniform1i(gl.samplerAt, 0);
    if (textured) glBindTexture(GL_TEXTURE_2D, gl.textures[gl.boundTexture].object);
    if (gl.blend) glEnable(GL_BLEND); else glDisable(GL_BLEND);
    glBlendFunc(gl.blendSource, gl.blendDestination);
    if (gl.depthTest) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    glDepthMask(gl.depthWrite);
    if (gl.cull) glEnable(GL_CULL_FACE); else glDisable(GL_CULL_FACE);
    glCullFace(gl.cullFace);
    glBindBuffer(GL_ARRAY_BUFFER, gl.buffer);
    const GLsizei stride = sizeof(Vertex);
    // Triangles go first and lines second, so within one batch outlines are drawn after the filled
    // faces, whatever order they were given in.
    for (int pass = 0; pass < 2; pass++) {
        std::vector<Vertex>& vertices = pass == 0 ? gl.triangles : gl.lines;
        if (vertices.empty()) continue;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
        // The byte offsets follow Vertex: four floats of position end at 16, four of colour end at
        // 32.
        glVertexAttribPointer(GLuint(gl.positionAt), 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glVertexAttribPointer(GLuint(gl.colorAt), 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
        glVertexAttribPointer(GLuint(gl.texCoordAt), 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(32));
        // Lines are never culled: only front faces become outlines.
        if (pass == 1) glDisable(GL_CULL_FACE);
        glDrawArrays(pass == 0 ? GL_TRIANGLES : GL_LINES, 0, GLsizei(vertices.size()));
        // Clearing keeps the vector's memory, so the next batch can fill it without allocating
        // again.
        vertices.clear();
    }
}

// Is the polygon front facing on the screen (counter-clockwise)?
bool frontFacing(const Vertex* v, int count) {
    // Projects the corners and sums the cross products of neighbours, which gives twice the signed
    // area. For (0,0), (1,0), (0,1) the terms are 0, 1 and 0, so the sum is 1 and the face is
    // front. A sum of 0 counts as back. The arrays hold 8 corners, and callers pass no more.
    const Matrix& p = gl.projection.back();
    float area = 0;
    float px[8], py[8];
    for (int i = 0; i < count && i < 8; i++) {
        const float cx = p.m[0] * v[i].x + p.m[4] * v[i].y + p.m[8] * v[i].z + p.m[12] * v[i].w;
        const float cy = p.m[1] * v[i].x + p.m[5] * v[i].y + p.m[9] * v[i].z + p.m[13] * v[i].w;
        const float cw = p.m[3] * v[i].x + p.m[7] * v[i].y + p.m[11] * v[i].z + p.m[15] * v[i].w;
        px[i] = cx / cw;
        py[i] = cy / cw;
    }
    for (int i = 0; i < count && i < 8; i++) {
        // The remainder joins the last corner to the first, closing the outline.
        const int j = (i + 1) % count;
        area += px[i] * py[j] - px[j] * py[i];
    }
    return area > 0;
}

// The two triangles share the diagonal 0-2 here and 1-3 in the next table. Both tables keep the
// quad's winding, so culling treats the halves alike.
const int quadCorners[6] = {0, 1, 2, 0, 2, 3};
const int listQuadCorners[6] = {0, 1, 3, 1, 2, 3};

// One polygon of 3 or 4 corners, filled or outlined as the polygon mode says.
void polygon(const Vertex* v, int count) {
    // WebGL has no polygon mode, so the facing is worked out here for each polygon, to choose
    // between filling and outlining. Filled faces are still culled by WebGL itself.
    const bool front = frontFacing(v, count);
    const GLenum mode = front ? gl.frontMode : gl.backMode;
    if (mode == GL_LINE) {
        // WebGL does not cull lines, so an outlined face that culling would remove has to be
        // dropped before its edges are collected.
        if (gl.cull && ((gl.cullFace == GL_BACK && !front) || (gl.cullFace == GL_FRONT && front) ||
                        gl.cullFace == GL_FRONT_AND_BACK))
            return;
        // Each edge becomes a separate pair of points for GL_LINES: a quad gives 4 edges and 8
        // vertices, with no diagonal.
        for (int i = 0; i < count; i++) {
            gl.lines.push_back(v[i]);
            gl.lines.push_back(v[(i + 1) % count]);
        }
        return;
    }
    if (count == 4) {
        // Colours shade across a quad's two triangles, so where it is cut
        // shows. The desktop drivers cut a quad given between glBegin and
        // glEnd along the diagonal from its first to its third corner, and
        // one replayed from a display list along the diagonal from its
        // second to its fourth.
        const int* corners = gl.listDepth > 0 ? listQuadCorners : quadCorners;
        for (int i = 0; i < 6; i++) gl.triangles.push_back(v[corners[i]]);
        return;
    }
    // Cuts the polygon into a fan around its first corner: 5 corners give 0-1-2, 0-2-3 and 0-3-4.
    // A triangle passes through as itself.
    for (int i = 1; i + 1 < count; i++) {
        gl.triangles.push_back(v[0]);
        gl.triangles.push_back(v[i]);
        gl.triangles.push_back(v[i + 1]);
    }
}

void vertex(float x, float y, float z) {
    if (record(Op::Vertex, 0, 0, x, y, z)) return;
    // A vertex given outside glBegin and glEnd is dropped.
    if (!gl.inside) return;
    const Matrix& m = gl.modelview.back();
    Vertex v;
    // The incoming w is 1, so the fourth column is added as it is. Using the modelview of this
    // moment lets the matrix change freely before the next vertex.
    v.x = m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12];
    v.y = m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13];
    v.z = m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14];
    v.w = m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15];
    // Copies four floats starting at r, which relies on r, g, b and a lying next to each other in
    // Vertex.
    std::memcpy(&v.r, gl.color, sizeof gl.color);
    v.s = gl.texCoord[0];
    v.t = gl.texCoord[1];
    gl.primitive.push_back(v);
    std::vector<Vertex>& p = gl.primitive;
    switch (gl.mode) {
    case GL_QUADS:
        // Every fourth vertex completes a quad and empties the list; one or two or three left over
        // are discarded at glEnd.
        if (p.size() == 4) polygon(p.data(), 4), p.clear();
        break;
    case GL_TRIANGLES:
        if (p.size() == 3) polygon(p.data(), 3), p.clear();
        break;
    case GL_LINES:
        // Lines given as such skip polygon(), so neither the polygon mode nor culling touches
        // them.
        if (p.size() == 2) gl.lines.push_back(p[0]), gl.lines.push_back(p[1]), p.clear();
        break;
    default: break; // strips, fans and polygons are assembled at glEnd
    }
}

// Maps a capability to its flag; one that is not listed here is ignored.
void setCapability(GLenum capability, bool on) {
    bool* flag = capability == GL_TEXTURE_2D ? &gl.texturing
                 : capability == GL_FOG      ? &gl.fog
                 : capability == GL_BLEND    ? &gl.blend
                 : capability == GL_DEPTH_TEST ? &gl.depthTest
                 : capability == GL_CULL_FACE  ? &gl.cull
                                               : nullptr;
    // Setting a flag to the value it already has leaves the batch whole, which saves a draw call.
    if (!flag || *flag == on) return;
    flush();
    *flag = on;
}

// Multiplies on the right, as GL does, so the transform given last acts on the vertices first. If
// the projection is current, the caller must have flushed before this.
void applyMatrix(const Matrix& m) {
    Matrix& target = currentMatrix();
    target = multiply(target, m);
}

// The caller's pixels as tightly packed RGB rows, bottom row first as given.
std::vector<uint8_t> unpackRgb(int width, int height, GLenum format, const void* data) {
    // Every format but GL_RGBA is read as three bytes per pixel. Alpha is dropped on the way.
    const int channels = format == GL_RGBA ? 4 : 3;
    // Rounds a row up to the caller's alignment: 5 pixels of 3 bytes are 15 bytes, and with an
    // alignment of 4 the next row starts at (15 + 3) / 4 * 4 = 16.
    const int rowBytes = (width * channels + gl.unpackAlignment - 1) / gl.unpackAlignment * gl.unpackAlignment;
    std::vector<uint8_t> out(size_t(width) * height * 3);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint8_t* p = bytes + size_t(y) * rowBytes + size_t(x) * channels;
            uint8_t* q = &out[(size_t(y) * width + x) * 3];
            if (format == GL_BGR_EXT) q[0] = p[2], q[1] = p[1], q[2] = p[0];
            else q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
    return out;
}

// Makes the entry and the WebGL object on first use, and leaves the object bound so that the
// caller's next glTex call reaches it. Returns null when name 0 is bound. The binding need not be
// restored, since flush binds what it draws with.
Texture* boundTexture() {
    if (gl.boundTexture == 0) return nullptr;
    Texture& t = gl.textures[gl.boundTexture];
    if (!t.object) glGenTextures(1, &t.object);
    glBindTexture(GL_TEXTURE_2D, t.object);
    return &t;
}

// WebGL does not have GL_CLAMP, so every mode but GL_REPEAT becomes clamping to the edge.
GLint webWrap(GLint wrap) { return wrap == GL_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE; }

} // namespace

bool gl11Start() {
    // Starts from the defaults: lists, texture names and matrix stacks of an earlier start are
    // forgotten.
    gl = State();
    gl.program = glCreateProgram();
    glAttachShader(gl.program, compile(GL_VERTEX_SHADER, vertexShader));
    glAttachShader(gl.program, compile(GL_FRAGMENT_SHADER, fragmentShader));
    // Locations take effect only at the link, so they must be bound before it.
    glBindAttribLocation(gl.program, 0, "position");
    glBindAttribLocation(gl.program, 1, "color");
    glBindAttribLocation(gl.program, 2, "texCoord");
    glLinkProgram(gl.program);
    GLint linked = 0;
    glGetProgramiv(gl.program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    gl.positionAt = 0;
    gl.colorAt = 1;
    gl.texCoordAt = 2;
    gl.projectionAt = glGetUniformLocation(gl.program, "projection");
    gl.textureOnAt = glGetUniformLocation(gl.program, "textureOn");
    gl.fogOnAt = glGetUniformLocation(gl.program, "fogOn");
    gl.fogColorAt = glGetUniformLocation(gl.program, "fogColor");
    gl.fogStartAt = glGetUniformLocation(gl.program, "fogStart");
    gl.fogEndAt = glGetUniformLocation(gl.program, "fogEnd");
    gl.samplerAt = glGetUniformLocation(gl.program, "sampler");
    glGenBuffers(1, &gl.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, gl.buffer);
    // Enabled once and left on, as this is the only program drawn with.
    for (GLuint a = 0; a < 3; a++) glEnableVertexAttribArray(a);
    glActiveTexture(GL_TEXTURE0);
    // unpackRgb leaves no padding between rows. With WebGL's default of 4, a row of 15 bytes would
    // be read as 16 and the image would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Set last, because from here on flush is allowed to draw.
    gl.started = true;
    return true;
}

void gl11Flush() { flush(); }
void gl11Finish() { flush(); }
GLenum gl11GetError() { return 0; }

// Flushes first so that what is collected shows in the pixels. Format and type are ignored, and
// the buffer must hold width * height * 4 bytes.
void gl11ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum, GLenum, GLvoid* pixels) {
    flush();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void gl11Begin(GLenum mode) {
    if (record(Op::Begin, mode)) return;
    // No flush here: many glBegin and glEnd pairs can share one batch while the state stays the
    // same.
    gl.inside = true;
    gl.mode = mode;
    gl.primitive.clear();
}

void gl11End() {
    if (record(Op::End)) return;
    std::vector<Vertex>& p = gl.primitive;
    // At most the first 8 corners are used, which is all that frontFacing has room for.
    if (gl.mode == GL_POLYGON && p.size() >= 3) polygon(p.data(), int(p.size() > 8 ? 8 : p.size()));
    // Each vertex from the third on makes a triangle with the two before it. Every second one has
    // its first two corners swapped to keep the winding: vertices 0 to 3 give 0-1-2 and 2-1-3. A
    // quad strip covers the same area this way.
    if ((gl.mode == GL_TRIANGLE_STRIP || gl.mode == GL_QUAD_STRIP) && p.size() >= 3)
        for (size_t i = 0; i + 2 < p.size(); i++) {
            Vertex t[3] = {p[i], p[i + 1], p[i + 2]};
            if (i % 2) std::swap(t[0], t[1]);
            polygon(t, 3);
        }
    if (gl.mode == GL_TRIANGLE_FAN && p.size() >= 3)
        for (size_t i = 1; i + 1 < p.size(); i++) {
            Vertex t[3] = {p[0], p[i], p[i + 1]};
            polygon(t, 3);
        }
    // Also throws away the vertices of an unfinished quad, triangle or line.
    p.clear();
    gl.inside = false;
}

// The three forms meet in vertex(), which does the recording, so they must not record for
// themselves.
void gl11Vertex2f(GLfloat x, GLfloat y) { vertex(x, y, 0); }
void gl11Vertex2i(GLint x, GLint y) { vertex(float(x), float(y), 0); }
void gl11Vertex3f(GLfloat x, GLfloat y, GLfloat z) { vertex(x, y, z); }

void gl11TexCoord2f(GLfloat s, GLfloat t) {
    if (record(Op::TexCoord, 0, 0, s, t)) return;
    gl.texCoord[0] = s;
    gl.texCoord[1] = t;
}

// Recorded by gl11Color4f with an alpha of 1.
void gl11Color3f(GLfloat r, GLfloat g, GLfloat b) { gl11Color4f(r, g, b, 1); }
void gl11Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    if (record(Op::Color, 0, 0, r, g, b, a)) return;
    // Colour is copied into each vertex as it comes, so changing it needs no flush.
    gl.color[0] = r, gl.color[1] = g, gl.color[2] = b, gl.color[3] = a;
}

void gl11MatrixMode(GLenum mode) {
    if (record(Op::MatrixMode, mode)) return;
    gl.matrixMode = mode;
}

void gl11LoadIdentity() {
    if (record(Op::LoadIdentity)) return;
    if (gl.matrixMode == GL_PROJECTION) flush();
    currentMatrix() = identity;
}

void gl11PushMatrix() {
    if (record(Op::Push)) return;
    std::vector<Matrix>& stack = gl.matrixMode == GL_PROJECTION ? gl.projection : gl.modelview;
    // The copy leaves the top matrix equal, so no flush is needed even for the projection. A push
    // beyond 32 matrices is ignored.
    if (stack.size() < 32) stack.push_back(stack.back());
}

void gl11PopMatrix() {
    if (record(Op::Pop)) return;
    std::vector<Matrix>& stack = gl.matrixMode == GL_PROJECTION ? gl.projection : gl.modelview;
    if (gl.matrixMode == GL_PROJECTION) flush();
    // The last matrix stays, however many pops come.
    if (stack.size() > 1) stack.pop_back();
}

void gl11Translatef(GLfloat x, GLfloat y, GLfloat z) {
    if (record(Op::Translate, 0, 0, x, y, z)) return;
    if (gl.matrixMode == GL_PROJECTION) flush();
    Matrix t = identity;
    t.m[12] = x, t.m[13] = y, t.m[14] = z;
    applyMatrix(t);
}

void gl11Rotatef(GLfloat degrees, GLfloat x, GLfloat y, GLfloat z) {
    if (record(Op::Rotate, 0, 0, degrees, x, y, z)) return;
    if (gl.matrixMode == GL_PROJECTION) flush();
    const float length = std::sqrt(x * x + y * y + z * z);
    // An axis of zero length has no direction, so the matrix is left as it was and the division
    // below is avoided.
    if (length == 0) return;
    x /= length, y /= length, z /= length;
    const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(radians)), s = float(std::sin(radians)), k = 1 - c;
    // Rotation about a unit axis. For 90 degrees about z, c = 0, s = 1 and k = 1, so m[1] = 1 and
    // m[4] = -1, and (1, 0, 0) turns to (0, 1, 0).
    Matrix r = identity;
    r.m[0] = x * x * k + c, r.m[4] = x * y * k - z * s, r.m[8] = x * z * k + y * s;
    r.m[1] = y * x * k + z * s, r.m[5] = y * y * k + c, r.m[9] = y * z * k - x * s;
    r.m[2] = x * z * k - y * s, r.m[6] = y * z * k + x * s, r.m[10] = z * z * k + c;
    applyMatrix(r);
}

void gl11Scalef(GLfloat x, GLfloat y, GLfloat z) {
    if (record(Op::Scale, 0, 0, x, y, z)) return;
    if (gl.matrixMode == GL_PROJECTION) flush();
    Matrix t = identity;
    t.m[0] = x, t.m[5] = y, t.m[10] = z;
    applyMatrix(t);
}

void gl11Enable(GLenum capability) {
    if (record(Op::Enable, capability)) return;
    setCapability(capability, true);
}

void gl11Disable(GLenum capability) {
    if (record(Op::Disable, capability)) return;
    setCapability(capability, false);
}

void gl11BlendFunc(GLenum source, GLenum destination) {
    if (record(Op::BlendFunc, source, destination)) return;
    // A repeated setting is left alone to keep the batch together.
    if (source == gl.blendSource && destination == gl.blendDestination) return;
    flush();
    gl.blendSource = source;
    gl.blendDestination = destination;
}

void gl11DepthMask(GLboolean write) {
    if (record(Op::DepthMask, write)) return;
    if (bool(write) == gl.depthWrite) return;
    flush();
    gl.depthWrite = write;
}

void gl11CullFace(GLenum face) {
    if (record(Op::CullFace, face)) return;
    flush();
    gl.cullFace = face;
}

void gl11PolygonMode(GLenum face, GLenum mode) {
    if (record(Op::PolygonMode, face, mode)) return;
    // No flush, because polygon() reads the mode as each polygon arrives: those already collected
    // are triangles or lines by now.
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK) gl.frontMode = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK) gl.backMode = mode;
}

void gl11Fogf(GLenum name, GLfloat value) {
    if (record(Op::Fogf, name, 0, value)) return;
    flush();
    if (name == GL_FOG_START) gl.fogStart = value;
    else if (name == GL_FOG_END) gl.fogEnd = value;
    else if (name == GL_FOG_DENSITY) gl.fogDensity = value;
    else if (name == GL_FOG_MODE) gl.fogMode = GLenum(value);
}

void gl11Fogi(GLenum name, GLint value) {
    if (record(Op::Fogi, name, GLenum(value))) return;
    flush();
    if (name == GL_FOG_MODE) gl.fogMode = GLenum(value);
    else gl11Fogf(name, float(value));
}

void gl11Fogfv(GLenum name, const GLfloat* values) {
    // Names other than the colour take one value, so only values[0] is read and gl11Fogf does the
    // recording.
    if (name != GL_FOG_COLOR) {
        gl11Fogf(name, values[0]);
        return;
    }
    if (record(Op::FogColor, 0, 0, values[0], values[1], values[2], values[3])) return;
    flush();
    std::memcpy(gl.fogColor, values, sizeof gl.fogColor);
}

void gl11Hint(GLenum, GLenum) {}

void gl11ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    if (record(Op::ClearColor, 0, 0, r, g, b, a)) return;
    // Goes straight to WebGL without a flush, since only glClear reads it.
    glClearColor(r, g, b, a);
}

void gl11ClearDepth(GLclampd depth) {
    if (record(Op::ClearDepth, 0, 0, float(depth))) return;
    glClearDepthf(float(depth));
}

void gl11Clear(GLbitfield mask) {
    if (record(Op::Clear, mask)) return;
    // What was given before the clear must be drawn before it, or it would appear on top of the
    // cleared picture.
    flush();
    // glClear obeys the depth mask, and WebGL may still hold the one from the last draw, so the
    // current one is sent first.
    glDepthMask(gl.depthWrite);
    glClear(mask);
}

void gl11Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    // The integers are kept as floats in the record, exact up to 16777216.
    if (record(Op::Viewport, 0, 0, float(x), float(y), float(width), float(height))) return;
    flush();
    glViewport(x, y, width, height);
}

void gl11NewList(GLuint list, GLenum mode) {
    // Lists do not nest while being recorded: a second glNewList is ignored until glEndList, and
    // so is list 0.
    if (gl.recordInto || list == 0) return;
    gl.recording = list;
    gl.executeWhileRecording = mode == GL_COMPILE_AND_EXECUTE;
    gl.recordInto = &gl.lists[list];
    gl.recordInto->clear();
}

void gl11EndList() {
    gl.recordInto = nullptr;
    gl.recording = 0;
}

void gl11CallList(GLuint list) {
    // Only the number is recorded, so an inner list is looked up at replay and a later
    // redefinition of it takes effect.
    if (record(Op::CallList, list)) return;
    auto it = gl.lists.find(list);
    if (it == gl.lists.end()) return;
    int& depth = gl.listDepth;
    // Stops a list that calls itself, directly or through others, after 64 levels.
    if (depth >= 64) return;
    // Besides limiting the nesting, a depth above 0 tells polygon() to cut quads along the other
    // diagonal, so it has to come back down after the loop.
    depth++;
    // Replay goes through the same functions as direct calls, so the matrices, colour and texture
    // in force now apply, and whatever the list changes stays changed afterwards.
    for (const Call& c : it->second) {
        const float* f = c.f;
        switch (c.op) {
        case Op::Begin: gl11Begin(c.e1); break;
        case Op::End: gl11End(); break;
        case Op::Vertex: vertex(f[0], f[1], f[2]); break;
        case Op::TexCoord: gl11TexCoord2f(f[0], f[1]); break;
        case Op::Color: gl11Color4f(f[0], f[1], f[2], f[3]); break;
        case Op::MatrixMode: gl11MatrixMode(c.e1); break;
        case Op::LoadIdentity: gl11LoadIdentity(); break;
        case Op::Push: gl11PushMatrix(); break;
        case Op::Pop: gl11PopMatrix(); break;
        case Op::Translate: gl11Translatef(f[0], f[1], f[2]); break;
        case Op::Rotate: gl11Rotatef(f[0], f[1], f[2], f[3]); break;
        case Op::Scale: gl11Scalef(f[0], f[1], f[2]); break;
        case Op::Enable: gl11Enable(c.e1); break;
        case Op::Disable: gl11Disable(c.e1); break;
        case Op::BlendFunc: gl11BlendFunc(c.e1, c.e2); break;
        case Op::DepthMask: gl11DepthMask(GLboolean(c.e1)); break;
        case Op::CullFace: gl11CullFace(c.e1); break;
        case Op::PolygonMode: gl11PolygonMode(c.e1, c.e2); break;
        case Op::Fogf: gl11Fogf(c.e1, f[0]); break;
        case Op::Fogi: gl11Fogi(c.e1, GLint(c.e2)); break;
        case Op::FogColor: gl11Fogfv(GL_FOG_COLOR, f); break;
        case Op::ClearColor: gl11ClearColor(f[0], f[1], f[2], f[3]); break;
        case Op::ClearDepth: gl11ClearDepth(f[0]); break;
        case Op::Clear: gl11Clear(c.e1); break;
        case Op::Viewport: gl11Viewport(GLint(f[0]), GLint(f[1]), GLsizei(f[2]), GLsizei(f[3])); break;
        case Op::CallList: gl11CallList(c.e1); break;
        case Op::BindTexture: gl11BindTexture(GL_TEXTURE_2D, c.e1); break;
        }
    }
    depth--;
}

GLuint gl11GenLists(GLsizei range) {
    const GLuint first = gl.nextList;
    // Reserves a run of numbers without making lists: from 1, a range of 3 returns 1 and the next
    // call returns 4.
    gl.nextList += GLuint(range);
    return first;
}

void gl11DeleteLists(GLuint list, GLsizei range) {
    for (GLsizei i = 0; i < range; i++) gl.lists.erase(list + GLuint(i));
}

void gl11BindTexture(GLenum, GLuint texture) {
    if (record(Op::BindTexture, texture)) return;
    if (texture == gl.boundTexture) return;
    flush();
    // Only the name is noted. WebGL is told when flush draws or when boundTexture prepares an
    // upload.
    gl.boundTexture = texture;
}

void gl11DeleteTextures(GLsizei count, const GLuint* textures) {
    // Collected triangles may still sample one of these textures, so they are drawn before it
    // goes.
    flush();
    for (GLsizei i = 0; i < count; i++) {
        auto it = gl.textures.find(textures[i]);
        if (it == gl.textures.end()) continue;
        if (it->second.object) glDeleteTextures(1, &it->second.object);
        gl.textures.erase(it);
    }
}

void gl11TexParameteri(GLenum, GLenum name, GLint value) {
    // Parameters take effect on the whole texture, so triangles collected under the old ones are
    // drawn first.
    flush();
    Texture* t = boundTexture();
    if (!t) return;
    if (name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) value = webWrap(value);
    if (name == GL_TEXTURE_MIN_FILTER) t->minFilter = value;
    glTexParameteri(GL_TEXTURE_2D, name, value);
}

void gl11GetTexLevelParameteriv(GLenum, GLint level, GLenum name, GLint* value) {
    const auto it = gl.textures.find(gl.boundTexture);
    const Texture* t = it == gl.textures.end() ? nullptr : &it->second;
    // For another level or name the caller's value is left untouched.
    if (!t || level != 0 || (name != GL_TEXTURE_WIDTH && name != GL_TEXTURE_HEIGHT)) return;
    *value = name == GL_TEXTURE_WIDTH ? t->width : t->height;
}

void gl11TexImage2D(GLenum, GLint level, GLint, GLsizei width, GLsizei height, GLint, GLenum format, GLenum,
                    const GLvoid* pixels) {
    flush();
    Texture* t = boundTexture();
    // Without a bound texture, pixels or a positive size nothing is loaded, and the size stored
    // before stays.
    if (!t || !pixels || width <= 0 || height <= 0) return;
    std::vector<uint8_t> rgb = unpackRgb(width, height, format, pixels);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Only level 0 sets the size, which textureUsable and glGetTexLevelParameteriv go by.
    if (level == 0) t->width = width, t->height = height;
}

void gl11PixelStorei(GLenum name, GLint value) {
    // Stored for unpackRgb only; WebGL's own alignment stays at 1. Other values are ignored.
    if (name == GL_UNPACK_ALIGNMENT && (value == 1 || value == 2 || value == 4 || value == 8)) gl.unpackAlignment = value;
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const double radians = fovy / 2 * 3.14159265358979323846 / 180;
    const double sine = std::sin(radians), depth = zFar - zNear;
    // Values that would divide by zero leave the matrix unchanged.
    if (depth == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    Matrix m = identity;
    // Half the angle counts: 90 degrees gives a cotangent of 1. With near 1 and far 3, m[10] = -2
    // and m[14] = -3, so eye z = -1 lands on depth -1 and z = -3 on 3 / 3 = 1.
    m.m[0] = float(cotangent / aspect);
    m.m[5] = float(cotangent);
    m.m[10] = float(-(zFar + zNear) / depth);
    m.m[11] = -1;
    m.m[14] = float(-2 * zNear * zFar / depth);
    m.m[15] = 0;
    if (gl.matrixMode == GL_PROJECTION) flush();
    applyMatrix(m);
}

void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    if (right == left || top == bottom) return;
    Matrix m = identity;
    // Maps left to -1 and right to 1: for 0 to 640, m[0] = 2 / 640 and m[12] = -1, so x = 320
    // lands on 0. Depth is only negated, as for a near of -1 and a far of 1.
    m.m[0] = float(2 / (right - left));
    m.m[5] = float(2 / (top - bottom));
    m.m[10] = -1;
    m.m[12] = float(-(right + left) / (right - left));
    m.m[13] = float(-(top + bottom) / (top - bottom));
    if (gl.matrixMode == GL_PROJECTION) flush();
    applyMatrix(m);
}

GLint gluBuild2DMipmaps(GLenum, GLint, GLsizei width, GLsizei height, GLenum format, GLenum, const void* data) {
    flush();
    Texture* t = boundTexture();
    if (!t || !data || width <= 0 || height <= 0) return 1;
    int w = mipmaps::powerOfTwoNear(width), h = mipmaps::powerOfTwoNear(height);
    // Stands if the query gives no answer.
    GLint largest = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    while (w > largest) w /= 2;
    while (h > largest) h /= 2;
    std::vector<uint8_t> image = unpackRgb(width, height, format, data);
    if (w != width || h != height) image = mipmaps::scale(image, width, height, w, h);
    // The size after scaling is kept, so glGetTexLevelParameteriv reports that and not the
    // caller's.
    t->width = w, t->height = h;
    // Runs until the 1 by 1 level is uploaded, as mipmapped filters need the full chain: 8 by 2
    // gives 8x2, 4x1, 2x1 and 1x1.
    for (int level = 0;; level++) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, image.data());
        if (w == 1 && h == 1) break;
        // Must come before w and h change, as it takes the size of the image being halved.
        image = mipmaps::halve(image, w, h);
        w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1;
    }
    return 0;
}
