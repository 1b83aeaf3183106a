// Descriptor tables change from any thread while command lists read them
// without a lock: a reader sees an entry either as it was or as it became,
// never the view of one with the dimension or layout of the other.
#include <atomic>
#include <chrono>
#include <thread>

#include "plume/vulkan/vulkan_backend.h"
#include "vulkan_fixture.h"

using namespace plume;

TEST_F(VulkanFixture, TableEntriesChangingWhileReadAreNeverTorn) {
    RenderDescriptorRange range {RenderDescriptorRangeType::TEXTURE, 8, 0};
    auto set = device->createDescriptorSet({&range, 1, true});
    auto first = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    auto second = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    ASSERT_TRUE(set && first && second);
    RenderTextureViewDesc arrayView;
    arrayView.dimension = RenderTextureViewDimension::TEXTURE_2D_ARRAY;
    auto secondArray = second->createTextureView(arrayView);
    ASSERT_NE(secondArray, nullptr);
    auto* table = static_cast<VulkanDescriptorSet*>(set.get());
    const VkImageView firstView = static_cast<VulkanTexture*>(first.get())->defaultView;
    const VkImageView secondView = static_cast<VulkanTextureView*>(secondArray.get())->vk;

    // The two states of entry 5: a 2D view read in shader-read layout, and an
    // array view of another texture read in the general layout.
    set->setTexture(5, first.get(), RenderTextureLayout::SHADER_READ);
    std::atomic<bool> stop {false};
    std::atomic<uint64_t> writes {0};
    std::thread writer([&] {
        for (uint64_t i = 0; !stop; ++i) {
            if (i % 2) {
                set->setTexture(5, first.get(), RenderTextureLayout::SHADER_READ);
            } else {
                set->setTexture(5, second.get(), RenderTextureLayout::GENERAL, secondArray.get());
            }
            writes.store(i + 1, std::memory_order_relaxed);
        }
    });
    // Read while the writer runs: until it has rewritten the entry many times
    // and both states were read (or a few seconds passed on a machine too
    // loaded to interleave them).
    while (writes.load(std::memory_order_relaxed) < 100) std::this_thread::yield();
    const uint64_t startWrites = writes.load(std::memory_order_relaxed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    uint64_t torn = 0, seenFirst = 0, seenSecond = 0;
    for (uint64_t reads = 0;; ++reads) {
        VulkanDescriptorSet::Entry entry = table->get(5);
        if (entry.view == firstView && entry.dimension == RenderTextureViewDimension::TEXTURE_2D &&
            entry.layout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
            ++seenFirst;
        } else if (entry.view == secondView && entry.dimension == RenderTextureViewDimension::TEXTURE_2D_ARRAY &&
                   entry.layout == VK_IMAGE_LAYOUT_GENERAL) {
            ++seenSecond;
        } else {
            ++torn;
        }
        if (reads % 1024 == 0 &&
            ((reads >= 1'000'000 && writes.load(std::memory_order_relaxed) > startWrites + 100'000 && seenFirst &&
              seenSecond) ||
             std::chrono::steady_clock::now() > deadline)) {
            break;
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_GT(seenFirst, 0u);
    EXPECT_GT(seenSecond, 0u) << "the writer never got in between the reads";
    // Out of range: empty, and writes there are ignored.
    set->setTexture(8, first.get(), RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(table->get(8).view, VK_NULL_HANDLE);
}
