/*
 * Turns the game's pixel-shader calls into render commands. Setting a shader runs the game
 * routine, places the object's definition in the render-state array and then calls CreateShader,
 * which is given only the resource kind and works from that array, so the placing has to come
 * first. Constants take a separate path: a set recomputes the shared block and clears the sent
 * flag if it changed, and the flush before a draw queues a block not yet sent.
 */
#include "d3d/pixel_shader_state.h"

#include <cstring>

#include "base/log.h"
#include "d3d/create_shader.h"
#include "gpu/staging_memory.h"
#include "gpu/translate/pixel_shader_definition.h"
#include "gpu/translate/render_state_array.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

uint8_t* CurrentPixelShaderObject = nullptr;
uint8_t NoPixelShader = 0;
float PixelShaderConstantBlock[pixel_register::kCount][4];
uint8_t PixelShaderConstantsSent = 0;

namespace {

// The sum is made in 64 bits, so an address near the top of the 32-bit range cannot wrap:
// 0xFFFFFFFC with 8 bytes gives 0x100000004, not 4.
bool InGuestMemory(uint64_t address, uint64_t bytes) {
    return address + bytes <= kGuestMemorySize;
}

// The object's definition into slots 0-56 and its texture
// modes into D3DRS_PSTEXTUREMODES. False when there is nothing to copy from
// or into (logged).
bool PlaceDefinition(const uint8_t* base, uint32_t handle) {
    if (!InGuestMemory(uint64_t(handle) + kPixelShaderDefinitionAddressOffset, sizeof(uint32_t))) {
        LogError("*", "SetPixelShader: the pixel-shader object 0x{:08X} lies outside guest memory", handle);
        return false;
    }
    const uint32_t definition = GuestLoad<uint32_t>(base, handle + kPixelShaderDefinitionAddressOffset);
    if (definition == 0 || !InGuestMemory(definition, kPixelShaderDefinitionBytes)) {
        LogError("*", "SetPixelShader: the definition 0x{:08X} of pixel shader 0x{:08X} is not guest memory",
                 definition, handle);
        return false;
    }
    if (!GuestRenderStates) return false; // no device: CreateShader has nothing to hash either
    std::memcpy(GuestRenderStates, base + definition, kPixelShaderDefinitionBytes);
    const int32_t slot = RenderStateSlotMap[render_state_row::kPsTextureModes];
    // A negative slot cannot index the array and is skipped. The source word is read from the
    // array itself, so the copy above must come first.
    if (slot >= 0) GuestRenderStates[slot] = GuestRenderStates[kTextureModesWord];
    return true;
}

} // namespace

void D3DDevice_SetPixelShader(X86Context& ctx, uint8_t* base) {
    // Read before the game routine runs, because a stdcall routine takes its argument off the
    // guest stack when it returns.
    const uint32_t handle = GuestArg(ctx, base, 0);
    sub_0x003DC590(ctx, base);
    CurrentPixelShaderObject = base + handle;
    GuestShader* shader = nullptr;
    if (handle != 0) {
        if (!PlaceDefinition(base, handle)) return;
        shader = CreateShader(static_cast<uint32_t>(GuestResourceKind::PixelShader));
        if (!shader) return;
    }
    // Reached only for handle 0 or with a record, so a failed call leaves the flag as the last
    // successful one set it.
    NoPixelShader = handle == 0 ? 1 : 0;
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetPixelShader);
    command.setPixelShader.shader = shader;
    command.setPixelShader.noPixelShader = NoPixelShader;
}

void D3DDevice_SetPixelShaderConstant(X86Context& ctx, uint8_t* base) {
    sub_0x003DC790(ctx, base);
    if (ComputePixelShaderConstants(PixelShaderConstantBlock)) PixelShaderConstantsSent = 0;
}

void FlushPixelShaderConstants(RenderCommandBatch&) {
    if (PixelShaderConstantsSent) return;
    // The command carries a pointer, so it gets a copy of its own: constants set later rewrite the
    // block without touching what is already queued.
    auto* staged = static_cast<float*>(AllocateStaging(sizeof PixelShaderConstantBlock));
    std::memcpy(staged, PixelShaderConstantBlock, sizeof PixelShaderConstantBlock);
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetPixelShaderConstants);
    command.setPixelShaderConstants.constants = staged;
    command.setPixelShaderConstants.firstRegister = 0;
    command.setPixelShaderConstants.registerCount = pixel_register::kCount;
    PixelShaderConstantsSent = 1;
}

void ResetPixelShaderState() {
    CurrentPixelShaderObject = nullptr;
    NoPixelShader = 0;
    std::memset(PixelShaderConstantBlock, 0, sizeof PixelShaderConstantBlock);
    PixelShaderConstantsSent = 0;
}

TW_GUEST_FUNCTION(0x003DC590, D3DDevice_SetPixelShader)
TW_GUEST_FUNCTION(0x003DC790, D3DDevice_SetPixelShaderConstant)
