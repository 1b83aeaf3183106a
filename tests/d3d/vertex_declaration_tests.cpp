// Vertex formats as the host reads them: FVF decoding, layouts with their
// stream records and conversions, host declarations with their input
// elements and defaults, the default-attribute flags, and the caches under
// concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "d3d/fixed_function_invalidation.h"
#include "d3d/vertex_declaration.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/translate/vertex_element_formats.h"
#include "runtime/guest_heap.h"
#include "support/guest_heaps.h"
#include "support/queued_render_commands.h"

namespace {

using plume::RenderFormat;
using namespace vertex_element_type;
using namespace vertex_usage;

// The format code is a sum of fields: 0x002 is an untransformed position, 0x010 a normal, 0x040 a
// diffuse colour and 0x100 one texture set. 0x104 below swaps the position field for 0x004, a
// position with four components that is already transformed.
constexpr uint32_t kFvfXyzNormalDiffuseTex1 = 0x152;
constexpr uint32_t kFvfXyzrhwTex1 = 0x104;

// A vertex-shader object in guest memory, its handle (address | 1).
struct GuestObject {
    XboxVertexFormat* format = nullptr;
    // Bit 0 is what tells an object handle from a plain FVF code. The codes used in these tests
    // are even, so both kinds can go through the same handle parameter.
    uint32_t handle = 0;
};

// Zeroing alone does not give an empty description: the type that means "no attribute" is 2, not
// 0, so each slot is set to it explicitly. Callers then fill in just the slots they want.
GuestObject MakeObject(uint32_t flags = vertex_format_flag::kProgram) {
    auto* format = static_cast<XboxVertexFormat*>(GuestHeap::Alloc(sizeof(XboxVertexFormat)));
    std::memset(format, 0, sizeof *format);
    format->flags = flags;
    for (VertexAttributeSlot& slot : format->slots) slot.type = kXboxVertexTypeNone;
    return {format, HostToGuest(format) | 1};
}

// Takes stream and offset in the Xbox layout; the remaining fields stay zero. The type packs a
// component count in its high digit, so 0x32 is three floats and 0x22 two.
void SetSlot(XboxVertexFormat* format, uint32_t slot, uint32_t stream, uint32_t offset, uint32_t type) {
    format->slots[slot] = {stream, offset, type, 0, 0, {}};
}

// VertexElementCount leaves out the end element, so the + 1 copies it too. A comparison against
// the result therefore also checks that the array is terminated in the right place.
std::vector<VertexElement> Elements(const VertexLayout& layout) {
    return {layout.elements, layout.elements + VertexElementCount(layout.elements) + 1};
}

class VertexDeclarations : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    // The command queue outlives a test. Emptying it here means that a later count of queued
    // commands covers just what the test itself caused.
    void SetUp() override { TakeQueuedRenderCommands(); }
};

} // namespace

// Attributes are packed in slot order, each offset being the sum of the sizes before it: position
// 0, normal 12, diffuse 24, texture set 28.
TEST(VertexFormats, FvfPositionNormalDiffuseOneTextureSet) {
    XboxVertexFormat f;
    DecodeFvf(kFvfXyzNormalDiffuseTex1, &f);
    EXPECT_EQ(f.flags, vertex_format_flag::kDiffuse);
    struct Expected {
        uint32_t slot, offset, type;
    };
    for (Expected e : {Expected {0, 0, 0x32}, Expected {2, 12, 0x32}, Expected {3, 24, 0x40}, Expected {9, 28, 0x22}}) {
        EXPECT_EQ(f.slots[e.slot].stream, 0u);
        EXPECT_EQ(f.slots[e.slot].offset, e.offset) << e.slot;
        EXPECT_EQ(f.slots[e.slot].type, e.type) << e.slot;
    }
    for (uint32_t slot : {1u, 4u, 5u, 6u, 7u, 8u, 10u, 11u, 12u, 13u, 14u, 15u}) EXPECT_EQ(f.slots[slot].type, 2u);
    EXPECT_EQ(f.textureComponentCounts[0], 2);

    VertexLayout layout;
    // The second argument picks the fixed-function form, where slots become named usages such as
    // POSITION and NORMAL. With false, slot n becomes TEXCOORD n instead.
    BuildVertexLayout(f, true, &layout);
    ASSERT_EQ(layout.streamCount, 1u);
    // After the build, hostOffset holds the running total of host sizes: 12 + 12 + 4 + 8 = 36.
    EXPECT_EQ(layout.streams[0].hostOffset, 36u); // the host stride
    EXPECT_EQ(layout.streams[0].elementCount, 4u);
    EXPECT_EQ(layout.streams[0].flags, 0u); // nothing to rewrite
    EXPECT_EQ(Elements(layout), (std::vector<VertexElement> {{0, 0, kFloat3, 0, kPosition, 0},
                                                             {0, 12, kFloat3, 0, kNormal, 0},
                                                             {0, 24, kD3dColor, 0, kColor, 0},
                                                             {0, 28, kFloat2, 0, kTexCoord, 0},
                                                             kVertexElementEnd}));
}

