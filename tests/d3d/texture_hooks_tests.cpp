// The guest texture hooks through their guest addresses (the program's own
// GuestFunctionTable, the stand-in game routines scripted), on lavapipe with
// the validation layer on: creation and locks, the locked upload, SetTexture,
// the texture-fill upload read back level by level and face by face (A8R8G8B8
// swizzled, P8 through the recorded palette, a cube), two loading threads,
// the controller-icon packs, the render-target surface, and pointer chains
// that leave guest memory.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <barrier>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "config/config.h"
#include "d3d/controller_icon_packs.h"
#include "d3d/guest_texture_hooks.h"
#include "d3d/guest_texture_upload.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/guest_texture_layout.h"
#include "gpu/present.h"
#include "gpu/render_command_queue.h"
#include "gpu/xbox_texture_format.h"
#include "guest/demo_layout.h"
#include "guest/stand_in.h"
#include "input/input_state.h"
#include "morton_reference.h"
#include "runtime/guest_call.h"
#include "support/guarded_bytes.h"
#include "support/guest_entry_call.h"
#include "support/queued_render_commands.h"
#include "support/scoped_setting.h"
#include "support/temp_dir.h"
#include "vulkan_device_fixture.h"

namespace {

// The guest stack grows down from here, and Call measures how far an entry moved esp against this
// value. The second thread test places its two stacks 0x1000 and 0x2000 below it.
constexpr uint32_t kStackTop = 0x00F00000;
constexpr uint32_t kScratch = 0x00F10000; // the tests' guest objects, in otherwise unused memory
// SetUp stores kFieldOffset in this guest word and WriteHolder writes the texture at the same
// offset, so a holder is only readable when the word and the constant agree.
constexpr uint32_t kFieldOffsetWord = 0x0057DD20;
constexpr uint32_t kFieldOffset = 0x28; // the game's texture field inside its holders, as the tests set it
constexpr uint32_t kXboxP8 = 0x0B;

// Guest addresses of the hooked entries, looked up in GuestFunctionTable. Those of the locked
// upload, the surface routine and the texture fill are also given to ScriptStandIn, so one address
// names both the hook under test and the game routine behind it.
constexpr uint32_t kTrackLockedRaster = 0x002DF9F0;
constexpr uint32_t kTrackTextureLock = 0x002DF870;
constexpr uint32_t kUploadLockedTexture = 0x0040B363;
constexpr uint32_t kReplaceRenderTargetSurface = 0x002DFE20;
constexpr uint32_t kSetTexture = 0x003D0CD0;
constexpr uint32_t kCreateTexture2 = 0x003DD710;
constexpr uint32_t kLockTextureLevel = 0x003DD810;
constexpr uint32_t kTextureFill = 0x002ED0D0;

// What one call left behind: the registers after it, the bytes by which esp rose, and the render
// commands queued meanwhile. The bytes count the 4 of the return address plus any arguments the
// entry itself removed.
struct CallResult {
    X86Context ctx;
    uint32_t pops;
    std::vector<RenderCommand> commands;
};

// Drives the hooks by guest address. A test builds records with Create, lays out pointer chains in
// scratch memory, scripts the game routine behind a hook, then checks the commands, the CPU copy
// or the texels read back from the device.
class TextureHooksTest : public VulkanDeviceTest {
protected:
    void SetUp() override {
        VulkanDeviceTest::SetUp();
        // With no host device nothing below is set up and base stays null, so the helpers that
        // touch guest memory cannot be used.
        if (!HostDevice) return;
        base = GuestMemoryBase;
        // Must come before the first Call, which finds its entry through this table.
        FillGuestLookupTable(GuestFunctionTable);
        ResetStandIns();
        ResetTrackedTextureState();
        // Drains commands left in the queue, so that the first Call of the test returns only what
        // it queued itself.
        Commands();
        GuestStore<uint32_t>(base, kFieldOffsetWord, kFieldOffset);
        PresentWaitRequest = 0;
    }
    // Undoes the global state the hooks keep: scripts, tracked texture, stage bindings and icon
    // packs. The CPU copies are freed before the base class tears down, while the list of textures
    // can still be walked.
    void TearDown() override {
        ResetStandIns();
        ResetTrackedTextureState();
        StageTextures = {};
        if (HostDevice) {
            for (auto& pack : HostDevice->controllerIconPacks) pack.clear();
            for (GuestTexture* texture : textures) {
                GuestHeap::Free(texture->cpuCopy);
                // Cleared so that no later teardown step sees a pointer to the freed block.
                texture->cpuCopy = nullptr;
            }
        }
        VulkanDeviceTest::TearDown();
    }

    // Takes the queued commands away as it returns them. Call runs it after every entry, so
    // command counts in the tests are per call and never add up.
    std::vector<RenderCommand> Commands() { return TakeQueuedRenderCommands(0); }

    // Calls the entry at guest `address` as a translated call site would.
    CallResult Call(uint32_t address, std::initializer_list<uint32_t> args, uint32_t ecx = 0, uint32_t eax = 0x7777) {
        // ecx and eax are passed because some entries take arguments in registers: the
        // render-target surface routine gets its description in ecx and another object in eax.
        X86Context ctx = ContextWithStackArgs(base, kStackTop, args, ecx, eax);
        GuestFunction* entry = LookupGuestFunction(address);
        EXPECT_NE(entry, nullptr) << std::hex << address;
        // The log grows over the whole test. A test that wants only the messages of one step
        // remembers the length before it and searches from there.
        log += CaptureLog([&] {
            if (entry) entry(ctx, base);
        });
        // An entry that removes its own arguments gives 4 bytes for the return address plus 4 per
        // argument, as 7 arguments give 32. One that leaves them to the caller gives 4, as the
        // locked upload does with its 8.
        return {ctx, ctx.esp - kStackTop, Commands()};
    }

