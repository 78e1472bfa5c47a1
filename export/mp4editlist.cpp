/*
 * Rewrites the sound track's edit list, the track's duration and the movie's duration of a
 * finished MP4, all in place. The moov box is found by walking the top-level box headers with
 * pread and is read whole into memory. It is patched through child() and field() lookups that
 * bound every read by the enclosing box, then written back at the same offset with one pwrite.
 * Only values of each field's existing width are written, so no box size or file offset changes.
 */
#include "export/mp4editlist.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gst/gst.h>

namespace {

// Big-endian, as MP4 numbers are: the bytes 01 02 read as 0x0102, which is 258.
uint64_t readBig(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// The inverse of readBig, with the lowest byte written last; bits above bytes × 8 are dropped, so
// callers check a value's width before writing it.
void writeBig(uint8_t* p, int bytes, uint64_t v)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
}

// A box (atom) inside `data`: where its content starts and ends.
struct Box {
    // end 0 means no box was found; a found box ends at least 8 bytes past its start, so its end
    // is never 0.
    size_t content = 0, end = 0;
    bool valid() const { return end != 0; }
};

// The first box of `type` among the boxes from `at` to `end`.
Box child(const std::vector<uint8_t>& data, size_t at, size_t end, const char* type)
{
    // A size of 1 means a 64-bit size follows the type. A size smaller than its header, or one
    // that runs past end, stops the search as if there were no such box, so at never leaves the
    // range.
    while (at + 8 <= end) {
        uint64_t size = readBig(&data[at], 4);
        size_t header = 8;
        if (size == 1 && at + 16 <= end) {
            size = readBig(&data[at + 8], 8);
            header = 16;
        }
        if (size < header || size > end - at) return {};
        if (std::memcmp(&data[at + 4], type, 4) == 0) return {at + header, at + size};
        at += size;
    }
    return {};
}

// A full box's field after its version and flags: 32 bits in version 0, `wide` bits in 1.
struct Field {
    size_t at = 0;
    int bytes = 0;
};
// The offsets count from the byte after version and flags. The field is wide bytes in version 1
// and 4 bytes otherwise, and there is none when the box is missing or too short to hold it.
std::optional<Field> field(const std::vector<uint8_t>& data, Box box, size_t offset0, size_t offset1, int wide)
{
    if (!box.valid() || box.content + 4 > box.end) return std::nullopt;
    const bool v1 = data[box.content] == 1;
    const Field f{box.content + 4 + (v1 ? offset1 : offset0), v1 ? wide : 4};
    if (f.at + size_t(f.bytes) > box.end) return std::nullopt;
    return f;
}

// The durations of mvhd, tkhd and mdhd, and mdhd's time scale, after version and flags.
std::optional<Field> duration(const std::vector<uint8_t>& data, Box box, const char* type)
{
    // For mvhd and mdhd, creation time, modification time and time scale come first: 4+4+4 = 12
    // bytes in version 0 and 8+8+4 = 20 in version 1. For tkhd, the track ID and reserved word
    // bring this to 16 and 24.
    if (std::strcmp(type, "mvhd") == 0 || std::strcmp(type, "mdhd") == 0) return field(data, box, 12, 20, 8);
    return field(data, box, 16, 24, 8);   // tkhd: times, track ID and a reserved word first
}
std::optional<Field> timeScale(const std::vector<uint8_t>& data, Box box) { return field(data, box, 8, 16, 4); }

} // namespace

