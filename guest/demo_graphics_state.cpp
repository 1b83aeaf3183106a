#include "guest/demo_graphics_state.h"

#include <cstring>
#include <initializer_list>

#include "base/log.h"
#include "d3d/render_state_sync.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/host_device.h"
#include "gpu/render_command_queue.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "guest/demo_layout.h"
#include "guest/demo_vertex_programs.h"
#include "guest/demo_vertex_unit_routines.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_memory.h"

namespace {

using namespace demo::routine;

// The game's render-state routine the demo calls (the host's entry replaces it).
constexpr uint32_t kRenderStateSimple = 0x003D2420; // ecx method word, edx value

// Render-state slots of the game's library (its array holds one u32 per
// state it has) and the values the demo sets.
constexpr uint32_t kSlotPsConstant0_0 = 10;
constexpr uint32_t kSlotZFunc = 57;
constexpr uint32_t kSlotFogEnable = 92;
constexpr uint32_t kSlotCullMode = 146; // row 147: the library has no D3DRS_MULTISAMPLETYPE
constexpr uint32_t kZFuncLessEqual = 0x203;
constexpr uint32_t kCullClockwise = 0x405;
// Raw NV2A method words: the argument count in bits 18-28, the method below.
constexpr uint32_t kMethodAlphaTestEnable = 0x00040300;
constexpr uint32_t kMethodPsConstant0_0 = 0x00040A60;
constexpr uint32_t kPsConstantColour = 0xFF102030;

// Vertex formats.
constexpr uint32_t kFvfLitTextured = 0x152;    // position, normal, diffuse, one texture set
constexpr uint32_t kFvfPreTransformed = 0x104; // screen-space position, one texture set
constexpr uint32_t kFvfProgramInputs = 0x142;  // the programs' inputs: position, diffuse, one texture set
constexpr uint32_t kPrebuiltProgramSlot = 0;
constexpr uint32_t kRunTimeProgramSlot = 20;

struct DemoGraphics {
    X86Context& ctx;
    uint8_t* base;
    bool balanced = true;

