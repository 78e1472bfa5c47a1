#pragma once
// The join of a chunked export: the pieces' pictures and the music piece's sound copied into one
// video as they are, the file written as a whole export writes it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "export/videowriter.h"
#include "timeline/stretch.h"

// What the join's command line says besides the file: the count, and the switches that say
// what the render was, each only when it was given. The pieces say it too: the join takes its
// settings from them and refuses a switch that disagrees.
struct JoinSwitches {
    uint32_t count = 0;
    // The picture the size switches ask for, as a lossless or another video has it; empty:
    // none was given. sizeText: the switches as given, for messages ("-w 320").
    std::function<std::pair<uint32_t, uint32_t>(bool lossless)> size;
    std::string sizeText;
    std::optional<uint32_t> seed;
    std::optional<Stretch> stretch;
    std::string stretchText;   // "--from 5 --to 6"
    std::optional<uint32_t> antialias;
    bool musicOff = false;
    bool dryRun = false;   // check the pieces and the names, then say what would be joined
};

// Joins the `count` pieces of `fileName` (pieceName) and its music (musicPieceName) into it, in
// the format `asked` (lossless when the pieces are, even when not asked). Each piece is held
// open and locked from its check to its removal: one that another join holds is refused at once.
// Every piece is read first: a missing, unreadable, cut, foreign, doubled one, one that is not a
// regular file, one whose record is damaged, one without a key frame in front, is refused with a
// FatalError naming it as soon as that shows, as is a switch that disagrees with the pieces, and
// nothing is written; pieces drawn by different renderers are warned about on stderr. Then the
// frames and the sound are copied without decoding them, each piece checked again on the way;
// the pieces are removed only once the video is complete. A signal ends the reading at once.
// A dry run checks the pieces the same way, locking none beyond the check that no join holds it,
// makes the video's names (PartialFile::tryNames) and says what it would join, writing nothing.
// Returns the exit status: 0, or 128 + the signal that cut the join.
int joinPieces(const std::string& fileName, const VideoFormat& asked, const JoinSwitches& switches);
