// A preloaded library (LD_PRELOAD) that counts the Vulkan calls a program
// makes through the loader's exported functions, for the frame-loop
// benchmark (frame_loop_bench.sh): the objects a frame creates, the swap
// chains made, the queue idle waits, the time from exec to the first present
// (10 ms resolution: the kernel's start time is in clock ticks) and the
// resident memory after a given number of presents. Each call is passed on
// unchanged to the next definition of the function (the loader).
//
// Environment:
//   TW_VK_COUNTS_OUT   file the figures are written to (one "name value"
//                      line each), rewritten after every present and at exit
//   TW_VK_STEADY_FROM  presents after which calls also count as "steady."
//   TW_VK_RSS_AT       presents (comma-separated) after which the resident
//                      set is noted as "rss_kib.N"; with it, the resident
//                      set after the last present is noted as "rss_kib.last"
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

namespace {

#define TW_COUNTED_CALLS(X)                                                                                            \
    X(vkCreateSwapchainKHR)                                                                                            \
    X(vkQueueWaitIdle)                                                                                                 \
    X(vkDeviceWaitIdle)                                                                                                \
    X(vkCreateGraphicsPipelines)                                                                                       \
    X(vkCreateRenderPass)                                                                                              \
    X(vkCreateFramebuffer)                                                                                             \
    X(vkCreateImage)                                                                                                   \
    X(vkCreateImageView)                                                                                               \
    X(vkCreateBuffer)                                                                                                  \
    X(vkAllocateMemory)                                                                                                \
    X(vkCreateSampler)                                                                                                 \
    X(vkCreateShaderModule)                                                                                            \
    X(vkCreateDescriptorPool)                                                                                          \
    X(vkAllocateDescriptorSets)                                                                                        \
    X(vkQueuePresentKHR)

enum Call {
#define TW_ENUM(name) k_##name,
    TW_COUNTED_CALLS(TW_ENUM)
#undef TW_ENUM
        kCallCount
};

constexpr const char* kCallNames[] = {
#define TW_NAME(name) #name,
    TW_COUNTED_CALLS(TW_NAME)
#undef TW_NAME
};
static_assert(std::size(kCallNames) == kCallCount);

struct Counters {
    std::atomic<uint64_t> total[kCallCount] {};
    std::atomic<uint64_t> steady[kCallCount] {};
    std::atomic<uint64_t> presents {0};
    std::atomic<int64_t> firstPresentNs {0};
    double firstPresentSinceExecMs = 0;
    uint64_t steadyFrom = UINT64_MAX;
    std::vector<uint64_t> rssAt;
    std::vector<std::pair<uint64_t, uint64_t>> rssNoted; // presents, KiB
    std::atomic<uint64_t> rssLast {0};
    std::mutex writeLock;
    const char* out = nullptr;
};

Counters& State() {
    static Counters* counters = [] {
        auto* c = new Counters;
        c->out = std::getenv("TW_VK_COUNTS_OUT");
        if (const char* from = std::getenv("TW_VK_STEADY_FROM")) c->steadyFrom = std::strtoull(from, nullptr, 10);
        if (const char* at = std::getenv("TW_VK_RSS_AT")) {
            for (const char* p = at; *p;) {
                char* end = nullptr;
                uint64_t n = std::strtoull(p, &end, 10);
                if (end == p) break;
                c->rssAt.push_back(n);
                p = *end == ',' ? end + 1 : end;
            }
        }
        return c;
    }();
    return *counters;
}

int64_t MonotonicNs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Milliseconds since the process was started (its exec), from the start time
// the kernel keeps (clock ticks since boot) and the boot-time clock now.
double MsSinceExec() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char* p = std::strrchr(text, ')');
    if (!p) return -1;
    // Field 22 (starttime) is the 20th after the closing parenthesis of the name.
    unsigned long long start = 0;
    for (int field = 0; field < 20 && p; ++field) p = std::strchr(p + 1, ' ');
    if (!p || std::sscanf(p + 1, "%llu", &start) != 1) return -1;
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double startMs = 1000.0 * static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - startMs;
}

uint64_t ResidentKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) / 1024 : 0;
}

void Write() {
    Counters& c = State();
    if (!c.out) return;
    std::lock_guard lock(c.writeLock);
    std::string text;
    for (int i = 0; i < kCallCount; ++i) {
        text += std::string(kCallNames[i]) + " " + std::to_string(c.total[i].load()) + "\n";
        text += std::string("steady.") + kCallNames[i] + " " + std::to_string(c.steady[i].load()) + "\n";
    }
    text += "first_present_ms_since_exec " + std::to_string(c.firstPresentSinceExecMs) + "\n";
    for (auto [presents, kib] : c.rssNoted)
        text += "rss_kib." + std::to_string(presents) + " " + std::to_string(kib) + "\n";
    if (!c.rssAt.empty()) text += "rss_kib.last " + std::to_string(c.rssLast.load()) + "\n";
    const std::string temporary = std::string(c.out) + ".part";
    if (FILE* f = std::fopen(temporary.c_str(), "w")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::rename(temporary.c_str(), c.out);
    }
}

