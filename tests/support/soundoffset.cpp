// Where one recording of a sound starts against another: the lag, in samples, at which the second
// agrees best with the first (normalized cross-correlation over a second of sound from 0.1 s in).
// Used by the end-to-end tests to find where each decoder starts a video's sound.
//   soundoffset REFERENCE OTHER [MAX_LAG]   (raw mono signed 16-bit little-endian, one rate;
//                                            prints "LAG CORRELATION": LAG > 0 when OTHER is late)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<double> samples(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: soundoffset REFERENCE OTHER [MAX_LAG]\n");
        return 2;
    }
    const long maxLag = argc == 4 ? std::atol(argv[3]) : 4096;
    const std::vector<double> a = samples(argv[1]), b = samples(argv[2]);
    const long from = 4800, length = 48000;
    if (long(a.size()) < from + length || long(b.size()) < from + length + maxLag || from < maxLag) {
        std::fprintf(stderr, "soundoffset: %s or %s holds too little sound\n", argv[1], argv[2]);
        return 2;
    }
    long bestLag = 0;
    double best = -2;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (long i = from; i < from + length; ++i) {
            ab += a[i] * b[i + lag];
            aa += a[i] * a[i];
            bb += b[i + lag] * b[i + lag];
        }
        const double r = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    std::printf("%ld %.4f\n", bestLag, best);
    return 0;
}