TEST(VertexFormats, FvfTable) {
    struct Case {
        uint32_t fvf;
        uint32_t flags;
        std::vector<std::array<uint32_t, 3>> slots; // slot, offset, type
    };
    // Texture set n takes two bits at 16 + 2n for its size, where 0, 1, 2, 3 mean 2, 3, 4 and 1
    // floats. In the case with four sets the sizes are 8, 12, 16 and 4 bytes, so after the 12-byte
    // position the offsets run 12, 20, 32, 48.
    const Case kCases[] = {
        {kFvfXyzrhwTex1, vertex_format_flag::kPreTransformed, {{0, 0, 0x42}, {9, 16, 0x22}}},
        {0x0A, 0, {{0, 0, 0x32}, {1, 12, 0x32}}}, // three blend weights
        {0x0C | 0x80, vertex_format_flag::kSpecular, {{0, 0, 0x32}, {1, 12, 0x42}, {4, 28, 0x40}}},
        {0x0E, 0, {{0, 0, 0x32}}}, // taken as plain positions
        {0x402 | (1u << 18) | (2u << 20) | (3u << 22),
         0, // sizes 2, 3, 4, 1 for sets 0-3
         {{0, 0, 0x32}, {9, 12, 0x22}, {10, 20, 0x32}, {11, 32, 0x42}, {12, 48, 0x12}}},
        {0x802, 0, {{0, 0, 0x32}, {9, 12, 0x22}, {10, 20, 0x22}, {11, 28, 0x22}, {12, 36, 0x22}}}, // 8 sets: four
        {0x40, vertex_format_flag::kDiffuse, {{3, 0, 0x40}}},                                      // no position
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fvf);
        XboxVertexFormat f;
        DecodeFvf(c.fvf, &f);
        EXPECT_EQ(f.flags, c.flags);
        // Collects the slots a case names, so that the loop after it can require all the others to
        // be empty. A decoder that produced an extra attribute would fail there.
        std::set<uint32_t> listed;
        for (auto [slot, offset, type] : c.slots) {
            listed.insert(slot);
            EXPECT_EQ(f.slots[slot].offset, offset) << slot;
            EXPECT_EQ(f.slots[slot].type, type) << slot;
        }
        for (uint32_t slot = 0; slot < 16; ++slot) {
            if (!listed.count(slot)) {
                EXPECT_EQ(f.slots[slot].type, kXboxVertexTypeNone) << slot;
            }
        }
    }
}

