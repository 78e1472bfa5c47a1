/*
 * Holds the view rectangle and the lighting and blending toggles as globals, and sets the
 * fixed-function GL state that the scenes draw with. resizeGLScene letterboxes the view inside the
 * window and sets the projection and modelview matrices. initGLstuff sets up texturing, depth,
 * culling, fog, materials, the blend function and two lights. It calls applyBlend and applyLight,
 * so the toggles' values at that time decide the starting state, and the key handlers call the
 * same two functions after flipping a toggle.
 */
#include "app/glstate.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "app/settings.h"

uint32_t current_view_x = 0;
uint32_t current_view_y = 0;
uint32_t current_view_width = 0;
uint32_t current_view_height = 0;

bool light = true;
bool blend = true;

void resizeGLScene(int width, int height)
{
    // Keeps a zero height out of the viewport and out of the centring arithmetic.
    if (height == 0) height = 1;
    int x = 0, y = 0, w = width, h = height;
    // A window exactly the view's size is filled; any other size takes a height from the width.
    // For example, width 1280 at aspect 2.35 with pixel aspect 1.2 gives h = 653, and a window 800
    // high gives y = (800 - 653) / 2 = 73.
    if (uint32_t(height) != view_height || uint32_t(width) != view_width) {
        h = int((long double)width / view_aspect * pixel_aspect_width);
        y = (height - h) / 2;
    }
    current_view_x = uint32_t(x);
    current_view_y = uint32_t(y);
    current_view_width = uint32_t(w);
    current_view_height = uint32_t(h);
    glViewport(x, y, w, h);

    // The aspect is the view's, not w/h, so the picture keeps its shape on wide pixels.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is at 0.1 and the far plane at 200, in eye units.
    gluPerspective(60.0, view_aspect, 0.1, 200.0);
    glMatrixMode(GL_MODELVIEW);
    // Leaves the modelview matrix at the identity for whatever draws next.
    glLoadIdentity();
}

void applyLight()
{
    if (light) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
}

void applyBlend()
{
    // Blending and depth testing are always set opposite to each other.
    if (blend) {
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }
}

void fogSetup()
{
    const GLfloat fogColor[] = {0.7f, 0.7f, 0.9f, 1.0f};
    // Linear fog uses only the start and end distances; the density value takes effect only in the
    // exponential modes.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_DENSITY, 0.085f);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 20.0f);
}

// Given while the modelview matrix is the identity: the position is in eye space.
static void setLight(GLenum light, const GLfloat* diffuse, const GLfloat* position, const GLfloat* specular)
{
    const GLfloat ambient[] = {0.0f, 0.0f, 0.1f, 0.3f};
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPECULAR, specular);
    glEnable(light);
}

void initGLstuff()
{
    glEnable(GL_TEXTURE_2D);
    // Only the generation mode is set here; this function does not enable texture coordinate
    // generation.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glShadeModel(GL_FLAT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_CULL_FACE);
    fogSetup();
    glEnable(GL_COLOR_MATERIAL);
    // From here on glColor sets the ambient and diffuse material of front faces.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);

    const GLfloat specular[] = {0.7f, 0.5f, 0.2f, 1.0f};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMateriali(GL_FRONT, GL_SHININESS, 56);

    applyBlend();
    applyLight();
    // Specular highlights are computed from the real direction to the eye rather than along the
    // view axis.
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);

    const GLfloat diffuse0[] = {0.5f, 0.5f, 1.0f, 1.0f};
    const GLfloat position0[] = {20.0f, 5.0f, 1.0f, 1.0f};
    const GLfloat specular0[] = {0.7f, 0.5f, 0.2f, 1.0f};
    // A w of 1 in the positions makes both lights point lights rather than directional ones.
    setLight(GL_LIGHT0, diffuse0, position0, specular0);
    const GLfloat diffuse1[] = {0.0f, 0.0f, 1.0f, 1.0f};
    const GLfloat position1[] = {-20.0f, -5.0f, 1.0f, 1.0f};
    const GLfloat specular1[] = {0.1f, 0.1f, 0.7f, 1.0f};
    setLight(GL_LIGHT1, diffuse1, position1, specular1);

    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    // Additive blending: with the current alpha of 0.5, each blended layer adds half of its
    // colour.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    // Turns t into -t, so images loaded top row first appear upright.
    glMatrixMode(GL_TEXTURE);
    // The rotation alone would turn (s, t) into (-s, -t); the scale that follows turns s back.
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glScalef(-1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}
