/*
 * Keeps the host's vertex-unit state in step with the game's Direct3D calls and queues render
 * commands from it. Load calls fill the program store, while set and select calls go through
 * SetVertexShaderImpl, which creates a program shader or fills in input defaults, applies the
 * declaration and queues the change. Constant writes only store a value and set its dirty bits.
 * FlushVertexShaderConstants later turns the bits of the current mode into commands, so
 * VertexShaderMode must be settled before a flush picks its bank.
 */
#include "d3d/vertex_shader_state.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/log.h"
#include "d3d/create_shader.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/vertex_declaration.h"
#include "gpu/staging_memory.h"
#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/vertex_layout.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"

VertexProgramInstruction VertexProgramStore[kVertexProgramSlotCount];
uint32_t VertexProgramStartSlot = 0;
uint32_t VertexShaderMode = kVertexShaderModeFixedFunction;
uint32_t CurrentVertexShaderHandle = 0;
float VertexConstantRegisters[kVertexConstantRegisterCount][4];
uint64_t VertexConstantDirtyMasks[2][kVertexConstantMaskWords];
uint32_t ShaderConstantMode = 0;
// Like the registers, this starts zeroed, so a register's zero value is not queued until the bank
// has been sent something else for it.
float SentVertexConstants[2][kVertexConstantRegisterCount][4];

namespace {

// The input registers whose defaults SetVertexShaderImpl sets (v0-v11).
constexpr uint32_t kDefaultedInputs = 12;

// Registers the pass-through program reads: c(-96) and c(-95).
constexpr uint32_t kPassThroughScaleRegister = 0;
constexpr uint32_t kPassThroughOffsetRegister = 1;

// A vertex-shader object's push-buffer words: their count at byte 12 (0
// means this many), the words from byte 276.
constexpr uint32_t kDefaultPushBufferWords = 10000;
constexpr uint32_t kPushBufferWordsOffset = sizeof(XboxVertexFormat);

// NV2A method headers: argument count in bits 18-28, method address in bits 2-12.
constexpr uint32_t kMethodCountShift = 18;
constexpr uint32_t kMethodCountMask = 0x7FF;
constexpr uint32_t kMethodAddressMask = 0x1FFC;
constexpr uint32_t kNv2aVpUploadConstId = 0x1EA4;
constexpr uint32_t kNv2aVpUploadConst = 0x0B80;
constexpr uint32_t kNv2aVpUploadInst = 0x0B00;
constexpr uint32_t kWordsPerInstruction = 4;
constexpr uint32_t kWordsPerRegister = 4;

// A program's header word holds its instruction count in the upper 16 bits.
constexpr uint32_t kProgramCountShift = 16;

constexpr float kOne[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kBlackOpaque[4] = {0.0f, 0.0f, 0.0f, 1.0f};

void MarkDirty(uint32_t reg) {
    // Both masks get the bit because a flush consumes only the current mode's mask; the other bank
    // still learns of the change after a mode switch. Register 200 is bit 8 of word 3.
    for (auto& mask : VertexConstantDirtyMasks) mask[reg / 64] |= uint64_t(1) << (reg % 64);
}

// The default of input register v<input> for a fixed-function or
// pre-transformed format with `flags`.
const float (&InputDefault(uint32_t input, uint32_t flags))[4] {
    using namespace vertex_format_flag;
    // A colour without its format flag defaults to all ones (diffuse) or all zeros (specular).
    // With the flag set, or for other inputs, the default is (0, 0, 0, 1). The results are
    // namespace constants, so the returned reference stays valid.
    switch (input) {
    case vertex_slot::kDiffuse: return flags & kDiffuse ? kBlackOpaque : kOne;
    case vertex_slot::kSpecular: return flags & kSpecular ? kBlackOpaque : kZero;
    case vertex_slot::kBackDiffuse: return flags & kBackDiffuse ? kBlackOpaque : kOne;
    case vertex_slot::kBackSpecular: return flags & kBackSpecular ? kBlackOpaque : kZero;
    default: return kBlackOpaque;
    }
}

// Copies `count` instructions from guest memory at `source` into the store
// at `slot`: only what fits below slot 136 and lies inside guest memory.
// A start slot past the store, or a program cut short, logs
// "SlotIndexAddress out of range".
void LoadInstructions(const uint8_t* base, uint64_t source, uint32_t count, uint32_t slot) {
    if (slot >= kVertexProgramSlotCount) {
        LogError("*", "SlotIndexAddress out of range");
        return;
    }
    // The slot is below the store size here, so the subtraction cannot wrap. Ten instructions at
    // slot 130 leave room for 6: those are copied and the cut is logged.
    uint32_t fits = std::min(count, kVertexProgramSlotCount - slot);
    // A source at or past the end of guest memory counts as zero instructions instead of wrapping,
    // and the division drops a partial instruction at the end.
    const uint64_t inMemory =
        source < kGuestMemorySize ? (kGuestMemorySize - source) / sizeof(VertexProgramInstruction) : 0;
    fits = static_cast<uint32_t>(std::min<uint64_t>(fits, inMemory));
    std::memcpy(&VertexProgramStore[slot], base + source, fits * sizeof(VertexProgramInstruction));
    if (fits < count) LogError("*", "SlotIndexAddress out of range");
}

// Queues SetVertexShaderConstants for registers first..end of `bank`.
void QueueConstantRun(uint32_t first, uint32_t end, bool fixedFunctionBank) {
    // The end register is included: 3 to 5 makes 3 registers, 48 bytes.
    const uint32_t count = end - first + 1;
    const uint32_t bytes = count * sizeof(VertexConstantRegisters[0]);
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetVertexShaderConstants);
    auto* staged = static_cast<float*>(AllocateStaging(bytes));
    // The command points at this staged copy, so register writes after the flush do not alter a
    // run already queued.
    std::memcpy(staged, VertexConstantRegisters[first], bytes);
    command.setVertexShaderConstants.constants = staged;
    command.setVertexShaderConstants.firstRegister = first;
    command.setVertexShaderConstants.registerCount = count;
    command.setVertexShaderConstants.fixedFunctionBank = fixedFunctionBank ? 1 : 0;
}

// Sets `count` registers from `reg` on from the floats at guest `values`:
// registers past 225, and values outside guest memory, are skipped.
void SetVertexConstantsFromGuest(const uint8_t* base, uint32_t reg, uint32_t values, uint32_t count) {
    // The 64-bit index keeps the sum from wrapping: register 0xFFFFFFFF plus 1 stays out of range
    // instead of becoming register 0.
    for (uint64_t i = 0; i < count && reg + i < kVertexConstantRegisterCount; ++i) {
        const uint64_t source = values + i * sizeof(VertexConstantRegisters[0]);
        if (source + sizeof(VertexConstantRegisters[0]) > kGuestMemorySize) return;
        float value[4];
        // Copied to a local first, since a guest address need not be aligned for floats.
        std::memcpy(value, base + source, sizeof value);
        SetVertexConstantRegister(static_cast<uint32_t>(reg + i), value);
    }
}

} // namespace

