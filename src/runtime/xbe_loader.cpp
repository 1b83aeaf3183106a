/*
 * Turns the bytes of an XBE file into an image in guest memory. LoadXbe works out which guest
 * addresses an image may occupy, has ParseXbe check the file against them and fill an XbeLayout,
 * and only then lets CopyXbeIntoGuest write, so a rejected file leaves guest memory untouched.
 * CopyXbeIntoGuest repeats none of the checks and must get a layout that ParseXbe accepted for the
 * same file. It also replaces the global LoadedGameImage and the guest TLS directory.
 */
#include "runtime/xbe_loader.h"

#include <algorithm>
#include <cstring>

#include <fmt/core.h>

#include "runtime/xbe_format.h"

namespace {

// Uses memcpy because a field may sit at an unaligned offset. There is no bounds check: the caller
// must already know that offset + 4 lies within the file.
uint32_t ReadU32(std::span<const uint8_t> file, uint64_t offset) {
    uint32_t v;
    std::memcpy(&v, file.data() + offset, sizeof v);
    return v;
}

// Checks that [address, address + size) is a place the image may occupy.
bool CheckGuestRange(const GuestImageWindow& w, const std::string& what, uint64_t address, uint64_t size,
                     Error* error) {
    // The callers pass 32-bit addresses and sizes, so this 64-bit sum cannot wrap. An end equal to
    // kGuestMemorySize passes the first test.
    uint64_t end = address + size;
    if (end > kGuestMemorySize) {
        Error::SetFmt(error, "{} (0x{:08X} + 0x{:X} bytes) reaches beyond the 4 GiB guest address space", what, address,
                      size);
        return false;
    }
    if (address < w.begin) {
        Error::SetFmt(error, "{} (0x{:08X} + 0x{:X} bytes) overlaps page 0, which must stay inaccessible", what,
                      address, size);
        return false;
    }
    if (end > w.end) {
        Error::SetFmt(error, "{} (0x{:08X} + 0x{:X} bytes) reaches into the guest heaps, which begin at 0x{:08X}", what,
                      address, size, w.end);
        return false;
    }
    // Two half-open ranges overlap when each begins before the other ends. An empty range, or an
    // empty table with lookupBegin equal to lookupEnd, collides with nothing.
    if (size != 0 && w.lookupBegin < w.lookupEnd && address < w.lookupEnd && end > w.lookupBegin) {
        Error::SetFmt(error, "{} (0x{:08X} + 0x{:X} bytes) overlaps the function lookup table (0x{:08X}-0x{:08X})",
                      what, address, size, w.lookupBegin, w.lookupEnd - 1);
        return false;
    }
    return true;
}

// The bytes guest memory will hold at [address, address + n) once `layout`
// is copied: the later copy wins, untouched bytes stay zero.
void PreviewLoadedBytes(std::span<const uint8_t> file, const XbeLayout& layout, uint32_t headerCopy, uint64_t address,
                        uint8_t* out, uint64_t n) {
    std::memset(out, 0, n);
    auto apply = [&](uint64_t destination, uint64_t source, uint64_t size) {
        // Clips the copy to the requested range; if the two do not meet, lo is not below hi and
        // the loop does nothing. With 0x200 bytes copied to 0x1000 and 24 bytes wanted at 0x11F0,
        // lo is 0x11F0 and hi is 0x1200, so 16 bytes are filled and this copy leaves the last 8
        // alone.
        uint64_t lo = std::max(destination, address);
        uint64_t hi = std::min(destination + size, address + n);
        for (uint64_t a = lo; a < hi; ++a) out[a - address] = file[source + (a - destination)];
    };
    apply(layout.image.baseAddress, 0, headerCopy);
    // Keeps the section order of CopyXbeIntoGuest, so overlapping sections give the same bytes
    // here as there.
    for (const XbeSection& s : layout.sections) apply(s.virtualAddress, s.rawAddress, s.rawSize);
}

} // namespace

