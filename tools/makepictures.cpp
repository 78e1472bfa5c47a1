// Draws the demo's pictures (generators/pictures.h) into a directory: the six bitmaps and the
// black capture template.
//
//   makepictures <datadir>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "generators/pictures.h"

namespace {

bool save(const std::vector<uint8_t>& bytes, const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out) return true;
    std::cerr << "makepictures: cannot write " << path << '\n';
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: makepictures <datadir>\n";
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (const std::string& name : pictureNames()) ok = save(drawPicture(name), dir, name) && ok;
    return save(captureTemplate(800, 340), dir, "black_800_340.tga") && ok ? 0 : 1;
}