void SetVertexConstantRegister(uint32_t reg, const float (&value)[4]) {
    if (reg >= kVertexConstantRegisterCount) return;
    // An unchanged value sets no dirty bit. Comparing bytes means -0.0 over 0.0 counts as a
    // change, while an identical NaN does not.
    if (std::memcmp(VertexConstantRegisters[reg], value, sizeof value) == 0) return;
    std::memcpy(VertexConstantRegisters[reg], value, sizeof value);
    MarkDirty(reg);
}

void SetVertexShaderImpl(uint32_t handle) {
    XboxVertexFormat fvf;
    const XboxVertexFormat* format = DecodeVertexFormat(handle, &fvf);
    // A handle that decodes to no format takes the fixed-function path with no flags set.
    const uint32_t flags = format ? format->flags : 0;
    GuestShader* program = nullptr;
    // This branch sets neither the mode nor the handle, so both must already hold their new
    // values, as D3DDevice_SelectVertexShader arranges. When no shader results, the return comes
    // before the declaration and the command.
    if (flags & vertex_format_flag::kProgram) {
        program = CreateShader(static_cast<uint32_t>(GuestResourceKind::VertexShader));
        if (!program) return;
    } else {
        CurrentVertexShaderHandle = handle;
        const VertexLayout* layout = GetVertexDeclaration(handle, true);
        for (uint32_t input = 0; input < kDefaultedInputs; ++input) {
            // Registers of inputs the layout supplies are left alone. A missing input 3 writes
            // register 195.
            if (!layout->present[input])
                SetVertexConstantRegister(kVertexInputDefaultRegister + input, InputDefault(input, flags));
        }
        if (flags & vertex_format_flag::kPreTransformed) {
            // This overwrites the start of the program store, so a game program held in those
            // slots is gone until it is loaded again.
            std::copy(kPassThroughVertexProgram.begin(), kPassThroughVertexProgram.end(), VertexProgramStore);
            // Both go through SetVertexConstantRegister so that a changed value is marked dirty
            // and reaches the next flush.
            SetVertexConstantRegister(kPassThroughScaleRegister, kOne);
            SetVertexConstantRegister(kPassThroughOffsetRegister, kZero);
            VertexShaderMode = kVertexShaderModePreTransformed;
        } else {
            VertexShaderMode = kVertexShaderModeFixedFunction;
            InvalidateFixedFunctionConstants();
        }
    }
    ApplyVertexDeclaration(handle);
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetVertexShader);
    // Without a program the pointer is just the handle added to GuestMemoryBase, not an object
    // made by CreateShader.
    command.setVertexShader.shader = program ? program : reinterpret_cast<GuestShader*>(GuestMemoryBase + handle);
    command.setVertexShader.fixedFunctionRecord = handle;
    // Read last, because the format branches above may have changed the mode.
    command.setVertexShader.programmable = VertexShaderMode;
}

