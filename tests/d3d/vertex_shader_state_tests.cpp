// The vertex-unit state through the game's entries and the host functions
// translated code calls: constant registers and their flush into runs,
// vertex-shader changes in all three modes, program loads from memory and
// from push buffers, and each entry's stack effect.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "d3d/fixed_function_invalidation.h"
#include "d3d/vertex_declaration.h"
#include "gpu/translate/passthrough_vertex_program.h"
#include "gpu/translate/vertex_program_hlsl.h"
#include "guest/stand_in.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "shader_record_fakes.h"
#include "support/guest_entry_call.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"
#include "support/queued_render_commands.h"

namespace {

using Float4 = std::array<float, 4>;

constexpr uint32_t kStackTop = 0x00100000;
constexpr uint32_t kEaxMarker = 0xA5A5A5A5;
constexpr uint32_t kData = 0x00300000; // scratch guest memory for arguments

constexpr uint32_t kFvfXyzNormalDiffuseTex1 = 0x152;
constexpr uint32_t kFvfXyzrhwTex1 = 0x104;
constexpr uint32_t kFvfXyz = 0x002;

Float4 Register(uint32_t r) {
    return {VertexConstantRegisters[r][0], VertexConstantRegisters[r][1], VertexConstantRegisters[r][2],
            VertexConstantRegisters[r][3]};
}

void Put(uint32_t r, Float4 v) {
    float value[4] = {v[0], v[1], v[2], v[3]};
    SetVertexConstantRegister(r, value);
}

bool Dirty(uint32_t mask, uint32_t r) {
    return (VertexConstantDirtyMasks[mask][r / 64] >> (r % 64)) & 1;
}

// A queued constant run: first register, count, bank byte, the values.
struct ConstantRun {
    uint32_t first, count;
    uint8_t bank;
    std::vector<Float4> values;
    bool operator==(const ConstantRun&) const = default;
};

std::vector<ConstantRun> Flush() {
    FlushVertexShaderConstants(CurrentRenderCommandBatch());
    std::vector<ConstantRun> runs;
    for (const RenderCommand& c : TakeQueuedRenderCommands()) {
        EXPECT_EQ(c.type, RenderCommandType::SetVertexShaderConstants);
        const auto& v = c.setVertexShaderConstants;
        ConstantRun run {v.firstRegister, v.registerCount, v.fixedFunctionBank, {}};
        for (uint32_t i = 0; i < v.registerCount; ++i) {
            run.values.push_back(
                {v.constants[4 * i], v.constants[4 * i + 1], v.constants[4 * i + 2], v.constants[4 * i + 3]});
        }
        runs.push_back(run);
    }
    return runs;
}

class VertexUnit : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetVertexUnit();
        ResetStandIns();
        fakes.Install();
        TakeQueuedRenderCommands();
    }
    void TearDown() override { SetShaderRecordServices(ProgramShaderRecordServices()); }

    // Runs an entry as a translated call site does: arguments pushed, the
    // return slot left, ecx and edx as given. Returns the context after it.
    X86Context Call(GuestFunction* entry, std::vector<uint32_t> args, uint32_t ecx = 0, uint32_t edx = 0) {
        return CallGuestEntry(entry, args, kStackTop, ecx, edx, kEaxMarker, &entryEsp);
    }
    // A vertex-shader object in guest memory with `flags`; its handle.
    uint32_t Object(uint32_t flags, uint32_t fvfSlots) {
        auto* format = static_cast<XboxVertexFormat*>(GuestHeap::Alloc(sizeof(XboxVertexFormat) + 64 * 4));
        DecodeFvf(fvfSlots, format);
        format->flags = flags;
        return HostToGuest(format) | 1;
    }

    // How far an entry moved esp from the return slot it was called with.
    uint32_t Popped(const X86Context& ctx) const { return ctx.esp - entryEsp; }

    FakeShaderServices fakes;
    uint32_t entryEsp = 0;
};

} // namespace