    // D3DDevice_CreateTexture2 through its address; the record is the test's.
    GuestTexture* Create(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                         uint32_t type) {
        // The third argument, the depth, is fixed at 1. Seven arguments of 4 bytes and the return
        // address make the 32 bytes checked next.
        CallResult result = Call(kCreateTexture2, {width, height, 1, levels, usage, format, type});
        EXPECT_EQ(result.pops, 32u);
        EXPECT_NE(result.ctx.eax, 0u);
        return result.ctx.eax ? Track(GuestToHost<GuestTexture>(base, result.ctx.eax)) : nullptr;
    }

    // A holder whose texture field names `texture`, at `holder`.
    void WriteHolder(uint32_t holder, const GuestTexture* texture) {
        // A null texture is written as guest address 0, which makes a holder that names no
        // texture.
        GuestStore<uint32_t>(base, holder + kFieldOffset, texture ? HostToGuest(texture) : 0);
    }

    // The texture-fill routine succeeding with ecx at a chain of four links
    // ending at a holder of `texture`.
    void ScriptFill(uint32_t chain, const GuestTexture* texture) {
        // Each link holds the address of the word after it: chain holds chain + 4, and so on up to
        // chain + 12, which holds chain + 16. Four loads starting from ecx therefore arrive at the
        // holder, whose texture field lies at chain + 16 + 0x28.
        for (uint32_t i = 0; i < 4; ++i) GuestStore<uint32_t>(base, chain + 4 * i, chain + 4 * (i + 1));
        WriteHolder(chain + 16, texture);
        // The chain address is captured by value because the script runs later, after ScriptFill
        // has returned.
        ScriptStandIn(kTextureFill, [chain](X86Context& ctx, uint8_t*) {
            ctx.ecx = chain;
            return 1u;
        });
    }

    // Guest texel data in the physical heap, named by the record's Data word.
    uint8_t* GiveData(GuestTexture* texture, const std::vector<uint8_t>& bytes) {
        // The block belongs to the fixture through dataBlocks and is freed in the destructor.
        // Calling this twice for one texture only redirects the Data word; the first block stays
        // allocated until then.
        auto* data = static_cast<uint8_t*>(GuestHeap::AllocPhysical(bytes.size() + kPhysicalHeaderSize));
        std::memcpy(data, bytes.data(), bytes.size());
        texture->image.resource.data = HostToGuest(data);
        dataBlocks.push_back(data);
        return data;
    }

    // Runs a successful fill of the texture. It overwrites the four words at chain and the field
    // at chain + 0x38, so a test must not keep its own objects there. The eax of 1 shows that the
    // routine's result passes through the hook.
    void Fill(GuestTexture* texture, uint32_t chain = kScratch + 0x100) {
        ScriptFill(chain, texture);
        CallResult result = Call(kTextureFill, {});
        EXPECT_EQ(result.ctx.eax, 1u);
    }

    // GoogleTest destroys the fixture after TearDown, so the texel blocks that the records' Data
    // words name outlive the device teardown.
    ~TextureHooksTest() override {
        for (uint8_t* block : dataBlocks) GuestHeap::Free(block);
    }

    uint8_t* base = nullptr;
    std::vector<uint8_t*> dataBlocks;
};

// Test bytes that differ by position and seed. As 131 is odd, any 256 bytes starting at a multiple
// of 256 hold every value once; the (i >> 8) term shifts each following block, so byte 0 with seed
// 0 is 1 and byte 256 is 8. A misplaced row, level or face then shows up in a comparison.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 131 + (i >> 8) * 7 + seed * 53 + 1);
    return bytes;
}

// A linear w x h box of 4-byte texels swizzled the console's way.
std::vector<uint8_t> Swizzle32(const std::vector<uint8_t>& linear, uint32_t w, uint32_t h) {
    // The input must hold exactly w * h * 4 bytes. The reference index counts texels, hence the
    // factor 4, and a 1 x 1 level simply copies its single texel.
    std::vector<uint8_t> swizzled(linear.size());
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint64_t at = morton_reference::SwizzledIndex(x, y, 0, w, h, 1) * 4;
            std::memcpy(&swizzled[at], &linear[(uint64_t(y) * w + x) * 4], 4);
        }
    }
    return swizzled;
}

TEST_F(TextureHooksTest, CreationAndLevelLocksGivePitchAndOneCpuCopy) {
    // The width is chosen so that the pitch has to be rounded: 100 texels of 4 bytes are 400
    // bytes, and the lock reports 512. The CPU copy is then 512 * 100 = 51200 bytes.
    GuestTexture* texture = Create(100, 100, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->image.guestWidth, 100u);
    const uint32_t out = kScratch;
    CallResult first = Call(kLockTextureLevel, {HostToGuest(texture), 0, out, 0, 0});
    // Five arguments and the return address, all removed by the entry.
    EXPECT_EQ(first.pops, 24u);
    // The lock writes two words at the address given as its third argument: the pitch, then the
    // guest address of the CPU copy.
    EXPECT_EQ(GuestLoad<uint32_t>(base, out), 512u);
    EXPECT_EQ(texture->cpuCopySize, 51200u);
    ASSERT_NE(texture->cpuCopy, nullptr);
    EXPECT_EQ(GuestLoad<uint32_t>(base, out + 4), HostToGuest(texture->cpuCopy));
    // The copy has to lie in the physical part of the guest heap, since the game is handed its
    // guest address.
    EXPECT_GE(HostToGuest(texture->cpuCopy), kGuestPhysicalHeapBegin);
    const uint8_t* copy = texture->cpuCopy;
    // The second lock writes to another place, so the address read at out + 12 comes from this
    // call. It must name the same copy; a new allocation would lose texels written through the
    // first lock.
    Call(kLockTextureLevel, {HostToGuest(texture), 0, out + 8, 0, 0});
    EXPECT_EQ(texture->cpuCopy, copy);
    EXPECT_EQ(GuestLoad<uint32_t>(base, out + 12), HostToGuest(copy));
}

