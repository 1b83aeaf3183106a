// The fixed-function vertex state through the game's entries: the enabled
// lights, the material, the constant block and its sync into the vertex
// constants, the key and its normalisation, the variant lookup; and the
// push-buffer draws and small hooks with the commands they queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <xxhash.h>

#include "d3d/device_state_entries.h"
#include "d3d/draw_entries.h"
#include "d3d/fixed_function_invalidation.h"
#include "d3d/fixed_function_vertex_state.h"
#include "d3d/push_buffer_draws.h"
#include "d3d/transform_matrices.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/host_device.h"
#include "gpu/render_state_row.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/render_state_array.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "guest/stand_in.h"
#include "runtime/guest_heap.h"
#include "shader_record_fakes.h"
#include "support/guest_entry_call.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"
#include "support/queued_render_commands.h"

namespace {

namespace row = render_state_row;

constexpr uint32_t kStackTop = 0x00100000;
// Put in eax before a call; finding it there afterwards shows that the entry returned nothing in
// eax.
constexpr uint32_t kEaxMarker = 0xA5A5A5A5;
constexpr uint32_t kData = 0x00300000;         // scratch guest memory for arguments
constexpr uint32_t kFvfXyzDiffuseTex1 = 0x142; // 24 bytes: six dwords
constexpr uint32_t kFvfXyzrhw = 0x004;         // 16 bytes: four dwords
constexpr uint32_t kFvfXyzNormal = 0x012;

const TransformMatrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each mask is an array of 64-bit words with one bit per register: register 70 is bit 6 of word 1.
// Tests look at masks 0 and 1 separately because a changed register has to be marked in both.
bool Dirty(uint32_t mask, uint32_t r) {
    return (VertexConstantDirtyMasks[mask][r / 64] >> (r % 64)) & 1;
}

// The vertex state lives in globals, so each test starts by resetting them. Tests write render
// states and matrices directly, run Setup, then read the constant block through Reg or the synced
// copy in VertexConstantRegisters.
class FixedFunctionVertex : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetVertexUnit();
        ResetStandIns();
        ResetFixedFunctionVertexState();
        // Drops a table installed by another test. The generated keys must be in use afterwards:
        // the test of the demo's lit states looks them up without installing any.
        ReplaceFixedFunctionVertexKeyTable({});
        array = reinterpret_cast<uint32_t*>(GuestMemoryBase + kGuestRenderStateArray);
        // Zeroed before it is attached, so that each render state a test does not set reads as 0.
        std::memset(array, 0, kRenderStateRowCount * sizeof(uint32_t));
        AttachGuestRenderStateArray(array);
        TransformMatrices.fill(kIdentity);
        // Assigning the matrices directly marks nothing, so each cached world-view product is
        // declared stale here.
        WorldViewDirty.fill(1);
        CurrentVertexShaderHandle = kFvfXyzDiffuseTex1;
        // Drops whatever the resets or an earlier test queued, so a test counts only its own
        // commands.
        TakeQueuedRenderCommands();
    }
    void TearDown() override {
        // Detached so that later tests do not go on reading this guest array through the attached
        // pointer.
        DetachGuestRenderStateArray();
        ReplaceFixedFunctionVertexKeyTable({});
    }

    // Writes the guest slot that the row maps to and invalidates nothing. A test that changes a
    // state after a Setup must clear FixedFunctionConstantsValid itself, or the next Setup may
    // keep the old constants.
    void Set(uint32_t r, uint32_t value) { array[RenderStateSlotMap[r]] = value; }
    // Float states are stored as their bit pattern, not converted to an integer.
    void SetFloat(uint32_t r, float value) { Set(r, std::bit_cast<uint32_t>(value)); }

    // Also records the stack pointer at entry in entryEsp, which Popped needs; Popped is therefore
    // valid only for the latest Call.
    X86Context Call(GuestFunction* entry, std::vector<uint32_t> args, uint32_t eax = kEaxMarker) {
        return CallGuestEntry(entry, args, kStackTop, 0, 0, eax, &entryEsp);
    }
    // Counts the return address too: an entry that clears two arguments pops 4 + 2 * 4 = 12 bytes,
    // and one that leaves them to its caller pops 4.
    uint32_t Popped(const X86Context& ctx) const { return ctx.esp - entryEsp; }

    // Returns the hash of the variant chosen, or 0 when the key table has none. Set bits in the
    // mask name the vertex attributes that the declaration does not supply.
    uint64_t Setup(uint32_t mask = 0) {
        return FixedFunctionVertexSetup(GuestMemoryBase + CurrentVertexShaderHandle, true, mask);
    }
    const float* Reg(uint32_t r) const { return FixedFunctionConstantBlock[r]; }

    std::vector<int32_t> Enabled() const {
        return {EnabledLights.index.begin(), EnabledLights.index.begin() + EnabledLights.count};
    }

    uint32_t* array = nullptr;
    uint32_t entryEsp = 0;
};

// The field values mostly differ, so a value copied to the wrong register shows. The direction has
// length 2 on purpose, to prove that the set-up normalises it.
XboxLight Light(uint32_t type) {
    XboxLight light {};
    light.type = type;
    light.diffuse[0] = 0.5f, light.diffuse[3] = 1.0f;
    light.specular[1] = 0.25f;
    light.ambient[0] = 0.1f, light.ambient[1] = 0.2f, light.ambient[2] = 0.3f;
    light.position[0] = 1, light.position[1] = 2, light.position[2] = 3;
    light.direction[2] = 2.0f;
    light.range = 10, light.falloff = 1.5f, light.attenuation0 = 1, light.attenuation1 = 0.5f;
    light.attenuation2 = 0.25f, light.theta = 0.5f, light.phi = 1.0f;
    return light;
}

} // namespace

TEST_F(FixedFunctionVertex, VertexBlendGivesWorldMatricesAndTheImplicitWeight) {
    // Blend 0 uses one matrix. From there an odd value adds a matrix whose weight is implied and
    // the following even value gives the same count with each weight explicit: 3 is three matrices
    // with an implied weight, 4 is three without. The count stops at four.
    const float counts[] = {1, 2, 2, 3, 3, 4, 4, 4, 4};
    const float implicit[] = {1, 1, 0, 1, 0, 1, 0, 1, 0};
    for (uint32_t blend = 0; blend < 9; ++blend) {
        Set(row::kVertexBlend, blend);
        // Without this the second pass would keep the constants built for blend 0.
        FixedFunctionConstantsValid = 0;
        std::string log = CaptureLog([&] { Setup(); });
        EXPECT_EQ(Reg(ff_register::kBlend)[0], counts[blend]) << blend;
        EXPECT_EQ(Reg(ff_register::kBlend)[1], implicit[blend]) << blend;
    }
}

