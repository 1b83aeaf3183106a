// Set-up shared by the kit's tests and its benchmark: shaders compiled from
// HLSL, pipeline layouts of push constants and indexed descriptors, and
// pipeline descriptions with one colour target. Free of the test framework,
// so the benchmark can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plume/render_interface.h"
#include "shader/hlsl_compiler.h"

namespace render_setup {

// A shader of the device from HLSL, compiled to SPIR-V with Direct3D's
// constant packing; vertex shaders get the y flip to Direct3D's clip space.
// Null on failure, with the compiler's messages in *errors.
inline std::unique_ptr<plume::RenderShader> CreateShader(plume::RenderDevice& device, HlslCompiler& compiler,
                                                         std::string_view source, const std::string& profile,
                                                         const std::string& entry, std::string* errors) {
    std::vector<std::string> args = {"-T " + profile, "-E " + entry, "-spirv", "-fvk-use-dx-layout"};
    if (profile.rfind("vs", 0) == 0) args.push_back("-fvk-invert-y");
    auto result = compiler.Compile(source, args);
    auto messages = result->GetOutput(HlslOutputKind::Errors);
    *errors = messages ? std::string(messages->AsText()) : std::string();
    auto object = result->GetOutput(HlslOutputKind::Object);
    if (result->GetStatus() != kHlslStatusSuccess || !object) return nullptr;
    return device.createShader(object->GetBufferPointer(), object->GetBufferSize(), entry.c_str(),
                               plume::RenderShaderFormat::SPIRV);
}

// A pipeline layout with one push-constant range of pushBytes for the vertex
// and pixel stages (none when 0), the root constant buffer (may be null) and
// the indexed descriptors.
inline std::unique_ptr<plume::RenderPipelineLayout>
CreatePipelineLayout(plume::RenderDevice& device, uint32_t pushBytes,
                     std::initializer_list<plume::RenderIndexedDescriptor> indexed,
                     const plume::RenderRootDescriptorDesc* root = nullptr) {
    using namespace plume;
    RenderPushConstantRange pushRange {0, 0, 0, pushBytes,
                                       RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL};
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = &pushRange;
    desc.pushConstantRangesCount = pushBytes ? 1 : 0;
    desc.rootDescriptorDescs = root;
    desc.rootDescriptorDescsCount = root ? 1 : 0;
    desc.indexedDescriptors = indexed.begin();
    desc.indexedDescriptorsCount = static_cast<uint32_t>(indexed.size());
    return device.createPipelineLayout(desc);
}

// A pipeline description with the layout, the two shaders and one colour target.
inline plume::RenderGraphicsPipelineDesc PipelineDesc(const plume::RenderPipelineLayout* layout,
                                                      const plume::RenderShader* vs, const plume::RenderShader* ps,
                                                      plume::RenderFormat target) {
    plume::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vs;
    desc.pixelShader = ps;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = target;
    return desc;
}

// A constant buffer of `size` bytes in the upload heap, zeroed; null when
// the device refuses it.
inline std::unique_ptr<plume::RenderBuffer> ZeroedConstantBuffer(plume::RenderDevice& device, uint32_t size) {
    auto buffer = device.createBuffer({size, plume::RenderHeapType::UPLOAD, plume::RenderBufferFlag::CONSTANT});
    if (buffer) {
        std::memset(buffer->map(), 0, size);
        buffer->unmap();
    }
    return buffer;
}

// A quad per draw, placed by push constants, sampling the texture and the
// sampler its push constants name by index: the kit's per-draw descriptors
// under test and under measurement. Vertex ids 0-3 as a triangle strip.
struct QuadConstants {
    float offset[2]; // corner in clip space (Direct3D's: y up)
    float scale[2];  // size in clip space
    uint32_t textureIndex;
    uint32_t samplerIndex;
};

inline constexpr const char* kIndexedQuadShaders = R"(
struct Push { float2 offset; float2 scale; uint textureIndex; uint samplerIndex; };
[[vk::push_constant]] ConstantBuffer<Push> g_Push;
Texture2D g_Texture : register(t0);
SamplerState g_Sampler : register(s0);
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VSOut QuadVS(uint id : SV_VertexID) {
    VSOut o;
    float2 corner = float2(id & 1, id >> 1);
    o.uv = corner;
    o.position = float4(g_Push.offset + corner * g_Push.scale, 0, 1);
    return o;
}
float4 QuadPS(VSOut i) : SV_Target { return g_Texture.Sample(g_Sampler, i.uv); }
)";

// The quad's layout: QuadConstants pushed to both stages, texture t0 indexed
// in descriptor set 0 and sampler s0 in set 1 by the two index words.
inline std::unique_ptr<plume::RenderPipelineLayout> CreateIndexedQuadLayout(plume::RenderDevice& device) {
    using namespace plume;
    return CreatePipelineLayout(device, sizeof(QuadConstants),
                                {{RenderDescriptorRangeType::TEXTURE, 0, 0, RenderDescriptorIndexSource::PUSH_CONSTANT,
                                  offsetof(QuadConstants, textureIndex)},
                                 {RenderDescriptorRangeType::SAMPLER, 0, 1, RenderDescriptorIndexSource::PUSH_CONSTANT,
                                  offsetof(QuadConstants, samplerIndex)}});
}

} // namespace render_setup
