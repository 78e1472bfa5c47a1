/*
 * Every path through the constructors counts once in used_id: a file goes to loadGLTexture, a data
 * file found nowhere yields an empty Texture with id 0, and a kind is painted by
 * generateTextureImage. Each success ends in upload, and each failure goes through reportFailure,
 * which prints the reason and keeps it.
 */
#include "gfx/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <iostream>
#include <vector>

#include "core/datafiles.h"
#include "gfx/textureimage.h"

uint32_t Texture::used_id = 0;
std::vector<std::string> Texture::failures;

Texture::Texture(const std::string& fileName) {
    loadGLTexture(fileName);
}

// A missing file is counted and reported here because the private constructor never reaches
// loadGLTexture.
std::unique_ptr<Texture> Texture::fromDataFile(const std::string& name) {
    if (std::optional<std::string> path = findDataFile(name)) return std::make_unique<Texture>(*path);
    ++used_id;
    reportFailure(missingDataFileMessage(name));
    return std::unique_ptr<Texture>(new Texture());
}

Texture::Texture(uint32_t kind) {
    generator(kind, 512);
}

Texture::~Texture() = default;

void Texture::reportFailure(const std::string& reason) {
    std::cout << "Texture: " << reason << '\n';
    failures.push_back(reason);
}

void Texture::apply() const {
    glBindTexture(GL_TEXTURE_2D, id);
}

void Texture::generator(uint32_t kind, uint32_t size) {
    ++used_id;
    const std::vector<uint8_t> image = generateTextureImage(kind, size);
    upload(static_cast<int>(size), static_cast<int>(size), GL_RGB, image.data());
}


// Leaves the new texture bound and stored with three components (RGB).
void Texture::upload(int width, int height, uint32_t format, const void* pixels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    id = name;
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, format, GL_UNSIGNED_BYTE, pixels);
}
