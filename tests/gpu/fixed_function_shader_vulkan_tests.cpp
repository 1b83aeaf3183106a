// The fixed-function variants on the host device (lavapipe, validation on):
// every generated pixel and vertex row becomes a named host shader, once,
// also when two threads ask at the same time, and each builds into a
// pipeline with the shared layout and the general shader of the other
// stage; unknown hashes and 0 give no shader. A vertex variant and the
// general vertex shader build pipelines over a sparse declaration.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "d3d/fixed_function_vertex_state.h"
#include "d3d/vertex_declaration.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/draw_state.h"
#include "gpu/translate/fixed_function_pixel_key.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/fixed_function_vertex_hlsl.h"
#include "gpu/translate/graphics_pipeline_builder.h"
#include "gpu/translate/render_thread_pipelines.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/vertex_layout.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "support/guest_heaps.h"
#include "vulkan_device_fixture.h"

namespace {

class FixedFunctionShaderDeviceTest : public VulkanDeviceTest {
protected:
    // Each row of the set through `get` (twice at once, then again) and into
    // a pipeline whose state `choose` points at the row.
    void CheckEveryRow(FixedFunctionShaderSet set, size_t minimumRows, plume::RenderShader* (*get)(uint64_t),
                       const std::function<void(PipelineState&, uint64_t)>& choose) {
        const std::span<const FixedFunctionShaderRow> rows = FixedFunctionShaderTable(set);
        ASSERT_GE(rows.size(), minimumRows);
        for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].hash, rows[i].hash);
        EXPECT_EQ(get(0), nullptr);
        EXPECT_EQ(get(rows.back().hash + 1), nullptr);

        const PipelineBuildContext context = HostPipelineBuildContext();
        for (const FixedFunctionShaderRow& row : rows) {
            EXPECT_EQ(row.dxil, nullptr);
            plume::RenderShader* first = nullptr;
            plume::RenderShader* second = nullptr;
            log += CaptureLog([&] {
                std::thread other([&] { second = get(row.hash); });
                first = get(row.hash);
                other.join();
            });
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first, second);
            EXPECT_EQ(get(row.hash), first);

            PipelineState state = InitialPipelineState();
            choose(state, row.hash);
            state.colorFormat = plume::RenderFormat::B8G8R8A8_UNORM;
            state.vertexStrides[0] = kDefaultVertexStride;
            Error error;
            std::unique_ptr<plume::RenderPipeline> pipeline;
            log += CaptureLog([&] { pipeline = CreateGraphicsPipeline(state, context, &error); });
            EXPECT_NE(pipeline, nullptr) << error.Message();
        }
    }
};

} // namespace

TEST_F(FixedFunctionShaderDeviceTest, EveryPixelVariantIsCreatedOnceAndBuildsAPipeline) {
    CheckEveryRow(FixedFunctionShaderSet::Pixel, 8, &GetFixedFunctionPixelShader,
                  [](PipelineState& state, uint64_t hash) {
                      state.fixedFunctionPixel = 1;
                      state.fixedFunctionPixelHash = hash;
                  });
}

// A declared fixed-function draw (position only: the other registers read
// the default-attribute slot) takes its variant, so each module meets the
// declaration's inputs under the validation layer.
TEST_F(FixedFunctionShaderDeviceTest, EveryVertexVariantIsCreatedOnceAndBuildsAPipeline) {
    SetUpGuestHeaps();
    const VertexElement position[] = {{0, 0, vertex_element_type::kFloat3, 0, vertex_usage::kPosition, 0},
                                      kVertexElementEnd};
    const VertexDeclaration* declaration = GetOrCreateVertexDeclaration(position, kVertexShaderModeFixedFunction);
    ASSERT_NE(declaration, nullptr);
    CheckEveryRow(FixedFunctionShaderSet::Vertex, 20, &GetFixedFunctionVertexShader,
                  [declaration](PipelineState& state, uint64_t hash) {
                      state.vertexShaderMode = kVertexPathFixedFunction;
                      state.vertexDeclaration = declaration;
                      state.fixedFunctionVertexHash = hash;
                      state.fixedFunctionPixel = 1;
                  });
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
