// Set-up shared by the kit's tests and its benchmark: shaders compiled from
// HLSL, pipeline layouts of push constants and indexed descriptors, and
// pipeline descriptions with one colour target. Free of the test framework,
// so the benchmark can use it too.
#pragma once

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
inline std::unique_ptr<plume::RenderPipelineLayout> CreatePipelineLayout(
    plume::RenderDevice& device, uint32_t pushBytes, std::initializer_list<plume::RenderIndexedDescriptor> indexed,
    const plume::RenderRootDescriptorDesc* root = nullptr) {
    using namespace plume;
    RenderPushConstantRange pushRange{0, 0, 0, pushBytes, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL};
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

}  // namespace render_setup
