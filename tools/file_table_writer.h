// Writes the installer's built-in list of the game's files as C++ text: the
// rows ({path, digest count}) and the accepted XXH3-64 digests, row after row,
// for src/install to compile in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileTableRow {
    std::string path;              // relative to the game folder, '/'-separated
    std::vector<uint64_t> digests; // every accepted content's digest
};

// The text defining GameFileTable and GameFileDigests for `rows` (in any
// order: the text holds them in ascending byte order of the path). False,
// with `problem` set ("<path>: <why>"), when a path breaks the list's rules
// (install/file_table_rules.h: no "..", no leading '/', no '\\', at most two
// folder levels and 41 characters, no case twins) or a row has no digest.
bool WriteFileTableText(std::vector<FileTableRow> rows, std::string& text, std::string& problem);
