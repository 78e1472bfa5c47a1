/*
 * Draws film grain with two meshes: mesh 0 is a sheet showing one of textureCount noise textures,
 * cycling one step per render, and mesh 1 is a speck drawn a random number of times at random
 * places. The noise textures and the speck texture come from makeFrame, either all at once or one
 * per call, and they must exist before render. The ISO presets set the sheet's colour and
 * trashAmount, which sets the speck count.
 */
#include "filters/grain.h"

#include <GL/gl.h>

#include "gfx/textureimage.h"
#include "math/precalcrandom.h"

Grain::Grain() : Grain(Stepwise{})
{
    // makeFrame returns false only once the speck is loaded, so all grain frames and the speck
    // exist afterwards.
    while (makeFrame()) {}
}

Grain::Grain(Stepwise)
{
    textures.reserve(textureCount);
    meshes.push_back(std::make_unique<Mesh>(RECTANGLE, SHEET_SIZE));
    auto speck = std::make_unique<Mesh>(RECTANGLE, SPECK_SIZE);
    speck->color(1.0f, 1.0f, 1.0f, 1.0f);
    meshes.push_back(std::move(speck));

    motionBlur = false;
    defaultISO();
}

bool Grain::makeFrame()
{
    // The grain frames come first, one per call; after them, one call loads the speck.
    if (textures.size() < textureCount) {
        textures.push_back(std::make_unique<Texture>(static_cast<uint32_t>(TEXTURE_RANDOM)));
        // Mesh 0 gets a texture as soon as the first frame exists; render() then switches it each
        // frame.
        if (textures.size() == 1) meshes[0]->texture(textures[0].get());
        return true;
    }
    if (trashTexture) return false;
    trashTexture = Texture::fromDataFile("roska.bmp");
    meshes[1]->texture(trashTexture.get());
    return true;
}

void Grain::render()
{
    render(0);
}

void Grain::render(uint32_t /*sample*/)
{
    meshes[0]->texture(textures[currentTexture].get());
    glPushMatrix();
    glTranslatef(position.x(), position.y(), position.z());
    meshes[0]->render(1.0f);
    // With trashAmount 4, a draw of 18 gives 2 specks, and draws up to 16 give none because the
    // loop never runs. With 40, each draw adds 20.
    const int specks = static_cast<int>(precalcRandom->next(20)) - (20 - trashAmount);
    for (int k = 0; k < specks; ++k)
        renderTrash();
    glPopMatrix();

    currentTexture += 1;
    // Wraps after the last frame, so the grain frames repeat in order.
    if (currentTexture >= textureCount)
        currentTexture = 0;
}

void Grain::defaultISO()
{
    ISO400();
}

void Grain::ISO400()
{
    color(0.2f, 0.15f, 0.05f, 0.5f);
    trashAmount = 4;
}

void Grain::ISO800()
{
    color(0.5f, 0.35f, 0.07f, 0.5f);
    trashAmount = 10;
}

void Grain::ISO1600()
{
    color(1.0f, 0.7f, 0.3f, 0.5f);
    trashAmount = 20;
}

void Grain::ISO3200()
{
    color(1.0f, 1.0f, 0.7f, 0.5f);
    trashAmount = 40;
}

void Grain::renderTrash()
{
    // x is drawn before y; the speck stays inside the band the grain sheet covers.
    const float x = static_cast<float>(precalcRandom->next(100) * 0.055 - 2.525);
    const float y = static_cast<float>(precalcRandom->next(100) * 0.03 - 1.5);
    glPushMatrix();
    glTranslatef(x, y, 0.0f);
    meshes[1]->render(1.0f);
    glPopMatrix();
}
