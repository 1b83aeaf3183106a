/*
 * Walks a font file's structures and stops at the first offset, count or length that leads outside
 * its bounds. CheckFontFile finds the face's start, lets ReadTables turn the table directory into
 * spans of the file, then checks the character map, the metrics and either the TrueType or the CFF
 * outlines against those spans. The order matters: later steps dereference tables and read fixed
 * offsets that ReadTables has shown to be present and long enough. The spans view the caller's
 * bytes, which must stay valid for the whole call.
 */
#include "ui/font_file_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// A byte range of the file that every read of a check stays inside.
struct Span {
    const uint8_t* data = nullptr;
    size_t size = 0;

    // Compares by subtraction so that a huge offset or length cannot wrap round: with size 100 and
    // offset 90, 20 bytes are refused because 20 > 10. An empty range right at the end fits.
    bool Has(size_t offset, size_t bytes) const { return offset <= size && bytes <= size - offset; }
    // These readers check nothing themselves, so a Has that covers the bytes must come first. The
    // high byte leads: 0x01 0x02 reads as 0x0102.
    uint32_t U8(size_t at) const { return data[at]; }
    uint32_t U16(size_t at) const { return uint32_t {data[at]} << 8 | data[at + 1]; }
    uint32_t U32(size_t at) const { return U16(at) << 16 | U16(at + 2); }
    std::optional<Span> Sub(size_t offset, size_t bytes) const {
        if (!Has(offset, bytes)) return std::nullopt;
        return Span {data + offset, bytes};
    }
};

struct Tables {
    std::optional<Span> cmap, head, hhea, hmtx, maxp, loca, glyf, cff, name;
};

// Packs the four letters in the order U32 reads them, so tags compare as integers and can serve as
// case labels: "cmap" becomes 0x636D6170. The uint8_t casts keep a negative char from spreading
// its sign bits.
constexpr uint32_t Tag(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}

constexpr size_t kTableDirectoryHeader = 12, kTableRecordBytes = 16;
// The fixed fields read later end inside these sizes: the glyph index format at 50 in head, the
// long metric count at 34 in hhea and the glyph count at 4 in maxp, two bytes each.
constexpr size_t kHeadBytes = 54, kHheaBytes = 36, kMaxpBytes = 6;
// Deepest nesting of compound glyphs the reader is let follow.
constexpr int kMaxCompoundDepth = 16;

// The face's start: 0 for a single font, the collection's entry otherwise
// (the reader's own rule).
bool FaceStart(const Span& file, int index, size_t& start, Error* error) {
    if (!file.Has(0, 4)) return Error::Set(error, "shorter than a font header"), false;
    if (file.U32(0) != Tag("ttcf")) {
        if (index != 0) return Error::SetFmt(error, "has no face {}", index), false;
        start = 0;
        return true;
    }
    if (!file.Has(0, 12)) return Error::Set(error, "the collection header lies outside the file"), false;
    const uint32_t faces = file.U32(8);
    // The faces' four-byte offsets follow the 12-byte header, so face 2's is read at 20. The
    // offset itself is bounded later, when ReadTables looks for the directory there.
    if (index < 0 || static_cast<uint32_t>(index) >= faces || !file.Has(12 + size_t(index) * 4, 4))
        return Error::SetFmt(error, "has no face {}", index), false;
    start = file.U32(12 + size_t(index) * 4);
    return true;
}

// The name table a face is picked by: every record and the text it points
// at inside the table.
bool NamesFit(const Span& names) {
    if (!names.Has(0, 6)) return false;
    const uint32_t count = names.U16(2), strings = names.U16(4);
    if (!names.Has(6, size_t {count} * 12)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = 6 + size_t {i} * 12;
        // A record holds the text's length at 8 and its position at 10, counted from the string
        // area: strings at 30, position 4 and length 10 need a table of 44 bytes.
        if (!names.Has(size_t {strings} + names.U16(record + 10), names.U16(record + 8))) return false;
    }
    return true;
}