TEST_F(TextureHooksTest, TheLockedUploadCopiesIntoTheTrackedTextureAndQueuesItsUpload) {
    GuestTexture* texture = Create(16, 8, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    // The same size and format as the other texture, differing only in usage, so the two passes of
    // the loop differ only by the render-target flag.
    GuestTexture* target = Create(16, 8, 1, kXboxUsageRenderTarget, kA8R8G8B8, kXboxResourceTexture);
    ASSERT_TRUE(texture && target);
    ASSERT_EQ(target->renderTarget, 1);
    const uint32_t destination = kScratch + 0x1000;
    for (GuestTexture* record : {texture, target}) {
        SCOPED_TRACE(record == target ? "render target" : "texture");
        Call(kLockTextureLevel, {HostToGuest(record), 0, kScratch, 0, 0});
        // A row of 16 texels is 64 bytes, rounded up to a pitch of 256, times 8 rows.
        ASSERT_EQ(record->cpuCopySize, 8u * 256);
        // The lock routine names the holder through its second argument.
        const uint32_t object = kScratch + 0x200, holder = kScratch + 0x300;
        // The hook follows object to holder to record: the word at object names the holder, and
        // the word at holder + 0x28 names the texture.
        GuestStore<uint32_t>(base, object, holder);
        WriteHolder(holder, record);
        Call(kTrackTextureLock, {0, object});
        EXPECT_EQ(TrackedTexture(), record);
        // The game's routine writes the texels to D (argument 4); 4 bytes a texel (argument 8).
        const std::vector<uint8_t> texels = Pattern(16 * 8 * 4, record == target);
        // The script refers to this pass's texels by reference and is good only until the pass
        // ends. It is replaced before the entry is called again, in the next pass or after the
        // loop.
        ScriptStandIn(kUploadLockedTexture, [&](X86Context&, uint8_t* b) {
            std::memcpy(b + destination, texels.data(), texels.size());
            return 0u;
        });
        PresentWaitRequest = 0;
        CallResult result = Call(kUploadLockedTexture, {0, 0, 0, destination, 0, 0, 0, 4});
        EXPECT_EQ(result.pops, 4u);
        // The texels arrive as one run of 16 * 8 * 4 = 512 bytes, with rows 64 bytes apart,
        // although the lock reported a pitch of 256.
        EXPECT_EQ(std::memcmp(record->cpuCopy, texels.data(), texels.size()), 0);
        // A render target still gets its CPU copy, but neither an upload command nor a wait
        // request follows.
        if (record == target) {
            EXPECT_TRUE(result.commands.empty());
            EXPECT_EQ(PresentWaitRequest.load(), 0);
        } else {
            ASSERT_EQ(result.commands.size(), 1u);
            EXPECT_EQ(result.commands[0].type, RenderCommandType::UploadTexture);
            EXPECT_EQ(result.commands[0].uploadTexture.texture, record);
            EXPECT_EQ(PresentWaitRequest.load(), 1);
        }
    }
    // A destination of 0 copies nothing; a zero holder word tracks nothing.
    texture->cpuCopy[0] = 0xAB;
    // The loop left the render target tracked, so the plain texture is tracked again before the
    // destination of 0 is tried.
    GuestStore<uint32_t>(base, kScratch + 0x200, kScratch + 0x300);
    WriteHolder(kScratch + 0x300, texture);
    Call(kTrackTextureLock, {0, kScratch + 0x200});
    // Replaces the last script, whose texels went out of scope with the loop.
    ScriptStandIn(kUploadLockedTexture, {});
    // Only the copy is skipped for destination 0: the upload command is still queued, and the
    // marker byte in the CPU copy survives.
    EXPECT_EQ(Call(kUploadLockedTexture, {0, 0, 0, 0, 0, 0, 0, 4}).commands.size(), 1u);
    EXPECT_EQ(texture->cpuCopy[0], 0xAB);
    // A zero object word clears the tracked texture instead of leaving the previous one, so the
    // upload after it queues nothing even with a valid destination.
    GuestStore<uint32_t>(base, kScratch + 0x200, 0);
    Call(kTrackTextureLock, {0, kScratch + 0x200});
    EXPECT_EQ(TrackedTexture(), nullptr);
    EXPECT_TRUE(Call(kUploadLockedTexture, {0, 0, 0, kScratch + 0x1000, 0, 0, 0, 4}).commands.empty());
}

TEST_F(TextureHooksTest, SetTextureBindsTheReplacementOrNothing) {
    GuestTexture* texture = Create(4, 4, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    ASSERT_TRUE(texture);
    struct Case {
        uint32_t stage;
        uint32_t texture;
        uint32_t mode;
        const GuestTexture* bound;
        uint8_t fixedFunction;
    };
    // The fixed-function flag is 1 only in the fixed-function mode; the pre-transformed mode gives
    // 0 just as the program mode does. Texture address 0 binds null.
    const Case cases[] = {
        {0, HostToGuest(texture), kVertexShaderModeFixedFunction, texture, 1},
        {2, 0, kVertexShaderModeProgram, nullptr, 0},
        {3, HostToGuest(texture), kVertexShaderModePreTransformed, texture, 0},
    };
    // The mode is global and the loop changes it, so it is put back after the cases.
    const uint32_t savedMode = VertexShaderMode;
    for (const Case& c : cases) {
        VertexShaderMode = c.mode;
        CallResult result = Call(kSetTexture, {c.stage, c.texture});
        EXPECT_EQ(result.pops, 12u);
        ASSERT_EQ(result.commands.size(), 1u);
        EXPECT_EQ(result.commands[0].type, RenderCommandType::SetTexture);
        EXPECT_EQ(result.commands[0].setTexture.stage, c.stage);
        EXPECT_EQ(result.commands[0].setTexture.texture, c.bound);
        EXPECT_EQ(result.commands[0].setTexture.fixedFunction, c.fixedFunction);
        // The hook also records the binding per stage on the host side, apart from the queued
        // command. TearDown clears this array.
        EXPECT_EQ(StageTextures[c.stage], c.bound);
    }
    VertexShaderMode = savedMode;
}

TEST_F(TextureHooksTest, AFilledSwizzledTextureUploadsEveryLevelUnswizzled) {
    GuestTexture* texture = Create(256, 256, 9, 0, kA8R8G8B8, kXboxResourceTexture);
    ASSERT_TRUE(texture);
    // Rewrites the record's format word to state 9 levels, 2 dimensions and no cube, because the
    // layout and the upload are worked out from this word.
    texture->image.resource.format = MakeXboxFormatWord(kA8R8G8B8, 9, 2, false);
    const GuestTextureLayout layout = LayOutGuestTexture(texture->image.resource.format, 0, 256, 256, 1);
    ASSERT_EQ(layout.subresources.size(), 9u);
    // Level 8 is a single texel of 4 bytes, yet its row in the upload buffer takes 256 bytes:
    // destination rows are padded while source levels are not.
    EXPECT_EQ(layout.subresources[8].destinationRowPitch, 256u);
    std::vector<std::vector<uint8_t>> linear;
    std::vector<uint8_t> data;
    // The source levels follow each other without gaps, each swizzled on its own: 262144 bytes for
    // level 0, 65536 for level 1, down to 4 for level 8.
    for (uint32_t level = 0; level < 9; ++level) {
        const uint32_t side = 256 >> level;
        linear.push_back(Pattern(size_t(side) * side * 4, level));
        std::vector<uint8_t> swizzled = Swizzle32(linear.back(), side, side);
        data.insert(data.end(), swizzled.begin(), swizzled.end());
        EXPECT_EQ(layout.subresources[level].destinationOffset % 512, 0u);
    }
    GiveData(texture, data);
    Fill(texture);
    for (uint32_t level = 0; level < 9; ++level)
        EXPECT_EQ(ReadBackBytes(texture->image.texture, level, 0), linear[level]) << "level " << level;
    EXPECT_EQ(texture->replacement, nullptr);

    // The routine failing uploads nothing.
    std::memset(GuestToHost<uint8_t>(base, texture->image.resource.data), 0, data.size());
    // The guest texels have just been zeroed, so if the hook uploaded after a result of 0, level 0
    // would read back as zeros instead of the earlier pattern.
    ScriptStandIn(kTextureFill, [](X86Context&, uint8_t*) { return 0u; });
    Call(kTextureFill, {});
    EXPECT_EQ(ReadBackBytes(texture->image.texture, 0, 0), linear[0]);
}

TEST_F(TextureHooksTest, PalettedTexturesUseThePaletteTheRasterLockRecorded) {
    GuestTexture* texture = Create(16, 16, 1, 0, kXboxP8, kXboxResourceTexture);
    ASSERT_TRUE(texture);
    texture->image.resource.format = MakeXboxFormatWord(kXboxP8, 1, 2, false);
    // These 256 bytes hold each index exactly once, so the test looks up every palette entry.
    std::vector<uint8_t> indices = Pattern(256, 3);
    std::vector<uint8_t> swizzled(256);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            swizzled[morton_reference::SwizzledIndex(x, y, 0, 16, 16, 1)] = indices[y * 16 + x];
    GiveData(texture, swizzled);
    // The palette: 256 A8R8G8B8 colours; the raster object's first word names it.
    const uint32_t palette = kScratch + 0x2000, raster = kScratch + 0x3000;
    // Each entry has its own colour: the low byte is i * 7 modulo 256, which never repeats as 7 is
    // odd. For i = 254 and 255 the product runs into the top byte, where the OR keeps alpha at FF.
    for (uint32_t i = 0; i < 256; ++i) GuestStore<uint32_t>(base, palette + 4 * i, 0xFF000000u | i * 0x010307u);
    GuestStore<uint32_t>(base, raster, palette);
    // The game's locked-raster routine reports the raster its word names.
    GuestStore<uint32_t>(base, demo::kLockedRasterWord, raster);
    Call(kTrackLockedRaster, {});
    // With the word cleared, the fill can find the palette only through what the hook recorded.
    GuestStore<uint32_t>(base, demo::kLockedRasterWord, 0);
    EXPECT_EQ(CurrentPalette(), palette);
    Fill(texture);
    std::vector<uint8_t> got = ReadBackBytes(texture->image.texture, 0, 0);
    // Each index byte has become a 4-byte colour, so level 0 reads back at four times the source
    // size.
    ASSERT_EQ(got.size(), 256u * 4);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t texel;
        std::memcpy(&texel, &got[i * 4], 4);
        ASSERT_EQ(texel, 0xFF000000u | indices[i] * 0x010307u) << "texel " << i;
    }
}

// A P8 texture changed through a lock: the upload command carries a copy of
// the palette recorded at the upload (the game may change its palette before
// the render thread runs; the demo's format tiles show the colours); a
// texture of another format, or no palette, carries none.
TEST_F(TextureHooksTest, ALockedPalettedUploadCarriesACopyOfThePalette) {
    GuestTexture* texture = Create(16, 16, 1, 0, kXboxP8, kXboxResourceTexture);
    GuestTexture* argb = Create(16, 16, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    ASSERT_TRUE(texture && argb);
    texture->image.resource.format = MakeXboxFormatWord(kXboxP8, 1, 2, false);
    argb->image.resource.format = MakeXboxFormatWord(kA8R8G8B8, 1, 2, false);
    const uint32_t palette = kScratch + 0x2000, raster = kScratch + 0x3000, destination = kScratch + 0x1000;
    for (uint32_t i = 0; i < 256; ++i) GuestStore<uint32_t>(base, palette + 4 * i, 0xFF000000u | i * 0x020301u);
    GuestStore<uint32_t>(base, raster, palette);
    const std::vector<uint8_t> indices = Pattern(256, 5);
    // Runs the whole locked path for one record: lock for a CPU copy, track it through object and
    // holder, script the texels, upload. It returns the queued command, or an empty one after the
    // count check has failed.
    auto upload = [&](GuestTexture* record, uint32_t bytesPerTexel) {
        Call(kLockTextureLevel, {HostToGuest(record), 0, kScratch, 0, 0});
        GuestStore<uint32_t>(base, kScratch + 0x200, kScratch + 0x300);
        WriteHolder(kScratch + 0x300, record);
        Call(kTrackTextureLock, {0, kScratch + 0x200});
        ScriptStandIn(kUploadLockedTexture, [&](X86Context&, uint8_t* b) {
            std::memcpy(b + destination, indices.data(), indices.size());
            return 0u;
        });
        CallResult result = Call(kUploadLockedTexture, {0, 0, 0, destination, 0, 0, 0, bytesPerTexel});
        EXPECT_EQ(result.commands.size(), 1u);
        return result.commands.empty() ? render_command::UploadTexture {} : result.commands[0].uploadTexture;
    };
    // No palette recorded yet: none carried.
    EXPECT_EQ(upload(texture, 1).palette, nullptr);

    GuestStore<uint32_t>(base, demo::kLockedRasterWord, raster);
    Call(kTrackLockedRaster, {});
    GuestStore<uint32_t>(base, demo::kLockedRasterWord, 0);
    const render_command::UploadTexture command = upload(texture, 1);
    ASSERT_NE(command.palette, nullptr);
    ASSERT_EQ(command.paletteEntries, 256u);
    EXPECT_NE(command.palette, GuestToHost<uint32_t>(base, palette)); // a copy
    // Entry 0 was written as 0xFF000000. If the command pointed into guest memory, it would now
    // read 0xFF123456.
    GuestStore<uint32_t>(base, palette, 0xFF123456u);                 // changed after the upload was queued
    EXPECT_EQ(command.palette[0], 0xFF000000u);
    for (uint32_t i = 1; i < 256; ++i) ASSERT_EQ(command.palette[i], 0xFF000000u | i * 0x020301u) << i;
    // The palette is still recorded at this point, so it is the texture's format that keeps it out
    // of the command.
    EXPECT_EQ(upload(argb, 4).palette, nullptr);
}

TEST_F(TextureHooksTest, ACubeTextureGetsEachFaceInItsOwnSlice) {
    GuestTexture* texture = Create(8, 8, 1, 0, kA8R8G8B8, kXboxResourceCubeTexture);
    ASSERT_TRUE(texture);
    texture->image.resource.format = MakeXboxFormatWord(kA8R8G8B8, 1, 2, true);
    ASSERT_EQ(texture->image.texture->getDesc().arraySize, 6u);
    std::vector<std::vector<uint8_t>> faces;
    std::vector<uint8_t> data;
    // Every face has its own seed, 10 to 15, and takes 8 * 8 * 4 = 256 bytes, so face f starts at
    // 256 * f in the source. Swapped faces would fail the comparison.
    for (uint32_t face = 0; face < 6; ++face) {
        faces.push_back(Pattern(8 * 8 * 4, 10 + face));
        std::vector<uint8_t> swizzled = Swizzle32(faces.back(), 8, 8);
        data.insert(data.end(), swizzled.begin(), swizzled.end());
    }
    GiveData(texture, data);
    Fill(texture);
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(ReadBackBytes(texture->image.texture, 0, face), faces[face]) << "face " << face;
}

TEST_F(TextureHooksTest, TwoLoadingThreadsKeepTheirTexelsApart) {
    GuestTexture* first = Create(8, 8, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    GuestTexture* second = Create(8, 8, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    ASSERT_TRUE(first && second);
    // Both CPU copies are made here, before the threads start, so the threads only track and
    // upload.
    for (GuestTexture* record : {first, second}) Call(kLockTextureLevel, {HostToGuest(record), 0, kScratch, 0, 0});
    // Used twice by each thread: once so that both textures are tracked before an upload, and once
    // so that neither thread ends before both have uploaded and read their palette.
    std::barrier step(2);
    uint32_t palettes[2] = {};
    auto load = [&](int which) {
        GuestTexture* record = which ? second : first;
        // Each thread works in its own 0x1000 bytes: object at 0, holder at 0x100, texels at
        // 0x400, and the palette address at 0x800. For thread 1 this begins at kScratch + 0x5000.
        const uint32_t at = kScratch + 0x4000 + 0x1000 * which; // object, holder and texels of this thread
        GuestStore<uint32_t>(base, at, at + 0x100);
        GuestStore<uint32_t>(base, at + 0x100 + kFieldOffset, HostToGuest(record));
        std::vector<uint8_t> texels = Pattern(8 * 8 * 4, 20 + which);
        std::memcpy(base + at + 0x400, texels.data(), texels.size());
        // Separate guest stacks, since both threads push arguments at the same time.
        const uint32_t stack = kStackTop - 0x1000 * (which + 1);
        // The fixture's Call would not do here: it uses one fixed stack, appends to the shared log
        // and drains the queue.
        auto call = [&](uint32_t address, std::initializer_list<uint32_t> args) {
            X86Context ctx = ContextWithStackArgs(base, stack, args);
            LookupGuestFunction(address)(ctx, base);
        };
        call(kTrackTextureLock, {0, at});
        // Only thread 1 records a palette, and it does so before the barrier, so thread 0 is sure
        // to find it recorded when it asks afterwards.
        if (which == 1) RecordPalette(at + 0x800);
        step.arrive_and_wait(); // both have tracked before either uploads
        // If the tracked texture were shared by the threads, both uploads would go into the record
        // tracked last, and one of the two comparisons after the join would fail.
        call(kUploadLockedTexture, {0, 0, 0, at + 0x400, 0, 0, 0, 4});
        palettes[which] = CurrentPalette();
        step.arrive_and_wait();
        // Hands over this thread's own batch before the thread ends, so that the main thread can
        // drain it.
        FlushRenderCommandBatch();
    };
    log += CaptureLog([&] {
        std::thread a(load, 0), b(load, 1);
        a.join();
        b.join();
    });
    Commands();
    EXPECT_EQ(std::memcmp(first->cpuCopy, Pattern(256, 20).data(), 256), 0);
    EXPECT_EQ(std::memcmp(second->cpuCopy, Pattern(256, 21).data(), 256), 0);
    // The thread without a palette of its own uses the last one recorded.
    EXPECT_EQ(palettes[1], kScratch + 0x5800);
    EXPECT_EQ(palettes[0], kScratch + 0x5800);
}

TEST_F(TextureHooksTest, PointerChainsOutsideGuestMemoryUploadNothingAndAreToldOnce) {
    GuestTexture* texture = Create(4, 4, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    ASSERT_TRUE(texture);
    // The lock's object word points at the last bytes of guest memory.
    GuestStore<uint32_t>(base, kScratch, 0xFFFFFFFE);
    std::string before = log;
    Call(kTrackTextureLock, {0, kScratch});
    Call(kTrackTextureLock, {0, kScratch});
    EXPECT_EQ(TrackedTexture(), nullptr);
    // Two identical failures were provoked, and the message contains the word "outside" once, so
    // equal first and last positions mean that a single message was written.
    const std::string told = log.substr(before.size());
    EXPECT_NE(told.find("[TrackTextureLock] A guest address outside guest memory"), std::string::npos) << told;
    EXPECT_EQ(told.find("outside"), told.rfind("outside")) << "told once: " << told;

    // A fill chain through page 0 uploads nothing.
    GuestStore<uint32_t>(base, kScratch + 0x100, 0x10);
    ScriptStandIn(kTextureFill, [](X86Context& ctx, uint8_t*) {
        ctx.ecx = kScratch + 0x100;
        return 1u;
    });
    before = log;
    Call(kTextureFill, {});
    EXPECT_NE(log.find("[CopyTextureToGPU] A guest address outside guest memory", before.size()), std::string::npos);

    // The locked upload's destination running past the end copies nothing.
    Call(kLockTextureLevel, {HostToGuest(texture), 0, kScratch + 0x200, 0, 0});
    GuestStore<uint32_t>(base, kScratch + 0x300, kScratch + 0x400);
    WriteHolder(kScratch + 0x400, texture);
    Call(kTrackTextureLock, {0, kScratch + 0x300});
    texture->cpuCopy[0] = 0x5A;
    // The 4 x 4 texels need 64 bytes, and only 16 remain from 0xFFFFFFF0 to the end of guest
    // memory. The copy is dropped as a whole, so even byte 0 keeps its marker, while the upload
    // command is still queued.
    CallResult result = Call(kUploadLockedTexture, {0, 0, 0, 0xFFFFFFF0, 0, 0, 0, 4});
    EXPECT_EQ(texture->cpuCopy[0], 0x5A);
    EXPECT_EQ(result.commands.size(), 1u);
}

TEST_F(TextureHooksTest, TheRenderTargetSurfaceBecomesAHostRecord) {
    struct Case {
        const char* name;
        uint32_t formatWord;
        uint8_t usage;
        RenderTextureViewDimension view;
        GuestResourceKind kind;
        uint8_t renderTarget;
    };
    // The format word decides the view: the cube flag gives a cube view, and 3 dimensions give a
    // volume with its own resource kind. Only the first case's usage byte marks the record as a
    // render target.
    const Case cases[] = {
        {"2D render target", MakeXboxFormatWord(kA8R8G8B8, 1, 2, false), 5, RenderTextureViewDimension::TEXTURE_2D,
         GuestResourceKind::Texture, 1},
        {"cube", MakeXboxFormatWord(kA8R8G8B8, 1, 2, true), 0, RenderTextureViewDimension::TEXTURE_CUBE,
         GuestResourceKind::Texture, 0},
        {"volume", MakeXboxFormatWord(kA8R8G8B8, 1, 3, false), 0, RenderTextureViewDimension::TEXTURE_3D,
         GuestResourceKind::VolumeTexture, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two objects stand in guest memory: one passed in eax, with a byte at offset 19, and the
        // description passed in ecx, with the size in the words at 12 and 16 and the usage byte at
        // 32.
        const uint32_t eaxObject = kScratch, description = kScratch + 0x100;
        GuestStore<uint8_t>(base, eaxObject + 19, 1);
        GuestStore<uint8_t>(base, description + 32, c.usage);
        GuestStore<uint32_t>(base, description + 12, 32);
        GuestStore<uint32_t>(base, description + 16, 32);
        // The object the game routine would return, six words long with the format word fourth.
        // The script returns its guest address, and the hook must answer with a different one.
        auto* game = static_cast<uint32_t*>(GuestHeap::Alloc(24));
        const uint32_t words[6] = {0x11, 0x22, 0x33, c.formatWord, 0x55, 0x66};
        std::memcpy(game, words, sizeof words);
        const uint32_t made = HostToGuest(game);
        ScriptStandIn(kReplaceRenderTargetSurface, [made](X86Context&, uint8_t*) { return made; });
        CallResult result = Call(kReplaceRenderTargetSurface, {kA8R8G8B8}, description, eaxObject);
        EXPECT_EQ(result.pops, 8u);
        ASSERT_NE(result.ctx.eax, made);
        ASSERT_NE(result.ctx.eax, 0u);
        GuestTexture* record = Track(GuestToHost<GuestTexture>(base, result.ctx.eax));
        // The first five words, format word included, are carried over into the host record; the
        // sixth is not compared.
        EXPECT_EQ(std::memcmp(record, words, 20), 0);
        EXPECT_EQ(record->image.resource.refCount, 1u);
        EXPECT_EQ(record->image.resource.kind, c.kind);
        EXPECT_EQ(record->viewDimension, c.view);
        EXPECT_EQ(record->renderTarget, c.renderTarget);
        EXPECT_EQ(record->image.guestWidth, 32u);
        // The record is taken out of the global set under its lock, so that the set keeps no
        // pointer to it once the test's textures are gone.
        if (c.renderTarget) {
            std::lock_guard lock(ResourceMapLock);
            RenderTargetTextureSet.erase(record);
        }
    }
    // No object from the routine: its 0 stands.
    ScriptStandIn(kReplaceRenderTargetSurface, [](X86Context&, uint8_t*) { return 0u; });
    EXPECT_EQ(Call(kReplaceRenderTargetSurface, {kA8R8G8B8}, kScratch + 0x100, kScratch).ctx.eax, 0u);
}

// Controller-icon packs: the reader and the choice table on the CPU, the
// replacement through the texture fill on the device.
std::vector<uint8_t> MakePack(std::vector<std::pair<uint64_t, std::vector<uint8_t>>> entries) {
    // Builds a pack in memory: a header with the table offset 8 and the entry count, then 24 bytes
    // per entry in ascending hash order, then the images. With two entries the table ends at 8 +
    // 48 = 56, where the first image starts.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<uint8_t> pack(8 + 24 * entries.size());
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&pack[at], &v, 4); };
    put32(0, 8);
    put32(4, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 8 + 24 * i;
        std::memcpy(&pack[at], &entries[i].first, 8);
        // The image offset is the pack's size at this moment, so it has to be written before the
        // image is appended.
        put32(at + 8, uint32_t(pack.size()));
        put32(at + 12, uint32_t(entries[i].second.size()));
        // Both words are 64 whatever the image is. The device test packs a 6 x 5 image and expects
        // a replacement 6 wide, so the size comes from the image itself.
        put32(at + 16, 64);
        put32(at + 20, 64);
        pack.insert(pack.end(), entries[i].second.begin(), entries[i].second.end());
    }
    return pack;
}

TEST(ControllerIconPacks, TheChoiceFollowsTheSettingAndTheLastGamepad) {
    using C = ControllerIconPackChoice;
    struct Case {
        EControllerIcons setting;
        uint32_t kind;
        C choice;
    };
    // An explicit setting wins over the gamepad kind, and Auto follows it: kind 3 gives no pack, 4
    // the PlayStation2 one, 7 the Gamecube one. A setting outside the named values falls to
    // Gamecube.
    const Case cases[] = {
        {EControllerIcons::Xbox, 0, C::None},
        {EControllerIcons::Xbox, 4, C::None},
        {EControllerIcons::Auto, 0, C::None},
        {EControllerIcons::Auto, 3, C::None},
        {EControllerIcons::Auto, 4, C::PlayStation2},
        {EControllerIcons::Auto, 7, C::Gamecube},
        {EControllerIcons::PlayStation2, 3, C::PlayStation2},
        {EControllerIcons::Gamecube, 4, C::Gamecube},
        {static_cast<EControllerIcons>(9), 0, C::Gamecube},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseControllerIconPack(c.setting, c.kind), c.choice)
            << "setting " << uint32_t(c.setting) << " kind " << c.kind;
}

TEST(ControllerIconPacks, EntriesAreFoundByHashAndDamageReplacesNothing) {
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> entries;
    // Fifteen ascending hashes from 5 to 0xEEEEEEEEEEEEEEF3, with images of 10 to 24 bytes, so
    // every entry differs in size as well as content.
    for (uint64_t i = 0; i < 15; ++i)
        entries.push_back({i * 0x1111111111111111ull + 5, std::vector<uint8_t>(10 + i, uint8_t(i))});
    const std::vector<uint8_t> pack = MakePack(entries);
    for (const auto& [hash, image] : entries) {
        auto found = FindControllerIcon(pack, hash);
        ASSERT_TRUE(found) << hash;
        EXPECT_TRUE(std::equal(found->begin(), found->end(), image.begin(), image.end()));
    }
    // The smallest hash is 5, so 4 lies before the whole table and ~0 after it; both ends of the
    // search are tried.
    EXPECT_FALSE(FindControllerIcon(pack, 4));
    EXPECT_FALSE(FindControllerIcon(pack, ~0ull));

    struct Damage {
        const char* name;
        size_t at;
        uint32_t value;
        bool found;
        size_t imageSize;
    };
    // The pack is 8 + 360 + 255 = 623 bytes. A damaged table finds nothing; a damaged image range
    // still finds the entry, but with an empty image. In the last case, offset 368 plus size
    // 0xFFFFFFF0 would wrap in 32 bits to 352 and seem to fit.
    const Damage damages[] = {
        {"table past the end", 0, uint32_t(pack.size()), false, 0},
        {"one entry more than the pack holds", 4, uint32_t((pack.size() - 8) / 24 + 1), false, 0},
        {"huge entry count", 4, 0xFFFFFFFF, false, 0},
        {"image past the end", 8 + 8, uint32_t(pack.size() - 5), true, 0},
        {"image size past the end", 8 + 12, 0xFFFFFFF0, true, 0},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> damaged = pack;
        std::memcpy(&damaged[d.at], &d.value, 4);
        GuardedSource guarded(damaged);
        auto found = FindControllerIcon({guarded.data(), damaged.size()}, entries[0].first);
        EXPECT_EQ(found.has_value(), d.found);
        if (found) {
            EXPECT_EQ(found->size(), d.imageSize);
        }
    }
    EXPECT_FALSE(FindControllerIcon({}, 5));
}

TEST_F(TextureHooksTest, PacksReplaceIconsByTheirHashAsTheSettingChooses) {
    // The game's icon texture: 32x32 A8R8G8B8, one level; its hash is over
    // the level's source bytes as the game left them.
    GuestTexture* icon = Create(32, 32, 1, 0, kA8R8G8B8, kXboxResourceTexture);
    ASSERT_TRUE(icon);
    icon->image.resource.format = MakeXboxFormatWord(kA8R8G8B8, 1, 2, false);
    const std::vector<uint8_t> data = Pattern(32 * 32 * 4, 40);
    GiveData(icon, data);
    // Hashes the texels exactly as GiveData placed them, in the game's order and before any
    // unswizzling. The pack entry must carry this same value to be found.
    const uint64_t hash = XXH3_64bits(data.data(), data.size());

    TempDir folder("tw-icon-pack");
    const std::string png = (folder.path() / "icon.png").string();
    // Needs the convert command on the machine; the test stops here when it fails. The image is
    // deliberately of another size than the 32 x 32 icon.
    ASSERT_EQ(std::system(("convert -size 6x5 xc:'rgb(10,200,30)' -depth 8 '" + png + "'").c_str()), 0);
    std::ifstream file(png, std::ios::binary);
    std::vector<uint8_t> image {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The second entry has a neighbouring hash and three bytes that are no image, so a lookup that
    // took the wrong entry could not produce the expected texels.
    const std::vector<uint8_t> pack = MakePack({{hash, image}, {hash + 1, {1, 2, 3}}});
    HostDevice->controllerIconPacks[1] = pack;
    std::vector<uint8_t> damaged = pack;
    damaged[4] = 200; // entry count past the end
    HostDevice->controllerIconPacks[0] = damaged;

    struct Case {
        const char* name;
        EControllerIcons setting;
        uint32_t kind;
        bool replaced;
    };
    // The order matters: the four cases without replacement run while none is set yet, then the
    // last two must each produce one. The Gamecube choice reads pack 0, which is damaged, and the
    // PlayStation2 choice reads pack 1.
    const Case cases[] = {
        {"Xbox", EControllerIcons::Xbox, 4, false},
        {"Auto, Xbox gamepad", EControllerIcons::Auto, 3, false},
        {"Auto, damaged pack 0", EControllerIcons::Auto, 0x99, false},
        {"Gamecube, damaged pack", EControllerIcons::Gamecube, 0, false},
        {"Auto, PlayStation gamepad", EControllerIcons::Auto, 4, true},
        {"PlayStation2", EControllerIcons::PlayStation2, 0, true},
    };
    const uint32_t savedKind = input::InputDeviceKind.lastGamepad.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSetting setting(Config::ControllerIcons, c.setting);
        input::InputDeviceKind.lastGamepad = c.kind;
        // Kept to tell a new replacement from the old one: the last case fills an icon that
        // already has one and must get a different record.
        GuestTexture* earlier = icon->replacement;
        Fill(icon);
        if (!c.replaced) {
            EXPECT_EQ(icon->replacement, earlier);
            continue;
        }
        ASSERT_NE(icon->replacement, nullptr);
        EXPECT_NE(icon->replacement, earlier);
        EXPECT_EQ(icon->replacement->image.width, 6u);
        std::vector<uint8_t> texels = ReadBackBytes(icon->replacement->image.texture, 0, 0);
        ASSERT_EQ(texels.size(), 6u * 5 * 4);
        // The bytes lie in the order red, green, blue, unlike the game's A8R8G8B8 texels, whose
        // lowest byte is blue.
        EXPECT_EQ(texels[0], 10);
        EXPECT_EQ(texels[1], 200);
        EXPECT_EQ(texels[2], 30);
        // The game goes on naming its own icon; the swap for the replacement happens when
        // SetTexture queues the binding.
        CallResult bound = Call(kSetTexture, {0, HostToGuest(icon)});
        ASSERT_EQ(bound.commands.size(), 1u);
        EXPECT_EQ(bound.commands[0].setTexture.texture, icon->replacement);
    }
    input::InputDeviceKind.lastGamepad = savedKind;
}

} // namespace