// Tries both keys and takes the one whose result falls below the limit; the debug key is tested
// last and wins if both fit. For an image of 0x100000 bytes the limit is 0xFFC18: a stored
// 0xA8FD57AB gives 0x10000 with the retail key but 0x3C78CAE0 with the debug key, so retail is
// chosen. A return of 0 means failure, and debugKey may be null.
uint32_t DecodeXbeEntryPoint(uint32_t encoded, uint32_t imageSize, bool* debugKey) {
    uint32_t limit = imageSize - xbe::kEntryLimitMargin;
    uint32_t retail = encoded ^ xbe::kEntryKeyRetail;
    uint32_t debug = encoded ^ xbe::kEntryKeyDebug;
    uint32_t entry = 0;
    bool isDebug = false;
    if (retail < limit) entry = retail;
    if (debug < limit) {
        entry = debug;
        isDebug = true;
    }
    if (debugKey) *debugKey = isDebug;
    return entry;
}

GuestImageWindow ComputeGuestImageWindow(const GuestFunctionRow* table) {
    GuestImageWindow w {kGuestPageZeroSize, kGuestRegularHeapBegin, 0, 0};
    // The bounds start crossed, so a null table or one without functions leaves lowest above
    // highest and the lookup range empty.
    uint64_t lowest = UINT64_MAX;
    uint64_t highest = 0;
    for (const GuestFunctionRow* row = table; row && row->address != 0; ++row) {
        if (!row->function) continue;
        lowest = std::min(lowest, row->address);
        highest = std::max(highest, row->address);
    }
    if (lowest <= highest) {
        // The lookup table has 2 bytes per guest address, and the 8 added below takes in the
        // highest function's slot. Functions from 0x11000 to 0x20000 occupy table offsets 0x22000
        // up to, but not including, 0x40008.
        w.lookupBegin = kGuestLookupTableBase + 2 * lowest;
        w.lookupEnd = kGuestLookupTableBase + 2 * highest + 8;
    }
    return w;
}