bool ReadTables(const Span& file, size_t start, Tables& tables, Error* error) {
    if (!file.Has(start, kTableDirectoryHeader))
        return Error::Set(error, "the table directory lies outside the file"), false;
    const uint32_t count = file.U16(start + 4);
    if (!file.Has(start + kTableDirectoryHeader, count * kTableRecordBytes))
        return Error::Set(error, "the table directory lies outside the file"), false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = start + kTableDirectoryHeader + i * kTableRecordBytes;
        const uint32_t tag = file.U32(record), offset = file.U32(record + 8), length = file.U32(record + 12);
        std::optional<Span>* slot = nullptr;
        switch (tag) {
        case Tag("cmap"): slot = &tables.cmap; break;
        case Tag("head"): slot = &tables.head; break;
        case Tag("hhea"): slot = &tables.hhea; break;
        case Tag("hmtx"): slot = &tables.hmtx; break;
        case Tag("maxp"): slot = &tables.maxp; break;
        case Tag("loca"): slot = &tables.loca; break;
        case Tag("glyf"): slot = &tables.glyf; break;
        case Tag("CFF "): slot = &tables.cff; break;
        case Tag("name"): slot = &tables.name; break;
        default: continue; // a table the reader never reads
        }
        // The reader takes the first of a tag; a second is never read.
        if (slot->has_value()) continue;
        *slot = file.Sub(offset, length);
        if (!*slot) {
            const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
            return Error::SetFmt(error, "the table {} lies outside the file", name), false;
        }
    }
    // These five are dereferenced without a test from here on, so a missing one must end the check
    // before the size test below.
    for (const auto& [table, name] :
         {std::pair {&tables.cmap, "cmap"}, std::pair {&tables.head, "head"}, std::pair {&tables.hhea, "hhea"},
          std::pair {&tables.hmtx, "hmtx"}, std::pair {&tables.maxp, "maxp"}}) {
        if (!table->has_value()) return Error::SetFmt(error, "has no {} table", name), false;
    }
    if (!tables.glyf && !tables.cff) return Error::Set(error, "has neither glyf nor CFF outlines"), false;
    if (tables.glyf && !tables.loca) return Error::Set(error, "has no loca table"), false;
    if (tables.name && !NamesFit(*tables.name))
        return Error::Set(error, "the name table lists names outside it"), false;
    if (tables.head->size < kHeadBytes || tables.hhea->size < kHheaBytes || tables.maxp->size < kMaxpBytes)
        return Error::Set(error, "a head, hhea or maxp table is too short"), false;
    return true;
}

// The character map the reader picks (the last Unicode one of the list) and
// every read its lookup can make inside it.
bool CheckCharacterMap(const Span& cmap, Error* error) {
    auto fail = [&](const char* what) { return Error::SetFmt(error, "the character map {}", what), false; };
    if (!cmap.Has(0, 4)) return fail("is too short");
    const uint32_t count = cmap.U16(2);
    if (!cmap.Has(4, count * 8)) return fail("lists more subtables than it holds");
    std::optional<uint32_t> chosen;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = 4 + i * 8;
        const uint32_t platform = cmap.U16(record), encoding = cmap.U16(record + 2);
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) chosen = cmap.U32(record + 4);
    }
    if (!chosen) return fail("has no Unicode subtable");
    const size_t at = *chosen;
    if (!cmap.Has(at, 4)) return fail("subtable lies outside its table");
    const uint32_t format = cmap.U16(at);
    switch (format) {
    case 0:
        if (!cmap.Has(at, 6 + 256)) return fail("subtable lies outside its table");
        return true;
    case 6: {
        if (!cmap.Has(at, 10) || !cmap.Has(at + 10, size_t {cmap.U16(at + 8)} * 2))
            return fail("subtable lies outside its table");
        return true;
    }
    case 4: {
        if (!cmap.Has(at, 14)) return fail("subtable lies outside its table");
        // The field holds twice the segment count: 6 means 3 segments, whose four two-byte arrays
        // and pad word take 3 * 8 + 2 = 26 bytes.
        const size_t segments = cmap.U16(at + 6) / 2;
        const size_t arrays = at + 14; // end codes, a pad word, start codes, deltas, range offsets
        if (segments == 0 || !cmap.Has(arrays, segments * 8 + 2)) return fail("subtable lies outside its table");
        // The binary search steps by these; bounded, it stays in the arrays.
        if (cmap.U16(at + 8) > segments * 2 || cmap.U16(at + 12) > segments * 2 || cmap.U16(at + 10) > 16)
            return fail("subtable's search fields exceed its segments");
        for (size_t s = 0; s < segments; ++s) {
            const size_t end = cmap.U16(arrays + s * 2), begin = cmap.U16(arrays + segments * 2 + 2 + s * 2);
            const size_t rangeAt = arrays + segments * 6 + 2 + s * 2, range = cmap.U16(rangeAt);
            // With a range offset of 0 the glyph comes from the delta alone, so there is no list
            // to bound. A segment that begins after its end covers no character, and its length
            // below would wrap round.
            if (range == 0 || begin > end) continue;
            // The range offset counts from the place where it is stored, not from the table's
            // start. Codes 65 to 90 need 26 entries, or 52 bytes.
            if (!cmap.Has(rangeAt + range, (end - begin + 1) * 2)) return fail("subtable's glyph list lies outside");
        }
        return true;
    }
    case 12:
    case 13: {
        // Widened to 64 bits because a 32-bit group count times 12 can exceed 32 bits.
        if (!cmap.Has(at, 16) || !cmap.Has(at + 16, uint64_t {cmap.U32(at + 12)} * 12))
            return fail("subtable lies outside its table");
        return true;
    }
    default: return true; // the reader finds no glyph in a format it does not know
    }
}

