// OpenGL 1.1 with GLU, as every platform provides it. Portable code includes
// this instead of the system headers.
#pragma once

#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#endif

#if defined(__EMSCRIPTEN__)
#include "platform/web/gl11.h" // our own on WebGL
#else
#include <GL/gl.h>
#include <GL/glu.h>
#endif

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif
#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif
