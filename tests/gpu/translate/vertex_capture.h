// Running translated vertex shaders on lavapipe and reading back everything
// they output, vertex by vertex, without changing the shader: a test-only
// geometry shader turns vertex i into two points, on pixels 2i and 2i + 1 of
// five RGBA32F targets, and forwards every output of the vertex flat.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "game_layout_fixture.h"
#include "gpu/translate/vertex_shader_templates.h"
#include "plume/render_interface.h"
#include "shader/hlsl_compiler.h"
#include "vertex_program_reference.h"

// What the vertex shader output for one vertex.
struct CapturedVertex {
    std::array<float, 4> pos, d0, d1, b0, b1;
    std::array<std::array<float, 4>, 4> t;
    float fog = 0, pts = 0;
};

// The input elements of a template: TEXCOORD i at location i from one slot of
// 16 float4 per vertex; the skinned templates read element 2 as two or four
// 32-bit integers (`boneFormat` overrides that format). Locations the shader
// does not read (SpirvInputLocationMask) are left out.
std::vector<plume::RenderInputElement>
TemplateInputElements(VertexShaderType type, uint32_t readMask,
                      plume::RenderFormat boneFormat = plume::RenderFormat::UNKNOWN);

// One slot's bytes for the vertices: v0-v15 as floats, element 2 holding the
// bone indices as 32-bit integers for the skinned templates.
std::vector<uint8_t> TemplateVertexBytes(VertexShaderType type, std::span<const vp_reference::ReferenceInput> inputs);

inline constexpr uint32_t kTemplateVertexStride = 256;

// Gives the pipeline description one vertex slot and the elements (which must
// outlive the description's use).
inline void SetVertexInputs(plume::RenderGraphicsPipelineDesc* desc, const plume::RenderInputSlot& slot,
                            const std::vector<plume::RenderInputElement>& elements) {
    desc->inputSlots = &slot;
    desc->inputSlotsCount = 1;
    desc->inputElements = elements.data();
    desc->inputElementsCount = static_cast<uint32_t>(elements.size());
}

// The game layout fixture with the capture pipeline parts.
class VertexCaptureFixture : public GameLayoutFixture {
protected:
    // Vertices one capture can hold.
    static constexpr uint32_t kMaxVertices = 64;

    void SetUp() override;
    void TearDown() override;

    // A vertex shader of the device from compiled SPIR-V.
    std::unique_ptr<plume::RenderShader> VertexShader(const HlslBlob& spirv);

    // Writes the vertex constant registers the next draws read.
    void SetVertexConstants(const vp_reference::ReferenceConstants& constants);

    // An upload vertex buffer holding the bytes (null, with a test failure,
    // when it cannot be made).
    std::unique_ptr<plume::RenderBuffer> VertexBuffer(const std::vector<uint8_t>& bytes);

    // Records a draw of `count` vertices from the buffer (`size` bytes in one
    // slot) through the pipeline, with the layout, its descriptor sets and the
    // three constant blocks bound and a width x height viewport. The
    // framebuffer is set by the caller.
    void RecordDraw(const plume::RenderPipeline& pipeline, const plume::RenderBuffer& vertices, uint32_t size,
                    const plume::RenderInputSlot& slot, uint32_t count, uint32_t width, uint32_t height);

    // Draws the vertices as points through `vs` (a shader of template `type`
    // that reads the input locations of `readMask`)
    // with the constant registers and reads back every vertex's outputs.
    // False (with a test failure) when a step fails.
    bool Capture(const plume::RenderShader& vs, VertexShaderType type, uint32_t readMask,
                 std::span<const vp_reference::ReferenceInput> inputs,
                 const vp_reference::ReferenceConstants& constants, std::vector<CapturedVertex>* out);

    std::unique_ptr<plume::RenderShader> captureGs;
    std::unique_ptr<plume::RenderShader> capturePs;
};
