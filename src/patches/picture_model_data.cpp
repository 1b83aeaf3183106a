// The picture models of this build's game: the demo's own models, one row
// for each scale pair the game's table uses. A port to the game's data
// replaces this file only (its 27 rows of 16 models).
#include "patches/picture_models.h"

namespace {

// XXH3-64 of the part names.
constexpr uint64_t kPicturePart = 0xA6521FFC44ED79A1ull; // "picture"
constexpr uint64_t kBoardPart = 0x15440F1F3F94555Dull;   // "board"
constexpr uint64_t kPosterPart = 0xFA1FC436347B4BE4ull;  // "poster"
constexpr uint64_t kSignPart = 0x43AF3627C6BD9AF0ull;    // "sign"
constexpr uint64_t kBannerPart = 0x09F9AFD1DA04556Full;  // "banner"
constexpr uint64_t kPlaquePart = 0xB2176EB10017C985ull;  // "plaque"

constexpr PictureModelScaleRow kRows[] = {
    {"demo_picture.xno", kPicturePart, 1.6f, 1.1f}, {"demo_picture.xno", kBoardPart, 1.3f, 1.2f},
    {"demo_gallery.xno", kPosterPart, 1.3f, 1.1f},  {"demo_gallery.xno", kSignPart, 1.5f, 1.1f},
    {"demo_gallery.xno", kBannerPart, 2.2f, 1.2f},  {"demo_gallery.xno", kPlaquePart, 1.2f, 1.1f},
};

} // namespace

std::span<const PictureModelScaleRow> PictureModelScaleTable() {
    return kRows;
}
