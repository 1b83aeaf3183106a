// The fixed-function variants on the host device (lavapipe, validation on):
// every generated pixel row becomes a named host shader, once, also when two
// threads ask at the same time, and each builds into a pipeline with the
// general vertex shader; unknown hashes and 0 give no shader. A vertex
// variant and the general vertex shader build pipelines over a declaration.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "gpu/draw_state.h"
#include "gpu/translate/fixed_function_pixel_key.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/fixed_function_vertex_hlsl.h"
#include "gpu/translate/graphics_pipeline_builder.h"
#include "gpu/translate/shader_text_compiler.h"
#include "gpu/translate/vertex_declaration.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "vulkan_device_fixture.h"

namespace {
class FixedFunctionShaderDeviceTest : public VulkanDeviceTest {};
} // namespace

TEST_F(FixedFunctionShaderDeviceTest, EveryPixelVariantIsCreatedOnceAndBuildsAPipeline) {
    const std::span<const FixedFunctionShaderRow> rows = FixedFunctionShaderTable(FixedFunctionShaderSet::Pixel);
    ASSERT_GE(rows.size(), 8u); // the key list's states
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].hash, rows[i].hash);
    EXPECT_EQ(GetFixedFunctionPixelShader(0), nullptr);
    EXPECT_EQ(GetFixedFunctionPixelShader(rows.back().hash + 1), nullptr);

    const PipelineBuildContext context = HostPipelineBuildContext();
    for (const FixedFunctionShaderRow& row : rows) {
        EXPECT_EQ(row.dxil, nullptr);
        plume::RenderShader* first = nullptr;
        plume::RenderShader* second = nullptr;
        log += CaptureLog([&] {
            std::thread other([&] { second = GetFixedFunctionPixelShader(row.hash); });
            first = GetFixedFunctionPixelShader(row.hash);
            other.join();
        });
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, second);
        EXPECT_EQ(GetFixedFunctionPixelShader(row.hash), first);

        PipelineState state = InitialPipelineState();
        state.fixedFunctionPixel = 1;
        state.fixedFunctionPixelHash = row.hash;
        state.colorFormat = plume::RenderFormat::B8G8R8A8_UNORM;
        state.vertexStrides[0] = kDefaultVertexStride;
        Error error;
        std::unique_ptr<plume::RenderPipeline> pipeline;
        log += CaptureLog([&] { pipeline = CreateGraphicsPipeline(state, context, &error); });
        EXPECT_NE(pipeline, nullptr) << error.Message();
    }
}

// A vertex variant (here compiled for an unlit key whose diffuse colour is
// defaulted) and the general shader each build into a pipeline over a
// declaration that lacks most registers: the builder leaves out the elements
// each module never reads, and the validation layer stays silent.
TEST_F(FixedFunctionShaderDeviceTest, VertexVariantAndGeneralShaderBuildPipelinesOverTheirInputs) {
    using namespace ff_key;
    FixedFunctionVertexKey key {};
    key[kWorldMatrices] = 1;
    key[kImplicitWeight] = 1;
    const uint32_t defaulted = 1u << vertex_slot::kDiffuse;
    std::memcpy(&key[kAttributeMask], &defaulted, sizeof defaulted);
    Error error;
    std::shared_ptr<HlslBlob> variant;
    log += CaptureLog([&] { variant = CompileFixedFunctionVertexShader(&key, &error); });
    ASSERT_NE(variant, nullptr) << error.Message();
    constexpr uint64_t kVariantHash = 0x0123456789ABCDEF;
    const FixedFunctionShaderRow row {kVariantHash, static_cast<const uint8_t*>(variant->GetBufferPointer()),
                                      variant->GetBufferSize(), nullptr, 0};
    ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet::Vertex, {&row, 1});

    // Position (four floats) and one coordinate set (two floats) in stream 0.
    const VertexElement elements[] = {{0, 0, 3, 0, 0, 0}, {0, 16, 1, 0, 5, 0}, kVertexElementEnd};
    VertexDeclaration* declaration = nullptr;
    log += CaptureLog([&] { declaration = GetOrCreateVertexDeclaration(elements, 0); });
    ASSERT_NE(declaration, nullptr);
    const PipelineBuildContext context = HostPipelineBuildContext();
    for (const uint64_t hash : {kVariantHash, uint64_t(0)}) {
        PipelineState state = InitialPipelineState();
        state.vertexShaderMode = kVertexPathFixedFunction;
        state.vertexDeclaration = declaration;
        state.fixedFunctionVertexHash = hash;
        state.fixedFunctionPixel = 1;
        state.colorFormat = plume::RenderFormat::B8G8R8A8_UNORM;
        state.vertexStrides[0] = 24;
        std::unique_ptr<plume::RenderPipeline> pipeline;
        log += CaptureLog([&] { pipeline = CreateGraphicsPipeline(state, context, &error); });
        EXPECT_NE(pipeline, nullptr) << std::hex << hash << ": " << error.Message();
    }
    EXPECT_EQ(SpirvInputLocationMask(*variant) & (1u << vertex_slot::kDiffuse), 0u);
    ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet::Vertex, {});
}
