// libFuzzer target for a piece's record, as the join reads it from a piece's comment tag: any
// text must parse or be refused without a fault. A record that parses must be one the join can
// use: written out again it reads back the same, and its chunk plan is computed without a fault
// and holds its chunk within its render.
#include <cstdint>
#include <string>

#include "export/piece.h"
#include "timeline/chunkplan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string comment(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<Piece> piece = Piece::parse(comment, why);
    if (!piece) return 0;
    if (!why.empty()) __builtin_trap();

    // Older records lack the fields after the chunk; text() writes them all.
    if (!piece->script.empty()) {
        std::string again;
        const std::optional<Piece> back = Piece::parse(piece->text(), again);
        if (!back || back->text() != piece->text() || !back->sameRender(*piece) || !(back->frames == piece->frames))
            __builtin_trap();
    }

    const ChunkPlan plan(piece->render, piece->count, piece->width, piece->height);
    const Stretch chunk = plan.chunk(piece->index);
    if (chunk.first < piece->render.first || chunk.first >= chunk.end || chunk.end > piece->render.end)
        __builtin_trap();
    return 0;
}
