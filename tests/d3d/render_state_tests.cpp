// The render-state table, the slot map of the game's library version, the
// raw-method routine the game calls, and the per-draw sync, observed through
// the guest render-state array in guest memory and the commands queued.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "d3d/fixed_function_invalidation.h"
#include "d3d/render_state_sync.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "support/log_capture.h"
#include "support/queued_render_commands.h"

namespace {

constexpr uint32_t kRoutineStack = 0x00100000; // the test thread's guest stack top
constexpr uint32_t kEaxMarker = 0x12345678;

class RenderStates : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
    }
    void SetUp() override {
        array = reinterpret_cast<uint32_t*>(GuestMemoryBase + kGuestRenderStateArray);
        std::memset(array, 0, kRenderStateRowCount * sizeof(uint32_t));
        SentRenderStates.fill(0); // as at start-up, whatever test ran before
        AttachGuestRenderStateArray(array);
        TakeQueuedRenderCommands();
    }
    void TearDown() override { DetachGuestRenderStateArray(); }

    // Runs RenderState_Simple as a translated call site reaches it.
    X86Context Simple(uint32_t method, uint32_t value) {
        X86Context ctx {};
        ctx.esp = kRoutineStack;
        ctx.ecx = method;
        ctx.edx = value;
        ctx.eax = kEaxMarker;
        RenderState_Simple(ctx, GuestMemoryBase);
        return ctx;
    }
    void Set(uint32_t row, uint32_t value) { array[RenderStateSlotMap[row]] = value; }

    // The SetRenderState commands one sync queues, as {row, value}.
    std::vector<std::array<uint32_t, 2>> Sync() {
        SyncRenderStates();
        std::vector<std::array<uint32_t, 2>> sent;
        for (const RenderCommand& c : TakeQueuedRenderCommands()) {
            EXPECT_EQ(c.type, RenderCommandType::SetRenderState);
            sent.push_back({c.setRenderState.row, c.setRenderState.value});
        }
        return sent;
    }
    void SetAllValid() { FixedFunctionConstantsValid = FixedFunctionVariantValid = FixedFunctionLightsValid = 1; }

    uint32_t* array = nullptr;
};

} // namespace

TEST(RenderStateTable, RowsAsTheLibraryNamesThem) {
    ASSERT_EQ(RenderStateInfoTable.size(), 167u);
    struct Row {
        uint32_t row;
        const char* name;
        uint32_t method;
        uint16_t introduced;
        uint16_t removed;
    };
    // clang-format off
    const Row kRows[] = {
        {0, "D3DRS_PSALPHAINPUTS0", 0x260, 3424, 0},      {10, "D3DRS_PSCONSTANT0_0", 0xA60, 3424, 0},
        {25, "D3DRS_PSCONSTANT1_7", 0xA9C, 3424, 0},      {52, "D3DRS_PSRGBOUTPUTS7", 0x1E5C, 3424, 0},
        {56, "D3DRS_PSINPUTTEXTURE", 0x1E78, 3424, 0},    {57, "D3DRS_ZFUNC", 0x354, 3424, 0},
        {82, "D3DRS_DEPTHCLIPCONTROL", 0x1D78, 4432, 0},  {84, "D3DRS_SIMPLE_UNUSED8", 0, 4627, 0},
        {91, "D3DRS_SIMPLE_UNUSED1", 0, 4627, 0},         {95, "D3DRS_FOGEND", 0x29C, 3424, 0},
        {126, "D3DRS_SWAPFILTER", 0, 4034, 0},            {128, "D3DRS_DEFERRED_UNUSED8", 0, 4627, 0},
        {136, "D3DRS_PSTEXTUREMODES", 0, 3424, 0},        {148, "D3DRS_TEXTUREFACTOR", 0xA60, 3424, 0},
        {154, "D3DRS_MULTISAMPLETYPE", 0, 3424, 4034},    {156, "D3DRS_MULTISAMPLERENDERTARGETMODE", 0x208, 4034, 0},
        {157, "D3DRS_CORVANEFUNC", 0x1E6C, 3424, 0},      {159, "D3DRS_SAMPLEALPHA", 0, 4627, 0},
        {161, "D3DRS_YUVENABLE", 0x290, 3911, 0},         {166, "D3DRS_DONOTCULLUNCOMPRESSED", 0, 3911, 0},
    };
    // clang-format on
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const RenderStateInfo& info = RenderStateInfoTable[r.row];
        EXPECT_STREQ(info.name, r.name);
        EXPECT_EQ(info.method, r.method);
        EXPECT_EQ(info.introducedVersion, r.introduced);
        EXPECT_EQ(info.removedVersion, r.removed);
    }
    // The version words sit where the device-state entries read them.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&RenderStateInfoTable[82]);
    uint16_t introduced;
    std::memcpy(&introduced, bytes + 8, sizeof introduced);
    EXPECT_EQ(introduced, 4432);
    uint16_t removed;
    std::memcpy(&removed, reinterpret_cast<const uint8_t*>(&RenderStateInfoTable[154]) + 32, sizeof removed);
    EXPECT_EQ(removed, 4034);
}

