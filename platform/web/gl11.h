// The part of OpenGL 1.1 and GLU that the intro draws with, for WebGL: the
// browser has no fixed-function pipeline, so platform/web/gl11.cpp keeps the
// matrices, the current colour, the display lists and the fog itself and
// sends triangles to WebGL. platform/gl.h includes this on the web; the
// names stay the usual ones through the macros below.
#pragma once

// gl11.cpp includes the GLES2 header as well. C++ accepts a typedef given twice if the type is the
// same, so those that both headers declare have to agree.
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;
typedef void GLvoid;

#ifndef GL_FALSE
// The GLES2 header defines these too, so the guards here and below skip them when it came first.
// Its include must therefore stay ahead of this one.
#define GL_FALSE 0
#define GL_TRUE 1
#endif
#ifndef GL_TRIANGLES
#define GL_LINES 0x0001
#define GL_TRIANGLES 0x0004
#define GL_TRIANGLE_STRIP 0x0005
#define GL_TRIANGLE_FAN 0x0006
#define GL_ZERO 0
#define GL_ONE 1
#define GL_SRC_COLOR 0x0300
#define GL_ONE_MINUS_SRC_COLOR 0x0301
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_DST_ALPHA 0x0304
#define GL_ONE_MINUS_DST_ALPHA 0x0305
#define GL_DST_COLOR 0x0306
#define GL_ONE_MINUS_DST_COLOR 0x0307
#define GL_FRONT 0x0404
#define GL_BACK 0x0405
#define GL_FRONT_AND_BACK 0x0408
#define GL_CULL_FACE 0x0B44
#define GL_DEPTH_TEST 0x0B71
#define GL_BLEND 0x0BE2
#define GL_TEXTURE_2D 0x0DE1
#define GL_UNPACK_ALIGNMENT 0x0CF5
#define GL_NICEST 0x1102
#define GL_UNSIGNED_BYTE 0x1401
#define GL_RGB 0x1907
#define GL_RGBA 0x1908
#define GL_NEAREST 0x2600
#define GL_LINEAR 0x2601
#define GL_LINEAR_MIPMAP_LINEAR 0x2703
#define GL_TEXTURE_MAG_FILTER 0x2800
#define GL_TEXTURE_MIN_FILTER 0x2801
#define GL_TEXTURE_WRAP_S 0x2802
#define GL_TEXTURE_WRAP_T 0x2803
#define GL_REPEAT 0x2901
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_COLOR_BUFFER_BIT 0x00004000
#endif
// OpenGL 1.1's own.
#define GL_QUADS 0x0007
// Names that GLES2 lacks. They reach only the gl11 functions, which turn them into something WebGL
// can do, and must not be passed on to WebGL.
#define GL_QUAD_STRIP 0x0008
#define GL_POLYGON 0x0009
// With GL_COMPILE calls are only recorded; with GL_COMPILE_AND_EXECUTE they also act at once.
#define GL_COMPILE 0x1300
#define GL_COMPILE_AND_EXECUTE 0x1301
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_FOG 0x0B60
#define GL_FOG_DENSITY 0x0B62
#define GL_FOG_START 0x0B63
#define GL_FOG_END 0x0B64
#define GL_FOG_MODE 0x0B65
#define GL_FOG_COLOR 0x0B66
#define GL_FOG_HINT 0x0C54
#define GL_EXP 0x0800
// Becomes clamping to the edge when set as a wrap mode.
#define GL_CLAMP 0x2900
// Blue comes first in memory; the upload swaps it with red.
#define GL_BGR_EXT 0x80E0
#define GL_TEXTURE_WIDTH 0x1000
#define GL_TEXTURE_HEIGHT 0x1001

