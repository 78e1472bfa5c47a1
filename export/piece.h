#pragma once
// The pieces of a chunked export (--chunk I/N) and the record each carries of the render it
// belongs to, so that the join (--join N) takes only pieces that were made together. Chunk 0
// also writes the render's music, encoded, as a piece of its own, so the join only copies.
#include <cstdint>
#include <optional>
#include <string>

#include "timeline/stretch.h"

struct Piece {
    // No renderer draws a side longer (OpenGL implementations offer 16384 or 32768).
    static constexpr uint32_t MAX_SIDE = 65536;

    std::string version;      // of the program that rendered it
    std::string format;       // extension of the video it is a piece of, lower case: ".mp4"
    uint32_t width = 0, height = 0;
    uint32_t seed = 0;
    uint32_t antialias = 0;   // samples per pixel, as rendered
    Stretch render;           // what the whole render covers
    uint32_t index = 0, count = 0;
    bool music = false;       // the render's music rather than chunk `index`
    Stretch frames;           // its own: chunk `index` of the render's ChunkPlan; the music's, the render
    bool lossless = false;    // --lossless
    std::string script;       // "on", or "off" for --musicoff; empty in older records
    // PieceChecksum of what it holds, made as it was written; empty in older records, which
    // therefore cannot prove their content.
    std::string sha256;
    std::string renderer;     // the OpenGL renderer and driver that drew it; empty in older records

    // One line, stored as the piece's comment tag:
    // "velmo-piece version=1.0.0 format=.mp4 size=800x340 seed=7 antialias=4 frames=0-4200 chunk=3/16
    //  piece=1044-1344 lossless=no script=on sha256=<64 hex digits> renderer=llvmpipe (LLVM 15.0.6,
    //  256 bits) (4.5 (Compatibility Profile) Mesa 22.3.6)" (one line), with chunk=music/16 for the
    //  music. The renderer runs to the end of the line; sha256 is left out while it is empty.
    std::string text() const;
    // The record a comment holds. None when it holds no record (`why` empty), or a record
    // that cannot be a chunk's of this demo: a field out of its range (frames beyond its end,
    // a sample count no renderer draws, a chunk beyond the count, a count the stretch cannot
    // be cut into), a number that does not fit its field, frames outside the render; `why`
    // then names the field as written and what is wrong with it. Records of older versions
    // end after the chunk, or lack sha256.
    static std::optional<Piece> parse(const std::string& comment, std::string& why);
    // All but the index, the kind, the piece's frames and the renderer agree: the pictures are
    // the same, but for the renderer's rounding.
    bool sameRender(const Piece& other) const;
};

// VIDEO.piece-03-of-16: the index padded to the width of the count, so that the pieces of one
// render sort in order; no video extension, so that none passes for the video.
std::string pieceName(const std::string& video, uint32_t index, uint32_t count);
// VIDEO.piece-music-of-16: the render's music, written by chunk 0.
std::string musicPieceName(const std::string& video, uint32_t count);