TEST_F(RenderStates, OnlyTheRemovedRowHasNoSlot) {
    EXPECT_EQ(RenderStateSlotCount, 166u);
    for (uint32_t row = 0; row < kRenderStateRowCount; ++row) {
        const int32_t expected = row < 154 ? int32_t(row) : row == 154 ? -1 : int32_t(row - 1);
        EXPECT_EQ(RenderStateSlotMap[row], expected) << row;
    }
    array[153] = 7;
    array[154] = 9; // row 155's slot
    EXPECT_EQ(ReadRenderState(153), 7u);
    EXPECT_EQ(ReadRenderState(154), 0u); // no slot reads 0
    EXPECT_EQ(ReadRenderState(155), 9u);
    EXPECT_EQ(ReadRenderState(kRenderStateRowCount), 0u);
}

TEST_F(RenderStates, RawMethodsFindTheirFirstRow) {
    struct Case {
        uint32_t method;
        uint32_t row;
    };
    // The method address is bits 2-12; the bits around it (subchannel,
    // argument count) do not count. 0xA60 is also D3DRS_TEXTUREFACTOR (148),
    // 0x29C also D3DRS_FOGEND (95): the lower row wins. A masked 0 finds the
    // first row without a method.
    for (Case c : {Case {0x2A60, 10}, Case {0x00A60, 10}, Case {0x40A60, 10}, Case {0x4029C, 93}, Case {0x2000, 84},
                   Case {0x3, 84}, Case {0x1D84, 162}, Case {0x354, 57}, Case {0x1E20, 43}}) {
        SCOPED_TRACE(c.method);
        std::memset(array, 0, kRenderStateRowCount * sizeof(uint32_t));
        std::string log;
        log = CaptureLog([&] {
            const X86Context ctx = Simple(c.method, 0xBEEF);
            EXPECT_EQ(ctx.esp, kRoutineStack + 4);
            EXPECT_EQ(ctx.eax, kEaxMarker);
        });
        EXPECT_EQ(log, "");
        for (uint32_t row = 0; row < kRenderStateRowCount; ++row) {
            EXPECT_EQ(ReadRenderState(row), row == c.row ? 0xBEEFu : 0u) << row;
        }
    }
    EXPECT_TRUE(TakeQueuedRenderCommands().empty()); // nothing is queued: the next sync sends it
}

TEST_F(RenderStates, AMethodOfNoRowIsLoggedAndChangesNothing) {
    std::string log = CaptureLog([&] {
        const X86Context ctx = Simple(0x1FFD, 5);
        EXPECT_EQ(ctx.esp, kRoutineStack + 4);
        EXPECT_EQ(ctx.eax, kEaxMarker);
    });
    EXPECT_EQ(log, "[*] RenderState_Simple could not be found in RenderState table Method 1ffd, Value 5\n");
    // Bit 12 belongs to the method address: 0x1A60 is not 0xA60.
    log = CaptureLog([&] { Simple(0x1A60, 0x20); });
    EXPECT_EQ(log, "[*] RenderState_Simple could not be found in RenderState table Method 1a60, Value 20\n");
    for (uint32_t slot = 0; slot < RenderStateSlotCount; ++slot) EXPECT_EQ(array[slot], 0u);
}

