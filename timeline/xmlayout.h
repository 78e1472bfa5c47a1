#pragma once
// Whether a tracker module (XM) holds everything its headers declare. modplug plays a module cut
// short without a word: the patterns it has, with the instruments whose samples are missing
// silent. A video made to be kept needs the whole music, so the export checks it first.
#include <cstdint>
#include <string>

// Walks the header, the patterns, the instruments and their samples of the XM in `bytes`, as
// their sizes declare them. Returns what is wrong, in words for a message ("it declares 1079369
// bytes of patterns, instruments and samples, and holds 5000"), or an empty text.
std::string xmLayoutDamage(const std::string& bytes);

// The same for the file; a file that cannot be read is named with the reason.
std::string xmFileDamage(const std::string& file);
