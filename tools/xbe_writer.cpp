/*
 * Builds an Xbox executable in one growing byte vector. WriteXbe reserves the image header and
 * certificate, appends the section headers and strings, then the section data, and fills in the
 * image header last, once the offsets and sizes it needs are known. Within the header area a guest
 * address is the base address plus the file offset, so header pointers are stored as base +
 * offset. MakeDemoXbeSpec prepares the input for the demo game from its layout constants.
 */
#include "xbe_writer.h"

#include <algorithm>
#include <cstring>

#include "runtime/xbe_format.h"

namespace {

constexpr uint32_t kFileAlignment = 0x1000;

// Rounds up by integer division, so `a` must not be 0: 0x1234 aligned to 0x1000 gives 0x2000,
// while 0x1000 stays as it is.
uint32_t AlignUp(uint32_t v, uint32_t a) {
    return (v + a - 1) / a * a;
}

void Put32(std::vector<uint8_t>& f, uint32_t offset, uint32_t value) {
    if (f.size() < offset + 4) f.resize(offset + 4);
    std::memcpy(f.data() + offset, &value, 4);
}

void Put16(std::vector<uint8_t>& f, uint32_t offset, uint16_t value) {
    if (f.size() < offset + 2) f.resize(offset + 2);
    std::memcpy(f.data() + offset, &value, 2);
}

// Returns where the new bytes start, which is the size before growing. Growing may move the
// buffer, so callers keep offsets and not pointers.
uint32_t Append(std::vector<uint8_t>& f, const void* data, size_t size) {
    uint32_t offset = static_cast<uint32_t>(f.size());
    f.resize(f.size() + size);
    if (data && size) std::memcpy(f.data() + offset, data, size); // null data: zeros
    return offset;
}

// The extra byte copies the terminating zero, which ends the string in the file.
uint32_t AppendString(std::vector<uint8_t>& f, const std::string& s) {
    return Append(f, s.c_str(), s.size() + 1);
}

} // namespace