TEST_F(FixedFunctionVertex, EnabledLightsKeepTheEightNewest) {
    // The list holds eight, so enabling the ninth light pushes out the oldest, light 1.
    for (uint32_t light = 1; light <= 9; ++light) EnableLightState(light, true);
    EXPECT_EQ(Enabled(), (std::vector<int32_t> {2, 3, 4, 5, 6, 7, 8, 9}));
    // Enabling a light that is already in the list moves it to the newest place without using
    // another slot.
    EnableLightState(5, true);
    EXPECT_EQ(Enabled(), (std::vector<int32_t> {2, 3, 4, 6, 7, 8, 9, 5}));
    // Raised by hand so that a later 0 can only come from the call under test.
    FixedFunctionLightsValid = FixedFunctionVariantValid = FixedFunctionConstantsValid = 1;
    EnableLightState(5, true); // already last: nothing changes
    EXPECT_EQ(FixedFunctionLightsValid, 1);
    EnableLightState(3, false);
    EXPECT_EQ(Enabled(), (std::vector<int32_t> {2, 4, 6, 7, 8, 9, 5}));
    // Removal closes the gap and the vacated last slot goes back to -1.
    EXPECT_EQ(EnabledLights.index[7], -1);
    EXPECT_EQ(FixedFunctionLightsValid | FixedFunctionVariantValid | FixedFunctionConstantsValid, 0);
    EnableLightState(3, false); // not enabled: nothing
    EXPECT_EQ(EnabledLights.count, 7u);
    // Beyond the table: ignored and told.
    std::string log = CaptureLog([] { EnableLightState(kLightTableSize, true); });
    EXPECT_EQ(EnabledLights.count, 7u);
    EXPECT_NE(log.find("A light index past the table was ignored (4096)"), std::string::npos) << log;
}

TEST_F(FixedFunctionVertex, TheLightEntriesRunTheGameRoutineFirst) {
    const XboxLight light = Light(kLightPoint);
    std::memcpy(GuestMemoryBase + kData, &light, sizeof light);
    X86Context ctx = Call(D3DDevice_SetLight, {7, kData});
    EXPECT_EQ(StandInCallCount(0x003D08B0), 1u);
    EXPECT_EQ(Popped(ctx), 12u);
    EXPECT_EQ(std::memcmp(&LightTable[7], &light, sizeof light), 0);
    ctx = Call(D3DDevice_LightEnable, {7, 1});
    EXPECT_EQ(StandInCallCount(0x003D0B70), 1u);
    EXPECT_EQ(Popped(ctx), 12u);
    EXPECT_EQ(Enabled(), (std::vector<int32_t> {7}));
    // An enabled light's change invalidates the lights and, with its type, the variant.
    FixedFunctionLightsValid = FixedFunctionVariantValid = FixedFunctionConstantsValid = 1;
    XboxLight moved = light;
    moved.position[0] = 4;
    SetLightState(7, moved);
    // A position feeds the constants only. The variant depends on the light's type, so it may stay
    // valid.
    EXPECT_EQ(FixedFunctionLightsValid | FixedFunctionConstantsValid, 0);
    EXPECT_EQ(FixedFunctionVariantValid, 1);
    FixedFunctionLightsValid = FixedFunctionConstantsValid = 1;
    SetLightState(7, moved); // the same bytes: nothing
    // The bitwise AND is 1 only if both flags are still raised.
    EXPECT_EQ(FixedFunctionLightsValid & FixedFunctionConstantsValid, 1);
    moved.type = kLightSpot;
    SetLightState(7, moved);
    EXPECT_EQ(FixedFunctionVariantValid, 0);
    // A light not enabled changes only the table.
    FixedFunctionLightsValid = FixedFunctionVariantValid = FixedFunctionConstantsValid = 1;
    SetLightState(8, light);
    EXPECT_EQ(FixedFunctionLightsValid & FixedFunctionVariantValid & FixedFunctionConstantsValid, 1);
}

TEST_F(FixedFunctionVertex, LightsStartDirectionalWhite) {
    // Reads the last entry as well as the first, so defaults applied to only the start of the
    // table would be noticed.
    EXPECT_EQ(LightTable[4095].type, kLightDirectional);
    EXPECT_EQ(LightTable[0].diffuse[0], 1.0f);
    EXPECT_EQ(LightTable[0].diffuse[3], 0.0f);
    EXPECT_EQ(LightTable[0].direction[2], 1.0f);
    EXPECT_EQ(LightTable[0].range, 0.0f);
}

