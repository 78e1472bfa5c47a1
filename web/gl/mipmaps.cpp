/*
 * Converts the demo's RGB or BGR texture into the chain of mipmap levels that gluBuild2DMipmaps
 * uploads. mipChain checks the size and the row alignment, then unpacks the padded rows into
 * tightly packed RGB. It then calls halve, a rounded 2 x 2 box filter, on each new level until the
 * level is 1 x 1.
 */
#include "web/gl/mipmaps.h"

namespace {

bool powerOfTwo(int n)
{
    // n & (n - 1) clears the lowest set bit, so the result is zero only for powers of two: 8 & 7 =
    // 0, but 6 & 5 = 4.
    return n > 0 && (n & (n - 1)) == 0;
}

MipLevel halve(const MipLevel& from)
{
    MipLevel to;
    to.width = from.width / 2;
    to.height = from.height / 2;
    to.rgb.resize(size_t(to.width) * to.height * 3);
    auto at = [&](int x, int y, int c) { return int(from.rgb[(size_t(y) * from.width + x) * 3 + c]); };
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                at(2 * x + 1, 2 * y + 1, c);
                // Adding 2 rounds the average to the nearest value: 1, 2, 2, 2 sum to 7, and (7 +
                // 2) / 4 = 2.
                to.rgb[(size_t(y) * to.width + x) * 3 + c] = uint8_t((sum + 2) / 4);
            }
    return to;
}

} // namespace

std::vector<MipLevel> mipChain(int width, int height, bool bgr, int rowAlignment, const uint8_t* pixels,
                               std::string& error)
{
    if (!powerOfTwo(width) || height != width) {
        error = std::to_string(width) + " x " + std::to_string(height) +
                " is not a square of a power of two; mipmaps are built for such images only";
        return {};
    }
    if (rowAlignment != 1 && rowAlignment != 2 && rowAlignment != 4 && rowAlignment != 8) {
        error = "row alignment " + std::to_string(rowAlignment) + " is not 1, 2, 4 or 8";
        return {};
    }
    MipLevel level{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    // Each row's byte count is rounded up to the alignment: width 2 has 6 bytes of texels per row,
    // and its stride is 8 at alignment 4.
    const size_t stride = (size_t(width) * 3 + rowAlignment - 1) / rowAlignment * rowAlignment;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* in = pixels + y * stride + size_t(x) * 3;
            uint8_t* out = &level.rgb[(size_t(y) * width + x) * 3];
            out[0] = in[bgr ? 2 : 0];
            out[1] = in[1];
            out[2] = in[bgr ? 0 : 2];
        }
    std::vector<MipLevel> chain{level};
    while (chain.back().width > 1) chain.push_back(halve(chain.back()));
    return chain;
}
