/*
 * Keeps the list of game files and digests in force, and checks a replacement before it takes
 * effect. The built-in arrays are compiled in here; one shared state holds spans over them or over
 * a caller's table, and readers get a copy of the spans, not of the texts and digests behind them.
 */
#include "install/game_file_table.h"

#include <iterator>
#include <string_view>
#include <vector>

#include "install/file_table_rules.h"

// The demo game's files as the build writes them ({path, digest count} rows
// and the digests), from tw_make_demo_game --file-table.
#include "demo_game_files.inc"

const size_t GameFileTableSize = std::size(GameFileTable);
const size_t GameFileDigestsSize = std::size(GameFileDigests);

namespace Installer {

namespace {

struct TableState {
    FileTable active {{GameFileTable, GameFileTableSize}, {GameFileDigests, GameFileDigestsSize}};
};

TableState& Tables() {
    static TableState state;
    return state;
}

} // namespace

FileTable ActiveFileTable() {
    return Tables().active;
}

std::string FileTableProblem(const FileTable& table) {
    std::vector<std::string_view> paths;
    uint64_t digests = 0;
    for (const GameFileRow& row : table.rows) {
        if (!row.path) return "a row has no path";
        if (row.digestCount == 0) return std::string(row.path) + ": no digest";
        // Compared by subtraction, so a huge count cannot wrap the sum: with 3 digests and rows of
        // 2 and 2, the second row asks for 2 > 3 - 2 and is refused.
        if (row.digestCount > table.digests.size() - digests) return "the rows name more digests than the list holds";
        paths.emplace_back(row.path);
        digests += row.digestCount;
    }
    if (digests != table.digests.size())
        return "the rows name " + std::to_string(digests) + " digests, the list holds " +
               std::to_string(table.digests.size());
    return TableProblem(paths);
}

std::string UseFileTableForTesting(const FileTable& table) {
    std::string problem = FileTableProblem(table);
    if (problem.empty()) Tables().active = table;
    return problem;
}

void UseBuiltInFileTable() {
    // A fresh TableState starts with the built-in spans.
    Tables().active = TableState().active;
}

} // namespace Installer