TEST_F(FixedFunctionVertex, TheSameMaterialChangesNothing) {
    const XboxMaterial material = {{1, 0.5f, 0.25f, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, {1, 1, 1, 1}, {0, 0, 0.5f, 0}, 8};
    std::memcpy(GuestMemoryBase + kData, &material, sizeof material);
    X86Context ctx = Call(D3DDevice_SetMaterial, {kData});
    EXPECT_EQ(Popped(ctx), 8u);
    EXPECT_EQ(ctx.eax, kEaxMarker);
    // The entry writes the constant block at once, but the vertex constants get the values only at
    // the next Setup; the cleared flag records that the copy is owed.
    EXPECT_EQ(FixedFunctionMaterialSynced, 0);
    EXPECT_EQ(Reg(ff_register::kMaterial + 3)[2], 0.5f);
    EXPECT_EQ(Reg(ff_register::kMaterialPower)[0], 8.0f);
    Setup();
    EXPECT_EQ(VertexConstantRegisters[ff_register::kMaterial][1], 0.5f);
    EXPECT_EQ(FixedFunctionMaterialSynced, 1);
    // Setting identical bytes must leave the flag alone, or an unchanged material would be synced
    // again for each draw.
    SetMaterialState(&material);
    EXPECT_EQ(FixedFunctionMaterialSynced, 1);
    // A new power alone is a change, synced on the fast path.
    XboxMaterial shinier = material;
    shinier.power = 16;
    SetMaterialState(&shinier);
    EXPECT_EQ(FixedFunctionMaterialSynced, 0);
    // Clears the marks of the first sync, so those found below come from the power change alone.
    std::memset(VertexConstantDirtyMasks, 0, sizeof VertexConstantDirtyMasks);
    Setup();
    EXPECT_EQ(VertexConstantRegisters[ff_register::kMaterialPower][0], 16.0f);
    EXPECT_TRUE(Dirty(0, ff_register::kMaterialPower) && Dirty(1, ff_register::kMaterialPower));
    // The colours kept their values, so their register is not marked and would not be sent again.
    EXPECT_FALSE(Dirty(1, ff_register::kMaterial));
}

TEST_F(FixedFunctionVertex, LightSlotsHoldTheEnabledLightsInViewSpace) {
    TransformMatrix view = kIdentity;
    // Vectors are rows multiplied from the left, so elements 12 to 14 hold the translation.
    view[12] = 10;                                       // translate x by 10
    view[0] = 0, view[1] = 1, view[4] = -1, view[5] = 0; // rotate 90 degrees about z
    TransformMatrices[kTransformView] = view;
    SetLightState(1, Light(kLightSpot));
    SetLightState(2, Light(kLightDirectional));
    EnableLightState(1, true);
    EnableLightState(2, true);
    Set(row::kLighting, 1);
    Set(row::kSpecularEnable, 1);
    Set(row::kAmbient, 0xFF336699);
    Set(row::kBackAmbient, 0x80000000);
    Setup();
    // A slot is six registers, 24 floats: diffuse at 0, specular at 4, position at 8 with the
    // range at 11, direction at 12 with the type at 15, the attenuations at 16 with the falloff at
    // 19, and the cone terms at 20.
    const float* spot = Reg(ff_register::kLights);
    EXPECT_EQ(spot[0], 0.5f);
    EXPECT_EQ(spot[6 * 0 + 4 + 1], 0.25f); // specular g
    // Position (1, 2, 3) x view: (-2 + 10, 1, 3).
    EXPECT_FLOAT_EQ(spot[8], 8.0f);
    EXPECT_FLOAT_EQ(spot[9], 1.0f);
    EXPECT_FLOAT_EQ(spot[10], 3.0f);
    EXPECT_EQ(spot[11], 10.0f);
    EXPECT_FLOAT_EQ(spot[14], 1.0f); // direction (0, 0, 2) normalised
    EXPECT_EQ(spot[15], float(kLightSpot));
    EXPECT_EQ(spot[16], 1.0f);
    EXPECT_EQ(spot[19], 1.5f);
    // The cone angles are full angles, so their halves are used: phi 1.0 gives cos(0.5), about
    // 0.878. The next float is the width of the falloff band, cos(0.25) - cos(0.5), about 0.091,
    // with theta 0.5 giving the inner edge.
    EXPECT_FLOAT_EQ(spot[20], std::cos(0.5f));
    EXPECT_FLOAT_EQ(spot[21], std::cos(0.25f) - std::cos(0.5f));
    const float* directional = Reg(ff_register::kLights + 6);
    EXPECT_EQ(directional[8], 0.0f); // no position
    EXPECT_EQ(directional[15], float(kLightDirectional));
    // A type of 0 marks the slot as unused; types sit in the fourth float of a slot's fourth
    // register.
    EXPECT_EQ(Reg(ff_register::kLights + 12 + 3)[3], 0.0f); // slot 2 empty
    // Ambient sums: two lights' (0.1, 0.2, 0.3) plus the ambient colour.
    EXPECT_FLOAT_EQ(Reg(ff_register::kAmbientFront)[0], 0.2f + 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(Reg(ff_register::kAmbientFront)[2], 0.6f + 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(Reg(ff_register::kAmbientFront)[3], 1.0f);
    EXPECT_FLOAT_EQ(Reg(ff_register::kAmbientBack)[1], 0.4f);
    EXPECT_FLOAT_EQ(Reg(ff_register::kAmbientBack)[3], 128 / 255.0f);
    // Without specular the slot's specular is 0.
    Set(row::kSpecularEnable, 0);
    // The lights flag has to be cleared too, because the specular switch changes what the light
    // slots hold.
    FixedFunctionLightsValid = FixedFunctionConstantsValid = 0;
    Setup();
    EXPECT_EQ(Reg(ff_register::kLights)[5], 0.0f);
}

TEST_F(FixedFunctionVertex, WorldViewAndItsInverse) {
    // Scales by 2, 4 and 8, then moves by (1, 2, 3). Unequal scales keep the axes apart in the
    // checks of the inverse.
    TransformMatrix world = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
    TransformMatrices[kTransformFirstWorld] = world;
    TransformMatrix view = kIdentity;
    view[13] = 5;
    TransformMatrices[kTransformView] = view;
    Setup();
    const float* wv = Reg(ff_register::kWorldView);
    EXPECT_EQ(wv[0], 2.0f);
    EXPECT_EQ(wv[13], 7.0f); // row 3, column 1: 2 + 5
    const float* inverse = Reg(ff_register::kWorldViewInverse);
    EXPECT_FLOAT_EQ(inverse[0], 0.5f);
    EXPECT_FLOAT_EQ(inverse[5], 0.25f);
    // The inverse undoes the move of 7 and then the scale of 4, so its translation is -7 / 4 =
    // -1.75.
    EXPECT_FLOAT_EQ(inverse[13], -7.0f / 4.0f);
    EXPECT_EQ(WorldViewDirty[0], 0);
    // Only matrices below the count are updated.
    EXPECT_EQ(WorldViewDirty[1], 1);
}

TEST_F(FixedFunctionVertex, FogModeCodes) {
    struct Case {
        uint32_t fog, table, range;
        float m33, m23, code;
    };
    // The codes follow from the states and the projection: 1 when m33 is 1 and m23 is 0, 2 when
    // they are the other way round, 3 when range fog is on, and 0 when fog or its table mode is
    // off.
    const Case cases[] = {
        {1, 3, 0, 1, 0, 1}, {1, 3, 0, 0, 1, 2}, {1, 3, 1, 1, 0, 3}, {1, 0, 0, 1, 0, 0}, {0, 3, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Set(row::kFogEnable, c.fog);
        Set(row::kFogTableMode, c.table);
        Set(row::kRangeFogEnable, c.range);
        SetFloat(row::kFogDensity, 0.75f);
        // Row-major indices: row 3, column 3 is element 15, and row 2, column 3 is element 11.
        TransformMatrices[kTransformProjection][15] = c.m33;
        TransformMatrices[kTransformProjection][11] = c.m23;
        // Cleared so that the density of the case before cannot pass for one written by this
        // Setup.
        FixedFunctionConstantBlock[ff_register::kFog][3] = 0;
        FixedFunctionConstantsValid = 0;
        Setup();
        EXPECT_EQ(Reg(ff_register::kFog)[1], c.code) << c.fog << c.table << c.range << c.m33;
        EXPECT_EQ(Reg(ff_register::kFog)[3], c.code != 0 ? 0.75f : 0.0f);
        // The table mode is stored even when fog is off: the last case has code 0 but keeps mode
        // 3.
        EXPECT_EQ(Reg(ff_register::kFog)[2], float(c.table));
    }
}

TEST_F(FixedFunctionVertex, StateRegisters) {
    Set(row::kColorVertex, 1);
    Set(row::kDiffuseMaterialSource, 1);
    Set(row::kBackEmissiveMaterialSource, 2);
    Set(row::kPointSpriteEnable, 1);
    Set(row::kPointScaleEnable, 1);
    SetFloat(row::kPointSize, 4.0f);
    SetFloat(row::kPointScaleB, 0.5f);
    Set(row::kLighting, 1); // point sprites turn lighting off
    Set(row::kNormalizeNormals, 1);
    // Four stages of 32 dwords each; stage 1 starts at dword 32.
    uint32_t stages[4 * 32] = {};
    stages[1 * 32 + 21] = 0x103;
    stages[1 * 32 + 28] = 0x00030002;
    // The global is pointed at a local array for one Setup and put back straight after, before the
    // array goes out of scope.
    uint32_t* savedStages = GuestTextureStageStates;
    GuestTextureStageStates = stages;
    Setup();
    GuestTextureStageStates = savedStages;
    EXPECT_EQ(Reg(ff_register::kFrontMaterialSources)[1], 1.0f);
    EXPECT_EQ(Reg(ff_register::kBackMaterialSources)[3], 2.0f);
    EXPECT_EQ(Reg(ff_register::kLighting)[0], 0.0f);
    EXPECT_EQ(Reg(ff_register::kBlend)[2], 1.0f);
    EXPECT_EQ(Reg(ff_register::kPointSize)[0], 4.0f);
    EXPECT_EQ(Reg(ff_register::kPointSize)[3], 0.0f); // no render target: height 0
    EXPECT_EQ(Reg(ff_register::kPointScale)[1], 0.5f);
    const float* stage1 = Reg(ff_register::kTextureStages + 1);
    // One dword fills two floats: 0x103 splits into 3 and 0x100, which is 256. Likewise 0x00030002
    // splits into its low half 2 and its high half 3.
    EXPECT_EQ(stage1[0], 3.0f);
    EXPECT_EQ(stage1[1], 256.0f);
    EXPECT_EQ(stage1[2], 2.0f);
    EXPECT_EQ(stage1[3], 3.0f);
    // Without COLORVERTEX the sources are 0; without sprites the sizes are 1.
    Set(row::kColorVertex, 0);
    Set(row::kPointSpriteEnable, 0);
    FixedFunctionConstantsValid = 0;
    Setup();
    EXPECT_EQ(Reg(ff_register::kFrontMaterialSources)[1], 0.0f);
    EXPECT_EQ(Reg(ff_register::kPointSize)[0], 1.0f);
    EXPECT_EQ(Reg(ff_register::kPointScale)[0], 1.0f);
    EXPECT_EQ(Reg(ff_register::kPointScale)[1], 0.0f);
    // The lighting state was 1 all along; it takes effect again as soon as point sprites are off.
    EXPECT_EQ(Reg(ff_register::kLighting)[0], 1.0f);
}

TEST_F(FixedFunctionVertex, ComponentCountsFollowTheDeclaration) {
    auto* format = static_cast<XboxVertexFormat*>(GuestHeap::Alloc(sizeof(XboxVertexFormat)));
    // Decodes a position-only format first, so that the three texture slots filled in next are the
    // only ones with a type.
    DecodeFvf(0x002, format);
    format->slots[vertex_slot::kTexture0].type = 0x22;     // FLOAT2
    format->slots[vertex_slot::kTexture0 + 1].type = 0x16; // NORMPACKED3
    format->slots[vertex_slot::kTexture0 + 2].type = 0x72; // FLOAT2H
    // Bit 0 set marks the handle as the address of a declaration; the FVF codes used in these
    // tests have it clear.
    const uint32_t handle = HostToGuest(format) | 1;
    CurrentVertexShaderHandle = handle;
    std::string log = CaptureLog([&] { Setup(); });
    const float* counts = Reg(ff_register::kTexCoordComponents);
    EXPECT_EQ(counts[0], 2.0f);
    EXPECT_EQ(counts[1], 3.0f);
    EXPECT_EQ(counts[2], 4.0f);
    // The fourth set is not in the declaration and so counts 0 components.
    EXPECT_EQ(counts[3], 0.0f);
    EXPECT_NE(log.find("Attempting to use component count for X_D3DVSDT_FLOAT2H"), std::string::npos) << log;
    // No vertex shader at all: no declaration, counts 0.
    GuestHeap::Free(format);
    // Forces the counts to be rebuilt; otherwise those of the declaration above could remain in
    // the block.
    FixedFunctionConstantsValid = 0;
    FixedFunctionVertexSetup(nullptr, true, 0);
    EXPECT_EQ(Reg(ff_register::kTexCoordComponents)[0], 0.0f);
}

TEST_F(FixedFunctionVertex, AVertexBlendAboveSixIsTold) {
    Set(row::kVertexBlend, 6);
    std::string quiet = CaptureLog([&] { Setup(); });
    EXPECT_EQ(quiet.find("X_D3DRS_VERTEXBLEND out of range"), std::string::npos) << quiet;
    // Seven is the first value told; as the blend test shows, it still yields four matrices.
    Set(row::kVertexBlend, 7);
    FixedFunctionConstantsValid = 0;
    std::string told = CaptureLog([&] { Setup(); });
    EXPECT_NE(told.find("[*] X_D3DRS_VERTEXBLEND out of range"), std::string::npos) << told;
}

TEST_F(FixedFunctionVertex, LightingOffKeysAlikeWhateverTheLightingState) {
    Set(row::kLighting, 0);
    Setup();
    const uint64_t hash = HashFixedFunctionVertexKey(BuildFixedFunctionVertexKey(0));
    SetLightState(1, Light(kLightSpot));
    EnableLightState(1, true);
    Set(row::kTwoSidedLighting, 1);
    Set(row::kLocalViewer, 1);
    Set(row::kSpecularEnable, 1);
    Set(row::kColorVertex, 1);
    Set(row::kDiffuseMaterialSource, 2);
    FixedFunctionConstantsValid = 0;
    Setup();
    FixedFunctionVertexKey key = BuildFixedFunctionVertexKey(0);
    // The raw key does carry the material source, so the equal hashes come from the normalisation
    // inside the hash function and not from Setup dropping the state.
    EXPECT_NE(key[ff_key::kMaterialSources + 1], 0);
    EXPECT_EQ(HashFixedFunctionVertexKey(key), hash);
    // With lighting the same state keys differently.
    Set(row::kLighting, 1);
    FixedFunctionConstantsValid = 0;
    Setup();
    EXPECT_NE(HashFixedFunctionVertexKey(BuildFixedFunctionVertexKey(0)), hash);
}

TEST_F(FixedFunctionVertex, NormalisationKeepsOnlyWhatTheVariantReads) {
    using namespace ff_key;
    // Each case starts from two zeroed keys: make writes the raw fields and expect writes the
    // fields that must survive. The whole keys are compared, so a field changed by mistake fails
    // as well.
    struct Case {
        const char* name;
        void (*make)(FixedFunctionVertexKey&);
        void (*expect)(FixedFunctionVertexKey&);
    };
    const Case cases[] = {
        {"flags become 0/1", [](auto& k) { k[kLighting] = 5, k[kTwoSided] = 7, k[kNormalize] = 2, k[kTexGen] = 1; },
         [](auto& k) { k[kLighting] = 1, k[kTwoSided] = 1, k[kNormalize] = 1, k[kTexGen] = 1; }},
        {"lighting without lights drops the local viewer", [](auto& k) { k[kLighting] = 1, k[kLocalViewer] = 1; },
         [](auto& k) { k[kLighting] = 1; }},
        {"lighting with a light keeps it", [](auto& k) { k[kLighting] = 1, k[kLocalViewer] = 1, k[kLightTypes] = 3; },
         [](auto& k) { k[kLighting] = 1, k[kLocalViewer] = 1, k[kLightTypes] = 3; }},
        {"generated coordinates drop their index and need normals",
         [](auto& k) { k[kTexGen + 1] = 1, k[kTexCoordIndex + 1] = 2, k[kNormalize] = 1; },
         [](auto& k) { k[kTexGen + 1] = 1, k[kNormalize] = 1; }},
        {"no normals drops normalisation", [](auto& k) { k[kNormalize] = 1, k[kTexGen] = 2; },
         [](auto& k) { k[kTexGen] = 2; }},
        {"unused coordinate sets drop their counts",
         [](auto& k) {
             // All four stages read coordinate set 1, so the count of set 0 is of no use and is
             // dropped, while the 3 of set 1 stays.
             k[kTexCoordIndex] = 1, k[kTexCoordIndex + 1] = 1, k[kTexCoordIndex + 2] = 1, k[kTexCoordIndex + 3] = 1,
             k[kComponentCounts] = 2, k[kComponentCounts + 1] = 3;
         },
         [](auto& k) {
             k[kTexCoordIndex] = 1, k[kTexCoordIndex + 1] = 1, k[kTexCoordIndex + 2] = 1, k[kTexCoordIndex + 3] = 1,
             k[kComponentCounts + 1] = 3;
         }},
        {"fog mode without fog and scale without sprites", [](auto& k) { k[kFogMode] = 2, k[kPointScale] = 1; },
         [](auto&) {}},
        {"transform flags become 0/1", [](auto& k) { k[kTransformFlags + 2] = 3; },
         [](auto& k) { k[kTransformFlags + 2] = 1; }},
    };
    for (const Case& c : cases) {
        FixedFunctionVertexKey key {}, expected {};
        c.make(key);
        c.expect(expected);
        // Works in place. Two states that would run the same shader must end as the same bytes,
        // because the hash is taken over the whole key.
        NormaliseFixedFunctionVertexKey(key);
        // Masks are checked below; here none is set.
        EXPECT_EQ(key, expected) << c.name;
    }
}

TEST_F(FixedFunctionVertex, NormalisationMasksTheDefaultedAttributes) {
    using namespace ff_key;
    auto maskOf = [](void (*make)(FixedFunctionVertexKey&)) {
        FixedFunctionVertexKey key {};
        make(key);
        // Starts with each of the 16 attributes marked as defaulted. Normalisation clears the bits
        // of those that the variant does not read, so the bits left over are the ones it does
        // read.
        const uint32_t all = 0xFFFF;
        // The key is an array of bytes, so the four-byte mask is copied in and out rather than
        // accessed through a cast.
        std::memcpy(&key[kAttributeMask], &all, 4);
        NormaliseFixedFunctionVertexKey(key);
        uint32_t mask;
        std::memcpy(&mask, &key[kAttributeMask], 4);
        return mask;
    };
    // Unlit: position, weights, colours and set 0 (index 0 of every stage).
    EXPECT_EQ(maskOf([](auto& k) { k[kWorldMatrices] = 2; }), 0x1u | 0x2 | 0x8 | 0x10 | 0x80 | 0x100 | 0x200);
    // One matrix with the implicit weight reads no weights.
    EXPECT_EQ(maskOf([](auto& k) { k[kWorldMatrices] = 1, k[kImplicitWeight] = 1; }) & 0x2, 0u);
    // Lit, one-sided, diffuse from colour 1: normals, diffuse, both back colours.
    EXPECT_EQ(maskOf([](auto& k) {
                  k[kWorldMatrices] = 1, k[kImplicitWeight] = 1, k[kLighting] = 1, k[kMaterialSources + 1] = 1;
              }),
              0x1u | 0x4 | 0x8 | 0x80 | 0x100 | 0x200);
    // Lit, two-sided, specular from colour 2, vertex fog.
    EXPECT_EQ(maskOf([](auto& k) {
                  k[kWorldMatrices] = 1, k[kImplicitWeight] = 1, k[kLighting] = 1, k[kTwoSided] = 1,
                  k[kMaterialSources + 2] = 2;
              }),
              0x1u | 0x4 | 0x10 | 0x100 | 0x200);
    // No material source names a colour here, so 0x10 is kept by the fog alone, and both back
    // colours are gone.
    EXPECT_EQ(maskOf([](auto& k) {
                  k[kWorldMatrices] = 1, k[kImplicitWeight] = 1, k[kLighting] = 1, k[kTwoSided] = 1, k[kFogEnable] = 1;
              }),
              0x1u | 0x4 | 0x10 | 0x200);
}

TEST_F(FixedFunctionVertex, TheKeyTableNamesTheVariant) {
    // Runs before the key is built, so that the key is taken from up-to-date state.
    Setup(0x20);
    FixedFunctionVertexKey key = BuildFixedFunctionVertexKey(0x20);
    EXPECT_EQ(FindFixedFunctionVertexShader(key), 0u);
    FixedFunctionVertexKey normalised = key;
    NormaliseFixedFunctionVertexKey(normalised);
    // The second pass must change nothing: the hash of a twice-normalised key is compared with the
    // one the hash function makes from the raw key.
    NormaliseFixedFunctionVertexKey(normalised);
    const uint64_t keyHash = XXH3_64bits(normalised.data(), normalised.size());
    EXPECT_EQ(HashFixedFunctionVertexKey(key), keyHash);
    FixedFunctionVertexKeyRow rows[2] = {};
    // A neighbour with a smaller hash keeps the rows in ascending order and checks that a near
    // miss is not taken. The test for small values keeps the subtraction from wrapping round.
    rows[0].keyHash = keyHash < 2 ? 0 : keyHash - 1;
    rows[0].shaderHash = 0x111;
    rows[1].keyHash = keyHash;
    std::memcpy(rows[1].key, normalised.data(), normalised.size());
    rows[1].shaderHash = 0x222;
    ReplaceFixedFunctionVertexKeyTable(rows);
    EXPECT_EQ(FindFixedFunctionVertexShader(key), 0x222u);
    // The set-up keeps the variant until it is invalidated.
    FixedFunctionVariantValid = 0;
    FixedFunctionConstantsValid = 0;
    EXPECT_EQ(Setup(0x20), 0x222u);
    EXPECT_EQ(GetFixedFunctionVertexShader(0x222), nullptr); // no device bound
}

// The generated key table holds the demo's lit states, as the entries and
// render states make them, and no variant for its two-sided tile.
TEST_F(FixedFunctionVertex, TheGeneratedTableHoldsTheDemosLitStates) {
    // The low five bits are clear for the attributes supplied; the bits above them mark the rest
    // as missing.
    constexpr uint32_t kLitTileMissing = 0xFFE0; // position, weight, normal, colour, specular given
    CurrentVertexShaderHandle = kFvfXyzNormal;
    Set(row::kLighting, 1);
    for (uint32_t type : {1u, 2u}) {
        SetLightState(10, Light(type));
        EnableLightState(10, true);
        // EnableLightState already clears these flags when it changes the list, but the render
        // states written through Set do not.
        FixedFunctionVariantValid = FixedFunctionConstantsValid = 0;
        const uint64_t hash = Setup(kLitTileMissing);
        EXPECT_NE(hash, 0u) << type;
        EXPECT_EQ(hash, FindFixedFunctionVertexShader(BuildFixedFunctionVertexKey(kLitTileMissing)));
        // A key row only names a shader by its hash; this checks that the shader table really
        // holds it.
        EXPECT_NE(FindFixedFunctionShaderRow(FixedFunctionShaderTable(FixedFunctionShaderSet::Vertex), hash), nullptr);
        // Taken out again so that the next type is tested as the only enabled light.
        EnableLightState(10, false);
    }
    // A directional light with the diffuse from the vertex colour.
    SetLightState(10, Light(3));
    EnableLightState(10, true);
    Set(row::kColorVertex, 1);
    Set(row::kDiffuseMaterialSource, 1);
    FixedFunctionVariantValid = FixedFunctionConstantsValid = 0;
    EXPECT_NE(Setup(kLitTileMissing), 0u);
    // Two directional lights, two-sided, the ambient from the vertex colour.
    Set(row::kDiffuseMaterialSource, 0);
    Set(row::kAmbientMaterialSource, 1);
    Set(row::kTwoSidedLighting, 1);
    SetLightState(11, Light(3));
    EnableLightState(11, true);
    FixedFunctionVariantValid = FixedFunctionConstantsValid = 0;
    // Without a matching key the set-up reports 0 rather than a variant that is merely close.
    EXPECT_EQ(Setup(kLitTileMissing), 0u);
}

TEST_F(FixedFunctionVertex, AStableSceneQueuesNoConstantsAndOneShaderCommand) {
    FixedFunctionVertexKeyRow row {};
    Setup();
    FixedFunctionVertexKey key = BuildFixedFunctionVertexKey(0);
    // The row's key bytes stay zero, so the lookup here succeeds by the hash alone.
    row.keyHash = HashFixedFunctionVertexKey(key);
    row.shaderHash = 0x5151;
    ReplaceFixedFunctionVertexKeyTable({&row, 1});
    // Forgets what the preparing Setup did, so the first submission has to send the shader and the
    // constants from scratch.
    ResetFixedFunctionVertexState();
    TakeQueuedRenderCommands();
    // Submitting chooses the variant and syncs the constants; the flush then turns the registers
    // marked dirty into commands. Both steps are needed for one draw.
    SubmitFixedFunctionVertexState(true, 0);
    FlushVertexShaderConstants(CurrentRenderCommandBatch());
    std::vector<RenderCommand> first = TakeQueuedRenderCommands();
    const auto shaders = CommandsOfType(first, RenderCommandType::SetFixedFunctionVertexShader);
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_EQ(shaders[0].setFixedFunctionVertexShader.shaderHash, 0x5151u);
    EXPECT_FALSE(CommandsOfType(first, RenderCommandType::SetVertexShaderConstants).empty());
    for (int draw = 0; draw < 3; ++draw) {
        SubmitFixedFunctionVertexState(true, 0);
        FlushVertexShaderConstants(CurrentRenderCommandBatch());
    }
    // The queue was emptied after the first draw, so three more draws without a change must add
    // neither a shader nor a constants command.
    EXPECT_TRUE(TakeQueuedRenderCommands().empty());
    // A new world matrix sends only the changed registers.
    TransformMatrices[kTransformFirstWorld][12] = 3;
    // The matrix was changed behind the entries' back, so its product and the synced transforms
    // are both marked stale by hand.
    WorldViewDirty[0] = 1;
    FixedFunctionTransformsSynced = 0;
    SubmitFixedFunctionVertexState(true, 0);
    FlushVertexShaderConstants(CurrentRenderCommandBatch());
    std::vector<RenderCommand> moved = TakeQueuedRenderCommands();
    EXPECT_TRUE(CommandsOfType(moved, RenderCommandType::SetFixedFunctionVertexShader).empty());
    const auto runs = CommandsOfType(moved, RenderCommandType::SetVertexShaderConstants);
    // Guards the loop below, which would pass without checking anything if no run had been sent.
    ASSERT_FALSE(runs.empty());
    for (const RenderCommand& run : runs) {
        EXPECT_GE(run.setVertexShaderConstants.firstRegister, ff_register::kWorldView);
        EXPECT_LT(run.setVertexShaderConstants.firstRegister, ff_register::kLights);
    }
}

// ------------------------------------------------------------ push buffer

namespace {

class PushBuffer : public FixedFunctionVertex {
protected:
    // The hooks draw through the draw entries, which wait for the render
    // thread's first frame; there is none here.
    void SetUp() override {
        // The base set-up comes first because it attaches the render-state array that draws read
        // and empties the queue.
        FixedFunctionVertex::SetUp();
        ResetDrawState();
        RenderReadyGate = 1;
    }
    void TearDown() override {
        RenderReadyGate = 0;
        FixedFunctionVertex::TearDown();
    }
    // Runs a hook with guest eax A.
    void Hook(GuestFunction* hook, uint32_t a) {
        X86Context ctx {};
        ctx.eax = a;
        ctx.esp = kStackTop;
        const X86Context before = ctx;
        hook(ctx, GuestMemoryBase);
        EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0) << "a hook changes no register";
    }
    // Dwords 0, 1, 2 ... written from guest `at`.
    void Count(uint32_t at, uint32_t dwords, uint32_t first = 0x100) {
        for (uint32_t i = 0; i < dwords; ++i) GuestStore<uint32_t>(GuestMemoryBase, at + 4 * i, first + i);
    }
    // Takes the whole queue and keeps only the draws: other commands are dropped, and a second
    // call sees only what was queued since.
    std::vector<RenderCommand> Draws() {
        return CommandsOfType(TakeQueuedRenderCommands(), RenderCommandType::DrawPrimitiveUP);
    }
    static std::vector<uint32_t> Words(const render_command::DrawPrimitiveUP& draw) {
        std::vector<uint32_t> words(draw.byteSize / 4);
        std::memcpy(words.data(), draw.vertices, draw.byteSize);
        return words;
    }
    // The host-side twin of Count: it gives the words a draw must carry if it copied exactly the
    // range that Count wrote.
    static std::vector<uint32_t> Counting(uint32_t dwords, uint32_t first = 0x100) {
        std::vector<uint32_t> words(dwords);
        for (uint32_t i = 0; i < dwords; ++i) words[i] = first + i;
        return words;
    }
};

// The address handed to the hooks as A; the vertices lie below it, at offsets that depend on the
// hook.
constexpr uint32_t kA = 0x00310000;

} // namespace

TEST_F(PushBuffer, BeginAndEndPushHandOutAndTakeBackTheScratchBlock) {
    X86Context ctx = Call(D3DDevice_BeginPush, {0});
    EXPECT_EQ(Popped(ctx), 8u);
    // Even a request for 0 must give a usable block, because the caller writes to the address it
    // gets back.
    ASSERT_NE(ctx.eax, 0u);
    EXPECT_EQ(PushScratchBlock(), ctx.eax);
    GuestStore<uint8_t>(GuestMemoryBase, ctx.eax, 0x77); // its one byte is usable
    // Measured while the first block is held, as the mark for the leak check below.
    const uint64_t held = GuestHeap::RegularAllocatedBytes();
    ctx = Call(D3DDevice_EndPush, {0}, 0x1234);
    EXPECT_EQ(ctx.eax, 0x1234u);
    EXPECT_NE(PushScratchBlock(), 0u); // EndPush(0) keeps it
    // A new block frees the one still held: the heap does not grow.
    ctx = Call(D3DDevice_BeginPush, {64});
    EXPECT_EQ(PushScratchBlock(), ctx.eax);
    Call(D3DDevice_EndPush, {ctx.eax});
    EXPECT_EQ(PushScratchBlock(), 0u);
    // Both blocks are gone by now, so the total must be below the mark. Had the second BeginPush
    // leaked the first block, the total would still equal it.
    EXPECT_LT(GuestHeap::RegularAllocatedBytes(), held);
    // Without a block EndPush does nothing.
    Call(D3DDevice_EndPush, {kData});
    EXPECT_EQ(PushScratchBlock(), 0u);
}

TEST_F(PushBuffer, EachHookDrawsItsVerticesWithItsType) {
    CurrentVertexShaderHandle = kFvfXyzrhw; // 16-byte vertices
    // The primitive type sits at A - 0x4C and the vertices start at A - 0x44: 16 dwords, or four
    // vertices of 16 bytes.
    GuestStore<uint32_t>(GuestMemoryBase, kA - 0x4C, 6);
    Count(kA - 0x44, 16);
    // A render state the game changed goes out before the draw, as before
    // every draw of the draw entries.
    Set(row::kFogEnable, 1);
    Hook(SubmitPushQuad4, kA);
    const std::vector<RenderCommand> commands = TakeQueuedRenderCommands();
    ASSERT_FALSE(commands.empty());
    // The draw has to come last, so the state change applies to it and not to the next draw.
    EXPECT_EQ(commands.back().type, RenderCommandType::DrawPrimitiveUP);
    const auto states = CommandsOfType(commands, RenderCommandType::SetRenderState);
    EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const RenderCommand& c) {
        return c.setRenderState.row == row::kFogEnable && c.setRenderState.value == 1;
    }));
    std::vector<RenderCommand> draws = CommandsOfType(commands, RenderCommandType::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    const auto& quad4 = draws[0].drawPrimitiveUP;
    EXPECT_EQ(quad4.primitiveType, 6u);
    EXPECT_EQ(quad4.vertexCount, 4u);
    EXPECT_EQ(quad4.stride, 16u);
    EXPECT_EQ(quad4.pushBuffer, kPushBufferDraw);
    EXPECT_EQ(quad4.fixedFunction, 1);
    EXPECT_EQ(Words(quad4), Counting(16));

    CurrentVertexShaderHandle = kFvfXyzDiffuseTex1; // 24-byte vertices
    Count(kA - 0xC4, 24, 0x200);
    // The type word lies among the vertices' dwords (dword 22), as the routine keeps them.
    GuestStore<uint32_t>(GuestMemoryBase, kA - 0x6C, 8);
    Hook(SubmitPushQuad6, kA);
    draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.primitiveType, 8u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.stride, 24u);
    std::vector<uint32_t> words = Counting(24, 0x200);
    words[22] = 8;
    EXPECT_EQ(Words(draws[0].drawPrimitiveUP), words);
    // The mark must not outlast the draw, or a later ordinary draw could be taken for a
    // push-buffer one.
    EXPECT_FALSE(PushDrawMark);
}

