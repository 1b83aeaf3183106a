// Reading DDS files: the header (with the DX10 extension), the texture kind,
// the format (legacy pixel formats through their DXGI equivalent), the host
// format, and where each subresource lies in the file and in the upload
// buffer. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gpu/guest_texture_layout.h"
#include "plume/render_types.h"

// "DDS " at the start of a DDS file.
constexpr uint32_t kDdsMagic = 0x20534444;
// Where the texels start without and with the DX10 extension.
constexpr uint64_t kDdsHeaderSize = 128;
constexpr uint64_t kDdsExtendedHeaderSize = 148;

enum class DdsKind : uint8_t {
    Texture1D,
    Texture2D,
    Texture3D,
    Cube,
};

// Device limits a DDS file must respect (the host device's by default).
struct DdsLimits {
    uint32_t maxSize2D = 16384; // 1D, 2D and cube sides
    uint32_t maxSize3D = 2048;
    uint32_t maxArrayLayers = 2048; // array slices, cube faces counted
};

// How the file's texels become the upload's.
enum class DdsTexelConversion : uint8_t {
    None,        // copied as they are
    Rgb24ToBgra, // 24-bit B8G8R8 texels widened to B8G8R8A8, alpha 255
    OpaqueAlpha, // B8G8R8X8: the undefined fourth byte becomes 255
};

struct DdsTexture {
    DdsKind kind = DdsKind::Texture2D;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipCount = 1;
    uint32_t arraySize = 1;  // array elements (a cube's six faces count once)
    uint32_t sliceCount = 1; // host array slices: arraySize, times 6 for a cube
    uint32_t dxgiFormat = 0;
    plume::RenderFormat format = plume::RenderFormat::UNKNOWN;
    uint32_t bitsPerElement = 0; // host bits per texel, or per 4x4 block
    uint32_t blockSize = 1;      // 4 for BC1-BC7
    DdsTexelConversion conversion = DdsTexelConversion::None;
    uint64_t dataOffset = 0; // 128, or 148 with the extension
    // Array element by array element (face by face), level by level;
    // source offsets from dataOffset.
    std::vector<TextureSubresource> subresources;
    uint64_t uploadSize = 0;
};

// Whether `data` starts with the DDS magic.
bool IsDdsFile(const uint8_t* data, uint64_t size);

// The DXGI format a legacy pixel format stands for (flags, FourCC, bit
// count and the four masks as the header holds them), 0 when none.
uint32_t LegacyDdsDxgiFormat(uint32_t flags, uint32_t fourCC, uint32_t bits, uint32_t redMask, uint32_t greenMask,
                             uint32_t blueMask, uint32_t alphaMask);

// The host format of a DXGI format, UNKNOWN when it has none.
plume::RenderFormat DdsHostFormat(uint32_t dxgiFormat);

// Reads a DDS file. Nothing when it is not one this loader takes: the magic
// or the header missing, a cube map without all six faces, no host format,
// sizes, levels or array slices past `limits` or the full mip chain, or data
// shorter than its subresources. Never reads past `size` bytes.
std::optional<DdsTexture> ParseDdsFile(const uint8_t* data, uint64_t size, const DdsLimits& limits = {});

// Copies subresource `index` of `texture` from the file's texels (`texels`
// = file start + dataOffset) into `upload` at its destination offset,
// applying the texture's conversion: in one piece when both row pitches
// agree, else row by row. The parse guaranteed the source is in the file.
void CopyDdsSubresource(const DdsTexture& texture, size_t index, const uint8_t* texels, uint8_t* upload);
