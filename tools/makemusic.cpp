// makemusic: composes the demo's soundtrack (generators/music.h) and writes it as a FastTracker 2
// module (XM 1.04).
//
// Usage: makemusic <output.xm>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "generators/music.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: makemusic <output.xm>\n";
        return 2;
    }
    try {
        const std::vector<uint8_t> module = composeModule();
        std::ofstream out(argv[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "makemusic: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