// The Xbox offsets are 0, 12, 18 and 22, while the host offsets are 0, 12, 20 and 24. The three
// shorts gain 2 bytes and the packed normal 8, so a 26-byte source vertex becomes 36 bytes.
TEST(VertexFormats, ConvertedTypesWidenTheHostLayout) {
    XboxVertexFormat f {};
    for (VertexAttributeSlot& slot : f.slots) slot.type = kXboxVertexTypeNone;
    f.slots[0] = {0, 0, 0x32, 0, 0, {}};
    f.slots[2] = {0, 12, 0x31, 0, 0, {}}; // three normalised shorts: 6 bytes, 8 on the host
    f.slots[3] = {0, 18, 0x40, 0, 0, {}};
    f.slots[9] = {0, 22, 0x16, 0, 0, {}};  // a packed normal: 4 bytes, 12 on the host
    f.slots[10] = {1, 0, 0x99, 0, 0, {}};  // not in the table: no element
    f.slots[11] = {16, 0, 0x12, 0, 0, {}}; // past the 16 streams: no element
    VertexLayout layout;
    BuildVertexLayout(f, false, &layout);
    // Slot 10 is the sole user of stream 1, so its unknown type must keep that stream from getting
    // a record at all, not just drop the element.
    ASSERT_EQ(layout.streamCount, 1u);
    const VertexStreamLayout& stream = layout.streams[0];
    EXPECT_EQ(stream.flags, kVertexStreamNeedsConversion);
    EXPECT_EQ(stream.hostOffset, 12u + 8u + 4u + 12u);
    ASSERT_EQ(stream.elementCount, 4u);
    // Conversions are indexed by the element's position within its stream, not by slot. Index 1 is
    // slot 2 here, because slot 1 is empty.
    EXPECT_EQ(stream.conversions[1].xboxType, 0x31u);
    EXPECT_EQ(stream.conversions[1].sourceSize, 6);
    EXPECT_EQ(stream.conversions[1].elementType, kShort4N);
    EXPECT_EQ(stream.conversions[1].hostSize, 8u);
    // Program form: TEXCOORD n for slot n; the elements after the 0x31 one
    // move by 2 against the Xbox layout.
    EXPECT_EQ(Elements(layout), (std::vector<VertexElement> {{0, 0, kFloat3, 0, kTexCoord, 0},
                                                             {0, 12, kShort4N, 0, kTexCoord, 2},
                                                             {0, 20, kD3dColor, 0, kTexCoord, 3},
                                                             {0, 24, kFloat3, 0, kTexCoord, 9},
                                                             kVertexElementEnd}));
    // Unlike the conversions, present is indexed by slot. A slot whose type or stream was rejected
    // counts as absent, so slots 10 and 11 must read 0 although the format described them.
    for (uint32_t slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(layout.present[slot], (slot == 0 || slot == 2 || slot == 3 || slot == 9) ? 1 : 0) << slot;
    }
    // The draw entries read the stream records at fixed offsets.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&layout);
    // Byte 12 must hold the stride of the first stream. Reading through a byte pointer rather than
    // the named member is what makes this fail if a field is moved or resized.
    uint16_t stride;
    std::memcpy(&stride, bytes + 8 + 4, sizeof stride);
    EXPECT_EQ(stride, 36u);
    uint32_t hostSize;
    // Conversion records start at byte 24 and take 16 bytes each, with the host size 12 bytes in.
    // For conversion 1 that is 24 + 16 + 12 = 52, which must hold the 8 bytes of the widened
    // shorts.
    std::memcpy(&hostSize, bytes + 24 + 16 * 1 + 12, sizeof hostSize);
    EXPECT_EQ(hostSize, 8u);
}

// Slot order is deliberately different from stream order: the result must list slots 3, 1, 2, 0.
// Host offsets are repacked from the sizes and not copied, so slot 0 moves from Xbox offset 8 to
// host offset 16, behind the 16 bytes of slot 2, and stream 1 ends at 24.
TEST(VertexFormats, StreamsAreOrderedByStreamThenOffset) {
    XboxVertexFormat f {};
    for (VertexAttributeSlot& slot : f.slots) slot.type = kXboxVertexTypeNone;
    f.slots[0] = {1, 8, 0x22, 0, 0, {}};
    f.slots[1] = {0, 4, 0x12, 0, 0, {}};
    f.slots[2] = {1, 0, 0x42, 0, 0, {}};
    f.slots[3] = {0, 0, 0x40, 0, 0, {}};
    VertexLayout layout;
    BuildVertexLayout(f, true, &layout);
    ASSERT_EQ(layout.streamCount, 2u);
    EXPECT_EQ(layout.streams[0].stream, 0u);
    EXPECT_EQ(layout.streams[0].hostOffset, 8u);
    EXPECT_EQ(layout.streams[1].stream, 1u);
    EXPECT_EQ(layout.streams[1].hostOffset, 24u);
    EXPECT_EQ(Elements(layout), (std::vector<VertexElement> {{0, 0, kD3dColor, 0, kColor, 0},
                                                             {0, 4, kFloat1, 0, kBlendWeight, 0},
                                                             {1, 0, kFloat4, 0, kNormal, 0},
                                                             {1, 16, kFloat2, 0, kPosition, 0},
                                                             kVertexElementEnd}));
}

