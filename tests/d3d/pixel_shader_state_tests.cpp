// The pixel-shader state through the game's entries: the definition placed
// in the render-state array, CreateShader's record queued with the flag,
// the failure paths that queue nothing, the constant block recomputed by the
// constant entry and sent once per change; and CreateShader's pixel path
// through the real combiner translation and compile.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "d3d/pixel_shader_state.h"
#include "d3d/pixel_shader_translation.h"
#include "d3d/render_state_sync.h"
#include "gpu/translate/pixel_shader_definition.h"
#include "guest/stand_in.h"
#include "runtime/guest_call.h"
#include "shader_record_fakes.h"
#include "support/guest_entry_call.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"
#include "support/queued_render_commands.h"

namespace {

// Guest addresses used by every test here: the stack top handed to each guest call, then three
// separate areas, so placing a definition at 0x00300100 leaves the object and the constant values
// untouched.
constexpr uint32_t kStackTop = 0x00100000;
constexpr uint32_t kObject = 0x00300000;     // a pixel-shader object
constexpr uint32_t kDefinition = 0x00300100; // its definition
constexpr uint32_t kValues = 0x00300400;     // constant values
constexpr uint32_t kSetPixelShaderRoutine = 0x003DC590;
// Slots in the render-state array, where the definition's words land in order: constant registers
// 0-7 start at slot 10 and registers 8-15 at slot 18.
constexpr uint32_t kSlotPsConstant0_0 = 10;
constexpr uint32_t kSlotPsConstant1_0 = 18;
constexpr uint32_t kSpirvMagic = 0x07230203;

// A definition whose words all differ: stage 0 modulates v0 by C0.
PixelShaderDefinition Modulate() {
    PixelShaderDefinition d {};
    d.combinerCount = 1;
    // The top byte selects v0 (0x04) and the next C0 (0x01). The alpha inputs below name the same
    // two registers with bit 0x10 added.
    d.rgbInputs[0] = 0x04010000;
    d.rgbOutputs[0] = 0x00000C00;
    d.alphaInputs[0] = 0x14110000;
    d.alphaOutputs[0] = 0x00000C00;
    // Nonzero, so a test that zeroes slot 10 can tell whether a later set copied the definition
    // again.
    d.constant0[0] = 0xFF336699;
    d.textureModes = 0x00000001;
    return d;
}

// Ties the entries to one render-state array in guest memory: the entries write it, the constant
// computation reads it, and the tests inspect it through renderStates. GoogleTest builds a new
// fixture for each test, so the counters in fakes start afresh, while the module's globals have to
// be reset by hand.
class PixelShaderEntries : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    // The order matters: guest memory must be reserved before renderStates is formed, the array is
    // zeroed before it is attached, and the queue is drained last so that commands left by earlier
    // tests are not counted.
    void SetUp() override {
        ResetVertexUnit();
        ResetPixelShaderState();
        ResetStandIns();
        renderStates = reinterpret_cast<uint32_t*>(GuestMemoryBase + kGuestRenderStateArray);
        std::memset(renderStates, 0, kRenderStateRowCount * 4);
        AttachGuestRenderStateArray(renderStates);
        // Gives the constant computation the same array and the slot map, so a word a test writes
        // into renderStates is what the next recompute sees.
        SetPixelConstantSources({renderStates, RenderStateSlotMap.data(), kRenderStateRowCount, nullptr});
        fakes.Install();
        TakeQueuedRenderCommands();
    }
    // The installed services refer to this fixture, which is about to be destroyed, so the
    // program's own are put back before another test can call them.
    void TearDown() override {
        SetShaderRecordServices(ProgramShaderRecordServices());
        SetPixelConstantSources({});
        DetachGuestRenderStateArray();
        ResetPixelShaderState();
    }

