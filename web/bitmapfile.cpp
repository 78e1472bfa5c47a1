// Bitmap files read with stb_image: the browser's half of Texture (the native one reads them
// with SDL, gfx/bitmapfile.cpp). Rows are handed over as SDL hands them: top row first, each
// padded to 4 bytes, GL's default unpack alignment.
#include "gfx/texture.h"

#include <GL/gl.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb_image.h>

#include <cstring>
#include <vector>

void Texture::loadGLTexture(const std::string& fileName)
{
    ++used_id;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info(fileName.c_str(), &width, &height, &channels)) {
        reportFailure("cannot load bitmap " + fileName + ": " + stbi_failure_reason());
        return;
    }
    if (channels != 3) {
        reportFailure("bitmap " + fileName + " has " + std::to_string(channels * 8) + " bits per pixel, not 24");
        return;
    }
    stbi_uc* pixels = stbi_load(fileName.c_str(), &width, &height, &channels, 3);
    if (!pixels) {
        reportFailure("cannot load bitmap " + fileName + ": " + stbi_failure_reason());
        return;
    }
    const size_t row = size_t(width) * 3, stride = (row + 3) / 4 * 4;
    std::vector<uint8_t> rows(stride * size_t(height));
    for (int y = 0; y < height; ++y) std::memcpy(&rows[y * stride], pixels + y * row, row);
    stbi_image_free(pixels);
    upload(width, height, GL_RGB, rows.data());
}