#ifndef ESCAPEMENT_GL11_IMPLEMENTATION
// These macros turn the usual names into the gl11 functions. The implementation defines
// ESCAPEMENT_GL11_IMPLEMENTATION before including this header, so that its own glEnable or glClear
// reaches WebGL instead of calling back into itself. A new gl11 function needs a line here as well
// as its declaration.
#define glBegin gl11Begin
#define glEnd gl11End
#define glVertex2f gl11Vertex2f
#define glVertex2i gl11Vertex2i
#define glVertex3f gl11Vertex3f
#define glTexCoord2f gl11TexCoord2f
#define glColor3f gl11Color3f
#define glColor4f gl11Color4f
#define glMatrixMode gl11MatrixMode
#define glLoadIdentity gl11LoadIdentity
#define glPushMatrix gl11PushMatrix
#define glPopMatrix gl11PopMatrix
#define glTranslatef gl11Translatef
#define glRotatef gl11Rotatef
#define glScalef gl11Scalef
#define glEnable gl11Enable
#define glDisable gl11Disable
#define glBlendFunc gl11BlendFunc
#define glDepthMask gl11DepthMask
#define glCullFace gl11CullFace
#define glPolygonMode gl11PolygonMode
#define glFogf gl11Fogf
#define glFogi gl11Fogi
#define glFogfv gl11Fogfv
#define glHint gl11Hint
#define glClearColor gl11ClearColor
#define glClearDepth gl11ClearDepth
#define glClear gl11Clear
#define glViewport gl11Viewport
#define glNewList gl11NewList
#define glEndList gl11EndList
#define glCallList gl11CallList
#define glGenLists gl11GenLists
#define glDeleteLists gl11DeleteLists
#define glBindTexture gl11BindTexture
#define glDeleteTextures gl11DeleteTextures
#define glTexParameteri gl11TexParameteri
#define glGetTexLevelParameteriv gl11GetTexLevelParameteriv
#define glTexImage2D gl11TexImage2D
#define glPixelStorei gl11PixelStorei
#define glFlush gl11Flush
#define glFinish gl11Finish
#define glGetError gl11GetError
#define glReadPixels gl11ReadPixels
#endif

// Vertices count only between this and gl11End.
void gl11Begin(GLenum mode);
void gl11End();
void gl11Vertex2f(GLfloat x, GLfloat y);
void gl11Vertex2i(GLint x, GLint y);
void gl11Vertex3f(GLfloat x, GLfloat y, GLfloat z);
// Like the colour, it stays in force for all later vertices until it is set again.
void gl11TexCoord2f(GLfloat s, GLfloat t);
void gl11Color3f(GLfloat r, GLfloat g, GLfloat b);
void gl11Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void gl11MatrixMode(GLenum mode);
void gl11LoadIdentity();
// Works on the stack chosen by gl11MatrixMode, as do the other matrix calls and the two glu
// projections.
void gl11PushMatrix();
void gl11PopMatrix();
void gl11Translatef(GLfloat x, GLfloat y, GLfloat z);
// The angle is in degrees, and the axis need not have length 1.
void gl11Rotatef(GLfloat degrees, GLfloat x, GLfloat y, GLfloat z);
void gl11Scalef(GLfloat x, GLfloat y, GLfloat z);
void gl11Enable(GLenum capability);
void gl11Disable(GLenum capability);
void gl11BlendFunc(GLenum source, GLenum destination);
void gl11DepthMask(GLboolean write);
void gl11CullFace(GLenum face);
void gl11PolygonMode(GLenum face, GLenum mode);
void gl11Fogf(GLenum name, GLfloat value);
void gl11Fogi(GLenum name, GLint value);
// Reads four floats for GL_FOG_COLOR and one for other names.
void gl11Fogfv(GLenum name, const GLfloat* values);
// Does nothing.
void gl11Hint(GLenum target, GLenum mode);
void gl11ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void gl11ClearDepth(GLclampd depth);
void gl11Clear(GLbitfield mask);
void gl11Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
// Empties the list if it already exists. From here to gl11EndList the calls that can be recorded
// go into it.
void gl11NewList(GLuint list, GLenum mode);
void gl11EndList();
// A list that does not exist is passed over.
void gl11CallList(GLuint list);
GLuint gl11GenLists(GLsizei range);
void gl11DeleteLists(GLuint list, GLsizei range);
// The target is ignored here and in the other texture calls, which all work on GL_TEXTURE_2D.
void gl11BindTexture(GLenum target, GLuint texture);
void gl11DeleteTextures(GLsizei count, const GLuint* textures);
// Acts on the bound texture; with name 0 bound it has no effect.
void gl11TexParameteri(GLenum target, GLenum name, GLint value);
// GL_TEXTURE_WIDTH and GL_TEXTURE_HEIGHT of level 0, as it was loaded.
void gl11GetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value);
// internalFormat, border and type are ignored: pixels are read as bytes and stored as RGB. Rows
// must be padded as gl11PixelStorei last said.
void gl11TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                    GLenum format, GLenum type, const GLvoid* pixels);
// Only GL_UNPACK_ALIGNMENT has an effect, with 1, 2, 4 or 8; it starts at 4.
void gl11PixelStorei(GLenum name, GLint value);
void gl11Flush();
void gl11Finish();
// Returns 0 whatever happened before, so it cannot be used to find a failed call.
GLenum gl11GetError();
// RGBA bytes only, bottom row first.
void gl11ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);

// Multiplies the current matrix and does not replace it, so load the identity first for a fresh
// projection. The angle is in degrees.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top);
// Returns 0 when the levels were uploaded, and 1 when no texture is bound, data is null or a size
// is not positive.
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* data);

// For the web back-end: sets up the WebGL objects once the context is
// current, and sends what is collected to WebGL (before the browser shows
// the frame).
bool gl11Start();
