// The bounds check a font file passes before the font reader sees it. The
// reader trusts every offset and count in the file: a truncated or damaged
// file would send it past the end of the mapping. The check walks what the
// reader walks (the collection header, the table directory, the tables it
// reads and, for TrueType outlines, every glyph's record) and refuses a file
// where any of it lies outside the file or its table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"

// Whether face `index` of the font file of `size` bytes at `data` can be read
// by the atlas's font reader without reading outside the file. False with
// `error` naming the first fault found ("the table glyf lies outside the
// file", ...). Any thread; reads `data` only.
bool CheckFontFile(const uint8_t* data, size_t size, int index, Error* error = nullptr);