void Count(Call call) {
    Counters& c = State();
    c.total[call].fetch_add(1, std::memory_order_relaxed);
    if (c.presents.load(std::memory_order_relaxed) >= c.steadyFrom)
        c.steady[call].fetch_add(1, std::memory_order_relaxed);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// At exit, from a process that used Vulkan at all (children and helpers
// that inherit the preload leave the file alone).
struct WriteAtExit {
    ~WriteAtExit() {
        Counters& c = State();
        for (const auto& count : c.total) {
            if (count.load() != 0) {
                Write();
                return;
            }
        }
    }
} writeAtExit;

} // namespace

#define TW_FORWARD(name, params, args)                                                                                 \
    extern "C" VKAPI_ATTR VkResult VKAPI_CALL name params {                                                            \
        Count(k_##name);                                                                                               \
        static const auto next = Next<PFN_##name>(#name);                                                              \
        return next args;                                                                                              \
    }

TW_FORWARD(vkCreateSwapchainKHR,
           (VkDevice d, const VkSwapchainCreateInfoKHR* i, const VkAllocationCallbacks* a, VkSwapchainKHR* o),
           (d, i, a, o))
TW_FORWARD(vkQueueWaitIdle, (VkQueue q), (q))
TW_FORWARD(vkDeviceWaitIdle, (VkDevice d), (d))
TW_FORWARD(vkCreateGraphicsPipelines,
           (VkDevice d, VkPipelineCache c, uint32_t n, const VkGraphicsPipelineCreateInfo* i,
            const VkAllocationCallbacks* a, VkPipeline* o),
           (d, c, n, i, a, o))
TW_FORWARD(vkCreateRenderPass,
           (VkDevice d, const VkRenderPassCreateInfo* i, const VkAllocationCallbacks* a, VkRenderPass* o), (d, i, a, o))
TW_FORWARD(vkCreateFramebuffer,
           (VkDevice d, const VkFramebufferCreateInfo* i, const VkAllocationCallbacks* a, VkFramebuffer* o),
           (d, i, a, o))
TW_FORWARD(vkCreateImage, (VkDevice d, const VkImageCreateInfo* i, const VkAllocationCallbacks* a, VkImage* o),
           (d, i, a, o))
TW_FORWARD(vkCreateImageView,
           (VkDevice d, const VkImageViewCreateInfo* i, const VkAllocationCallbacks* a, VkImageView* o), (d, i, a, o))
TW_FORWARD(vkCreateBuffer, (VkDevice d, const VkBufferCreateInfo* i, const VkAllocationCallbacks* a, VkBuffer* o),
           (d, i, a, o))
TW_FORWARD(vkAllocateMemory,
           (VkDevice d, const VkMemoryAllocateInfo* i, const VkAllocationCallbacks* a, VkDeviceMemory* o), (d, i, a, o))
TW_FORWARD(vkCreateSampler, (VkDevice d, const VkSamplerCreateInfo* i, const VkAllocationCallbacks* a, VkSampler* o),
           (d, i, a, o))
TW_FORWARD(vkCreateShaderModule,
           (VkDevice d, const VkShaderModuleCreateInfo* i, const VkAllocationCallbacks* a, VkShaderModule* o),
           (d, i, a, o))
TW_FORWARD(vkCreateDescriptorPool,
           (VkDevice d, const VkDescriptorPoolCreateInfo* i, const VkAllocationCallbacks* a, VkDescriptorPool* o),
           (d, i, a, o))
TW_FORWARD(vkAllocateDescriptorSets, (VkDevice d, const VkDescriptorSetAllocateInfo* i, VkDescriptorSet* o), (d, i, o))

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* info) {
    static const auto next = Next<PFN_vkQueuePresentKHR>("vkQueuePresentKHR");
    Count(k_vkQueuePresentKHR);
    const VkResult result = next(queue, info);
    Counters& c = State();
    int64_t none = 0;
    if (c.firstPresentNs.compare_exchange_strong(none, MonotonicNs())) c.firstPresentSinceExecMs = MsSinceExec();
    const uint64_t presents = c.presents.fetch_add(1) + 1;
    if (!c.rssAt.empty()) c.rssLast.store(ResidentKiB());
    for (uint64_t at : c.rssAt) {
        if (at != presents) continue;
        std::lock_guard lock(c.writeLock);
        c.rssNoted.emplace_back(presents, ResidentKiB());
    }
    // After every present: the program may end without running destructors.
    Write();
    return result;
}
