// The built-in list of the game's files and the XXH3-64 digests each may
// have, and the list the engine checks against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// One file of the game: its path relative to the game folder ('/'-separated,
// file_table_rules.h) and how many accepted digests it has. A row's digests
// follow those of the row before it in GameFileDigests.
struct GameFileRow {
    const char* path;
    uint64_t digestCount;
};

// The built-in list, in ascending byte order of the path, written by the
// build from the game folder it makes; GameFileDigests holds its digests, row
// after row.
extern const GameFileRow GameFileTable[];
extern const size_t GameFileTableSize;
extern const uint64_t GameFileDigests[];
extern const size_t GameFileDigestsSize;

namespace Installer {

// A list of the game's files and their digests, as the engine reads it.
struct FileTable {
    std::span<const GameFileRow> rows;
    std::span<const uint64_t> digests;
};

// The list the engine checks against: the built-in one unless a test put
// another in place. Its texts live as long as the program (the built-in
// list) or as long as the test keeps them.
FileTable ActiveFileTable();

// Why `table` cannot be a list, or empty when it can: the paths keep the
// rules of file_table_rules.h, every row has at least one digest, and the
// digest counts add up to the digests given.
std::string FileTableProblem(const FileTable& table);

// Puts `table` in place of the built-in list, for tests of trees other than
// the game's, when FileTableProblem finds nothing (else the list stays and
// the problem is returned). Tests only: call while no engine call runs.
std::string UseFileTableForTesting(const FileTable& table);
// Puts the built-in list back in place.
void UseBuiltInFileTable();

} // namespace Installer
