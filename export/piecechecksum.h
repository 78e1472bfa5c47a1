#pragma once
// The checksum a piece's record carries of what the piece holds: SHA-256 over its frames (the
// music piece: its encoded sound) in the order they are stored, each as its size (8 bytes,
// little-endian) and its bytes, so that a packet cut in two or moved differs too. Codec headers
// (packets without a time: FLAC's) are left out, as the muxer keeps them apart from the packets.
// (A key frame that carries its parameter sets is marked a header too: it counts.) The chunk computes it from the packets as they go
// into the muxer, the join from what the demuxer reads back, before it joins anything.
#include <gst/gst.h>

#include <string>

class PieceChecksum {
public:
    PieceChecksum() : sum(g_checksum_new(G_CHECKSUM_SHA256)) {}
    ~PieceChecksum() { g_checksum_free(sum); }
    PieceChecksum(const PieceChecksum&) = delete;
    PieceChecksum& operator=(const PieceChecksum&) = delete;

    void add(GstBuffer* packet);
    // 64 lower-case hexadecimal digits; nothing can be added after.
    std::string hex() const { return g_checksum_get_string(sum); }

private:
    GChecksum* sum;
};
