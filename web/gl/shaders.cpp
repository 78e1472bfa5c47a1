/*
 * Holds the GLSL ES 3.00 sources of the vertex and fragment shaders and specialises them for each
 * feature set. withFeatures puts the version line and one define per ShaderFeature bit in front of
 * a source, so the preprocessor removes whatever the bits switch off. The vertex shader passes
 * vColor to the fragment shader, and vTexCoord and vFogDistance as well when those features are
 * on. The two halves of one program therefore need the same bits, so that their varyings and their
 * SHADING qualifier agree.
 */
#include "web/gl/shaders.h"

namespace {

// Lighting and fog use the eye position divided by w, but gl_Position projects the undivided eye4.
// Shininess 0 takes a highlight of 1 because GLSL leaves pow(0, 0) undefined.
const char* const VERTEX_SHADER = R"(
precision highp float;

layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aTexCoord;

uniform mat4 uModelview;
uniform mat4 uProjection;
#if LIGHTING || SPHERE_MAP_S || SPHERE_MAP_T
uniform mat3 uNormalMatrix;
#endif

SHADING out vec4 vColor;

#if LIGHTING
uniform bool uLightOn[2];
uniform vec4 uLightAmbient[2];
uniform vec4 uLightDiffuse[2];
uniform vec4 uLightSpecular[2];
uniform vec4 uLightPosition[2];   // eye space, as glLight stored it
uniform vec4 uSceneAmbient;
uniform bool uLocalViewer;
uniform bool uColorAmbient;       // colour material: the current colour is the ambient,
uniform bool uColorDiffuse;       // the diffuse reflectance, or both
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialSpecular;
uniform vec4 uMaterialEmission;
uniform float uShininess;

// c = e + a * a_scene + sum over lights of (a * a_l + (n . l) d * d_l + f (n . h)^s s_m * s_l),
// every dot product clamped at 0 and f = 0 where the light does not reach the surface. The
// normal is used as transformed, not renormalised: GL_NORMALIZE is off.
vec4 litColor(vec3 eye, vec3 n)
{
    vec4 ambient = uColorAmbient ? aColor : uMaterialAmbient;
    vec4 diffuse = uColorDiffuse ? aColor : uMaterialDiffuse;
    vec3 c = uMaterialEmission.rgb + ambient.rgb * uSceneAmbient.rgb;
    vec3 toEye = uLocalViewer ? normalize(-eye) : vec3(0.0, 0.0, 1.0);
    for (int i = 0; i < 2; ++i) {
        if (!uLightOn[i]) continue;
        vec4 p = uLightPosition[i];
        vec3 toLight = normalize(p.w == 0.0 ? p.xyz : p.xyz / p.w - eye);
        float nDotL = max(dot(n, toLight), 0.0);
        c += ambient.rgb * uLightAmbient[i].rgb + nDotL * diffuse.rgb * uLightDiffuse[i].rgb;
        if (nDotL > 0.0) {
            float nDotH = max(dot(n, normalize(toLight + toEye)), 0.0);
            float highlight = uShininess == 0.0 ? 1.0 : pow(nDotH, uShininess);
            c += highlight * uMaterialSpecular.rgb * uLightSpecular[i].rgb;
        }
    }
    return clamp(vec4(c, diffuse.a), 0.0, 1.0);
}
#endif

#if TEXTURING
uniform mat4 uTextureMatrix;
out vec4 vTexCoord;
#endif

#if FOG
out float vFogDistance;
#endif

void main()
{
    vec4 eye4 = uModelview * aPosition;
    vec3 eye = eye4.xyz / eye4.w;
#if LIGHTING
    vColor = litColor(eye, uNormalMatrix * aNormal);
#else
    vColor = clamp(aColor, 0.0, 1.0);
#endif

#if TEXTURING
    vec4 texCoord = aTexCoord;
#if SPHERE_MAP_S || SPHERE_MAP_T
    // Sphere map: the eye-space reflection r of the view direction about the normal,
    // m = 2 |r + (0, 0, 1)|, s = r.x / m + 1/2, t = r.y / m + 1/2.
    vec3 n = uNormalMatrix * aNormal;
    vec3 u = normalize(eye);
    vec3 r = u - 2.0 * n * dot(n, u);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
#if SPHERE_MAP_S
    texCoord.s = r.x / m + 0.5;
#endif
#if SPHERE_MAP_T
    texCoord.t = r.y / m + 0.5;
#endif
#endif
    vTexCoord = uTextureMatrix * texCoord;
#endif

#if FOG
    // GL lets the eye distance be approximated by |z| in eye space, and the native references
    // are drawn so: the radial distance puts the fogged frames 35 dB away from them.
    vFogDistance = abs(eye.z);
#endif
    gl_Position = uProjection * eye4;
    gl_PointSize = 1.0;
}
)";

// textureProj divides s and t by q before sampling. The fog factor runs from 1 at uFogStart to 0
// at uFogEnd: with start 10, end 30 and distance 25, f = 0.25, so the fragment is three quarters
// fog colour. Alpha is left as vColor times the texture.
const char* const FRAGMENT_SHADER = R"(
precision highp float;

SHADING in vec4 vColor;
#if TEXTURING
in vec4 vTexCoord;
uniform sampler2D uTexture;
#endif
#if FOG
in float vFogDistance;
uniform vec4 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
#endif

out vec4 fragColor;

void main()
{
    vec4 color = vColor;
#if TEXTURING
    // Modulate; the textures are RGB, so their alpha is 1.
    color *= textureProj(uTexture, vTexCoord.xyw);
#endif
#if FOG
    float f = clamp((uFogEnd - vFogDistance) / (uFogEnd - uFogStart), 0.0, 1.0);
    color.rgb = mix(uFogColor.rgb, color.rgb, f);
#endif
    fragColor = color;
}
)";

std::string withFeatures(const char* body, unsigned features)
{
    // Every flag is defined to 1 or 0: features 5, lighting plus sphere-map s, gives LIGHTING 1,
    // TEXTURING 0 and SPHERE_MAP_S 1, and the sphere map still drops out because it sits inside
    // the TEXTURING block.
    auto flag = [&](const char* name, unsigned feature) {
        return std::string("#define ") + name + ((features & feature) ? " 1\n" : " 0\n");
    };
    // The version line must come first, before any define. FEATURE_FLAT makes SHADING the flat
    // qualifier on vColor; otherwise it is empty and the colour is interpolated smoothly.
    return std::string("#version 300 es\n") + flag("LIGHTING", FEATURE_LIGHTING) + flag("TEXTURING", FEATURE_TEXTURING) +
           flag("SPHERE_MAP_S", FEATURE_SPHERE_MAP_S) + flag("SPHERE_MAP_T", FEATURE_SPHERE_MAP_T) +
           flag("FOG", FEATURE_FOG) + ((features & FEATURE_FLAT) ? "#define SHADING flat\n" : "#define SHADING\n") + body;
}

} // namespace

// This must be given the same features as the fragment shader it is linked with.
std::string fixedFunctionVertexShader(unsigned features)
{
    return withFeatures(VERTEX_SHADER, features);
}

// The SHADING qualifier here has to match the vertex shader's for the link to succeed.
std::string fixedFunctionFragmentShader(unsigned features)
{
    return withFeatures(FRAGMENT_SHADER, features);
}
