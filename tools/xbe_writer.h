// Writes Xbox executables (XBE): the demo game's default.xbe at build time,
// and the executables the loader tests feed to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "guest/demo_layout.h"

struct XbeWriterSection {
    std::string name;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t flags = 0;        // xbe::kSectionFlag*
    std::vector<uint8_t> data; // raw data, at most virtualSize bytes
};

struct XbeWriterSpec {
    uint32_t baseAddress = 0x00010000;
    uint32_t imageSize = 0;  // 0: up to the end of the last section
    uint32_t entryPoint = 0; // guest address, encoded by the writer
    bool debugKeys = false;  // encode with the debug keys instead of the retail ones
    uint32_t tlsAddress = 0; // guest address of the TLS directory, 0 for none
    uint32_t kernelThunkAddress = 0;
    uint32_t titleId = 0;
    std::u16string titleName;
    std::vector<XbeWriterSection> sections;
};

// Offsets of the parts the writer placed, for tests that damage them.
struct XbeWriterLayout {
    uint32_t sectionHeadersOffset = 0;
    uint32_t sizeOfHeaders = 0;
    std::vector<uint32_t> rawOffsets; // file offset of each section's data
};

// The file bytes of `spec`: the image header, a certificate, the section
// headers and names in the headers, then each section's data at a 4 KiB
// boundary. The header area is padded up to the first section's address.
std::vector<uint8_t> WriteXbe(const XbeWriterSpec& spec, XbeWriterLayout* layout = nullptr);

// The demo game's executable (guest/demo_layout.h) with `config` in its
// read-only data.
XbeWriterSpec MakeDemoXbeSpec(const demo::Config& config, bool debugKeys = false);
