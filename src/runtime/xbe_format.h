// The Xbox executable (XBE) file layout: the fields the loader reads and the
// build-time writer of the demo game fills. All values are little-endian.
#pragma once

#include <cstdint>

namespace xbe {

// Image header, offsets from the start of the file.
constexpr uint32_t kMagic = 0x48454258; // "XBEH"
constexpr uint32_t kOffMagic = 0x000;
constexpr uint32_t kOffSignature = 0x004; // 256 bytes
constexpr uint32_t kSignatureSize = 256;
constexpr uint32_t kOffBaseAddress = 0x104;
constexpr uint32_t kOffSizeOfHeaders = 0x108;
constexpr uint32_t kOffSizeOfImage = 0x10C;
constexpr uint32_t kOffSizeOfImageHeader = 0x110;
constexpr uint32_t kOffTimeDate = 0x114;
constexpr uint32_t kOffCertificateAddress = 0x118;
constexpr uint32_t kOffSectionCount = 0x11C;
constexpr uint32_t kOffSectionHeadersAddress = 0x120;
constexpr uint32_t kOffInitFlags = 0x124;
constexpr uint32_t kOffEntryPoint = 0x128; // XOR-encoded
constexpr uint32_t kOffTlsAddress = 0x12C;
constexpr uint32_t kOffStackCommit = 0x130;
constexpr uint32_t kOffHeapReserve = 0x134;
constexpr uint32_t kOffHeapCommit = 0x138;
constexpr uint32_t kOffPeBaseAddress = 0x13C;
constexpr uint32_t kOffPeSizeOfImage = 0x140;
constexpr uint32_t kOffPeChecksum = 0x144;
constexpr uint32_t kOffPeTimeDate = 0x148;
constexpr uint32_t kOffDebugPathAddress = 0x14C;
constexpr uint32_t kOffDebugFileAddress = 0x150;
constexpr uint32_t kOffDebugUnicodeFileAddress = 0x154;
constexpr uint32_t kOffKernelThunkAddress = 0x158; // XOR-encoded
constexpr uint32_t kOffNonKernelImportAddress = 0x15C;
constexpr uint32_t kOffLibraryVersionCount = 0x160;
constexpr uint32_t kOffLibraryVersionsAddress = 0x164;
constexpr uint32_t kOffKernelLibraryVersionAddress = 0x168;
constexpr uint32_t kOffXapiLibraryVersionAddress = 0x16C;
constexpr uint32_t kOffLogoAddress = 0x170;
constexpr uint32_t kOffLogoSize = 0x174;
constexpr uint32_t kImageHeaderSize = 0x178;

// Keys of the XOR-encoded entry point and kernel thunk address.
constexpr uint32_t kEntryKeyRetail = 0xA8FC57AB;
constexpr uint32_t kEntryKeyDebug = 0x94859D4B;
constexpr uint32_t kThunkKeyRetail = 0x5B6D40B6;
constexpr uint32_t kThunkKeyDebug = 0xEFB1F152;
// The decoded entry point must lie below the image size minus this.
constexpr uint32_t kEntryLimitMargin = 1000;

// Section header (56 bytes), offsets within the header.
constexpr uint32_t kSectionHeaderSize = 56;
constexpr uint32_t kSecOffFlags = 0;
constexpr uint32_t kSecOffVirtualAddress = 4;
constexpr uint32_t kSecOffVirtualSize = 8;
constexpr uint32_t kSecOffRawAddress = 12;
constexpr uint32_t kSecOffRawSize = 16;
constexpr uint32_t kSecOffNameAddress = 20;
constexpr uint32_t kSecOffNameRefCount = 24;
constexpr uint32_t kSecOffHeadRefCountAddress = 28;
constexpr uint32_t kSecOffTailRefCountAddress = 32;
constexpr uint32_t kSecOffDigest = 36; // 20 bytes
constexpr uint32_t kSectionFlagWritable = 0x1;
constexpr uint32_t kSectionFlagPreload = 0x2;
constexpr uint32_t kSectionFlagExecutable = 0x4;

// Certificate (0x1D0 bytes).
constexpr uint32_t kCertificateSize = 0x1D0;
constexpr uint32_t kCertOffSize = 0x000;
constexpr uint32_t kCertOffTimeDate = 0x004;
constexpr uint32_t kCertOffTitleId = 0x008;
constexpr uint32_t kCertOffTitleName = 0x00C; // 40 UTF-16 characters
constexpr uint32_t kCertTitleNameChars = 40;
constexpr uint32_t kCertOffAllowedMedia = 0x09C;
constexpr uint32_t kCertOffGameRegion = 0x0A0;
constexpr uint32_t kCertOffGameRatings = 0x0A4;
constexpr uint32_t kCertOffDiskNumber = 0x0A8;
constexpr uint32_t kCertOffVersion = 0x0AC;

// TLS directory (24 bytes, six u32).
constexpr uint32_t kTlsDirectorySize = 24;

// Kernel imports by ordinal carry this bit.
constexpr uint32_t kImportByOrdinal = 0x80000000;

} // namespace xbe
