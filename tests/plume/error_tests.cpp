// How the kit reports failures: Vulkan results by name, failed calls that run
// out of memory on the real driver, requests the kit refuses before Vulkan
// would reject them (the validation layer stays silent), and one log line per
// failure.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "plume/vulkan/vulkan_backend.h"
#include "support/address_space_limit.h"
#include "support/log_capture.h"
#include "vulkan_fixture.h"

using namespace plume;
using render_setup::CreatePipelineLayout;
using render_setup::PipelineDesc;

namespace {

TEST(VkResultNames, NamesEveryResultAndNumbersUnknownOnes) {
    struct Case {
        VkResult result;
        const char* name;
    };
    // Unknown values are expected as signed decimal text. VK_RESULT_MAX_ENUM is 0x7FFFFFFF, a
    // placeholder that sizes the enum and not a result, so it too comes out as a number.
    const Case cases[] = {
        {VK_SUCCESS, "VK_SUCCESS"},
        {VK_NOT_READY, "VK_NOT_READY"},
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {VK_ERROR_DEVICE_LOST, "VK_ERROR_DEVICE_LOST"},
        {VK_ERROR_FORMAT_NOT_SUPPORTED, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
        {VK_SUBOPTIMAL_KHR, "VK_SUBOPTIMAL_KHR"},
        {VK_ERROR_OUT_OF_DATE_KHR, "VK_ERROR_OUT_OF_DATE_KHR"},
        // An alias spelling has the value of the core name.
        {VK_ERROR_FRAGMENTATION_EXT, "VK_ERROR_FRAGMENTATION"},
        {VK_ERROR_COMPRESSION_EXHAUSTED_EXT, "VK_ERROR_COMPRESSION_EXHAUSTED_EXT"},
        {static_cast<VkResult>(-12345), "-12345"},
        {VK_RESULT_MAX_ENUM, "2147483647"},
    };
    for (const Case& c : cases) EXPECT_EQ(VkResultName(c.result), c.name) << static_cast<int>(c.result);
}

TEST(VkResultNames, AFailedCallBecomesAnErrorWithItsResult) {
    Error error;
    // Returns false although it did its work: the value stands for the failed call, so a caller
    // can return it directly.
    EXPECT_FALSE(SetVkError(&error, "vkCreateGraphicsPipelines", VK_ERROR_OUT_OF_DEVICE_MEMORY));
    EXPECT_EQ(error.Message(), "vkCreateGraphicsPipelines failed: VK_ERROR_OUT_OF_DEVICE_MEMORY");
    EXPECT_TRUE(error.HasCode());
    EXPECT_EQ(error.Code(), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_FALSE(SetVkError(nullptr, "vkQueueSubmit", VK_ERROR_DEVICE_LOST));
}

// Without any Vulkan driver the factory names the call that failed. Runs in a
// fresh process, as the loader must not have found the real driver yet.
void CreateWithoutDriver() {
    // The Vulkan loader takes its driver list from these variables; VK_DRIVER_FILES replaces the
    // older VK_ICD_FILENAMES, and setting both covers loaders that know just one. They have to be
    // set before the factory first touches the loader.
    setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
    setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
    Error error;
    auto renderInterface = VulkanInterfaceFactory({}, &error);
    // The parent test matches this line on stderr; the exit code separately tells it that no
    // interface was made and that the result code was right.
    std::fprintf(stderr, "factory: %s\n", error.Message().c_str());
    std::exit(renderInterface == nullptr && error.Code() == VK_ERROR_INCOMPATIBLE_DRIVER ? 0 : 1);
}

TEST(VulkanInterfaceErrors, NoDriverNamesTheFailedCall) {
    // The threadsafe style starts the test binary again for the child instead of merely forking,
    // so the child's loader has no driver left from earlier tests in this process. googletest
    // restores the flag after the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateWithoutDriver(), testing::ExitedWithCode(0),
                "factory: Vulkan: vkCreateInstance failed: VK_ERROR_INCOMPATIBLE_DRIVER");
}

// Runs in a fresh process (the address-space limit stays there); prints what
// the kit said and exits with 0 when both creates failed naming the call and
// the result, and the only messages from Vulkan were the driver's own reports
// of that result.
void CreateWithoutMemory(RenderDevice* device, std::mutex* messagesMutex, const std::vector<std::string>* problems) {
    // Room for the kit's small allocations, not for large driver memory: a
    // request that is valid (within the heap the device reports) but fails at
    // run time.
    LimitAddressSpace(64ull << 20);
    Error bufferError, textureError;
    // The limit is 64 MiB, well below this 1 GiB buffer and the 512 MiB texture after it (16384 x
    // 8192 x 4 bytes), so there is no address space for either.
    auto buffer = device->createBuffer(RenderBufferDesc::UploadBuffer(1ull << 30), &bufferError);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(16384, 8192, 1, RenderFormat::R8G8B8A8_UNORM),
                                         &textureError);
    std::fprintf(stderr, "buffer: %s\ntexture: %s\n", bufferError.Message().c_str(), textureError.Message().c_str());
    bool failedRight = !buffer && !texture && bufferError.Code() == VK_ERROR_OUT_OF_DEVICE_MEMORY &&
                       textureError.Code() == VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // The message list belongs to the fixture and is read under its mutex. std::exit below does
    // not unwind the stack, so the lock stays held and the fixture's TearDown does not run in the
    // child.
    std::lock_guard lock(*messagesMutex);
    for (const std::string& problem : *problems) {
        // Mesa's drivers report their own out-of-memory results through the
        // debug messenger too; anything else is a validation message.
        if (problem != "VK_ERROR_OUT_OF_DEVICE_MEMORY") {
            std::fprintf(stderr, "validation: %s\n", problem.c_str());
            failedRight = false;
        }
    }
    std::exit(failedRight ? 0 : 1);
}

// The child runs this test again from SetUp, so it has its own device and message list; the
// lowered limit ends with it and the parent keeps its full address space.
TEST_F(VulkanFixture, RunningOutOfMemoryNamesTheCallAndTheResult) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is a regular expression, hence the escaped parentheses. 1073741824 is 1 << 30, and
    // the newline between the two messages demands that they come out back to back.
    EXPECT_EXIT(CreateWithoutMemory(device.get(), &messagesMutex, &problems), testing::ExitedWithCode(0),
                "buffer: Buffer of 1073741824 bytes: vkAllocateMemory failed: VK_ERROR_OUT_OF_DEVICE_MEMORY\n"
                "texture: Texture 16384x8192x1 R8G8B8A8_UNORM \\(1 levels, 1 layers\\): "
                "vkAllocateMemory failed: VK_ERROR_OUT_OF_DEVICE_MEMORY");
}