TEST_F(VertexUnit, ChangedRegistersGoOutInRuns) {
    VertexShaderMode = kVertexShaderModeProgram;
    Put(5, {1, 0, 0, 0});
    Put(6, {2, 0, 0, 0});
    Put(8, {3, 0, 0, 0});
    EXPECT_EQ(Flush(), (std::vector<ConstantRun> {{5, 2, 0, {{1, 0, 0, 0}, {2, 0, 0, 0}}}, {8, 1, 0, {{3, 0, 0, 0}}}}));
    // Consumed: a second flush sends nothing; the same value again marks nothing.
    EXPECT_TRUE(Flush().empty());
    Put(5, {1, 0, 0, 0});
    EXPECT_FALSE(Dirty(0, 5));
    EXPECT_TRUE(Flush().empty());
    // 6 changed and changed back to what the bank holds: it splits the run.
    Put(5, {4, 0, 0, 0});
    Put(6, {9, 9, 9, 9});
    Put(6, {2, 0, 0, 0});
    Put(7, {5, 0, 0, 0});
    EXPECT_TRUE(Dirty(0, 6));
    EXPECT_EQ(Flush(), (std::vector<ConstantRun> {{5, 1, 0, {{4, 0, 0, 0}}}, {7, 1, 0, {{5, 0, 0, 0}}}}));
    // Runs across a mask word and up to the last register.
    Put(63, {1, 1, 1, 1});
    Put(64, {2, 2, 2, 2});
    Put(225, {3, 3, 3, 3});
    EXPECT_EQ(Flush(),
              (std::vector<ConstantRun> {{63, 2, 0, {{1, 1, 1, 1}, {2, 2, 2, 2}}}, {225, 1, 0, {{3, 3, 3, 3}}}}));
}

TEST_F(VertexUnit, EachModeFlushesItsOwnMaskAndBank) {
    VertexShaderMode = kVertexShaderModeFixedFunction;
    Put(10, {1, 2, 3, 4});
    EXPECT_EQ(Flush(), (std::vector<ConstantRun> {{10, 1, 1, {{1, 2, 3, 4}}}}));
    EXPECT_TRUE(Dirty(0, 10)); // still waiting for the program bank
    VertexShaderMode = kVertexShaderModePreTransformed;
    EXPECT_EQ(Flush(), (std::vector<ConstantRun> {{10, 1, 0, {{1, 2, 3, 4}}}}));
    EXPECT_FALSE(Dirty(0, 10));
    // Bits without a register are consumed and send nothing.
    VertexConstantDirtyMasks[0][3] |= uint64_t(1) << (230 - 192);
    EXPECT_TRUE(Flush().empty());
    EXPECT_EQ(VertexConstantDirtyMasks[0][3], 0u);
    // Registers past 225 are never stored.
    Put(226, {1, 1, 1, 1});
    EXPECT_EQ(VertexConstantDirtyMasks[1][3], 0u);
}

TEST_F(VertexUnit, EveryRegisterInOneRun) {
    VertexShaderMode = kVertexShaderModeProgram;
    for (uint32_t r = 0; r < 226; ++r) Put(r, {float(r), 1, 2, 3});
    const std::vector<ConstantRun> runs = Flush();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_EQ(runs[0].count, 226u);
    EXPECT_EQ(runs[0].values[225], (Float4 {225, 1, 2, 3}));
}

