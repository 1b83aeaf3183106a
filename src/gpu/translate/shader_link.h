// GetOrLinkShader: the host shader pipeline creation binds for a GuestShader
// and a pipeline's specialisation value. This build takes the plain path
// only: the record's one shader, made on first use from its prebuilt row's
// SPIR-V; the value reaches Vulkan as specialisation constant 0 of the
// pipeline. (Linking one variant per value is a Direct3D 12 matter, and no
// DXIL is made here.)
#pragma once

#include <cstdint>
#include <span>

#include "plume/render_interface.h"

struct GuestShader;

// What the plain path needs of the device: the device, its back end and the
// unpacked prebuilt SPIR-V set the rows address.
struct ShaderLinkDevice {
    plume::RenderDevice* device = nullptr;
    bool vulkan = true;
    std::span<const uint8_t> prebuiltSpirv;
};

// The record's host shader (owned by the record), made under the record's
// lock when it has none yet from its prebuilt row (logged at level 0 as
// "GetOrLinkShader: VS|PS LAZY creation ..."). `value` selects nothing on
// this path. Null, never a half-made record, when the record has neither a
// shader nor a row (a run-time shader whose translation failed), when the
// row's module lies outside the set, or when the device refuses it. Render
// thread, start-up and installer threads, game threads inside CreateShader.
const plume::RenderShader* GetOrLinkShader(GuestShader& shader, uint32_t value, const ShaderLinkDevice& device);

// Makes the host shader of a record made for a prebuilt row (which it must
// have) from the row's module in `device`'s set and, for a vertex shader,
// notes the input locations the module never reads. Leaves `shader.shader`
// null when the module lies outside the set or the device refuses it. The
// caller holds the record's lock or has the record to itself.
void MakePrebuiltHostShader(GuestShader& shader, const ShaderLinkDevice& device);