// The byte size of a simple glyph's outline record, or 0 when it does not
// fit in `glyph`.
bool SimpleGlyphFits(const Span& glyph, uint32_t contours) {
    if (!glyph.Has(10, contours * 2 + 2)) return false;
    uint32_t points = 0;
    for (uint32_t c = 0; c < contours; ++c) {
        // A contour stores the index of its last point, so index plus one is the number of points
        // so far and may not go down. Ends 3 and 7 give 8 points in all.
        const uint32_t end = glyph.U16(10 + c * 2) + 1;
        if (end < points) return false;
        points = end;
    }
    const size_t instructions = glyph.U16(10 + contours * 2);
    size_t at = 10 + contours * 2 + 2 + instructions;
    // The flags are run-length coded, so the size of the coordinates behind them is known only
    // after walking every flag; the two coordinate arrays are then checked as one block.
    size_t xBytes = 0, yBytes = 0;
    for (uint32_t p = 0; p < points;) {
        if (!glyph.Has(at, 1)) return false;
        const uint32_t flag = glyph.U8(at++);
        uint32_t repeat = 1;
        if (flag & 8) {
            if (!glyph.Has(at, 1)) return false;
            repeat += glyph.U8(at++);
        }
        // A run may claim more points than remain and is cut to those left: with 6 of 8 points
        // done, a run of 5 counts as 2.
        repeat = std::min(repeat, points - p);
        // A short coordinate takes one byte, a repeated one none, any other two. In a short
        // coordinate bit 16 carries the sign instead, so the short bit must be tested first.
        xBytes += repeat * ((flag & 2) ? 1 : (flag & 16) ? 0 : 2);
        yBytes += repeat * ((flag & 4) ? 1 : (flag & 32) ? 0 : 2);
        p += repeat;
    }
    return glyph.Has(at, xBytes + yBytes);
}