    // Runs an entry as a translated call site does; returns how far it moved
    // esp from its return slot.
    uint32_t Call(GuestFunction* entry, std::vector<uint32_t> args) {
        uint32_t returnSlot = 0;
        const X86Context ctx = CallGuestEntry(entry, args, kStackTop, 0, 0, 0, &returnSlot);
        // The distance covers the 4-byte return address and the arguments the callee pops: 4 + 1 *
        // 4 = 8 for SetPixelShader, 4 + 3 * 4 = 16 for SetPixelShaderConstant.
        return ctx.esp - returnSlot;
    }
    // The definition's bytes go to kDefinition whatever address is passed; only the object's
    // pointer changes. That lets a test give a well-placed object a bad definition address.
    void PlaceObject(const PixelShaderDefinition& definition, uint32_t definitionAddress = kDefinition) {
        std::memcpy(GuestMemoryBase + kDefinition, &definition, sizeof definition);
        GuestStore<uint32_t>(GuestMemoryBase, kObject + kPixelShaderDefinitionAddressOffset, definitionAddress);
    }
    void SetConstant(uint32_t reg, std::array<float, 4> rgba) {
        std::memcpy(GuestMemoryBase + kValues, rgba.data(), 16);
        EXPECT_EQ(Call(D3DDevice_SetPixelShaderConstant, {reg, kValues, 1}), 16u);
    }

    FakeShaderServices fakes;
    uint32_t* renderStates = nullptr;
};

} // namespace

TEST_F(PixelShaderEntries, HandleZeroQueuesNoShaderWithTheFlagAndCopiesNothing) {
    // A marker that an unwanted copy of a definition would overwrite, since the copy begins at
    // slot 0.
    renderStates[0] = 0x12345678;
    EXPECT_EQ(Call(D3DDevice_SetPixelShader, {0}), 8u);
    EXPECT_EQ(StandInCallCount(kSetPixelShaderRoutine), 1u);
    // Handle 0 is turned into a host pointer like any other, so "no object" is the guest memory
    // base and not nullptr.
    EXPECT_EQ(CurrentPixelShaderObject, GuestMemoryBase);
    EXPECT_EQ(NoPixelShader, 1);
    EXPECT_EQ(fakes.pixelTranslations, 0);
    EXPECT_EQ(renderStates[0], 0x12345678u);
    const auto commands = TakeQueuedRenderCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].type, RenderCommandType::SetPixelShader);
    EXPECT_EQ(commands[0].setPixelShader.shader, nullptr);
    EXPECT_EQ(commands[0].setPixelShader.noPixelShader, 1);
}

TEST_F(PixelShaderEntries, TheSameShaderTwiceCopiesItsDefinitionAndQueuesTwoCommands) {
    const PixelShaderDefinition definition = Modulate();
    PlaceObject(definition);
    // Starts at the opposite value, so the 0 expected below can only come from the entry.
    NoPixelShader = 1;
    EXPECT_EQ(Call(D3DDevice_SetPixelShader, {kObject}), 8u);
    EXPECT_EQ(std::memcmp(renderStates, &definition, sizeof definition), 0);
    // The texture modes also have a row of their own, so the copy of the definition to the front
    // of the array does not fill it; this checks the separate write.
    const int32_t textureModesSlot = RenderStateSlotMap[render_state_row::kPsTextureModes];
    ASSERT_GE(textureModesSlot, 0);
    EXPECT_EQ(renderStates[textureModesSlot], definition.textureModes);
    EXPECT_EQ(CurrentPixelShaderObject, GuestMemoryBase + kObject);
    EXPECT_EQ(NoPixelShader, 0);
    renderStates[kSlotPsConstant0_0] = 0; // the definition's words come back on the next set
    EXPECT_EQ(Call(D3DDevice_SetPixelShader, {kObject}), 8u);
    EXPECT_EQ(renderStates[kSlotPsConstant0_0], definition.constant0[0]);
    EXPECT_EQ(fakes.pixelTranslations, 1); // the second is a registry hit
    const auto commands = CommandsOfType(TakeQueuedRenderCommands(), RenderCommandType::SetPixelShader);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_NE(commands[0].setPixelShader.shader, nullptr);
    // Both commands carry the shader of one record: the repeated set is queued again but not
    // translated again.
    EXPECT_EQ(commands[1].setPixelShader.shader, commands[0].setPixelShader.shader);
    EXPECT_EQ(commands[1].setPixelShader.noPixelShader, 0);
}