TEST_F(PushBuffer, ANodeOfTwoSixDwordVerticesStarts52BytesBelowA) {
    const uint32_t node = kData + 0x100;
    GuestStore<uint32_t>(GuestMemoryBase, kPushNodePointer, node);
    // The node starts with a 16-bit vertex count. The byte at offset 12 selects the vertex width:
    // 0x81 gives six dwords here, while 0 gives four in the tests below.
    GuestStore<uint16_t>(GuestMemoryBase, node, 2);
    GuestStore<uint8_t>(GuestMemoryBase, node + 12, 0x81);
    // Two vertices of six dwords take 48 bytes and end 4 bytes below A, so they start at A - 52.
    // The primitive type is read 8 bytes before them.
    const uint32_t s = kA - 52;
    GuestStore<uint32_t>(GuestMemoryBase, s - 8, 5);
    Count(s, 12, 0x300);
    Hook(SubmitNodeQuad, kA);
    std::vector<RenderCommand> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.primitiveType, 5u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.vertexCount, 2u);
    EXPECT_EQ(Words(draws[0].drawPrimitiveUP), Counting(12, 0x300));
}

TEST_F(PushBuffer, ANodeOf300VerticesIsCappedTo256) {
    CurrentVertexShaderHandle = kFvfXyzrhw;
    const uint32_t node = kData + 0x100;
    GuestStore<uint32_t>(GuestMemoryBase, kPushNodePointer, node);
    GuestStore<uint16_t>(GuestMemoryBase, node, 300);
    GuestStore<uint8_t>(GuestMemoryBase, node + 12, 0);
    const uint32_t a = 0x00400000;
    // The start follows from the capped count: 256 vertices of 16 bytes plus 4 is 4100 bytes below
    // A. Using the 300 of the node would start 704 bytes too low and shift each vertex.
    const uint32_t s = a - 4 * 256 * 4 - 4;
    GuestStore<uint32_t>(GuestMemoryBase, s - 8, 4);
    Count(s, 1024);
    std::string log = CaptureLog([&] { Hook(SubmitNodeQuad, a); });
    // Counts the matches rather than testing for one, so that a message repeated for each vertex
    // fails.
    size_t lines = 0;
    for (size_t at = 0;
         (at = log.find("Too many vertices for SubmitNodeQuad detected, capping to 256!!!", at)) != std::string::npos;
         ++at)
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    std::vector<RenderCommand> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].drawPrimitiveUP.vertexCount, 256u);
    EXPECT_EQ(Words(draws[0].drawPrimitiveUP), Counting(1024));
}