// Every glyph of a TrueType face: its loca entry inside glyf, its record
// inside its own bytes, compound parts naming glyphs that exist, without
// loops or deeper nesting than the reader can follow.
bool CheckTrueTypeGlyphs(const Tables& tables, uint32_t glyphs, Error* error) {
    const uint32_t locaFormat = tables.head->U16(50);
    if (locaFormat > 1) return Error::Set(error, "has an unknown glyph index format"), false;
    const size_t entry = locaFormat == 0 ? 2 : 4;
    if (!tables.loca->Has(0, (size_t {glyphs} + 1) * entry))
        return Error::Set(error, "the glyph index is shorter than its glyphs"), false;
    auto offsetOf = [&](uint32_t g) {
        // Short entries store half the offset: 100 stands for byte 200.
        return locaFormat == 0 ? size_t {tables.loca->U16(g * 2)} * 2 : size_t {tables.loca->U32(g * 4)};
    };
    std::vector<std::vector<uint32_t>> parts(glyphs);
    for (uint32_t g = 0; g < glyphs; ++g) {
        const size_t begin = offsetOf(g), end = offsetOf(g + 1);
        // Equal offsets mean a glyph without an outline, such as a space. An end before its begin
        // becomes an empty optional below and is refused.
        if (begin == end) continue;
        const std::optional<Span> glyph = end > begin ? tables.glyf->Sub(begin, end - begin) : std::nullopt;
        if (!glyph || glyph->size < 10) return Error::SetFmt(error, "glyph {} lies outside the glyf table", g), false;
        const auto contours = static_cast<int16_t>(glyph->U16(0));
        if (contours > 0 && !SimpleGlyphFits(*glyph, static_cast<uint32_t>(contours)))
            return Error::SetFmt(error, "glyph {} reads past its own bytes", g), false;
        if (contours >= 0) continue;
        for (size_t at = 10;;) {
            if (!glyph->Has(at, 4)) return Error::SetFmt(error, "glyph {} reads past its own bytes", g), false;
            const uint32_t flags = glyph->U16(at), part = glyph->U16(at + 2);
            if (part >= glyphs) return Error::SetFmt(error, "glyph {} names a glyph that does not exist", g), false;
            parts[g].push_back(part);
            // Flags and glyph number take 4 bytes, the arguments 4 or 2, and the scale 0, 2, 4 or
            // 8. Flag bits 1 and 8 together give 4 + 4 + 2 = 10 bytes. Bit 0x20 says that another
            // part follows.
            at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 64) ? 4 : (flags & 128) ? 8 : 0);
            if (!glyph->Has(0, at)) return Error::SetFmt(error, "glyph {} reads past its own bytes", g), false;
            if (!(flags & 0x20)) break;
        }
    }
    // Depth of every compound glyph; a loop never ends its depth.
    std::vector<int> depth(glyphs, -1); // -1: not known yet, -2: being followed
    // Walks depth first without recursion; a pair is a glyph and the index of its next part to
    // look at. A finished glyph keeps its depth, so a part shared by many glyphs is followed once.
    std::vector<std::pair<uint32_t, size_t>> stack;
    for (uint32_t root = 0; root < glyphs; ++root) {
        if (depth[root] >= 0) continue;
        stack.push_back({root, 0});
        depth[root] = -2;
        while (!stack.empty()) {
            auto& [g, next] = stack.back();
            if (next < parts[g].size()) {
                const uint32_t part = parts[g][next++];
                // A part marked -2 is still on the stack, so meeting it again is a loop. The size
                // test allows 16 levels below the root: with 17 entries, the top glyph may name no
                // further part.
                if (depth[part] == -2 || stack.size() > kMaxCompoundDepth)
                    return Error::SetFmt(error, "glyph {} is made of itself or nests too deep", root), false;
                if (depth[part] == -1) {
                    depth[part] = -2;
                    // push_back may move the stack's storage and leave `g` and `next` dangling, so
                    // `next` is advanced before it and the loop starts over straight after.
                    stack.push_back({part, 0});
                }
                continue;
            }
            // All parts are finished by now, so their depths are known. This catches nesting
            // through parts measured earlier, which the stack size does not show: a part of depth
            // 16 makes 17 and is refused.
            int deepest = 0;
            for (uint32_t part : parts[g]) deepest = std::max(deepest, depth[part] + 1);
            if (deepest > kMaxCompoundDepth)
                return Error::SetFmt(error, "glyph {} is made of itself or nests too deep", root), false;
            depth[g] = deepest;
            stack.pop_back();
        }
    }
    return true;
}

// A CFF INDEX at `at` of `cff`: its count and where its data starts and
// ends; false when any of it lies outside.
struct CffIndex {
    uint32_t count = 0;
    size_t offsetSize = 0, offsets = 0, dataStart = 0, end = 0;
};
bool ReadCffIndex(const Span& cff, size_t at, CffIndex& index) {
    if (!cff.Has(at, 2)) return false;
    index = {};
    index.count = cff.U16(at);
    if (index.count == 0) {
        index.end = at + 2;
        return true;
    }
    if (!cff.Has(at + 2, 1)) return false;
    index.offsetSize = cff.U8(at + 2);
    if (index.offsetSize < 1 || index.offsetSize > 4) return false;
    index.offsets = at + 3;
    if (!cff.Has(index.offsets, (size_t {index.count} + 1) * index.offsetSize)) return false;
    // Stored offsets count from 1, hence the - 1: an index at 4 with 2 entries and one-byte
    // offsets keeps them at 7 to 9, so dataStart is 9 and offset 1 means byte 10.
    index.dataStart = index.offsets + (size_t {index.count} + 1) * index.offsetSize - 1;
    size_t previous = 1;
    for (uint32_t i = 0; i <= index.count; ++i) {
        size_t offset = 0;
        for (size_t b = 0; b < index.offsetSize; ++b)
            offset = offset << 8 | cff.U8(index.offsets + i * index.offsetSize + b);
        // Starting from 1, this refuses offset 0 as well. Since offsets cannot fall, checking the
        // last one against the table bounds every entry.
        if (offset < previous) return false;
        previous = offset;
    }
    index.end = index.dataStart + previous;
    return cff.Has(0, index.end);
}