TEST_F(PixelShaderEntries, AShaderWithoutARecordQueuesNothingAndKeepsTheFlag) {
    PlaceObject(Modulate());
    // With no bytes to return, the fake translation yields no compiled shader.
    fakes.pixelBytes.clear();
    NoPixelShader = 1;
    // The guest must get its stack back even on failure, hence the check for 8 here too.
    const std::string log = CaptureLog([&] { EXPECT_EQ(Call(D3DDevice_SetPixelShader, {kObject}), 8u); });
    EXPECT_NE(log.find("translation gave no compiled shader"), std::string::npos) << log;
    EXPECT_EQ(NoPixelShader, 1);
    EXPECT_TRUE(CommandsOfType(TakeQueuedRenderCommands(), RenderCommandType::SetPixelShader).empty());
}

TEST_F(PixelShaderEntries, ADefinitionOutsideGuestMemoryIsNotCopied) {
    struct Case {
        uint32_t object, definition;
        const char* line;
    };
    // 0xFFFFFF80 leaves 128 bytes below the 4 GiB limit, fewer than a definition needs, and 0 is
    // refused as an address. In the third case the object itself sits in the last 4 bytes, so it
    // fails before a definition is looked at, with a different message.
    for (const Case& c : {Case {kObject, 0xFFFFFF80, "is not guest memory"}, Case {kObject, 0, "is not guest memory"},
                          Case {0xFFFFFFFC, 0, "lies outside guest memory"}}) {
        // The third case has nothing to place: writing an object at 0xFFFFFFFC is what the test
        // must avoid.
        if (c.object == kObject) PlaceObject(Modulate(), c.definition);
        renderStates[0] = 0xABCDEF01;
        const std::string log = CaptureLog([&] { EXPECT_EQ(Call(D3DDevice_SetPixelShader, {c.object}), 8u); });
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(renderStates[0], 0xABCDEF01u);
        EXPECT_EQ(fakes.pixelTranslations, 0);
        // The queue is checked without a filter by type: a refused definition must queue no
        // command of any kind.
        EXPECT_TRUE(TakeQueuedRenderCommands().empty());
    }
}

TEST_F(PixelShaderEntries, ConstantChangesAreSentOncePerChange) {
    // At start the block is zero and unsent: the first flush sends zeros.
    FlushPixelShaderConstants(CurrentRenderCommandBatch());
    auto sent = CommandsOfType(TakeQueuedRenderCommands(), RenderCommandType::SetPixelShaderConstants);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].setPixelShaderConstants.firstRegister, 0u);
    EXPECT_EQ(sent[0].setPixelShaderConstants.registerCount, 30u);
    EXPECT_EQ(sent[0].setPixelShaderConstants.constants[0], 0.0f);
    // The flush marks the block as sent; until a recompute finds a difference, further flushes
    // queue nothing.
    EXPECT_EQ(PixelShaderConstantsSent, 1);

    // The library's routine writes the render states; the entry recomputes.
    SetConstant(0, {1.0f, 0.0f, 0.0f, 128.0f / 255.0f});
    // Colours are packed as ARGB bytes: alpha 128/255 gives 0x80 and red 1.0 gives 0xFF, hence
    // 0x80FF0000.
    EXPECT_EQ(renderStates[kSlotPsConstant0_0], 0x80FF0000u);
    SetConstant(8, {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ(renderStates[kSlotPsConstant1_0], 0xFF0000FFu);
    // Either change clears the mark. Nothing is queued until the flush, so both changes travel in
    // one command.
    EXPECT_EQ(PixelShaderConstantsSent, 0);
    FlushPixelShaderConstants(CurrentRenderCommandBatch());
    // The second flush in a row must add nothing, which the count of one below proves.
    FlushPixelShaderConstants(CurrentRenderCommandBatch());
    sent = CommandsOfType(TakeQueuedRenderCommands(), RenderCommandType::SetPixelShaderConstants);
    ASSERT_EQ(sent.size(), 1u);
    const float* values = sent[0].setPixelShaderConstants.constants;
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float> {1.0f, 0.0f, 0.0f, 128.0f / 255.0f}));
    // Four floats per register, so register 8 starts at float 8 * 4 = 32.
    EXPECT_EQ(std::vector<float>(values + 32, values + 36), (std::vector<float> {0.0f, 0.0f, 1.0f, 1.0f}));

    // The same colour again changes nothing: nothing more is sent.
    SetConstant(0, {1.0f, 0.0f, 0.0f, 128.0f / 255.0f});
    // The entry recomputes here as well, but the block comes out equal, so the mark stays set.
    EXPECT_EQ(PixelShaderConstantsSent, 1);
    FlushPixelShaderConstants(CurrentRenderCommandBatch());
    EXPECT_TRUE(TakeQueuedRenderCommands().empty());

    // Translated code recomputes the block directly after writing a state.
    renderStates[kSlotPsConstant0_0] = 0xFF00FF00;
    // The result tells whether the block changed: true for the new green, then false when the same
    // states are computed again. Index 1 is green, as the block holds RGBA although the state word
    // is ARGB.
    EXPECT_TRUE(ComputePixelShaderConstants(PixelShaderConstantBlock));
    EXPECT_EQ(PixelShaderConstantBlock[0][1], 1.0f);
    EXPECT_FALSE(ComputePixelShaderConstants(PixelShaderConstantBlock));
}