std::string signalSoundPriming(const std::string& path, uint32_t priming, uint32_t rate, int64_t lengthNs)
{
    // Opened read-write because the patched index is written back through the same descriptor.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::string("it cannot be opened (") + std::strerror(errno) + ")";
    // The index: mp4mux writes it in front of the data or behind it.
    std::vector<uint8_t> moov;
    off_t moovAt = 0;
    // Only top-level boxes are visited; the 16-byte read also covers a 64-bit size. The walk ends
    // at the end of the file or on a size below 8, and a moov of 64 MiB or more is not read.
    for (off_t at = 0;;) {
        uint8_t header[16];
        const ssize_t got = pread(fd, header, sizeof header, at);
        if (got < 8) break;
        uint64_t size = readBig(header, 4);
        if (size == 1 && got == 16) size = readBig(header + 8, 8);
        if (size < 8) break;
        if (std::memcmp(header + 4, "moov", 4) == 0 && size < (64u << 20)) {
            moov.resize(size);
            moovAt = at;
            if (pread(fd, moov.data(), size, at) != ssize_t(size)) moov.clear();
            break;
        }
        at += off_t(size);
    }
    // Closes the file and returns the reason; every failure after the index is read goes through
    // it.
    auto fail = [&](const std::string& why) {
        close(fd);
        return why;
    };
    if (moov.empty()) return fail("it has no index (moov box) that can be read");

    const size_t end = moov.size();
    // moov's children start 8 bytes in, past its own size and type.
    const Box mvhd = child(moov, 8, end, "mvhd");
    const auto movieScale = timeScale(moov, mvhd);
    const auto movieDuration = duration(moov, mvhd, "mvhd");
    if (!movieScale || !movieDuration) return fail("its index has no movie header");
    const uint64_t scale = readBig(&moov[movieScale->at], movieScale->bytes);
    // The edit's length in the movie's time scale, rounded: 10 s at a scale of 1000 gives 10000.
    const uint64_t edit = gst_util_uint64_scale_round(uint64_t(lengthNs), scale, GST_SECOND);

    uint64_t longest = 0;
    bool edited = false;
    for (size_t at = 8; at < end;) {
        const Box trak = child(moov, at, end, "trak");
        if (!trak.valid()) break;
        at = trak.end;
        const Box tkhd = child(moov, trak.content, trak.end, "tkhd");
        const Box mdia = child(moov, trak.content, trak.end, "mdia");
        const Box hdlr = child(moov, mdia.content, mdia.end, "hdlr");
        const Box mdhd = child(moov, mdia.content, mdia.end, "mdhd");
        const auto trackDuration = duration(moov, tkhd, "tkhd");
        const auto mediaScale = timeScale(moov, mdhd);
        // The handler type lies 8 bytes into hdlr, after version, flags and a 4-byte pre-defined
        // word, so 12 bytes must be there.
        if (!trackDuration || !mediaScale || !mdia.valid() || hdlr.content + 12 > hdlr.end)
            return fail("a track of its index lacks its header or its media's");
        const bool sound = std::memcmp(&moov[hdlr.content + 8], "soun", 4) == 0;
        if (sound) {
            const Box edts = child(moov, trak.content, trak.end, "edts");
            const Box elst = child(moov, edts.content, edts.end, "elst");
            // One entry: segment duration (movie time), media time (media time), rate.
            const auto segment = field(moov, elst, 4, 4, 8);
            if (!segment || readBig(&moov[elst.content + 4], 4) != 1 ||
                segment->at + 2 * size_t(segment->bytes) + 4 > elst.end)
                return fail("its sound track has no edit list of one entry");
            const uint64_t mediaRate = readBig(&moov[mediaScale->at], mediaScale->bytes);
            // The priming in the media's time scale, rounded: 1024 samples at 48000 Hz with a
            // media scale of 44100 gives 940.8, which rounds to 941.
            const uint64_t media = gst_util_uint64_scale_round(priming, mediaRate, rate);
            // In version 0 the media time is a signed 32-bit number, so it may use only 31 bits,
            // while the segment duration may use 32.
            if (segment->bytes == 4 && (edit >> 32 || media >> 31))
                return fail("its sound is too long for its edit list");
            writeBig(&moov[segment->at], segment->bytes, edit);
            writeBig(&moov[segment->at + segment->bytes], segment->bytes, media);
            if (trackDuration->bytes == 4 && edit >> 32) return fail("its sound is too long for its track header");
            writeBig(&moov[trackDuration->at], trackDuration->bytes, edit);
            edited = true;
        }
        // Sound tracks count with their new duration and other tracks with their duration as it
        // stands. All of these are in the movie's time scale, so they compare directly.
        longest = std::max(longest, readBig(&moov[trackDuration->at], trackDuration->bytes));
    }
    if (!edited) return fail("it has no sound track");
    writeBig(&moov[movieDuration->at], movieDuration->bytes, longest);
    if (pwrite(fd, moov.data(), moov.size(), moovAt) != ssize_t(moov.size()))
        return fail(std::string("its index cannot be written (") + std::strerror(errno) + ")");
    // Reported apart from fail, which would close the descriptor a second time.
    if (close(fd) != 0) return std::string("it cannot be closed (") + std::strerror(errno) + ")";
    return "";
}
