/*
 * Checks that an XM module's declared sizes fit its bytes. xmLayoutDamage walks the header, the
 * patterns and the instruments, moving one offset by their size fields, and reports the first
 * place where the walk would need bytes past the end. xmFileDamage reads a file whole and hands
 * its bytes to xmLayoutDamage.
 */
#include "timeline/xmlayout.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const char* const ID = "Extended Module: ";
constexpr uint64_t MAX_PATTERNS = 256, MAX_INSTRUMENTS = 128, MAX_SAMPLES = 16;

// Little-endian fields at any offset; past the end they read as missing, not as bytes.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes(bytes) {}
    bool has(uint64_t at, uint64_t size) const { return at + size <= bytes.size(); }
    // There is no bounds check here: callers call has() on the span first.
    uint64_t u16(uint64_t at) const { return uint8_t(bytes[at]) | uint64_t(uint8_t(bytes[at + 1])) << 8; }
    uint64_t u32(uint64_t at) const { return u16(at) | u16(at + 2) << 16; }

private:
    const std::string& bytes;
};

} // namespace

std::string xmLayoutDamage(const std::string& bytes)
{
    const Reader r(bytes);
    const size_t idLength = std::strlen(ID);
    if (bytes.compare(0, idLength, ID) != 0) return "it is not an XM module (no \"Extended Module: \" at its start)";
    // The header-size field is at 60, and the pattern and instrument counts are at 70 and 72, all
    // within the 16 bytes checked next.
    uint64_t at = 60;
    // Declared past the end: where the walk would go next.
    auto cut = [&](uint64_t declared) {
        return "it is cut short: its headers declare at least " + std::to_string(declared) +
               " bytes of patterns, instruments and samples, and it holds " + std::to_string(bytes.size());
    };
    if (!r.has(at, 16)) return cut(at + 16);
    const uint64_t patterns = r.u16(70), instruments = r.u16(72);
    if (patterns > MAX_PATTERNS || instruments > MAX_INSTRUMENTS)
        return "its header declares " + std::to_string(patterns) + " patterns and " + std::to_string(instruments) +
               " instruments, more than an XM module holds (" + std::to_string(MAX_PATTERNS) + ", " +
               std::to_string(MAX_INSTRUMENTS) + ")";
    // The header size counts from its own field at 60, so a size of 276 puts the first pattern at
    // 336.
    at += r.u32(60);
    for (uint64_t p = 0; p < patterns; ++p) {
        if (!r.has(at, 9)) return cut(at + 9);
        // Each pattern is its header, sized by its first four bytes, plus the packed data whose
        // size sits at 7.
        at += r.u32(at) + r.u16(at + 7);
    }
    for (uint64_t i = 0; i < instruments; ++i) {
        if (!r.has(at, 29)) return cut(at + 29);
        const uint64_t headerSize = r.u32(at), samples = r.u16(at + 27);
        if (samples == 0) {
            at += headerSize;
            continue;
        }
        // 33 bytes is the least that holds the sample-header size read next, at bytes 29 to 32.
        if (samples > MAX_SAMPLES || headerSize < 33)
            return "instrument " + std::to_string(i + 1) + " declares " + std::to_string(samples) +
                   " samples in a header of " + std::to_string(headerSize) + " bytes, which no XM module has";
        if (!r.has(at, 33)) return cut(at + 33);
        const uint64_t sampleHeaderSize = r.u32(at + 29);
        at += headerSize;
        uint64_t data = 0;
        // The sample headers follow the instrument header, each starting with its data length, and
        // all the data comes after the last header.
        for (uint64_t s = 0; s < samples; ++s, at += sampleHeaderSize) {
            if (!r.has(at, 4)) return cut(at + 4);
            data += r.u32(at);
        }
        at += data;
    }
    // Ending exactly at the last byte passes, as does a module with bytes left after its end.
    return at <= bytes.size() ? "" : cut(at);
}

std::string xmFileDamage(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::string("it cannot be opened (") + std::strerror(errno) + ")";
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::string("it cannot be read (") + std::strerror(errno) + ")";
    return xmLayoutDamage(bytes);
}