TEST_F(PushBuffer, NoNodeOrVerticesOutsideMemoryDrawNothing) {
    GuestStore<uint32_t>(GuestMemoryBase, kPushNodePointer, 0);
    std::string log = CaptureLog([&] { Hook(SubmitNodeQuad, kA); });
    EXPECT_NE(log.find("No node to draw"), std::string::npos) << log;
    const uint32_t node = kData + 0x100;
    GuestStore<uint32_t>(GuestMemoryBase, kPushNodePointer, node);
    GuestStore<uint16_t>(GuestMemoryBase, node, 4);
    // Four vertices need at least 68 bytes below A, so with A at 16 their start would fall below
    // address 0.
    log = CaptureLog([&] { Hook(SubmitNodeQuad, 0x10); });
    EXPECT_NE(log.find("outside guest memory"), std::string::npos) << log;
    EXPECT_TRUE(Draws().empty());
}

TEST_F(PushBuffer, TwoStreamsAreToldAndNotDrawn) {
    auto* format = static_cast<XboxVertexFormat*>(GuestHeap::Alloc(sizeof(XboxVertexFormat) + 64));
    DecodeFvf(0x042, format);
    // Moving the colour to stream 1 is what makes the declaration undrawable here: a push buffer
    // holds a single run of interleaved vertices.
    format->slots[vertex_slot::kDiffuse].stream = 1;
    format->slots[vertex_slot::kDiffuse].offset = 0;
    CurrentVertexShaderHandle = HostToGuest(format) | 1;
    // Gives SubmitNodeQuad a valid node, so that it gets past its check for a missing one and
    // reaches the stream check.
    GuestStore<uint32_t>(GuestMemoryBase, kPushNodePointer, kData + 0x100);
    GuestStore<uint16_t>(GuestMemoryBase, kData + 0x100, 4);
    const char* line = "Non-FVF Vertex Shaders with multiple streams not supported for PushBuffer emulation!";
    for (GuestFunction* hook : {SubmitPushQuad4, SubmitPushQuad6, SubmitNodeQuad}) {
        std::string log = CaptureLog([&] { Hook(hook, kA); });
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    EXPECT_TRUE(Draws().empty());
    GuestHeap::Free(format);
}

TEST_F(PushBuffer, ADeclarationWiderThanTheVerticesDrawsNothing) {
    CurrentVertexShaderHandle = kFvfXyzDiffuseTex1; // 24 bytes: 96 for four vertices, the quad copied 64
    GuestStore<uint32_t>(GuestMemoryBase, kA - 0x4C, 8);
    std::string log = CaptureLog([&] { Hook(SubmitPushQuad4, kA); });
    EXPECT_NE(log.find("Push-buffer vertices of 16 dwords are fewer than 4 vertices of 24 bytes"), std::string::npos)
        << log;
    // A node of two four-dword vertices under the same declaration.
    const uint32_t node = kData + 0x100;
    GuestStore<uint32_t>(GuestMemoryBase, kPushNodePointer, node);
    // Two vertices of four dwords hold 32 bytes, while the declaration needs 48. Drawing them
    // would read past the copied vertices.
    GuestStore<uint16_t>(GuestMemoryBase, node, 2);
    GuestStore<uint8_t>(GuestMemoryBase, node + 12, 0);
    log = CaptureLog([&] { Hook(SubmitNodeQuad, kA); });
    EXPECT_NE(log.find("Push-buffer vertices of 8 dwords are fewer than 2 vertices of 24 bytes"), std::string::npos)
        << log;
    EXPECT_TRUE(Draws().empty());
}

TEST_F(PushBuffer, EngineLightConstants) {
    const uint32_t object = kData + 0x200;
    const float lights[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    std::memcpy(GuestMemoryBase + kEngineLightFloats, lights, sizeof lights);
    GuestStore<uint32_t>(GuestMemoryBase, object + 4, 0x80FF4020); // a, b, g, r from the top
    GuestStore<uint32_t>(GuestMemoryBase, object + 8, 0);
    GuestStore<float>(GuestMemoryBase, object + 12, 2.0f);
    GuestStore<float>(GuestMemoryBase, object + 20, 0.6f);
    UpdateEngineLightConstants(object, 0);
    // The factor of 2 at object + 12 scales the first light floats, 0.5 to 1.0 and 0.25 to 0.5;
    // the fourth stays 0.75.
    EXPECT_EQ(VertexConstantRegisters[kEngineLightRegister][0], 1.0f);
    EXPECT_EQ(VertexConstantRegisters[kEngineLightRegister][1], 0.5f);
    EXPECT_EQ(VertexConstantRegisters[kEngineLightRegister][3], 0.75f);
    // With flag 0 the colour word is not used: the level at object + 20 fills red, green and blue,
    // and alpha is 1.
    const float grey[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    EXPECT_EQ(std::memcmp(VertexConstantRegisters[kEngineLightColourRegister], grey, 16), 0);
    EXPECT_TRUE(Dirty(0, kEngineLightColourRegister) && Dirty(1, kEngineLightColourRegister));
    // With the flag the colour counts, scaled.
    X86Context ctx = Call(EngineLightHook, {object, 1});
    // Only the return address is popped, so the caller clears the two arguments.
    EXPECT_EQ(Popped(ctx), 4u);
    EXPECT_EQ(ctx.eax, kEaxMarker);
    const float* colour = VertexConstantRegisters[kEngineLightColourRegister];
    // Red is the lowest byte: 0x20 / 255 * 0.6 is about 0.075. Alpha, the top byte, is not scaled
    // by the level.
    EXPECT_FLOAT_EQ(colour[0], 0.6f / 255.0f * 0x20);
    EXPECT_FLOAT_EQ(colour[1], 0.6f / 255.0f * 0x40);
    EXPECT_FLOAT_EQ(colour[2], 0.6f / 255.0f * 0xFF);
    EXPECT_FLOAT_EQ(colour[3], 0x80 / 255.0f);
    // Twice with the same data: nothing marked.
    std::memset(VertexConstantDirtyMasks, 0, sizeof VertexConstantDirtyMasks);
    UpdateEngineLightConstants(object, 1);
    EXPECT_FALSE(Dirty(0, kEngineLightRegister) || Dirty(0, kEngineLightColourRegister));
    // All-ones colour words fall back to the grey level.
    GuestStore<uint32_t>(GuestMemoryBase, object + 4, ~0u);
    GuestStore<uint32_t>(GuestMemoryBase, object + 8, ~0u);
    UpdateEngineLightConstants(object, 1);
    EXPECT_EQ(std::memcmp(VertexConstantRegisters[kEngineLightColourRegister], grey, 16), 0);
}

TEST_F(PushBuffer, DeferredReleaseSubmitsTheRecord) {
    X86Context ctx = Call(D3DResource_ReleaseDeferred, {kData});
    EXPECT_EQ(Popped(ctx), 8u);
    EXPECT_EQ(ctx.eax, kEaxMarker);
    // A null record is queued as well, and must arrive as a null pointer and not as the base of
    // guest memory.
    Call(D3DResource_ReleaseDeferred, {0});
    const auto releases = CommandsOfType(TakeQueuedRenderCommands(), RenderCommandType::ReleaseResource);
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].releaseResource.record, reinterpret_cast<GuestResource*>(GuestMemoryBase + kData));
    EXPECT_EQ(releases[1].releaseResource.record, nullptr);
}