TEST_F(RenderStates, BeforeTheDeviceExistsNothingHappens) {
    DetachGuestRenderStateArray();
    const std::string log = CaptureLog([&] {
        const X86Context ctx = Simple(0x354, 3);
        EXPECT_EQ(ctx.esp, kRoutineStack + 4); // the call still returns
        Simple(0x1FFD, 5);
        SyncRenderStates();
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(array[57], 0u);
    EXPECT_EQ(ReadRenderState(57), 0u);
    EXPECT_TRUE(TakeQueuedRenderCommands().empty());
}

TEST_F(RenderStates, SyncSendsChangedRowsInOrderAndNothingWhenUnchanged) {
    using namespace render_state_row;
    Set(160, 1);
    Set(57, 0x203); // D3DRS_ZFUNC
    Set(147, 0x405);
    Set(kSpecularEnable, 0); // 0 right after start-up: equal to what was "sent"
    Set(kPsTextureModes, 0x1234);
    Set(30, 0x99); // the pixel-shader definition travels with the pixel shader
    const auto first = Sync();
    EXPECT_EQ(first, (std::vector<std::array<uint32_t, 2>> {{57, 0x203}, {147, 0x405}, {160, 1}}));
    EXPECT_EQ(SentRenderStates[147 - kFirstSynced], 0x405u);
    EXPECT_TRUE(RenderStateSnapshot.valid);
    // An unchanged second draw sends nothing.
    EXPECT_TRUE(Sync().empty());
    // A change of PSTEXTUREMODES alone never; back to a sent value: nothing.
    Set(kPsTextureModes, 0x5678);
    EXPECT_TRUE(Sync().empty());
    Set(147, 0x404);
    Set(147, 0x405);
    EXPECT_TRUE(Sync().empty());
    // A device re-creation rebuilds the map and invalidates the snapshot, but
    // what was sent is still known: only real changes go out.
    AttachGuestRenderStateArray(array);
    EXPECT_FALSE(RenderStateSnapshot.valid);
    Set(kFogColor, 0xFF00FF);
    EXPECT_EQ(Sync(), (std::vector<std::array<uint32_t, 2>> {{kFogColor, 0xFF00FF}}));
}

TEST_F(RenderStates, ChangesInvalidateTheFixedFunctionStateByClass) {
    using namespace render_state_row;
    struct Case {
        uint32_t row;
        bool constants, variant, lights;
    };
    const Case kCases[] = {
        {kFogStart, true, false, false},   {kAmbient, true, false, false},      {kPointScaleC, true, false, false},
        {kLighting, true, true, false},    {kFogEnable, true, true, false},     {kNormalizeNormals, true, true, false},
        {kVertexBlend, true, true, false}, {kSpecularEnable, true, true, true}, {57, false, false, false},
        {kFogColor, false, false, false},
    };
    uint32_t value = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.row);
        SetAllValid();
        Set(c.row, ++value);
        ASSERT_EQ(Sync().size(), 1u);
        EXPECT_EQ(FixedFunctionConstantsValid, c.constants ? 0 : 1);
        EXPECT_EQ(FixedFunctionVariantValid, c.variant ? 0 : 1);
        EXPECT_EQ(FixedFunctionLightsValid, c.lights ? 0 : 1);
    }
    // An unchanged row invalidates nothing.
    SetAllValid();
    EXPECT_TRUE(Sync().empty());
    EXPECT_EQ(FixedFunctionConstantsValid + FixedFunctionVariantValid + FixedFunctionLightsValid, 3);
}