TEST_F(VertexDeclarations, FixedFunctionAndProgramFormsAreTwoLayouts) {
    VertexLayout* fixedFunction = GetVertexDeclaration(kFvfXyzNormalDiffuseTex1, true);
    VertexLayout* program = GetVertexDeclaration(kFvfXyzNormalDiffuseTex1, false);
    ASSERT_NE(fixedFunction, program);
    // The form is held in the lowest bit of the key. Both forms of one format share the other
    // bits, so without that bit they would collide in the cache.
    EXPECT_EQ(fixedFunction->key ^ program->key, 1u);
    EXPECT_EQ(GetVertexDeclaration(kFvfXyzNormalDiffuseTex1, true), fixedFunction); // cached
    EXPECT_EQ(fixedFunction->elements[1].usage, kNormal);
    EXPECT_EQ(program->elements[1].usage, kTexCoord);
    // The usage index is the slot number, so the normal in slot 2 becomes TEXCOORD 2 even though
    // it is the second element.
    EXPECT_EQ(program->elements[1].usageIndex, 2);
    // An object with the same slots shares the layout; its flags do not count.
    GuestObject object = MakeObject(0);
    DecodeFvf(kFvfXyzNormalDiffuseTex1, object.format);
    // This must come after DecodeFvf, which writes the flags itself. The flags now differ from
    // those of the plain FVF, which is what shows that they stay out of the key.
    object.format->flags = vertex_format_flag::kProgram;
    EXPECT_EQ(GetVertexDeclaration(object.handle, true), fixedFunction);
    // An object outside guest memory reads as a description without slots.
    VertexLayout* nothing = GetVertexDeclaration(0xFFFFFFFF, true);
    EXPECT_EQ(VertexElementCount(nothing->elements), 0u);
}

// A fixed-function declaration must feed all 16 input locations. One real element at location 0
// leaves 15, which are filled with elements that read the default-attribute slot.
TEST_F(VertexDeclarations, FixedFunctionDefaultsFillTheMissingLocations) {
    const VertexElement position[] = {{2, 4, kFloat3, 0, kPosition, 0}, kVertexElementEnd};
    VertexDeclaration* d = GetOrCreateVertexDeclaration(position, kVertexShaderModeFixedFunction);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->resource.kind, GuestResourceKind::VertexDeclaration);
    // This count holds for the first request for this element array. The cache is shared by the
    // tests, and each further request adds a reference, so another test using the same array
    // beforehand would raise it.
    EXPECT_EQ(d->resource.refCount, 2u); // one for the cache, one for the caller
    // The end element is counted here, unlike in VertexElementCount.
    EXPECT_EQ(d->elementCount, 2u);
    ASSERT_EQ(d->inputElementCount, 16u);
    EXPECT_STREQ(d->inputElements[0].semanticName, "POSITION");
    EXPECT_EQ(d->inputElements[0].location, 0u);
    EXPECT_EQ(d->inputElements[0].format, RenderFormat::R32G32B32_FLOAT);
    EXPECT_EQ(d->inputElements[0].slotIndex, 2u);
    EXPECT_EQ(d->inputElements[0].alignedByteOffset, 4u);
    std::set<uint32_t> locations;
    for (uint32_t i = 1; i < 16; ++i) {
        const plume::RenderInputElement& e = d->inputElements[i];
        SCOPED_TRACE(e.semanticName);
        locations.insert(e.location);
        EXPECT_EQ(e.slotIndex, kDefaultAttributeInputSlot);
        EXPECT_EQ(e.alignedByteOffset, 0u);
        EXPECT_EQ(e.format,
                  std::string(e.semanticName) == "NORMAL" ? RenderFormat::R32G32B32_FLOAT : RenderFormat::R32_FLOAT);
    }
    // Fifteen distinct values with lowest 1 and highest 15 can only be 1 to 15, so together these
    // three checks show that no location is missing or bound twice.
    EXPECT_EQ(locations.size(), 15u);
    EXPECT_EQ(*locations.begin(), 1u);
    EXPECT_EQ(*locations.rbegin(), 15u);
    EXPECT_EQ(d->streamUsed[2], 1);
    EXPECT_EQ(d->streamUsed[0] + d->streamUsed[15], 0); // the default stream is not marked
    EXPECT_EQ(FindVertexDeclaration(d->hash), d);
    // An unknown hash gives null; the lookup does not create a declaration.
    EXPECT_EQ(FindVertexDeclaration(d->hash ^ 1), nullptr);
}