    // Calls a game routine with register arguments as a translated call
    // site does, and notes when the stack does not come back.
    uint32_t Call(uint32_t address, std::initializer_list<uint32_t> args, GuestConvention convention, uint32_t ecx = 0,
                  uint32_t edx = 0) {
        const uint32_t esp = ctx.esp;
        ctx.ecx = ecx;
        ctx.edx = edx;
        const uint32_t result = CallGuestFromGuest(ctx, base, address, args, convention);
        if (ctx.esp != esp) {
            LogError("Demo", "The stack moved by {} across the routine at 0x{:08X}", int32_t(ctx.esp - esp), address);
            ctx.esp = esp;
            balanced = false;
        }
        return result;
    }
    uint32_t Alloc(uint32_t size) {
        return CallGuestFromGuest(ctx, base, demo::kHeapAllocRoutine, {0, demo::kHeapZeroMemory, size},
                                  GuestConvention::Stdcall);
    }
    void Free(uint32_t block) {
        CallGuestFromGuest(ctx, base, demo::kHeapFreeRoutine, {0, 0, block}, GuestConvention::Stdcall);
    }
    // A vertex-shader object whose header describes the programs' inputs,
    // with `pushWords` after it; its handle.
    uint32_t MakeProgramObject(uint32_t block, std::initializer_list<uint32_t> pushWords) {
        auto* format = GuestToHost<XboxVertexFormat>(base, block);
        DecodeFvf(kFvfProgramInputs, format);
        format->flags = vertex_format_flag::kProgram;
        format->pushBufferWordCount = static_cast<uint32_t>(pushWords.size());
        if (pushWords.size()) std::memcpy(format + 1, pushWords.begin(), pushWords.size() * sizeof(uint32_t));
        return block | 1;
    }
};

// Commands of `type` in the calling thread's batch (the demo moves the
// batch to the queue before each group, and a group stays below 20).
uint32_t Pending(RenderCommandType type) {
    const RenderCommandBatch& batch = CurrentRenderCommandBatch();
    uint32_t count = 0;
    for (uint32_t i = 0; i < batch.count; ++i) count += batch.commands[i].type == type;
    return count;
}

void RenderStates(DemoGraphics& g) {
    // What the device-creation hook does when the game creates its device;
    // until that hook is in place the demo hands the host its array.
    // The library starts with every state at 0.
    auto* slots = GuestToHost<uint32_t>(g.base, kGuestRenderStateArray);
    std::memset(slots, 0, kRenderStateRowCount * sizeof(uint32_t));
    AttachGuestRenderStateArray(slots);
    slots[kSlotZFunc] = kZFuncLessEqual;
    slots[kSlotFogEnable] = 1;
    slots[kSlotCullMode] = kCullClockwise;
    g.Call(kRenderStateSimple, {}, GuestConvention::Cdecl, kMethodAlphaTestEnable, 1);
    g.Call(kRenderStateSimple, {}, GuestConvention::Cdecl, kMethodPsConstant0_0, kPsConstantColour);
    // What the draw entries' state submission does before each draw.
    FlushRenderCommandBatch();
    SyncRenderStates();
    const uint32_t first = Pending(RenderCommandType::SetRenderState);
    FlushRenderCommandBatch();
    SyncRenderStates();
    const uint32_t second = Pending(RenderCommandType::SetRenderState);
    LogInfo("Demo", "Render states sent before a draw: {}, before the next: {}; D3DRS_PSCONSTANT0_0 holds 0x{:08X}",
            first, second, slots[kSlotPsConstant0_0]);
    // Fog off again for the frames: their vertices carry no fog factor (a
    // vertex without a specular colour is fully fogged under vertex fog).
    slots[kSlotFogEnable] = 0;
}

void VertexFormats(DemoGraphics& g) {
    g.Call(kSetVertexShader, {kFvfLitTextured}, GuestConvention::Stdcall);
    const uint32_t lit = VertexShaderMode;
    g.Call(kSetVertexShader, {kFvfPreTransformed}, GuestConvention::Stdcall);
    const bool passThrough = VertexProgramStore[11][3] & 1;
    LogInfo("Demo", "Vertex formats: FVF 0x{:X} mode {}, FVF 0x{:X} mode {}{}", kFvfLitTextured, lit,
            kFvfPreTransformed, VertexShaderMode, passThrough ? " (the pass-through program in slots 0-11)" : "");
}

void VertexPrograms(DemoGraphics& g) {
    constexpr uint32_t kObjectBytes = sizeof(XboxVertexFormat) + 64 * sizeof(uint32_t);
    const uint32_t programBlock = g.Alloc(4 + sizeof demo::kPrebuiltVertexProgram);
    const uint32_t objectA = g.Alloc(kObjectBytes), objectB = g.Alloc(kObjectBytes);
    if (!programBlock || !objectA || !objectB) {
        LogError("Demo", "No memory for the vertex programs.");
        return;
    }
    // The prebuilt program from memory, selected by the entry.
    GuestStore<uint32_t>(g.base, programBlock, uint32_t(demo::kPrebuiltVertexProgram.size()) << kProgramCountShift);
    std::memcpy(g.base + programBlock + 4, demo::kPrebuiltVertexProgram.data(), sizeof demo::kPrebuiltVertexProgram);
    const uint32_t handleA = g.MakeProgramObject(objectA, {});
    g.Call(kLoadVertexShaderProgram, {programBlock, kPrebuiltProgramSlot}, GuestConvention::Stdcall);
    g.Call(kSelectVertexShader, {handleA, kPrebuiltProgramSlot}, GuestConvention::Stdcall);
    const uint32_t modeA = VertexShaderMode;

    // The run-time program from the object's push buffer (with a constant
    // upload before it), selected by the entry.
    const auto& b = demo::kRunTimeVertexProgram;
    const uint32_t handleB = g.MakeProgramObject(objectB, {Method(kNv2aVpUploadConstId, 1),
                                                           0,
                                                           Method(kNv2aVpUploadConst, 4),
                                                           0,
                                                           0,
                                                           0,
                                                           0,
                                                           Method(kNv2aVpUploadInst, 16),
                                                           b[0][0],
                                                           b[0][1],
                                                           b[0][2],
                                                           b[0][3],
                                                           b[1][0],
                                                           b[1][1],
                                                           b[1][2],
                                                           b[1][3],
                                                           b[2][0],
                                                           b[2][1],
                                                           b[2][2],
                                                           b[2][3],
                                                           b[3][0],
                                                           b[3][1],
                                                           b[3][2],
                                                           b[3][3]});
    g.Call(kLoadVertexShader, {handleB, kRunTimeProgramSlot}, GuestConvention::Stdcall);
    g.Call(kSelectVertexShader, {handleB, kRunTimeProgramSlot}, GuestConvention::Stdcall);
    const uint32_t modeB = VertexShaderMode;

    // As the library's inline code does: mode, handle and start slot, then
    // SetVertexShaderImpl directly; then the run-time program again through
    // SetVertexShader (its slot still selected).
    VertexShaderMode = kVertexShaderModeProgram;
    CurrentVertexShaderHandle = handleA;
    VertexProgramStartSlot = kPrebuiltProgramSlot;
    SetVertexShaderImpl(handleA);
    VertexProgramStartSlot = kRunTimeProgramSlot;
    CurrentVertexShaderHandle = handleB;
    g.Call(kSetVertexShader, {handleB}, GuestConvention::Stdcall);
    LogInfo("Demo",
            "Vertex programs: the prebuilt one at slot {} mode {}, the run-time one at slot {} mode {}; "
            "both selected again",
            kPrebuiltProgramSlot, modeA, kRunTimeProgramSlot, modeB);

    // Constants: one register, then two through the run entry, after the
    // input defaults the vertex-shader changes set have gone out.
    FlushVertexShaderConstants(CurrentRenderCommandBatch());
    const uint32_t values = g.Alloc(8 * sizeof(float));
    if (!values) return;
    const float data[8] = {1.0f, 0.5f, 0.25f, 1.0f, 2.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(g.base + values, data, sizeof data);
    g.Call(kSetShaderConstantMode, {0}, GuestConvention::Stdcall);
    g.Call(kSetVertexShaderConstant1, {}, GuestConvention::Cdecl, kFirstGameConstant, values);
    g.Call(kSetVertexShaderConstantN, {8}, GuestConvention::Stdcall, kFirstGameConstant + 4, values);
    FlushRenderCommandBatch();
    FlushVertexShaderConstants(CurrentRenderCommandBatch());
    LogInfo("Demo", "Vertex constant runs sent before a draw: {}",
            Pending(RenderCommandType::SetVertexShaderConstants));
    FlushRenderCommandBatch();
    for (uint32_t block : {values, objectB, objectA, programBlock}) g.Free(block);
}

} // namespace

void RunDemoGraphicsState(X86Context& ctx, uint8_t* base) {
    if (!HostDevice) {
        LogWarning("Demo", "No graphics device: no Direct3D state set");
        return;
    }
    DemoGraphics g {ctx, base};
    RenderStates(g);
    VertexFormats(g);
    VertexPrograms(g);
    if (g.balanced) LogInfo("Demo", "Every Direct3D entry left the stack as it found it");
}
