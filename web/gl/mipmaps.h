#pragma once
// The mipmap chain gluBuild2DMipmaps uploads, computed without GL so that it can be checked
// against GLU's own: level 0 is the image, each further level averages 2 x 2 texels of the one
// before, rounded, down to 1 x 1.
#include <cstdint>
#include <string>
#include <vector>

struct MipLevel {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // rows bottom-up as GL numbers them, packed without padding
};

// `pixels`: width x height texels of 3 bytes in (R, G, B) order, or (B, G, R) with bgr, each row
// padded to a multiple of `rowAlignment` bytes (GL_UNPACK_ALIGNMENT). Square power-of-two sizes
// only, which is all the demo has; anything else leaves `error` saying why and gives no levels.
std::vector<MipLevel> mipChain(int width, int height, bool bgr, int rowAlignment, const uint8_t* pixels,
                               std::string& error);