std::vector<uint8_t> WriteXbe(const XbeWriterSpec& spec, XbeWriterLayout* layout) {
    const uint32_t base = spec.baseAddress;
    const uint32_t count = static_cast<uint32_t>(spec.sections.size());
    // Starting from zeros means that header and certificate fields not set below read as 0.
    std::vector<uint8_t> f(xbe::kImageHeaderSize + xbe::kCertificateSize, 0);

    // Certificate.
    const uint32_t cert = xbe::kImageHeaderSize;
    Put32(f, cert + xbe::kCertOffSize, xbe::kCertificateSize);
    Put32(f, cert + xbe::kCertOffTitleId, spec.titleId);
    // A longer title is cut at the field's length so it cannot run into the next field; a shorter
    // one leaves zeros behind it.
    for (size_t i = 0; i < spec.titleName.size() && i < xbe::kCertTitleNameChars; ++i)
        Put16(f, cert + xbe::kCertOffTitleName + 2 * static_cast<uint32_t>(i), spec.titleName[i]);
    Put32(f, cert + xbe::kCertOffAllowedMedia, 0x00000002); // DVD
    Put32(f, cert + xbe::kCertOffGameRegion, 0x00000007);   // every region

    // Section headers, then their names and the shared page counters.
    const uint32_t headers = Append(f, nullptr, count * xbe::kSectionHeaderSize);
    // Section i uses 16-bit counter i for its head and i + 1 for its tail, so neighbours share
    // one. Three sections need four counters, or 8 bytes.
    const uint32_t pageCounters = Append(f, nullptr, 2 * (count + 1));
    std::vector<uint32_t> nameOffsets;
    for (const XbeWriterSection& s : spec.sections) nameOffsets.push_back(AppendString(f, s.name));
    const uint32_t debugPath = AppendString(f, "d:\\default.exe");
    // Skips the three characters "d:\", so the file name is the tail of the path string and needs
    // no copy of its own.
    const uint32_t debugFile = debugPath + 3;
    std::u16string wideFile = u"default.exe";
    const uint32_t debugWideFile = Append(f, wideFile.c_str(), 2 * (wideFile.size() + 1));
    // Taken before any section data is appended, so it covers just the headers, counters and
    // strings.
    const uint32_t sizeOfHeaders = static_cast<uint32_t>(f.size());

    // Section data, each at a file-alignment boundary after the header area,
    // which reaches up to the first section's address.
    uint32_t offset = AlignUp(sizeOfHeaders, kFileAlignment);
    // With base 0x10000 and the first section at 0x12000, data starts at 0x2000 even if the
    // headers end at 0x600. The maximum keeps data behind larger headers, and the address test
    // stops the unsigned subtraction from wrapping.
    if (count && spec.sections[0].virtualAddress > base)
        offset = std::max(offset, AlignUp(spec.sections[0].virtualAddress - base, kFileAlignment));
    std::vector<uint32_t> rawOffsets;
    uint32_t imageEnd = base + sizeOfHeaders;
    for (uint32_t i = 0; i < count; ++i) {
        const XbeWriterSection& s = spec.sections[i];
        rawOffsets.push_back(offset);
        // Pads up to the aligned offset, so that Append places the data exactly where rawOffsets
        // says it is.
        if (f.size() < offset) f.resize(offset);
        Append(f, s.data.data(), s.data.size());
        offset = AlignUp(static_cast<uint32_t>(f.size()), kFileAlignment);
        // Measured in guest addresses, because a section's virtual size can exceed its raw data.
        // The maximum allows sections in any address order.
        imageEnd = std::max(imageEnd, s.virtualAddress + s.virtualSize);

        const uint32_t h = headers + i * xbe::kSectionHeaderSize;
        Put32(f, h + xbe::kSecOffFlags, s.flags);
        Put32(f, h + xbe::kSecOffVirtualAddress, s.virtualAddress);
        Put32(f, h + xbe::kSecOffVirtualSize, s.virtualSize);
        Put32(f, h + xbe::kSecOffRawAddress, rawOffsets.back());
        Put32(f, h + xbe::kSecOffRawSize, static_cast<uint32_t>(s.data.size()));
        Put32(f, h + xbe::kSecOffNameAddress, base + nameOffsets[i]);
        Put32(f, h + xbe::kSecOffHeadRefCountAddress, base + pageCounters + 2 * i);
        Put32(f, h + xbe::kSecOffTailRefCountAddress, base + pageCounters + 2 * (i + 1));
    }

    const uint32_t entryKey = spec.debugKeys ? xbe::kEntryKeyDebug : xbe::kEntryKeyRetail;
    const uint32_t thunkKey = spec.debugKeys ? xbe::kThunkKeyDebug : xbe::kThunkKeyRetail;
    // Without sections the computed size is just that of the headers.
    const uint32_t imageSize = spec.imageSize ? spec.imageSize : imageEnd - base;
    Put32(f, xbe::kOffMagic, xbe::kMagic);
    Put32(f, xbe::kOffBaseAddress, base);
    Put32(f, xbe::kOffSizeOfHeaders, sizeOfHeaders);
    Put32(f, xbe::kOffSizeOfImage, imageSize);
    Put32(f, xbe::kOffSizeOfImageHeader, xbe::kImageHeaderSize);
    Put32(f, xbe::kOffCertificateAddress, base + cert);
    Put32(f, xbe::kOffSectionCount, count);
    Put32(f, xbe::kOffSectionHeadersAddress, base + headers);
    // XOR with the same key gives the address back, so the reader must pick the same key set. The
    // kernel thunk address is encoded likewise with its own key.
    Put32(f, xbe::kOffEntryPoint, spec.entryPoint ^ entryKey);
    Put32(f, xbe::kOffTlsAddress, spec.tlsAddress);
    Put32(f, xbe::kOffStackCommit, 0x10000);
    Put32(f, xbe::kOffPeBaseAddress, base);
    Put32(f, xbe::kOffPeSizeOfImage, imageSize);
    Put32(f, xbe::kOffDebugPathAddress, base + debugPath);
    Put32(f, xbe::kOffDebugFileAddress, base + debugFile);
    Put32(f, xbe::kOffDebugUnicodeFileAddress, base + debugWideFile);
    Put32(f, xbe::kOffKernelThunkAddress, spec.kernelThunkAddress ^ thunkKey);

    if (layout) {
        layout->sectionHeadersOffset = headers;
        layout->sizeOfHeaders = sizeOfHeaders;
        layout->rawOffsets = rawOffsets;
    }
    return f;
}