TEST_F(VertexUnit, ConstantEntriesAndTheirStack) {
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(GuestMemoryBase + kData, values, sizeof values);
    X86Context ctx = Call(D3DDevice_SetVertexShaderConstant1, {}, 100, kData);
    EXPECT_EQ(Popped(ctx), 4u);
    EXPECT_EQ(ctx.eax, kEaxMarker);
    EXPECT_EQ(Register(100), (Float4 {1, 2, 3, 4}));
    EXPECT_TRUE(Dirty(0, 100) && Dirty(1, 100));
    // N takes a count of 32-bit words: 8 words are two registers.
    ctx = Call(D3DDevice_SetVertexShaderConstantN, {8}, 20, kData);
    EXPECT_EQ(Popped(ctx), 8u);
    EXPECT_EQ(ctx.eax, kEaxMarker);
    EXPECT_EQ(Register(20), (Float4 {1, 2, 3, 4}));
    EXPECT_EQ(Register(21), (Float4 {5, 6, 7, 8}));
    // Three words set nothing.
    ctx = Call(D3DDevice_SetVertexShaderConstantN, {3}, 30, kData);
    EXPECT_EQ(Popped(ctx), 8u);
    EXPECT_EQ(Register(30), (Float4 {0, 0, 0, 0}));
    EXPECT_FALSE(Dirty(0, 30));
    // Registers past 225 are skipped; the ones before them are set.
    Call(D3DDevice_SetVertexShaderConstantN, {8}, 225, kData);
    EXPECT_EQ(Register(225), (Float4 {1, 2, 3, 4}));
    Call(D3DDevice_SetVertexShaderConstant1, {}, 0xFFFFFFFF, kData); // a negative slot: skipped
    Call(D3DDevice_SetVertexShaderConstantN, {8}, 0xFFFFFFFF, kData);
    EXPECT_EQ(Register(0), (Float4 {0, 0, 0, 0}));
    // Values that would lie past guest memory are not read.
    Call(D3DDevice_SetVertexShaderConstant1, {}, 40, 0xFFFFFFF8);
    EXPECT_FALSE(Dirty(0, 40));
}

TEST_F(VertexUnit, ShaderConstantModeIsStoredBeforeTheGamesRoutineRuns) {
    const X86Context ctx = Call(D3DDevice_SetShaderConstantMode, {0x10});
    EXPECT_EQ(ShaderConstantMode, 0x10u);
    EXPECT_EQ(StandInCallCount(0x003D2010), 1u);
    EXPECT_EQ(LastStandInCall(0x003D2010)->args[0], 0x10u);
    EXPECT_EQ(Popped(ctx), 8u); // as the game's routine: one argument
}

TEST_F(VertexUnit, FixedFunctionFormatsSetDefaultsForTheInputsTheyLack) {
    using namespace vertex_slot;
    // Markers in the registers of inputs the format supplies.
    for (uint32_t input : {kPosition, kNormal, kDiffuse, kTexture0}) Put(192 + input, {7, 7, 7, 7});
    std::memset(VertexConstantDirtyMasks, 0, sizeof VertexConstantDirtyMasks);
    FixedFunctionConstantsValid = 1;
    VertexProgramStartSlot = 17;
    const X86Context ctx = Call(D3DDevice_SetVertexShader, {kFvfXyzNormalDiffuseTex1});
    EXPECT_EQ(Popped(ctx), 8u);
    EXPECT_EQ(StandInCallCount(0x003D2280), 1u);
    EXPECT_EQ(VertexShaderMode, kVertexShaderModeFixedFunction);
    EXPECT_EQ(CurrentVertexShaderHandle, kFvfXyzNormalDiffuseTex1);
    EXPECT_EQ(FixedFunctionConstantsValid, 0);
    EXPECT_EQ(VertexProgramStartSlot, 17u);
    for (uint32_t input : {kPosition, kNormal, kDiffuse, kTexture0}) {
        EXPECT_EQ(Register(192 + input), (Float4 {7, 7, 7, 7})) << input; // v3 supplied: 195 untouched
        EXPECT_FALSE(Dirty(0, 192 + input));
    }
    EXPECT_EQ(Register(192 + kBlendWeights), (Float4 {0, 0, 0, 1}));
    EXPECT_EQ(Register(192 + kSpecular), (Float4 {0, 0, 0, 0})); // unchanged, so not marked
    EXPECT_FALSE(Dirty(0, 192 + kSpecular));
    EXPECT_EQ(Register(192 + kBackDiffuse), (Float4 {1, 1, 1, 1}));
    EXPECT_EQ(Register(192 + kBackSpecular), (Float4 {0, 0, 0, 0}));
    EXPECT_EQ(Register(192 + 11), (Float4 {0, 0, 0, 1}));
    EXPECT_EQ(Register(192 + 12), (Float4 {0, 0, 0, 0})); // v12 and up are the templates' business
    EXPECT_TRUE(Dirty(0, 192 + kBlendWeights) && Dirty(1, 192 + kBackDiffuse));

    const std::vector<RenderCommand> commands = TakeQueuedRenderCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].type, RenderCommandType::SetVertexDeclaration);
    ASSERT_EQ(commands[1].type, RenderCommandType::SetVertexShader);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(commands[1].setVertexShader.shader),
              GuestMemoryBase + kFvfXyzNormalDiffuseTex1);
    EXPECT_EQ(commands[1].setVertexShader.fixedFunctionRecord, kFvfXyzNormalDiffuseTex1);
    EXPECT_EQ(commands[1].setVertexShader.programmable, kVertexShaderModeFixedFunction);
}