// CreateShader's pixel path with the program's combiner translation and a
// fake device: SPIR-V bytes for a definition the combiners allow, and for
// one they do not (an input from register 6), no record, one log line and
// no second attempt.
TEST_F(PixelShaderEntries, CreateShaderTranslatesAndCompilesDefinitions) {
    // Starts from the program's services and replaces just the device, the deferred compile and
    // the prebuilt table, so translation and compile are the real ones. This overrides the fakes
    // installed by SetUp.
    ShaderRecordServices services = ProgramShaderRecordServices();
    services.createHostShader = [this](const void* bytes, uint64_t size) -> std::unique_ptr<plume::RenderShader> {
        const auto* first = static_cast<const uint8_t*>(bytes);
        // Keeps a copy of the bytes for the checks below; the number of entries also counts how
        // often a host shader was created.
        fakes.hostShaderBytes.emplace_back(first, first + size);
        return std::make_unique<FakeShader>(fakes.hostShaderBytes.back());
    };
    services.compileDeferred = [](uint64_t, GuestShader*, bool) {};
    // An empty table leaves no prebuilt shader to find, so the definition has to be compiled.
    services.prebuiltTable = [] { return std::span<PrebuiltShaderRow>(); };
    SetShaderRecordServices(services);

    PlaceObject(Modulate());
    // The count may include shaders compiled by earlier tests, so only its growth is compared.
    const size_t compiledBefore = CompiledPixelShaderCount();
    EXPECT_EQ(Call(D3DDevice_SetPixelShader, {kObject}), 8u);
    ASSERT_EQ(fakes.hostShaderBytes.size(), 1u);
    uint32_t magic = 0;
    ASSERT_GE(fakes.hostShaderBytes[0].size(), 4u);
    std::memcpy(&magic, fakes.hostShaderBytes[0].data(), 4);
    EXPECT_EQ(magic, kSpirvMagic);
    EXPECT_EQ(CompiledPixelShaderCount(), compiledBefore + 1);
    EXPECT_EQ(CommandsOfType(TakeQueuedRenderCommands(), RenderCommandType::SetPixelShader).size(), 1u);

    PixelShaderDefinition bad = Modulate();
    bad.rgbInputs[0] = 0x06010000; // register 6 does not exist
    // The object and definition addresses are those of the shader that just worked. Records must
    // therefore follow the definition's words: a lookup by address would return the good shader
    // and log nothing.
    PlaceObject(bad);
    testing::internal::CaptureStderr(); // the compiler's message
    std::string log = CaptureLog([&] { Call(D3DDevice_SetPixelShader, {kObject}); });
    // Both logs are joined so that the count below spans the two sets: the first fails and logs,
    // the second finds the remembered failure and stays silent.
    log += CaptureLog([&] { Call(D3DDevice_SetPixelShader, {kObject}); });
    const std::string compilerMessage = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(compilerMessage.empty());
    size_t lines = 0;
    for (size_t at = log.find("translation gave no compiled shader"); at != std::string::npos;
         at = log.find("translation gave no compiled shader", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    // Still the one module from the good definition: the bad one never reached host shader
    // creation.
    EXPECT_EQ(fakes.hostShaderBytes.size(), 1u);
    EXPECT_EQ(CompiledPixelShaderCount(), compiledBefore + 1);
    EXPECT_TRUE(CommandsOfType(TakeQueuedRenderCommands(), RenderCommandType::SetPixelShader).empty());
}
