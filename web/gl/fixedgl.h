#pragma once
// The GL 1.x layer of the browser build: exactly the GL 1.x and GLU calls the demo makes, as
// declared by <GL/gl.h> and <GL/glu.h>, carried out on the current WebGL 2 context. Its shaders
// compute the fixed-function equations of GL 1.x: per-vertex lighting with colour material,
// specular and local viewer, linear fog from the eye distance, sphere-map texture generation,
// the texture matrix and the modulate texture function, in one program for each set of features
// the state switches on (web/gl/shaders.h). Immediate mode and client arrays are streamed into
// buffers at each draw.
//
// Input outside that subset (another fog mode, a third light, quads from client arrays ...)
// records the GL error the call would raise in GL and names the call once on stderr.

// State the demo sets that WebGL has too (blending, depth, viewport, the bound texture ...) is
// handed on at the next draw or clear, and draws and clears are dropped while the rasterizer
// discards: a fast-forward's passes make no WebGL call at all.
#include <cstddef>

// Makes the buffers, after the WebGL 2 context is made current and before the first GL 1.x
// call; after a lost context is restored, makes them again with every texture the demo made,
// from the pictures the layer keeps. The shaders are built at the first draw that needs them;
// one that does not build throws FatalError with the compiler's log.
void initFixedFunctionGL();

// What the layer knows of the WebGL context (its objects and the state last handed to it), as
// bytes without pointers. The rest of the layer's state is the demo's GL 1.x state, part of the
// demo's memory: a page that puts back the memory of another moment of the demo keeps these
// bytes as they are, since the context has not moved with it.
struct ContextBytes {
    void* data;
    size_t size;
};
ContextBytes fixedFunctionContext();
