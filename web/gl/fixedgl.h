#pragma once
// The GL 1.x layer of the browser build: exactly the GL 1.x and GLU calls the demo makes, as
// declared by <GL/gl.h> and <GL/glu.h>, carried out on the current WebGL 2 context. Its shaders
// compute the fixed-function equations of GL 1.x: per-vertex lighting with colour material,
// specular and local viewer, linear fog from the eye distance, sphere-map texture generation,
// the texture matrix and the modulate texture function. Immediate mode and client arrays are
// streamed into buffers at each draw.
//
// Input outside that subset (another fog mode, a third light, quads from client arrays ...)
// records the GL error the call would raise in GL and names the call once on stderr.

// Compiles the shaders and makes the buffers, after the WebGL 2 context is made current and
// before the first GL 1.x call. Throws FatalError with the compiler's log.
void initFixedFunctionGL();