TEST_F(VertexDeclarations, HostFormatsUsagesAndLocationsOfEveryElement) {
    // Program form: TEXCOORD n reads location n; formats by element type.
    const VertexElement elements[] = {{0, 0, kFloat4, 0, kTexCoord, 0},   {0, 16, kD3dColor, 0, kTexCoord, 3},
                                      {1, 0, kShort2N, 0, kTexCoord, 9},  {1, 4, kShort4, 0, kTexCoord, 10},
                                      {2, 0, kUByte4N, 0, kTexCoord, 11}, {2, 4, kUDec3, 0, kTexCoord, 12},
                                      {3, 0, kFloat16_4, 0, kColor, 0},   kVertexElementEnd};
    VertexDeclaration* d = GetOrCreateVertexDeclaration(elements, kVertexShaderModeProgram);
    ASSERT_NE(d, nullptr);
    // A type without a host format, kUDec3 here, maps to UNKNOWN. Its element is still emitted
    // with its location, slot and offset, so the indices of the elements after it do not shift.
    const RenderFormat formats[] = {RenderFormat::R32G32B32A32_FLOAT, RenderFormat::B8G8R8A8_UNORM,
                                    RenderFormat::R16G16_SNORM,       RenderFormat::R16G16B16A16_SSCALED,
                                    RenderFormat::R8G8B8A8_UNORM,     RenderFormat::UNKNOWN,
                                    RenderFormat::R16G16B16A16_FLOAT};
    // In the program form just TEXCOORD usages have a location. The COLOR element keeps its place
    // in the list but is marked as not read.
    const uint32_t locations[] = {0, 3, 9, 10, 11, 12, plume::kInputLocationNotRead};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(d->inputElements[i].format, formats[i]) << i;
        EXPECT_EQ(d->inputElements[i].location, locations[i]) << i;
        EXPECT_EQ(d->inputElements[i].slotIndex, elements[i].stream) << i;
        EXPECT_EQ(d->inputElements[i].alignedByteOffset, elements[i].offset) << i;
    }
    // Six of the seven elements occupy a location, which leaves 16 - 6 = 10 to be filled. The
    // COLOR element adds to the count without covering a location, hence 17 in total.
    EXPECT_STREQ(d->inputElements[6].semanticName, "COLOR");
    // The ten program locations no element has read the default stream.
    EXPECT_EQ(d->inputElementCount, 7u + 10u);
    for (uint32_t i = 7; i < d->inputElementCount; ++i) EXPECT_STREQ(d->inputElements[i].semanticName, "TEXCOORD");
    EXPECT_EQ(std::vector<uint8_t>(d->streamUsed, d->streamUsed + 5), (std::vector<uint8_t> {1, 1, 1, 1, 0}));
}

// Every element type's host format (integer types scaled, so a float input
// reads their values; the pipeline builder gives an integer input integers).
TEST_F(VertexDeclarations, EveryElementTypesHostFormat) {
    // The element type doubles as the index into the format table. It is also part of the hashed
    // array, so each pass asks for a declaration of its own.
    for (uint8_t type = 0; type < kElementHostFormats.size(); ++type) {
        const VertexElement elements[] = {{0, 0, type, 0, kTexCoord, 5}, kVertexElementEnd};
        VertexDeclaration* d = GetOrCreateVertexDeclaration(elements, kVertexShaderModeProgram);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->inputElements[0].format, kElementHostFormats[type]) << int(type);
    }
}

