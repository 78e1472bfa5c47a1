#pragma once
// The join of a chunked export: the pieces' pictures and the music piece's sound copied into one
// video as they are, the file written as a whole export writes it.
#include <cstdint>
#include <string>

#include "export/videowriter.h"

// Joins the `count` pieces of `fileName` (pieceName) and its music (musicPieceName) into it.
// Each piece is held open and locked from its check to its removal: one that another join
// holds is refused at once. Every piece is read first: a missing, unreadable, cut, foreign,
// doubled one, one without a key frame in front, is refused with a FatalError naming it as soon
// as that shows, and nothing is written; pieces drawn by different renderers are warned about
// on stderr. Then the frames and the sound are copied without decoding them, each piece
// checked again on the way; the pieces are removed only once the video is complete. Returns
// the exit status: 0, or 128 + the signal that cut the join.
int joinPieces(const std::string& fileName, const VideoFormat& format, uint32_t count);
