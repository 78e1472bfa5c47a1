#pragma once
// The fixed-function pipeline of GL 1.x in GLSL ES 3.00, one program for each set of features
// the state switches on: what is switched off is left out rather than branched around, which
// matters where fragments are shaded in software. Attribute locations: 0 position, 1 normal,
// 2 colour, 3 texture coordinates.
#include <string>

enum ShaderFeature : unsigned {
    FEATURE_LIGHTING = 1,       // per-vertex lighting, else the colour as given
    FEATURE_TEXTURING = 2,      // modulate by the texture through the texture matrix
    FEATURE_SPHERE_MAP_S = 4,   // with texturing: s, t generated from the eye-space reflection
    FEATURE_SPHERE_MAP_T = 8,
    FEATURE_FOG = 16,           // linear fog
    FEATURE_FLAT = 32,          // flat shading: the colour of the primitive's last vertex
};

// Per vertex: eye-space position, the GL 1.x lighting equation (two lights, colour material,
// specular with local viewer, no attenuation or spotlights: the demo sets neither), sphere-map
// texture generation and the texture matrix, and the fog distance.
std::string fixedFunctionVertexShader(unsigned features);
// Per fragment: flat or smooth colour, the modulate texture function, linear fog.
std::string fixedFunctionFragmentShader(unsigned features);