// The extra POSITION 2 element is part of the identity of the declaration but gets no host input
// element. Two arrays that differ just in it must therefore stay two records, though their host
// inputs look alike.
TEST_F(VertexDeclarations, PositionIndexTwoCountsButBindsNothing) {
    const VertexElement withIndexTwo[] = {
        {0, 0, kFloat3, 0, kPosition, 0}, {0, 12, kFloat3, 0, kPosition, 2}, kVertexElementEnd};
    const VertexElement without[] = {{0, 0, kFloat3, 0, kPosition, 0}, kVertexElementEnd};
    VertexDeclaration* d = GetOrCreateVertexDeclaration(withIndexTwo, kVertexShaderModeFixedFunction);
    VertexDeclaration* other = GetOrCreateVertexDeclaration(without, kVertexShaderModeFixedFunction);
    ASSERT_NE(d, other); // it is hashed
    // Two elements and the end element.
    EXPECT_EQ(d->elementCount, 3u);
    EXPECT_EQ(d->elements[1].usageIndex, 2);
    ASSERT_EQ(d->inputElementCount, 16u); // POSITION 0 and the 15 defaults only
    for (uint32_t i = 0; i < d->inputElementCount; ++i) {
        EXPECT_FALSE(std::string(d->inputElements[i].semanticName) == "POSITION" &&
                     d->inputElements[i].semanticIndex == 2);
    }
}

// Hashing and comparison stop at the end element. It is recognised by stream 0xFF alone, so the
// odd offset 0x1234 in b makes no difference, and neither does the data behind it.
TEST_F(VertexDeclarations, BytesAfterTheEndElementDoNotCount) {
    const VertexElement a[] = {{0, 0, kFloat4, 0, kPosition, 0}, kVertexElementEnd, {7, 7, 7, 7, 7, 7}};
    VertexElement b[] = {{0, 0, kFloat4, 0, kPosition, 0}, {0xFF, 0x1234, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}};
    VertexDeclaration* first = GetOrCreateVertexDeclaration(a, kVertexShaderModeFixedFunction);
    VertexDeclaration* second = GetOrCreateVertexDeclaration(b, kVertexShaderModeFixedFunction);
    EXPECT_EQ(first, second);
    // One reference for the cache and one for each of the two calls, which shows that the second
    // call found the record and did not build another.
    EXPECT_EQ(first->resource.refCount, 3u);
    // An element of type 17 ends the array as well.
    b[1] = {3, 0, kVertexElementEndType, 0, 0, 0};
    EXPECT_EQ(GetOrCreateVertexDeclaration(b, kVertexShaderModeFixedFunction), first);
}

