// Writes what the demo computes through long double into DIR, one NAME.bin per item, for
// longdouble_test.js to compare between the native build (x87 80-bit extended precision) and
// WebAssembly (128-bit IEEE quadruple precision in software): the procedural textures, the
// fields' patterns and their simulation, the sine field over time, the capture clock's script
// positions and the view heights the window derives.
//
//   extendednumbers DIR
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/settings.h"
#include "core/clock.h"
#include "core/perlinnoise.h"
#include "gfx/textureimage.h"
#include "math/precalcrandom.h"
#include "math/random.h"
#include "scene/field.h"
#include "scene/movingfield.h"
#include "timeline/musicclock.h"
#include "timeline/runflags.h"

namespace {

std::string dir;

template <typename T>
void write(const std::string& name, const std::vector<T>& values)
{
    const std::string file = dir + "/" + name + ".bin";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(values.data(), sizeof(T), values.size(), f) != values.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "extendednumbers: cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

// The heights of a padded field.
std::vector<float> heights(const Field& field)
{
    std::vector<float> z;
    for (size_t i = 2; i < field.positions.size(); i += 3) z.push_back(field.positions[i]);
    return z;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: extendednumbers DIR\n");
        return 2;
    }
    dir = argv[1];
    setRunSeed(7);
    PrecalcRandom tables;
    precalcRandom = &tables;
    reseed(2);

    for (uint32_t kind = 1; kind <= 7; ++kind) write("texture" + std::to_string(kind), generateTextureImage(kind, 512));

    Field field(0.4f, 0.7f, 0.25f, 0.7f);
    for (int pattern = 1; pattern <= 10; ++pattern) {
        field.reset(pattern);
        write("field-pattern" + std::to_string(pattern), heights(field));
    }
    // Simulated from the patterns the demo starts and resets the field with.
    for (int pattern : {9, 10}) {
        field.reset(pattern);
        for (int step = 0; step < 500; ++step) field.idle(40.0f);
        write("field-pattern" + std::to_string(pattern) + "-500-steps", heights(field));
    }

    MovingField waves(0u, 0.3f, 0.6f, 0.1f, 0.7f);
    std::vector<float> wave;
    for (int64_t t : {0, 1, 40, 1234, 56789, 100000, 167960}) {
        globalTime = t;
        waves.reset(0.0f);
        wave.insert(wave.end(), waves.m_position().begin(), waves.m_position().end());
    }
    write("movingfield-sine", wave);

    writeScreenShotMode = true;
    std::vector<int64_t> positions;
    for (globalTime = 0; globalTime <= 170000; ++globalTime) positions.push_back(scriptPosition(0));
    write("script-positions", positions);

    std::vector<uint32_t> viewHeights;
    for (float aspect : {2.35f, 1.85f, 16.0f / 9.0f, 2.0f}) {
        view_aspect = aspect;
        for (screen_width = 4; screen_width <= 4096; screen_width += 2) {   // what a video takes
            deriveViewGeometry(false);
            viewHeights.push_back(view_height);
            deriveVideoGeometry();
            viewHeights.push_back(view_height);
        }
    }
    write("view-heights", viewHeights);
    return 0;
}