// Reads offsets i and i + 1 unchecked, so `index` must come from a successful ReadCffIndex on the
// same `cff` and `i` must be below its count.
Span CffIndexEntry(const Span& cff, const CffIndex& index, uint32_t i) {
    auto offsetAt = [&](uint32_t n) {
        size_t offset = 0;
        for (size_t b = 0; b < index.offsetSize; ++b)
            offset = offset << 8 | cff.U8(index.offsets + n * index.offsetSize + b);
        return offset;
    };
    const size_t begin = index.dataStart + offsetAt(i), end = index.dataStart + offsetAt(i + 1);
    return Span {cff.data + begin, end - begin};
}

// The integer operands of the dictionary's operators the reader looks up:
// CharStrings (17), Private (18), Subrs (19), FDArray (12 36), FDSelect (12
// 37). False when the dictionary's encoding runs off its end.
struct CffDict {
    std::array<int64_t, 2> privateDict {0, 0};
    int64_t charStrings = 0, subrs = 0, fdArray = 0, fdSelect = 0;
};
bool ReadCffDict(const Span& dict, CffDict& out) {
    // Operands come before their operator, so they gather here until one arrives and uses or drops
    // them.
    std::vector<int64_t> operands;
    for (size_t at = 0; at < dict.size;) {
        const uint32_t b0 = dict.U8(at);
        if (b0 <= 21) {
            uint32_t op = b0;
            if (b0 == 12) {
                if (!dict.Has(at + 1, 1)) return false;
                // The added 0x100 keeps two-byte operators apart from one-byte ones: 12 17 must
                // not be taken for CharStrings.
                op = 0x100 | dict.U8(at + 1);
                ++at;
            }
            ++at;
            const int64_t first = operands.empty() ? 0 : operands[0];
            switch (op) {
            case 17: out.charStrings = first; break;
            case 18:
                if (operands.size() >= 2) out.privateDict = {operands[0], operands[1]};
                break;
            case 19: out.subrs = first; break;
            case 0x100 | 36: out.fdArray = first; break;
            case 0x100 | 37: out.fdSelect = first; break;
            default: break;
            }
            operands.clear();
            continue;
        }
        if (b0 == 28) {
            if (!dict.Has(at, 3)) return false;
            operands.push_back(static_cast<int16_t>(dict.U16(at + 1)));
            at += 3;
        } else if (b0 == 29) {
            if (!dict.Has(at, 5)) return false;
            operands.push_back(static_cast<int32_t>(dict.U32(at + 1)));
            at += 5;
        } else if (b0 == 30) {
            ++at;
            for (;;) {
                if (!dict.Has(at, 1)) return false;
                const uint32_t nibbles = dict.U8(at++);
                if ((nibbles & 0xF) == 0xF || (nibbles >> 4) == 0xF) break;
            }
            // Holds the place of the real number just skipped, so that the operands after it keep
            // their positions.
            operands.push_back(0);
        } else if (b0 >= 32 && b0 <= 246) {
            operands.push_back(int64_t(b0) - 139);
            ++at;
        } else if (b0 >= 247 && b0 <= 254) {
            if (!dict.Has(at, 2)) return false;
            // 247 followed by 0 gives 108, and 250 followed by 255 gives 3 * 256 + 255 + 108 =
            // 1131; 251 followed by 0 gives -108.
            const int64_t value = (int64_t(b0) - (b0 <= 250 ? 247 : 251)) * 256 + dict.U8(at + 1) + 108;
            operands.push_back(b0 <= 250 ? value : -value);
            at += 2;
        } else {
            return false; // reserved bytes
        }
    }
    return true;
}

// A font dictionary's private dictionary and its local subroutines.
bool CheckCffPrivate(const Span& cff, const CffDict& dict) {
    const auto [size, offset] = dict.privateDict;
    if (size == 0 || offset == 0) return true;
    if (size < 0 || offset < 0 || !cff.Has(size_t(offset), size_t(size))) return false;
    CffDict privateDict;
    if (!ReadCffDict(Span {cff.data + offset, size_t(size)}, privateDict)) return false;
    if (privateDict.subrs == 0) return true;
    CffIndex subrs;
    // The subroutine offset counts from the private dictionary's start: a dictionary at 500 with
    // offset 40 has its index at 540.
    return privateDict.subrs > 0 && ReadCffIndex(cff, size_t(offset + privateDict.subrs), subrs);
}

