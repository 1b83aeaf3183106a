// The pixel constant block: register layout from render states and texture
// stage states, colour unpacking, the front-face factor, the fog fields and
// the change test of ComputePixelShaderConstants.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "gpu/translate/pixel_shader_constants.h"

namespace {

using namespace pixel_register;

// Counts the rows 0 to 166. One of them has no slot, so the state array needs 166 entries.
constexpr uint32_t kRows = 167;

// A render-state array with the table's slot map (row 154 has no slot) and a
// texture-stage array.
struct GuestState {
    GuestState() : slots(kRows), renderStates(kRows - 1), stageWords(4 * 32) {
        int32_t next = 0;
        // Up to row 153 the slot equals the row; after the gap it is one less, so row 155 has slot
        // 154 and row 166 has slot 165, the last entry.
        for (uint32_t row = 0; row < kRows; ++row) slots[row] = row == 154 ? -1 : next++;
    }
    // The row must have a slot: with -1 the index would lie outside the array. Tests that take a
    // slot away do so after setting the value.
    void Set(uint32_t row, uint32_t value) { renderStates[slots[row]] = value; }
    void SetFloat(uint32_t row, float value) { Set(row, std::bit_cast<uint32_t>(value)); }
    // Each stage has 32 words, so word 22 of stage 1 is entry 54. The float is stored as its raw
    // bits.
    void SetStage(uint32_t stage, uint32_t word, float value) {
        stageWords[stage * 32 + word] = std::bit_cast<uint32_t>(value);
    }
    // Hands out pointers into this object's vectors, so the state must live as long as the sources
    // are read.
    PixelConstantSources Sources() const { return {renderStates.data(), slots.data(), kRows, stageWords.data()}; }
    std::vector<int32_t> slots;
    std::vector<uint32_t> renderStates;
    std::vector<uint32_t> stageWords;
};

void ExpectRegister(const PixelConstantRegisters& block, uint32_t reg, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(block.registers[reg][0], x) << "register " << reg;
    EXPECT_FLOAT_EQ(block.registers[reg][1], y) << "register " << reg;
    EXPECT_FLOAT_EQ(block.registers[reg][2], z) << "register " << reg;
    EXPECT_FLOAT_EQ(block.registers[reg][3], w) << "register " << reg;
}

// Restores the installed sources after a test.
class InstalledSources : public ::testing::Test {
protected:
    // The installed sources point into a test's local GuestState, which is gone by now; left
    // installed, they would dangle for the next reader.
    void TearDown() override { SetPixelConstantSources({}); }
};

} // namespace

// The packed form is 0xAARRGGBB and each byte is divided by 255, so alpha moves from the first
// place to the last: 0x80 at the top becomes 128 / 255 in colour[3].
TEST(PixelShaderConstants, PackedColourUnpacksAsRedGreenBlueAlpha) {
    float colour[4];
    UnpackPixelShaderColor(0x80FF0000, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 128.0f / 255.0f);
    UnpackPixelShaderColor(0x01020304, colour);
    EXPECT_FLOAT_EQ(colour[0], 2 / 255.0f);
    EXPECT_FLOAT_EQ(colour[1], 3 / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 4 / 255.0f);
    EXPECT_FLOAT_EQ(colour[3], 1 / 255.0f);
}

TEST(PixelShaderConstants, RegistersComeFromTheirStates) {
    GuestState state;
    // A different value for each stage shows a register taken from the wrong row. For stage 3 the
    // red byte of C0 is 30 and the blue byte of C1 is 31.
    for (uint32_t i = 0; i < 8; ++i) {
        state.Set(10 + i, 0xFF000000 | (10 * i) << 16); // C0 of stage i: red 10i
        state.Set(18 + i, 0x00000000 | (10 * i + 1));   // C1 of stage i: blue 10i + 1
    }
    // All eight bytes of the two colours differ, so a swap of channels or of the two registers
    // would show.
    state.Set(43, 0x11223344);
    state.Set(44, 0x55667788);
    state.Set(138, 0x00FF8000); // fog colour
    for (uint32_t stage = 0; stage < 4; ++stage) {
        // The console's order of the matrix words: 00, 01, 11, 10.
        state.SetStage(stage, 22, 1.0f + stage);
        state.SetStage(stage, 23, 2.0f + stage);
        state.SetStage(stage, 24, 3.0f + stage);
        state.SetStage(stage, 25, 4.0f + stage);
        // Words 26 and 27 fill the first two fields of the kLum register; the negative values show
        // that the sign is kept.
        state.SetStage(stage, 26, 0.5f * stage);
        state.SetStage(stage, 27, -0.25f * stage);
    }
    const PixelConstantRegisters block = BuildPixelShaderConstants(state.Sources());
    for (uint32_t i = 0; i < 8; ++i) {
        ExpectRegister(block, kC0 + i, 10 * i / 255.0f, 0, 0, 1);
        ExpectRegister(block, kC1 + i, 0, 0, (10 * i + 1) / 255.0f, 0);
    }
    ExpectRegister(block, kFC0, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f, 0x11 / 255.0f);
    ExpectRegister(block, kFC1, 0x66 / 255.0f, 0x77 / 255.0f, 0x88 / 255.0f, 0x55 / 255.0f);
    ExpectRegister(block, kFogColor, 1, 0x80 / 255.0f, 0, 0);
    for (uint32_t stage = 0; stage < 4; ++stage) {
        // BEM is (00, 01, 10, 11): words 22, 23, 25, 24.
        ExpectRegister(block, kBem + stage, 1.0f + stage, 2.0f + stage, 4.0f + stage, 3.0f + stage);
        ExpectRegister(block, kLum + stage, 0.5f * stage, -0.25f * stage, 0, 0);
    }
    // The states behind these three registers were not set and hold 0, which shows that the writes
    // above do not spill into them.
    ExpectRegister(block, kFrontFaceFactor, 0, 0, 0, 0);
    ExpectRegister(block, kFogInfo, 0, 0, 0, 0);
    ExpectRegister(block, kFogEnable, 0, 0, 0, 0);
}