void FlushVertexShaderConstants(RenderCommandBatch&) {
    // Modes 1 and 2 share one mask and bank. The mask not chosen keeps its bits for a later flush
    // in the other mode.
    const uint32_t maskIndex =
        VertexShaderMode == kVertexShaderModeFixedFunction ? kFixedFunctionConstantMask : kProgramConstantMask;
    const bool fixedFunctionBank = maskIndex == kFixedFunctionConstantMask;
    uint64_t(&mask)[kVertexConstantMaskWords] = VertexConstantDirtyMasks[maskIndex];
    float(&sent)[kVertexConstantRegisterCount][4] = SentVertexConstants[maskIndex];
    bool open = false;
    uint32_t first = 0, end = 0;
    for (uint32_t word = 0; word < kVertexConstantMaskWords; ++word) {
        uint64_t bits = mask[word];
        // Cleared before the scan, so bits without a register are dropped as well.
        mask[word] = 0;
        for (; bits; bits &= bits - 1) {
            const uint32_t reg = word * 64 + static_cast<uint32_t>(std::countr_zero(bits));
            if (reg >= kVertexConstantRegisterCount) break; // bits 226-255 have no register
            // A gap ends the run. If 3, 4 and 6 have all changed, 6 is not 4 + 1, so 3 to 4 is
            // queued and a new run opens at 6. The run state lives outside the word loop, so 63
            // and 64 can share a run.
            if (open && reg != end + 1) {
                QueueConstantRun(first, end, fixedFunctionBank);
                open = false;
            }
            // A dirty register may equal what was last sent, for example after being changed and
            // set back. It is not sent again, and it closes the open run.
            if (std::memcmp(VertexConstantRegisters[reg], sent[reg], sizeof sent[reg]) != 0) {
                std::memcpy(sent[reg], VertexConstantRegisters[reg], sizeof sent[reg]);
                if (!open) {
                    open = true;
                    first = reg;
                }
            } else if (open) {
                QueueConstantRun(first, end, fixedFunctionBank);
                open = false;
            }
            end = reg;
        }
    }
    // The last run has no later register to close it.
    if (open) QueueConstantRun(first, end, fixedFunctionBank);
}

void D3DDevice_SetShaderConstantMode(X86Context& ctx, uint8_t* base) {
    ShaderConstantMode = GuestArg(ctx, base, 0);
    sub_0x003D2010(ctx, base);
}

void D3DDevice_SetVertexShader(X86Context& ctx, uint8_t* base) {
    // Taken before the translated routine runs on the same context, so its changes to registers or
    // stack do not matter.
    const uint32_t handle = GuestArg(ctx, base, 0);
    sub_0x003D2280(ctx, base);
    SetVertexShaderImpl(handle);
}

void D3DDevice_SelectVertexShader(X86Context& ctx, uint8_t* base) {
    const uint32_t handle = GuestArg(ctx, base, 0), slot = GuestArg(ctx, base, 1);
    GuestReturnStdcall(ctx, 2);
    // Mode, handle and start slot come first: SetVertexShaderImpl copies the mode into its command
    // and leaves the mode and handle alone for programs.
    VertexShaderMode = kVertexShaderModeProgram;
    CurrentVertexShaderHandle = handle;
    VertexProgramStartSlot = slot;
    SetVertexShaderImpl(handle);
}

void D3DDevice_LoadVertexShaderProgram(X86Context& ctx, uint8_t* base) {
    const uint32_t program = GuestArg(ctx, base, 0), slot = GuestArg(ctx, base, 1);
    GuestReturnStdcall(ctx, 2);
    if (!program || uint64_t(program) + sizeof(uint32_t) > kGuestMemorySize) return;
    // The upper half is the count, so a header of 0x000C0000 means 12 instructions, which start
    // right after this word.
    const uint32_t count = GuestLoad<uint32_t>(base, program) >> kProgramCountShift;
    LoadInstructions(base, uint64_t(program) + sizeof(uint32_t), count, slot);
}