TEST_F(VertexUnit, ColourFlagsChooseTheColourDefaults) {
    using namespace vertex_format_flag;
    // An object without colour slots but with all four colour flags.
    const uint32_t handle = Object(kDiffuse | kSpecular | kBackDiffuse | kBackSpecular, kFvfXyz);
    SetVertexShaderImpl(handle);
    for (uint32_t input : {3u, 4u, 7u, 8u}) EXPECT_EQ(Register(192 + input), (Float4 {0, 0, 0, 1})) << input;
    SetVertexShaderImpl(kFvfXyz); // no flags
    EXPECT_EQ(Register(195), (Float4 {1, 1, 1, 1}));
    EXPECT_EQ(Register(196), (Float4 {0, 0, 0, 0}));
    EXPECT_EQ(Register(199), (Float4 {1, 1, 1, 1}));
    EXPECT_EQ(Register(200), (Float4 {0, 0, 0, 0}));
}

TEST_F(VertexUnit, PreTransformedFormatsRunThePassThroughProgram) {
    StoreProgram(SeededProgram(1, 20), 0);
    VertexProgramStartSlot = 50;
    VertexProgramStore[12] = {1, 2, 3, 4};
    SetVertexShaderImpl(kFvfXyzrhwTex1);
    EXPECT_EQ(VertexShaderMode, kVertexShaderModePreTransformed);
    EXPECT_EQ(VertexProgramStartSlot, 50u);
    EXPECT_TRUE(std::equal(kPassThroughVertexProgram.begin(), kPassThroughVertexProgram.end(), VertexProgramStore));
    EXPECT_EQ(VertexProgramStore[12], (VertexProgramInstruction {1, 2, 3, 4})); // slot 12 untouched
    EXPECT_EQ(Register(0), (Float4 {1, 1, 1, 1}));
    EXPECT_EQ(Register(1), (Float4 {0, 0, 0, 0}));
    EXPECT_TRUE(Dirty(0, 0) && Dirty(1, 0));
    EXPECT_FALSE(Dirty(0, 1)); // already zero
    const std::vector<RenderCommand> commands = TakeQueuedRenderCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].setVertexShader.programmable, kVertexShaderModePreTransformed);
    // The pass-through program's declaration is the program form: TEXCOORD n.
    EXPECT_STREQ(commands[0].setVertexDeclaration.declaration->inputElements[0].semanticName, "TEXCOORD");
}