// The factor is 0 with two-sided off, 1 when the front face is exactly 0x900, and -1 for any other
// value. A missing slot reads as 0, which is not 0x900, so it also gives -1.
TEST(PixelShaderConstants, FrontFaceFactor) {
    struct Case {
        const char* name;
        uint32_t twoSided;
        uint32_t frontFace;
        bool frontFaceSlot;
        float factor;
    };
    const Case cases[] = {
        {"two-sided off", 0, 0x900, true, 0.0f},
        {"clockwise front", 1, 0x900, true, 1.0f},
        {"counter-clockwise front", 1, 0x901, true, -1.0f},
        {"any other value", 5, 0x123, true, -1.0f},
        {"no slot for the front face", 1, 0x900, false, -1.0f},
        {"no slot, two-sided off", 0, 0x900, false, 0.0f},
    };
    for (const Case& c : cases) {
        GuestState state;
        state.Set(141, c.twoSided);
        state.Set(146, c.frontFace);
        // Taken away after Set, which needs the slot to find the entry.
        if (!c.frontFaceSlot) state.slots[146] = -1;
        const PixelConstantRegisters block = BuildPixelShaderConstants(state.Sources());
        // Compared exactly, since 0, 1 and -1 have exact float values.
        EXPECT_EQ(block.registers[kFrontFaceFactor][0], c.factor) << c.name;
        EXPECT_EQ(block.registers[kFrontFaceFactor][1], 0.0f) << c.name;
    }
}

// The fog register holds mode, density, start and end, from rows 93, 96, 94 and 95, so its order
// is not that of the rows.
TEST(PixelShaderConstants, FogFields) {
    GuestState state;
    state.Set(93, 3);            // table mode: converted to 3.0
    state.SetFloat(94, 10.0f);   // start, raw bits
    state.SetFloat(95, 250.5f);  // end
    state.SetFloat(96, -0.125f); // density, sign kept
    state.Set(92, 7);            // fog enable: any non-zero value is 1.0
    PixelConstantRegisters block = BuildPixelShaderConstants(state.Sources());
    ExpectRegister(block, kFogInfo, 3.0f, -0.125f, 10.0f, 250.5f);
    ExpectRegister(block, kFogEnable, 1, 0, 0, 0);

    // Missing slots read 0, also for the raw floats.
    state.slots[93] = state.slots[94] = state.slots[95] = state.slots[96] = -1;
    // The values are still in the array; without a slot the builder has no way to reach them.
    block = BuildPixelShaderConstants(state.Sources());
    ExpectRegister(block, kFogInfo, 0, 0, 0, 0);
}

TEST(PixelShaderConstants, WithoutSourcesEverythingReadsZero) {
    // Empty sources have null pointers, so the builder must not read through them.
    const PixelConstantRegisters block = BuildPixelShaderConstants({});
    const PixelConstantRegisters zero {};
    // Compares the bytes, which also catches a negative zero that a float comparison would let
    // pass.
    EXPECT_EQ(std::memcmp(&block, &zero, sizeof(block)), 0);
}

TEST_F(InstalledSources, ComputeReportsOnlyChanges) {
    GuestState state;
    state.Set(10, 0xFF102030);
    // The sources are pointers, so the later Set calls are seen without installing them again.
    SetPixelConstantSources(state.Sources());
    PixelConstantRegisters block {};
    // The block starts as zeros and the state holds a colour, so the first call has something to
    // change.
    EXPECT_TRUE(ComputePixelShaderConstants(&block));
    ExpectRegister(block, kC0, 0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1);
    // The same colour written again changes nothing.
    EXPECT_FALSE(ComputePixelShaderConstants(&block));
    state.Set(10, 0xFF102031);
    EXPECT_TRUE(ComputePixelShaderConstants(&block));
    EXPECT_FLOAT_EQ(block.registers[kC0][2], 0x31 / 255.0f);
    // A block the caller changed is written back whole.
    block.registers[kFogEnable][3] = 9;
    // The comparison is with the block passed in, not with a remembered result. Otherwise
    // unchanged states would leave the caller's 9 in place.
    EXPECT_TRUE(ComputePixelShaderConstants(&block));
    EXPECT_EQ(block.registers[kFogEnable][3], 0);
}