void D3DDevice_LoadVertexShader(X86Context& ctx, uint8_t* base) {
    const uint32_t handle = GuestArg(ctx, base, 0);
    uint32_t slot = GuestArg(ctx, base, 1);
    GuestReturnStdcall(ctx, 2);
    // Bit 0 is a tag on the handle and not part of the address, so a handle of 1 counts as null.
    const uint64_t object = handle & ~1u;
    if (object == 0 || object + kPushBufferWordsOffset > kGuestMemorySize) return;
    uint32_t words =
        GuestLoad<uint32_t>(base, static_cast<uint32_t>(object) + offsetof(XboxVertexFormat, pushBufferWordCount));
    if (words == 0) words = kDefaultPushBufferWords;
    const uint64_t first = object + kPushBufferWordsOffset;
    // The check above guarantees that first is within guest memory, so this cannot wrap. It also
    // bounds the default count near the end of memory.
    words = static_cast<uint32_t>(std::min<uint64_t>(words, (kGuestMemorySize - first) / sizeof(uint32_t)));
    auto wordAt = [&](uint32_t i) { return GuestLoad<uint32_t>(base, static_cast<uint32_t>(first + 4ull * i)); };
    uint32_t constantCursor = 0; // moved by the constant uploads; their values are not applied
    for (uint32_t i = 0; i < words;) {
        const uint32_t header = wordAt(i);
        // A header of 0x00200B00 gives count 8 and method 0xB00: an upload of two instructions.
        const uint32_t count = (header >> kMethodCountShift) & kMethodCountMask;
        const uint32_t method = header & kMethodAddressMask;
        if (count == 0) {
            LogWarning("*", "Zero-length NV2A method detected!");
            return;
        }
        const uint32_t arguments = i + 1;
        // Stopping here, or at any other bad method, keeps the instructions already loaded.
        if (uint64_t(arguments) + count > words) {
            LogWarning("*", "NV2A method {:x} runs past the end of the vertex shader's push buffer", method);
            return;
        }
        if (method == kNv2aVpUploadConstId) {
            if (count != 1) LogWarning("*", "NV2A_VP_UPLOAD_CONST_ID should have one argument!");
            constantCursor = wordAt(arguments);
        } else if (method == kNv2aVpUploadConst) {
            if (count % kWordsPerInstruction)
                LogWarning("*", "NV2A_VP_UPLOAD_CONST arguments should be a multiple of 4!");
            constantCursor += count / kWordsPerInstruction;
        } else if (method == kNv2aVpUploadInst) {
            if (count % kWordsPerInstruction)
                LogWarning("*", "NV2A_VP_UPLOAD_INST arguments should be a multiple of 4!");
            LoadInstructions(base, first + 4ull * arguments, count / kWordsPerInstruction, slot);
            // Advancing the slot lets uploads follow one another: 32 words and then 8, from slot
            // 0, fill slots 0-7 and 8-9.
            slot += count / kWordsPerInstruction;
        } else {
            LogWarning("*", "Stopping at unexpected NV2A method");
            return;
        }
        // The count is at least 1 here, so each pass moves forward and the loop ends.
        i = arguments + count;
    }
    (void)constantCursor;
}

void D3DDevice_SetVertexShaderConstant1(X86Context& ctx, uint8_t* base) {
    const uint32_t reg = ctx.ecx, values = ctx.edx;
    // Both arguments came in registers, so there are none on the stack to drop.
    GuestReturnCdecl(ctx);
    SetVertexConstantsFromGuest(base, reg, values, 1);
}

void D3DDevice_SetVertexShaderConstantN(X86Context& ctx, uint8_t* base) {
    const uint32_t reg = ctx.ecx, values = ctx.edx, words = GuestArg(ctx, base, 0);
    GuestReturnStdcall(ctx, 1);
    // Leftover words that do not fill a register are ignored: 10 words set 2 registers.
    SetVertexConstantsFromGuest(base, reg, values, words / kWordsPerRegister);
}

TW_GUEST_FUNCTION(0x003D1CE0, D3DDevice_SetVertexShaderConstant1)
TW_GUEST_FUNCTION(0x003D1D30, D3DDevice_SetVertexShaderConstantN)
TW_GUEST_FUNCTION(0x003D1EA0, D3DDevice_LoadVertexShader)
TW_GUEST_FUNCTION(0x003D1F00, D3DDevice_LoadVertexShaderProgram)
TW_GUEST_FUNCTION(0x003D1F70, D3DDevice_SelectVertexShader)
TW_GUEST_FUNCTION(0x003D2010, D3DDevice_SetShaderConstantMode)
TW_GUEST_FUNCTION(0x003D2280, D3DDevice_SetVertexShader)