// Applying compares the layout key with that of the last applied layout and invalidates the
// fixed-function state just when they differ. The first call therefore needs a different layout to
// have been applied before it.
TEST_F(VertexDeclarations, ApplyingQueuesTheDeclarationAndTheDefaultFlags) {
    VertexShaderMode = kVertexShaderModeFixedFunction;
    // The dirty masks are cleared and both valid flags set beforehand, so that any change seen
    // afterwards comes from the call.
    std::memset(VertexConstantDirtyMasks, 0, sizeof VertexConstantDirtyMasks);
    FixedFunctionVariantValid = FixedFunctionConstantsValid = 1;
    ApplyVertexDeclaration(kFvfXyzNormalDiffuseTex1);
    // Slots 0, 2, 3 and 9 are present: their factors are 0, the rest 1.
    const float expected[4][4] = {{0, 1, 0, 0}, {1, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        // Each register holds the factors of four slots, register i covering slots 4i to 4i + 3.
        // Slot 9 is thus component 1 of the third register.
        EXPECT_EQ(std::memcmp(VertexConstantRegisters[kVertexInputDefaultFlagRegister + i], expected[i], 16), 0) << i;
        for (uint32_t mask = 0; mask < 2; ++mask) {
            // Registers 208 to 211 lie in the fourth 64-bit mask word, which starts at 192, so
            // their bits are 16 to 19. Both masks must be marked because the program bank and the
            // fixed-function bank are flushed separately.
            EXPECT_TRUE(VertexConstantDirtyMasks[mask][3] & (uint64_t(1) << (208 + i - 192))) << i;
        }
    }
    // The mask has a bit set for each missing slot: 0xFFFF without 0x020D gives 0xFDF2.
    EXPECT_EQ(MissingAttributeMask, 0xFFFFu & ~((1u << 0) | (1u << 2) | (1u << 3) | (1u << 9)));
    EXPECT_EQ(FixedFunctionVariantValid + FixedFunctionConstantsValid, 0);
    std::vector<RenderCommand> commands = TakeQueuedRenderCommands();
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_EQ(commands[0].type, RenderCommandType::SetVertexDeclaration);
    const VertexDeclaration* declaration = commands[0].setVertexDeclaration.declaration;
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(declaration->elementCount, 5u);
    EXPECT_STREQ(declaration->inputElements[1].semanticName, "NORMAL");

    // The same layout again: the flags stay, nothing is invalidated or marked.
    std::memset(VertexConstantDirtyMasks, 0, sizeof VertexConstantDirtyMasks);
    FixedFunctionVariantValid = FixedFunctionConstantsValid = 1;
    ApplyVertexDeclaration(kFvfXyzNormalDiffuseTex1);
    EXPECT_EQ(FixedFunctionVariantValid + FixedFunctionConstantsValid, 2);
    EXPECT_EQ(VertexConstantDirtyMasks[0][3] | VertexConstantDirtyMasks[1][3], 0u);
    // The declaration is queued again even though the layout is unchanged; just the flag update
    // and the invalidation are skipped.
    EXPECT_EQ(TakeQueuedRenderCommands()[0].setVertexDeclaration.declaration, declaration);

    // In a program mode the program form is applied.
    VertexShaderMode = kVertexShaderModeProgram;
    ApplyVertexDeclaration(kFvfXyzNormalDiffuseTex1);
    const VertexDeclaration* programForm = TakeQueuedRenderCommands()[0].setVertexDeclaration.declaration;
    EXPECT_NE(programForm, declaration);
    // The same slots are present in both forms, so the default factors would come out equal. The
    // form bit in the key is enough to invalidate the state.
    EXPECT_EQ(FixedFunctionVariantValid + FixedFunctionConstantsValid, 0); // another layout key
    EXPECT_STREQ(programForm->inputElements[1].semanticName, "TEXCOORD");
    // The mode is a global that the fixture does not reset, so it is put back for the tests that
    // follow.
    VertexShaderMode = kVertexShaderModeFixedFunction;
}

// Threads race to create and find the same layouts and declarations. Agreement is checked by
// pointer, so two threads that each built a record for the same request would be caught even if
// the contents matched.
TEST_F(VertexDeclarations, ConcurrentLookupsAgree) {
    constexpr int kThreads = 4, kRounds = 300;
    std::vector<GuestObject> objects;
    for (uint32_t i = 0; i < 8; ++i) {
        GuestObject object = MakeObject();
        SetSlot(object.format, 0, 0, 0, 0x32);
        // The second attribute sits in a different slot for each object, 3 to 10, which gives each
        // object a layout key of its own.
        SetSlot(object.format, 3 + i, 0, 12, 0x40);
        objects.push_back(object);
    }
    // Every thread makes the same requests (object and FVF handles, both
    // forms, all modes) at once; each must meet the same records.
    std::vector<std::vector<const void*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // The two bits at 16 vary the size of texture set 0, so different rounds ask for
                // different layouts. Round 6 uses FVF 0x20102 in the fixed-function form with mode
                // value 0; round 7 uses the handle of object 7 in the program form with mode value
                // 1.
                const uint32_t fvf = 0x102 | (uint32_t(round % 4) << 16);
                const uint32_t handle = round % 2 ? objects[round % objects.size()].handle : fvf;
                VertexLayout* layout = GetVertexDeclaration(handle, round % 3 == 0);
                VertexDeclaration* d = GetOrCreateVertexDeclaration(layout->elements, round % 3);
                seen[t].push_back(layout);
                seen[t].push_back(d);
                // The guard keeps a failed creation from being dereferenced on a worker thread.
                // The null is recorded and reported by the checks after the join.
                seen[t].push_back(d ? FindVertexDeclaration(d->hash) : nullptr);
            }
        });
    }
    // All threads must have finished before the results are read, as the vectors are not locked.
    for (std::thread& thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << t;
    // Results come in threes: layout, declaration, lookup by hash. Starting at 1 and stepping by 3
    // visits each declaration, with its lookup result right behind it.
    for (size_t i = 1; i < seen[0].size(); i += 3) {
        ASSERT_NE(seen[0][i], nullptr);
        EXPECT_EQ(seen[0][i + 1], seen[0][i]);
    }
}
