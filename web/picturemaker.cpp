// The page's pictures worker (web/page/picturesworker.js) drives this: the demo's bitmaps from
// the same code as the build's (generators/pictures.h), and the procedural texture that takes
// longest to paint (gfx/textureimage.h), which the demo's build then takes as made.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/perlinnoise.h"
#include "generators/pictures.h"
#include "gfx/textureimage.h"

namespace {

std::vector<std::string> names = pictureNames();
std::vector<uint8_t> made;

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int pictures_count()
{
    return int(names.size());
}

EMSCRIPTEN_KEEPALIVE const char* pictures_name(int picture)
{
    return names[size_t(picture)].c_str();
}

// Draws the picture, a BMP file at pictures_made() of pictures_size() bytes until the next call.
EMSCRIPTEN_KEEPALIVE void pictures_draw(int picture)
{
    made = drawPicture(names[size_t(picture)]);
}

// Paints a procedural texture of the demo's (seeded noise, as the demo seeds it), into the same place.
EMSCRIPTEN_KEEPALIVE void pictures_texture(uint32_t kind, uint32_t size)
{
    reseed(2);
    made = generateTextureImage(kind, size);
}

EMSCRIPTEN_KEEPALIVE const uint8_t* pictures_made()
{
    return made.data();
}

EMSCRIPTEN_KEEPALIVE uint32_t pictures_size()
{
    return uint32_t(made.size());
}

} // extern "C"
