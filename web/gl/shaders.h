#pragma once
// The fixed-function pipeline of GL 1.x as one GLSL ES 3.00 program. Attribute locations are
// bound by the layer: 0 position, 1 normal, 2 colour, 3 texture coordinates.

// Per vertex: eye-space position, the GL 1.x lighting equation (two lights, colour material,
// specular with local viewer, no attenuation or spotlights: the demo sets neither), sphere-map
// texture generation and the texture matrix, and the fog distance.
extern const char* const FIXED_FUNCTION_VERTEX_SHADER;
// Per fragment: flat or smooth colour, the modulate texture function, linear fog.
extern const char* const FIXED_FUNCTION_FRAGMENT_SHADER;