// Later checks lean on earlier ones, so their order matters. On failure the layout may be partly
// filled and must not be used.
bool ParseXbe(std::span<const uint8_t> file, const GuestImageWindow& window, XbeLayout& layout, Error* error) {
    layout = XbeLayout {};
    const uint64_t fileSize = file.size();
    if (fileSize > kGuestMemorySize) {
        Error::SetFmt(error, "the file is 0x{:X} bytes long, more than an executable can address", fileSize);
        return false;
    }
    // Makes the fixed-offset header reads below stay inside the file.
    if (fileSize < xbe::kImageHeaderSize) {
        Error::SetFmt(error, "the file is truncated: {} bytes, shorter than the 0x{:X}-byte image header", fileSize,
                      xbe::kImageHeaderSize);
        return false;
    }
    if (ReadU32(file, xbe::kOffMagic) != xbe::kMagic) {
        Error::Set(error, "the file does not begin with the executable signature \"XBEH\"");
        return false;
    }

    const uint32_t base = ReadU32(file, xbe::kOffBaseAddress);
    const uint32_t sizeOfHeaders = ReadU32(file, xbe::kOffSizeOfHeaders);
    const uint32_t imageSize = ReadU32(file, xbe::kOffSizeOfImage);
    const uint32_t sizeOfImageHeader = ReadU32(file, xbe::kOffSizeOfImageHeader);
    const uint32_t sectionCount = ReadU32(file, xbe::kOffSectionCount);
    const uint32_t sectionHeaders = ReadU32(file, xbe::kOffSectionHeadersAddress);
    const uint32_t encodedEntry = ReadU32(file, xbe::kOffEntryPoint);
    const uint32_t tlsAddress = ReadU32(file, xbe::kOffTlsAddress);

    if (sizeOfHeaders > fileSize) {
        Error::SetFmt(error, "the header size 0x{:X} is larger than the file (0x{:X} bytes): the file is truncated",
                      sizeOfHeaders, fileSize);
        return false;
    }
    if (sizeOfImageHeader < xbe::kImageHeaderSize || sizeOfImageHeader > sizeOfHeaders) {
        Error::SetFmt(error, "the image header size 0x{:X} is not between 0x{:X} and the header size 0x{:X}",
                      sizeOfImageHeader, xbe::kImageHeaderSize, sizeOfHeaders);
        return false;
    }
    if (!CheckGuestRange(window, "the image", base, imageSize, error)) return false;
    if (sizeOfHeaders > imageSize) {
        Error::SetFmt(error, "the header size 0x{:X} is larger than the image size 0x{:X}", sizeOfHeaders, imageSize);
        return false;
    }
    if (sectionCount == 0) {
        Error::Set(error, "the executable has no sections");
        return false;
    }
    // Wraps if sectionHeaders is below base, which the next test rejects before using the offset.
    // Since sizeOfHeaders is already known to fit in the file, passing that test also makes every
    // section header readable. Three headers at offset 0x178 end at 0x178 + 3 * 56 = 0x220.
    const uint64_t headersOffset = uint64_t(sectionHeaders) - base;
    if (sectionHeaders < base || headersOffset + uint64_t(sectionCount) * xbe::kSectionHeaderSize > sizeOfHeaders) {
        Error::SetFmt(error, "the {} section headers at 0x{:08X} do not lie inside the 0x{:X}-byte headers at 0x{:08X}",
                      sectionCount, sectionHeaders, sizeOfHeaders, base);
        return false;
    }

    // The count is bounded by the header size at this point, so a corrupt value cannot ask for a
    // huge allocation.
    layout.sections.reserve(sectionCount);
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t h = headersOffset + uint64_t(i) * xbe::kSectionHeaderSize;
        XbeSection s {ReadU32(file, h + xbe::kSecOffVirtualAddress), ReadU32(file, h + xbe::kSecOffVirtualSize),
                      ReadU32(file, h + xbe::kSecOffRawAddress), ReadU32(file, h + xbe::kSecOffRawSize)};
        std::string what = fmt::format("section {}", i);
        if (uint64_t(s.rawAddress) + s.rawSize > fileSize) {
            Error::SetFmt(error,
                          "{}'s data (file offset 0x{:X} + 0x{:X} bytes) lies beyond the end of the file "
                          "(0x{:X} bytes): the file is truncated",
                          what, s.rawAddress, s.rawSize, fileSize);
            return false;
        }
        // The copy writes rawSize bytes even when virtualSize is smaller, so the larger of the two
        // must fit.
        const uint64_t span = std::max(s.virtualSize, s.rawSize);
        if (!CheckGuestRange(window, what, s.virtualAddress, span, error)) return false;
        if (s.virtualAddress < base || uint64_t(s.virtualAddress) + span > uint64_t(base) + imageSize) {
            Error::SetFmt(error, "{} (0x{:08X} + 0x{:X} bytes) lies outside the image (0x{:08X} + 0x{:X} bytes)", what,
                          s.virtualAddress, span, base, imageSize);
            return false;
        }
        layout.sections.push_back(s);
    }

    // The headers are copied up to the first section, which must not overlap them.
    const XbeSection& first = layout.sections.front();
    // Also guarantees that the subtraction for headerCopy does not wrap.
    if (uint64_t(first.virtualAddress) < uint64_t(base) + sizeOfHeaders) {
        Error::SetFmt(error, "section 0 at 0x{:08X} overlaps the 0x{:X}-byte headers at 0x{:08X}", first.virtualAddress,
                      sizeOfHeaders, base);
        return false;
    }
    // Includes any gap after the headers, so it can exceed sizeOfHeaders and needs its own test
    // against the file size. With base 0x10000 and section 0 at 0x11000, 0x1000 bytes are copied
    // even if the headers take 0x600.
    const uint32_t headerCopy = first.virtualAddress - base;
    if (headerCopy > fileSize) {
        Error::SetFmt(error, "the 0x{:X} header bytes before section 0 are more than the file holds (0x{:X} bytes)",
                      headerCopy, fileSize);
        return false;
    }

    bool debugKey = false;
    const uint32_t entry = DecodeXbeEntryPoint(encodedEntry, imageSize, &debugKey);
    if (entry == 0) {
        Error::SetFmt(error, "the entry point (0x{:08X} as stored) decodes to no address below 0x{:08X}", encodedEntry,
                      imageSize - xbe::kEntryLimitMargin);
        return false;
    }
    // Goes by virtualSize, so addresses past a section's raw data still count. The range must fit
    // in a single section; one spanning two neighbours fails.
    auto inSection = [&](uint64_t address, uint64_t size) {
        for (const XbeSection& s : layout.sections) {
            if (address >= s.virtualAddress && address + size <= uint64_t(s.virtualAddress) + s.virtualSize)
                return true;
        }
        return false;
    };
    if (!inSection(entry, 1)) {
        Error::SetFmt(error, "the entry point 0x{:08X} lies in no section", entry);
        return false;
    }

    // TLS: the first section whose virtual range holds the directory's address.
    for (const XbeSection& s : layout.sections) {
        // An address in no section is not an error: hasTls stays false and the image loads without
        // TLS.
        if (tlsAddress < s.virtualAddress || tlsAddress >= uint64_t(s.virtualAddress) + s.virtualSize) continue;
        if (uint64_t(tlsAddress) + xbe::kTlsDirectorySize > uint64_t(s.virtualAddress) + s.virtualSize) {
            Error::SetFmt(error, "the TLS directory at 0x{:08X} runs past the end of its section", tlsAddress);
            return false;
        }
        layout.hasTls = true;
        // Guest memory is not written until parsing has succeeded, so the directory is assembled
        // from the file.
        PreviewLoadedBytes(file, layout, headerCopy, tlsAddress, reinterpret_cast<uint8_t*>(&layout.tls),
                           sizeof layout.tls);
        break;
    }
    if (layout.hasTls) {
        const XbeTlsDirectory& t = layout.tls;
        // Wraps if the end precedes the start, which the next test rejects first. An empty
        // template is accepted wherever it points.
        const uint64_t templateSize = uint64_t(t.rawDataEnd) - t.rawDataStart;
        if (t.rawDataEnd < t.rawDataStart || (templateSize != 0 && !inSection(t.rawDataStart, templateSize))) {
            Error::SetFmt(error, "the TLS template 0x{:08X}-0x{:08X} does not lie inside a section", t.rawDataStart,
                          t.rawDataEnd);
            return false;
        }
        // The sum is 64-bit, so a large zeroFillSize cannot wrap past the limit.
        if (templateSize + t.zeroFillSize > imageSize) {
            Error::SetFmt(error, "the TLS data (0x{:X} bytes and 0x{:X} zero-filled bytes) is larger than the image",
                          templateSize, t.zeroFillSize);
            return false;
        }
    }

    layout.image.baseAddress = base;
    layout.image.imageSize = imageSize;
    layout.image.headerSize = headerCopy;
    layout.image.sectionCount = sectionCount;
    layout.image.entryPoint = entry;
    layout.image.debugEntryKey = debugKey;
    layout.image.tlsAddress = tlsAddress;
    return true;
}

