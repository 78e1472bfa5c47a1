#pragma once
// The demo's pictures: the group logo, the title, a dust speck, three ornament layers for the
// panels, and the black capture template. The build writes them into ./data (tools/makepictures);
// the page draws the same bytes in a worker from this same code.
//
// Everything is drawn from geometry: strokes are rendered from their exact distance to each
// pixel (anti-aliased, with bevel and glow), so the output is the same on every build, natively
// and in WebAssembly. The panels add these pictures at one tenth of their brightness over dark
// backgrounds, which is why the ornaments are bright, fine lines on black.
#include <cstdint>
#include <string>
#include <vector>

// The bitmaps the demo shows, in the order the demo's start-up loads them.
std::vector<std::string> pictureNames();
// One of them as a 24-bit BMP file; empty for a name not among them.
std::vector<uint8_t> drawPicture(const std::string& name);
// The capture template: an uncompressed 24-bit true-colour TGA file, all black.
std::vector<uint8_t> captureTemplate(int width, int height);