TEST_F(VertexUnit, ProgramsBecomeShaderRecords) {
    const uint32_t handle = Object(vertex_format_flag::kProgram, kFvfXyzNormalDiffuseTex1);
    const auto program = SeededProgram(2, 3);
    std::memcpy(GuestMemoryBase + kData, &program[0], 3 * 16);
    // As translated code does: mode, handle and start slot, then the call.
    StoreProgram(program, 30);
    VertexShaderMode = kVertexShaderModeProgram;
    CurrentVertexShaderHandle = handle;
    std::string log = CaptureLog([&] { SetVertexShaderImpl(handle); });
    EXPECT_NE(log.find("RUNTIME compilation"), std::string::npos) << log;
    EXPECT_EQ(fakes.lastVertexHandle, GuestMemoryBase + handle);
    std::vector<RenderCommand> commands = TakeQueuedRenderCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_STREQ(commands[0].setVertexDeclaration.declaration->inputElements[0].semanticName, "TEXCOORD");
    GuestShader* record = VertexShaderRegistry.at(HashVertexProgramWords(program));
    EXPECT_EQ(commands[1].setVertexShader.shader, record);
    EXPECT_EQ(commands[1].setVertexShader.fixedFunctionRecord, handle);
    EXPECT_EQ(commands[1].setVertexShader.programmable, kVertexShaderModeProgram);

    // The select entry sets mode, handle and slot itself.
    VertexShaderMode = kVertexShaderModeFixedFunction;
    StoreProgram(program, 60);
    const X86Context ctx = Call(D3DDevice_SelectVertexShader, {handle, 60});
    EXPECT_EQ(Popped(ctx), 12u);
    EXPECT_EQ(VertexShaderMode, kVertexShaderModeProgram);
    EXPECT_EQ(VertexProgramStartSlot, 60u);
    EXPECT_EQ(CurrentVertexShaderHandle, handle);
    commands = TakeQueuedRenderCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].setVertexShader.shader, record); // the same program: a registry hit

    // A program that yields no shader queues nothing and keeps the mode.
    fakes.vertexBytes.clear();
    StoreProgram(SeededProgram(3, 2), 70);
    VertexShaderMode = kVertexShaderModeProgram;
    log = CaptureLog([&] { SetVertexShaderImpl(handle); });
    EXPECT_TRUE(TakeQueuedRenderCommands().empty());
    EXPECT_EQ(VertexShaderMode, kVertexShaderModeProgram);
    // A start slot past the store: no shader, and nothing queued.
    VertexProgramStartSlot = 200;
    log = CaptureLog([&] { SetVertexShaderImpl(handle); });
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n");
    EXPECT_TRUE(TakeQueuedRenderCommands().empty());
}

TEST_F(VertexUnit, ProgramLoadsCopyWhatFitsTheStore) {
    const auto program = SeededProgram(4, 5);
    GuestStore<uint32_t>(GuestMemoryBase, kData, 5u << 16);
    std::memcpy(GuestMemoryBase + kData + 4, program.data(), 5 * 16);
    X86Context ctx = Call(D3DDevice_LoadVertexShaderProgram, {kData, 10});
    EXPECT_EQ(Popped(ctx), 12u);
    EXPECT_TRUE(std::equal(program.begin(), program.end(), VertexProgramStore + 10));
    // Only what fits below slot 136 is copied, and the cut is reported.
    std::string log = CaptureLog([&] { Call(D3DDevice_LoadVertexShaderProgram, {kData, 133}); });
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n");
    EXPECT_TRUE(std::equal(program.begin(), program.begin() + 3, VertexProgramStore + 133));
    // A slot past the store copies nothing.
    log = CaptureLog([&] { ctx = Call(D3DDevice_LoadVertexShaderProgram, {kData, 136}); });
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n");
    EXPECT_EQ(Popped(ctx), 12u);
    // A program whose instructions would lie past guest memory: what lies
    // inside is copied (none here), nothing is read outside.
    GuestStore<uint32_t>(GuestMemoryBase, 0xFFFFFFF0, 0xFFFFu << 16);
    log = CaptureLog([&] { Call(D3DDevice_LoadVertexShaderProgram, {0xFFFFFFF0, 0}); });
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n");
}

namespace {

// A vertex-shader object with push-buffer words after its header.
uint32_t PushBufferObject(const std::vector<uint32_t>& words, uint32_t declaredCount) {
    auto* format = static_cast<XboxVertexFormat*>(GuestHeap::Alloc(sizeof(XboxVertexFormat) + words.size() * 4));
    std::memset(format, 0, sizeof *format);
    format->flags = vertex_format_flag::kProgram;
    format->pushBufferWordCount = declaredCount;
    std::memcpy(format + 1, words.data(), words.size() * 4);
    return HostToGuest(format) | 1;
}

uint32_t Method(uint32_t method, uint32_t count) {
    return (count << 18) | method;
}

} // namespace

