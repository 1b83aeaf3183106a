// The picture models of this build's game: the demo's own model with the
// scale pairs the game's table uses. A port to the game's data replaces this
// file only.
#include "patches/picture_models.h"

namespace {

// XXH3-64 of the part names "picture" and "board".
constexpr uint64_t kPicturePart = 0xA6521FFC44ED79A1ull;
constexpr uint64_t kBoardPart = 0x15440F1F3F94555Dull;

constexpr PictureModelScaleRow kRows[] = {
    {"demo_picture.xno", kPicturePart, 1.6f, 1.1f},
    {"demo_picture.xno", kBoardPart, 1.3f, 1.2f},
};

} // namespace

std::span<const PictureModelScaleRow> PictureModelScaleTable() {
    return kRows;
}