bool CheckCffOutlines(const Span& cff, uint32_t glyphs, Error* error) {
    auto fail = [&](const char* what) { return Error::SetFmt(error, "the CFF outlines {}", what), false; };
    if (!cff.Has(0, 4)) return fail("are too short");
    CffIndex names, topDicts, strings, globalSubrs, charStrings;
    // Each index starts where the one before it ends, so the calls must run in this order, and ||
    // stops at the first failure before an unset end is used. Entry 0 of the top dictionaries is
    // read next, so one must exist.
    if (!ReadCffIndex(cff, cff.U8(2), names) || !ReadCffIndex(cff, names.end, topDicts) || topDicts.count == 0 ||
        !ReadCffIndex(cff, topDicts.end, strings) || !ReadCffIndex(cff, strings.end, globalSubrs))
        return fail("have an index outside their table");
    CffDict top;
    if (!ReadCffDict(CffIndexEntry(cff, topDicts, 0), top) || !CheckCffPrivate(cff, top))
        return fail("have a damaged dictionary");
    if (top.charStrings <= 0 || !ReadCffIndex(cff, size_t(top.charStrings), charStrings))
        return fail("have an index outside their table");
    if (charStrings.count < glyphs) return fail("hold fewer glyphs than the font says");
    if (top.fdArray == 0) return true;
    // A CID font: every glyph's font dictionary through FDSelect.
    CffIndex fontDicts;
    if (top.fdArray < 0 || !ReadCffIndex(cff, size_t(top.fdArray), fontDicts) || top.fdSelect <= 0 ||
        !cff.Has(size_t(top.fdSelect), 1))
        return fail("have an index outside their table");
    for (uint32_t i = 0; i < fontDicts.count; ++i) {
        CffDict fontDict;
        if (!ReadCffDict(CffIndexEntry(cff, fontDicts, i), fontDict) || !CheckCffPrivate(cff, fontDict))
            return fail("have a damaged dictionary");
    }
    const size_t select = size_t(top.fdSelect);
    const uint32_t format = cff.U8(select);
    if (format == 0) {
        if (!cff.Has(select + 1, glyphs)) return fail("select font dictionaries outside their table");
        for (uint32_t g = 0; g < glyphs; ++g)
            if (cff.U8(select + 1 + g) >= fontDicts.count) return fail("select a font dictionary that does not exist");
        return true;
    }
    if (format != 3 || !cff.Has(select + 1, 4)) return fail("select font dictionaries in an unknown way");
    const uint32_t ranges = cff.U16(select + 1);
    if (!cff.Has(select + 5, size_t {ranges} * 3)) return fail("select font dictionaries outside their table");
    uint32_t covered = cff.U16(select + 3);
    if (covered != 0) return fail("leave glyphs without a font dictionary");
    for (uint32_t r = 0; r < ranges; ++r) {
        // The first range's starting glyph was read above, so each three-byte step from select + 5
        // holds a dictionary number and the glyph the next range starts at. A start of 0 with
        // steps ending at 10 and 25 moves `covered` to 10, then 25: enough for 25 glyphs, not for
        // 26.
        const size_t at = select + 5 + size_t {r} * 3;
        const uint32_t dictIndex = cff.U8(at), end = cff.U16(at + 1);
        if (dictIndex >= fontDicts.count) return fail("select a font dictionary that does not exist");
        if (end < covered) return fail("leave glyphs without a font dictionary");
        covered = end;
    }
    if (covered < glyphs) return fail("leave glyphs without a font dictionary");
    return true;
}

} // namespace

bool CheckFontFile(const uint8_t* data, size_t size, int index, Error* error) {
    const Span file {data, size};
    size_t start = 0;
    Tables tables;
    if (!FaceStart(file, index, start, error) || !ReadTables(file, start, tables, error) ||
        !CheckCharacterMap(*tables.cmap, error))
        return false;
    const uint32_t glyphs = tables.maxp->U16(4);
    // With 10 glyphs and 3 long metrics the table must hold 3 * 4 + 7 * 2 = 26 bytes.
    const uint32_t longMetrics = tables.hhea->U16(34);
    // Glyphs past the long metrics read a short entry each.
    if (longMetrics == 0 ||
        !tables.hmtx->Has(0, size_t {longMetrics} * 4 + size_t {glyphs > longMetrics ? glyphs - longMetrics : 0} * 2))
        return Error::Set(error, "the horizontal metrics are shorter than the glyphs"), false;
    // ReadTables has made sure that one of the two outline tables is there, so `cff` can be
    // dereferenced when `glyf` is absent. With both present, only `glyf` is checked.
    if (tables.glyf) return CheckTrueTypeGlyphs(tables, glyphs, error);
    return CheckCffOutlines(*tables.cff, glyphs, error);
}