// Writes only bytes the file supplies. The rest of a section keeps what guest memory already held,
// so it must be zero beforehand if the game is to find zeros there.
void CopyXbeIntoGuest(std::span<const uint8_t> file, const XbeLayout& layout, uint8_t* base) {
    std::memcpy(base + layout.image.baseAddress, file.data(), layout.image.headerSize);
    for (const XbeSection& s : layout.sections) {
        if (s.rawSize) std::memcpy(base + s.virtualAddress, file.data() + s.rawAddress, s.rawSize);
    }
    LoadedGameImage = layout.image;
    // Called even when the new image has no TLS, so that a directory from an earlier load is not
    // kept.
    FreeGuestTlsDirectory();
    if (layout.hasTls) {
        XbeTlsDirectory directory;
        // Must follow the section copies, which put the directory's bytes in place.
        std::memcpy(&directory, base + layout.image.tlsAddress, sizeof directory);
        SetGuestTlsDirectory(directory);
    }
}

// Returns 0 on failure, which cannot be confused with a real entry point because ParseXbe rejects
// 0.
uint32_t LoadXbe(std::span<const uint8_t> file, uint8_t* base, Error* error) {
    XbeLayout layout;
    if (!ParseXbe(file, ComputeGuestImageWindow(GuestFunctionTable), layout, error)) return 0;
    CopyXbeIntoGuest(file, layout, base);
    return layout.image.entryPoint;
}
