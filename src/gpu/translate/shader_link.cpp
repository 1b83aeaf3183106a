/*
 * Gives a shader record its host shader on first use. The lookup takes the record's lock, returns
 * an existing shader at once, and otherwise has one made from the prebuilt row's bytes, which are
 * checked against the unpacked set first. The result stays in the record, so later calls skip the
 * work.
 */
#include "gpu/translate/shader_link.h"

#include <chrono>
#include <mutex>

#include "base/log.h"
#include "gpu/guest_resource.h"
#include "gpu/guest_shader.h"
#include "gpu/translate/prebuilt_shader_table.h"
#include "gpu/translate/shader_compile.h"

namespace {

constexpr double kNanosecondsPerMillisecond = 1'000'000.0;

// The row's bytes in the set of the device's API; empty when they lie
// outside it.
std::span<const uint8_t> RowBytes(const PrebuiltShaderRow& row, const ShaderLinkDevice& device) {
    if (!device.vulkan) return {}; // no DXIL set is made on this platform
    // Added in 64 bits so the sum cannot wrap: 0xFFFFFFF0 + 0x20 would be 0x10 in 32 bits and pass
    // the range check.
    const uint64_t end = uint64_t {row.spirvOffset} + row.spirvSize;
    if (row.spirvSize == 0 || end > device.prebuiltSpirv.size()) return {};
    return device.prebuiltSpirv.subspan(row.spirvOffset, row.spirvSize);
}

} // namespace

void MakePrebuiltHostShader(GuestShader& shader, const ShaderLinkDevice& device) {
    const std::span<const uint8_t> bytes = RowBytes(*shader.prebuiltRow, device);
    if (bytes.empty() || !device.device) return;
    const auto format = device.vulkan ? plume::RenderShaderFormat::SPIRV : plume::RenderShaderFormat::DXIL;
    // Ownership passes to the record as a plain pointer, which must be deleted when the record's
    // contents are destroyed.
    shader.shader = device.device->createShader(bytes.data(), bytes.size(), "main", format).release();
    // Its pipelines leave out the declaration's elements it never reads and feed
    // its integer inputs integers.
    if (shader.resource.kind == GuestResourceKind::VertexShader) {
        shader.unreadInputLocations = UnreadVertexInputLocations(bytes.data(), bytes.size());
        shader.integerInputLocations = SpirvIntegerInputLocationMask(bytes.data(), bytes.size());
    }
}

const plume::RenderShader* GetOrLinkShader(GuestShader& shader, uint32_t, const ShaderLinkDevice& device) {
    // Held through the creation, so threads asking for the same record at once make one shader
    // between them.
    std::lock_guard lock(shader.lock);
    if (shader.shader) return shader.shader;
    const PrebuiltShaderRow* row = shader.prebuiltRow;
    if (!row || !device.device) return nullptr;
    const auto start = std::chrono::steady_clock::now();
    MakePrebuiltHostShader(shader, device);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    const bool pixel = shader.resource.kind == GuestResourceKind::PixelShader;
    LogInfo("*",
            "GetOrLinkShader: {} LAZY creation hash={:016X} spirvSize={} dxilSize={} -> {:.2f} ms (shader was NOT "
            "pre-compiled!)",
            pixel ? "PS" : "VS", row->hash, row->spirvSize, row->dxilSize,
            elapsed.count() / kNanosecondsPerMillisecond);
    // Still null if creation failed. The failure is not remembered, so the next call tries again.
    return shader.shader;
}