TEST_F(VertexUnit, PushBufferProgramsAreWalkedMethodByMethod) {
    const auto program = SeededProgram(5, 3);
    std::vector<uint32_t> words = {Method(0x1EA4, 1), 7, Method(0x0B80, 8), 0, 0, 0, 0, 0, 0, 0, 0, Method(0x0B00, 8)};
    for (int i = 0; i < 2; ++i) words.insert(words.end(), program[i].begin(), program[i].end());
    words.push_back(Method(0x0B00, 4));
    words.insert(words.end(), program[2].begin(), program[2].end());
    const uint32_t handle = PushBufferObject(words, static_cast<uint32_t>(words.size()));
    std::string log;
    log = CaptureLog([&] {
        const X86Context ctx = Call(D3DDevice_LoadVertexShader, {handle, 40});
        EXPECT_EQ(Popped(ctx), 12u);
    });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(std::equal(program.begin(), program.end(), VertexProgramStore + 40)); // the slot advances
}

TEST_F(VertexUnit, MalformedPushBuffersAreReportedAndCut) {
    const VertexProgramInstruction instruction = {0, 0x0020001B, 0x0836106C, 0x2070F801};
    const std::vector<uint32_t> inst(instruction.begin(), instruction.end());
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::string log;
        bool loaded;
    };
    const std::vector<Case> cases = {
        {"first method unexpected", {Method(0x1234, 1), 0}, "[*] Stopping at unexpected NV2A method\n", false},
        {"zero length", {Method(0x0B00, 0)}, "[*] Zero-length NV2A method detected!\n", false},
        {"constant id with two arguments",
         {Method(0x1EA4, 2), 1, 2, Method(0x0B00, 4), inst[0], inst[1], inst[2], inst[3]},
         "[*] NV2A_VP_UPLOAD_CONST_ID should have one argument!\n",
         true},
        {"constants not in fours",
         {Method(0x0B80, 3), 1, 2, 3, Method(0x0B00, 4), inst[0], inst[1], inst[2], inst[3]},
         "[*] NV2A_VP_UPLOAD_CONST arguments should be a multiple of 4!\n",
         true},
        {"instructions not in fours",
         {Method(0x0B00, 5), inst[0], inst[1], inst[2], inst[3], 9},
         "[*] NV2A_VP_UPLOAD_INST arguments should be a multiple of 4!\n",
         true},
        {"arguments past the words",
         {Method(0x0B00, 8), inst[0], inst[1], inst[2], inst[3]},
         "[*] NV2A method b00 runs past the end of the vertex shader's push buffer\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(VertexProgramStore, 0, sizeof VertexProgramStore);
        const uint32_t handle = PushBufferObject(c.words, static_cast<uint32_t>(c.words.size()));
        const std::string log = CaptureLog([&] { Call(D3DDevice_LoadVertexShader, {handle, 2}); });
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(VertexProgramStore[2] == instruction, c.loaded);
    }
    // Instructions past slot 135 are reported and skipped.
    const uint32_t handle = PushBufferObject(
        {Method(0x0B00, 8), inst[0], inst[1], inst[2], inst[3], inst[0], inst[1], inst[2], inst[3]}, 9);
    std::string log = CaptureLog([&] { Call(D3DDevice_LoadVertexShader, {handle, 135}); });
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n");
    EXPECT_EQ(VertexProgramStore[135], instruction);
    // A declared count of 0 stands for 10,000 words; the walk still stops at
    // the first method it does not know.
    const uint32_t zeroCount = PushBufferObject({Method(0x0B00, 4), inst[0], inst[1], inst[2], inst[3], 0x4242}, 0);
    log = CaptureLog([&] { Call(D3DDevice_LoadVertexShader, {zeroCount, 3}); });
    EXPECT_EQ(VertexProgramStore[3], instruction);
    EXPECT_NE(log.find("NV2A"), std::string::npos);
}