// Adds a vertex shader and a pipeline layout, the valid parts from which the pipeline cases start,
// so that each of those is refused for the one thing it changes.
class RefusalFixture : public VulkanFixture {
protected:
    void SetUp() override {
        VulkanFixture::SetUp();
        // An ASSERT that fails in the base SetUp just leaves that function; without this check the
        // lines below would go on to use a device that may not exist.
        if (HasFatalFailure()) return;
        vs = MakeShader("float4 main(uint id : SV_VertexID) : SV_Position { return float4(id, 0, 0, 1); }", "vs_6_0",
                        "main");
        layout = CreatePipelineLayout(*device, 0, {});
        ASSERT_TRUE(vs && layout);
    }
    void TearDown() override {
        // Objects made from the device are released before the base class takes its own things
        // down, since Vulkan requires a device's children to be destroyed before the device.
        vs.reset();
        layout.reset();
        VulkanFixture::TearDown();
    }

    std::unique_ptr<RenderShader> vs;
    std::unique_ptr<RenderPipelineLayout> layout;
};

// Requests that Vulkan would reject (or that the device cannot meet) are
// refused by the kit with a reason, before any Vulkan call could trip the
// validation layer (the fixture fails on any of its messages).
TEST_F(RefusalFixture, InvalidRequestsAreRefusedWithAReason) {
    // Valid in itself: the view and framebuffer cases need a real texture that was not made as a
    // colour target.
    auto sampled = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    ASSERT_NE(sampled, nullptr);
    // The limits the messages quote are the device's.
    auto* vulkan = static_cast<VulkanDevice*>(device.get());
    uint64_t heapBytes = vulkan->memoryProperties.memoryHeaps[0].size;
    // The expected message quotes the size of heap 0, which is certain to be the right one when
    // there is no other.
    ASSERT_EQ(vulkan->memoryProperties.memoryHeapCount, 1u) << "the software rasteriser has one heap";
    // Makes sure that heapBytes + 4096 trips the heap check and not the one for the largest
    // buffer, which has a message of its own.
    ASSERT_LE(heapBytes + 4096, vulkan->maxBufferSize) << "a buffer can be larger than the heap";
    uint32_t maxWidth = vulkan->properties.limits.maxImageDimension2D;
    VkImageFormatProperties rgba32Limits;
    ASSERT_EQ(vkGetPhysicalDeviceImageFormatProperties(
                  vulkan->physicalDevice, VK_FORMAT_R32G32B32A32_SFLOAT, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                  VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, 0,
                  &rgba32Limits),
              VK_SUCCESS);
    uint32_t side = rgba32Limits.maxExtent.width;
    // A texel of four 32-bit floats takes 16 bytes. The cast has to come before the
    // multiplication: a side of 16384 gives 4294967296, which would wrap to 0 in 32 bits.
    uint64_t squareBytes = uint64_t(side) * side * 16;
    // If this did not hold, the square would be within the limit and its case would no longer test
    // the size check.
    ASSERT_GT(squareBytes, rgba32Limits.maxResourceSize) << "the largest square texture is too large for one texture";
    struct Case {
        const char* name;
        // Called twice for each case, once with an Error and once with null, so it has to build
        // its request afresh or leave it unchanged.
        std::function<bool(Error*)> create; // true when the object was made
        std::string message;                // the whole Error message
    };
    // The description is captured by value: it is a parameter of the helper and gone by the time
    // the loop calls the returned function.
    auto texture = [&](RenderTextureDesc desc) {
        return [this, desc](Error* e) { return device->createTexture(desc, e) != nullptr; };
    };
    auto buffer = [&](RenderBufferDesc desc) {
        return [this, desc](Error* e) { return device->createBuffer(desc, e) != nullptr; };
    };
    auto sampler = [&](RenderSamplerDesc desc) {
        return [this, desc](Error* e) { return device->createSampler(desc, e) != nullptr; };
    };
    auto pipeline = [&](std::function<void(RenderGraphicsPipelineDesc&)> change) {
        return [this, change](Error* e) {
            // Built anew on each call, so the change is applied to a fresh description in the
            // second run too.
            RenderGraphicsPipelineDesc desc =
                PipelineDesc(layout.get(), vs.get(), nullptr, RenderFormat::R8G8B8A8_UNORM);
            change(desc);
            return device->createGraphicsPipeline(desc, e) != nullptr;
        };
    };
    RenderTextureDesc cube = RenderTextureDesc::Texture2D(8, 4, 1, RenderFormat::R8G8B8A8_UNORM);
    cube.arraySize = 6;
    cube.flags = RenderTextureFlag::CUBE;
    RenderSamplerDesc badFilter;
    badFilter.minFilter = static_cast<RenderFilter>(7);
    RenderSamplerDesc emptyLod;
    emptyLod.minLOD = 4.0f;
    emptyLod.maxLOD = 1.0f;
    const RenderPushConstantRange oddRange {0, 0, 0, 3, RenderShaderStageFlag::VERTEX};
    RenderTextureViewDesc otherFormat;
    // Both formats take 4 bytes per texel, so the refusal expected below is stricter than a
    // comparison of sizes.
    otherFormat.format = RenderFormat::R32_FLOAT;
    const uint32_t notSpirv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const RenderTexture* notATarget[] = {sampled.get()};

    // Messages are compared whole, down to the numbers, so those that depend on the device are
    // formatted from the limits read above. The mip case counts 4, 2, 1: three levels, so five are
    // too many.
    const Case cases[] = {
        {"unknown format", texture(RenderTextureDesc::Texture2D(8, 8, 1, static_cast<RenderFormat>(200))),
         "Texture 8x8x1 UNKNOWN (1 levels, 1 layers): unknown render format 200"},
        {"BC1 render target", texture(RenderTextureDesc::ColorTarget(8, 8, RenderFormat::BC1_UNORM)),
         "Texture 8x8x1 BC1_UNORM (1 levels, 1 layers): the format cannot be used with these flags: "
         "vkGetPhysicalDeviceImageFormatProperties failed: VK_ERROR_FORMAT_NOT_SUPPORTED"},
        {"too wide", texture(RenderTextureDesc::Texture2D(maxWidth * 2, 1, 1, RenderFormat::R8_UNORM)),
         fmt::format("Texture {}x1x1 R8_UNORM (1 levels, 1 layers): larger than the {}x{}x1 the device allows for "
                     "this format",
                     maxWidth * 2, maxWidth, maxWidth)},
        {"too many bytes", texture(RenderTextureDesc::Texture2D(side, side, 1, RenderFormat::R32G32B32A32_FLOAT)),
         fmt::format("Texture {}x{}x1 R32G32B32A32_FLOAT (1 levels, 1 layers): {} bytes are more than the {} the "
                     "device allows for one texture",
                     side, side, squareBytes, rgba32Limits.maxResourceSize)},
        {"too many mips", texture(RenderTextureDesc::Texture2D(4, 4, 5, RenderFormat::R8G8B8A8_UNORM)),
         "Texture 4x4x1 R8G8B8A8_UNORM (5 levels, 1 layers): 5 mip levels are more than the 3 its size allows"},
        {"cube of oblong faces", texture(cube),
         "Texture 8x4x1 R8G8B8A8_UNORM (1 levels, 6 layers): a cube texture needs square 2D faces and at least 6 "
         "layers"},
        {"buffer larger than the heap", buffer(RenderBufferDesc::UploadBuffer(heapBytes + 4096)),
         fmt::format("Buffer of {0} bytes: {0} bytes do not fit in the memory heap of {1} bytes", heapBytes + 4096,
                     heapBytes)},
        {"buffer larger than any", buffer(RenderBufferDesc::UploadBuffer(vulkan->maxBufferSize + 1)),
         fmt::format("Buffer of {} bytes: larger than the device's largest buffer of {} bytes",
                     vulkan->maxBufferSize + 1, vulkan->maxBufferSize)},
        {"empty buffer", buffer(RenderBufferDesc::UploadBuffer(0)), "Buffer of 0 bytes: a buffer needs a size"},
        {"unknown heap", buffer({64, static_cast<RenderHeapType>(9), RenderBufferFlag::NONE}),
         "Buffer of 64 bytes: heap type 9 is not a known code"},
        {"unknown filter", sampler(badFilter), "Sampler: minification filter 7 is not a known code"},
        {"empty detail range", sampler(emptyLod), "Sampler: the level-of-detail range 4..1 is empty"},
        {"unknown blend factor", pipeline([](RenderGraphicsPipelineDesc& d) {
             // Vulkan uses the factor while blending is on, so the case turns it on first.
             d.renderTargetBlend[0].blendEnabled = true;
             d.renderTargetBlend[0].srcBlend = static_cast<RenderBlend>(12);
         }),
         "Graphics pipeline: blend factor 12 is not a known code"},
        {"unknown topology",
         pipeline([](RenderGraphicsPipelineDesc& d) { d.primitiveTopology = static_cast<RenderPrimitiveTopology>(9); }),
         "Graphics pipeline: topology 9 is not a known code"},
        {"colour target of a depth format",
         pipeline([](RenderGraphicsPipelineDesc& d) { d.renderTargetFormat[0] = RenderFormat::D32_FLOAT; }),
         "Graphics pipeline: render target 0 has format 32, not a colour format"},
        {"no vertex shader", pipeline([](RenderGraphicsPipelineDesc& d) { d.vertexShader = nullptr; }),
         "Graphics pipeline: a graphics pipeline needs a layout and a vertex shader"},
        {"push constants of 3 bytes",
         [&](Error* e) {
             RenderPipelineLayoutDesc desc;
             desc.pushConstantRanges = &oddRange;
             desc.pushConstantRangesCount = 1;
             return device->createPipelineLayout(desc, e) != nullptr;
         },
         "Pipeline layout: push-constant range 0 (3 bytes at 0) is not a non-empty run of whole words"},
        {"view of another format", [&](Error* e) { return sampled->createTextureView(otherFormat, e) != nullptr; },
         "Texture view: format R32_FLOAT cannot view a texture of format R8G8B8A8_UNORM"},
        {"framebuffer of a sampled texture",
         [&](Error* e) {
             return device->createFramebuffer({notATarget, 1}, e) != nullptr;
         },
         "Framebuffer: the colour attachment is not a 2D texture made as a colour target"},
        {"DXIL shader",
         [&](Error* e) {
             return device->createShader(notSpirv, sizeof(notSpirv), "main", RenderShaderFormat::DXIL, e) != nullptr;
         },
         "Shader: the Vulkan back end takes SPIR-V only"},
        {"not SPIR-V",
         [&](Error* e) {
             // The same words as in the DXIL case, now under the accepted format, so the check of
             // the first word is reached. That word is 1, hence 0x00000001 in the message.
             return device->createShader(notSpirv, sizeof(notSpirv), "main", RenderShaderFormat::SPIRV, e) != nullptr;
         },
         "Shader: the code is not SPIR-V (first word 0x00000001)"},
        {"no queries", [&](Error* e) { return device->createQueryPool(0, e) != nullptr; }, "Query pool: no queries"},
        {"pool of an unknown heap",
         [&](Error* e) {
             // Zero is as unknown as the 9 used above: a zeroed description does not stand for
             // some default heap.
             return device->createPool({static_cast<RenderHeapType>(0), 0, 0, 0}, e) != nullptr;
         },
         "Memory pool: heap type 0 is not a known code"},
        {"queue of an unknown type",
         [&](Error* e) { return device->createCommandQueue(static_cast<RenderCommandListType>(9), e) != nullptr; },
         "Command queue: queue type 9 is not a known code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Error for each case, so a create that fails without filling it cannot pass on the
        // text of the one before.
        Error error;
        EXPECT_FALSE(c.create(&error));
        EXPECT_EQ(error.Message(), c.message);
        // The same refusal without an Error to fill.
        EXPECT_FALSE(c.create(nullptr));
    }
}

// The kit writes a failure to the log once, with the text the caller gets,
// whether or not the caller takes the Error.
TEST_F(VulkanFixture, AFailureIsLoggedOnceWithTheErrorsText) {
    RenderTextureDesc desc = RenderTextureDesc::ColorTarget(8, 8, RenderFormat::BC1_UNORM);
    Error error;
    std::string withError = CaptureLog([&] { EXPECT_EQ(device->createTexture(desc, &error), nullptr); });
    // The whole captured log is compared, so a second line from a lower layer would fail the test
    // just as a missing one would.
    EXPECT_EQ(withError, "[VulkanTexture] " + error.Message() + "\n");
    std::string withoutError = CaptureLog([&] { EXPECT_EQ(device->createTexture(desc), nullptr); });
    EXPECT_EQ(withoutError, withError);
}

} // namespace