// The section order matters: WriteXbe takes the end of the header area from the first section,
// here .text.
XbeWriterSpec MakeDemoXbeSpec(const demo::Config& config, bool debugKeys) {
    XbeWriterSpec spec;
    spec.baseAddress = demo::kBaseAddress;
    spec.imageSize = demo::kImageSize;
    spec.entryPoint = demo::kStartupRoutine;
    spec.debugKeys = debugKeys;
    spec.tlsAddress = demo::kTlsDirectory;
    spec.kernelThunkAddress = demo::kImportSlots;
    spec.titleName = u"Tarnwick Demo";

    // The code itself is translated into the program; the section keeps a
    // token body so it is not empty.
    XbeWriterSection text {".text", demo::kTextAddress, demo::kTextSize,
                           xbe::kSectionFlagExecutable | xbe::kSectionFlagPreload, std::vector<uint8_t>(16, 0xCC)};

    XbeWriterSection rdata {".rdata", demo::kRdataAddress, demo::kRdataSize, xbe::kSectionFlagPreload, {}};
    rdata.data.assign(demo::kRdataRawSize, 0);
    // Turns a guest address into an index in the raw data. It does not grow the buffer, so each
    // value must end within kRdataRawSize bytes of kRdataAddress.
    auto put = [&](uint32_t address, const void* value, size_t size) {
        std::memcpy(rdata.data.data() + (address - demo::kRdataAddress), value, size);
    };
    for (uint32_t i = 0; i < demo::kImportSlotCount; ++i) {
        // Slot 0 asks for ordinal 1, slot 1 for ordinal 2, and so on.
        uint32_t slot = xbe::kImportByOrdinal + 1 + i;
        put(demo::kImportSlots + 4 * i, &slot, 4);
    }
    // The fields follow the 32-bit PE TLS directory: template start and end, index address,
    // callbacks (none), zero-fill size, characteristics.
    const uint32_t tls[6] = {demo::kTlsTemplate,      demo::kTlsTemplate + demo::kTlsTemplateSize,
                             demo::kTlsIndexVariable, 0,
                             demo::kTlsZeroFillSize,  0};
    put(demo::kTlsDirectory, tls, sizeof tls);
    const char tlsTemplate[demo::kTlsTemplateSize] = "Tarnwick TLS";
    put(demo::kTlsTemplate, tlsTemplate, sizeof tlsTemplate);
    put(demo::kConfig, &config, sizeof config);

    XbeWriterSection data {
        ".data", demo::kDataAddress, demo::kDataSize, xbe::kSectionFlagWritable | xbe::kSectionFlagPreload, {}};
    data.data.assign(demo::kDataRawSize, 0);
    // Both words get the same value, so the copy agrees with the original from the start.
    for (uint32_t word : {::Config::kGuestLanguageWord, ::Config::kGuestLanguageWordCopy})
        std::memcpy(data.data.data() + (word - demo::kDataAddress), &demo::kImageLanguage, 4);
    // The game's own tuning values, which the alternative gameplay replaces.
    std::memcpy(data.data.data() + (demo::kTuningFloatA - demo::kDataAddress), &demo::kGameTuningFloatA, 4);
    std::memcpy(data.data.data() + (demo::kTuningFloatB - demo::kDataAddress), &demo::kGameTuningFloatB, 4);
    std::memcpy(data.data.data() + (demo::kTuningWord - demo::kDataAddress), &demo::kGameTuningWord, 4);
    spec.sections = {std::move(text), std::move(rdata), std::move(data)};
    return spec;
}
