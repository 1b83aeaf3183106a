// The fixed-function pixel variants on the host device (lavapipe, validation
// on): every generated row becomes a named host shader, once, also when two
// threads ask at the same time, and each builds into a pipeline with the
// general vertex shader; unknown hashes and 0 give no shader.
#include <gtest/gtest.h>

#include <thread>

#include "gpu/draw_state.h"
#include "gpu/translate/fixed_function_pixel_key.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/graphics_pipeline_builder.h"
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
