// A swap chain on a real SDL window (under Xvfb): frames are acquired, drawn,
// presented, the window is resized and the screen is photographed.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "support/process_probe.h"
#include "vulkan_fixture.h"

using namespace plume;

namespace {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    uint32_t at(int x, int y) const {
        size_t i = (size_t(y) * width + x) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

// The whole X screen through ImageMagick's import, as a binary PPM.
bool TakeScreenshot(const std::filesystem::path& path, Screenshot* shot) {
    if (RunOnPipe({"/usr/bin/import", "-window", "root", "-depth", "8", "ppm:" + path.string()}).exitCode != 0) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    file >> magic >> shot->width >> shot->height >> maxValue;
    file.get();
    if (magic != "P6" || maxValue != 255 || shot->width <= 0) return false;
    shot->rgb.resize(size_t(shot->width) * shot->height * 3);
    file.read(reinterpret_cast<char*>(shot->rgb.data()), shot->rgb.size());
    return bool(file);
}

class WindowFixture : public VulkanFixture {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run on an X server)";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("plume window test", 40, 30, 320, 240,
                                  SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        VulkanFixture::SetUp();
        if (HasFatalFailure()) return;
        acquired = device->createCommandSemaphore();
        rendered = device->createCommandSemaphore();
    }

    void TearDown() override {
        if (!window) return;
        if (device) device->waitIdle();
        framebuffers.clear();
        swapChain.reset();
        acquired.reset();
        rendered.reset();
        VulkanFixture::TearDown();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // One frame: the left half cleared to one colour, the right half to another.
    void PresentFrame(RenderColor left, RenderColor right) {
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index));
        RenderTexture* texture = swapChain->getTexture(index);
        ASSERT_NE(texture, nullptr);
        auto& framebuffer = framebuffers[texture];
        if (!framebuffer) {
            const RenderTexture* colors[] = {texture};
            framebuffer = device->createFramebuffer({colors, 1});
        }
        ASSERT_NE(framebuffer, nullptr);
        int32_t width = int32_t(swapChain->getWidth()), height = int32_t(swapChain->getHeight());
        commandList->begin();
        commandList->barriers(RenderBarrierStage::GRAPHICS,
                              RenderTextureBarrier {texture, RenderTextureLayout::COLOR_WRITE});
        commandList->setFramebuffer(framebuffer.get());
        RenderRect leftRect {0, 0, width / 2, height}, rightRect {width / 2, 0, width, height};
        commandList->clearColor(0, left, &leftRect, 1);
        commandList->clearColor(0, right, &rightRect, 1);
        commandList->barriers(RenderBarrierStage::GRAPHICS,
                              RenderTextureBarrier {texture, RenderTextureLayout::PRESENT});
        commandList->end();
        RenderCommandSemaphore* waits[] = {acquired.get()};
        RenderCommandSemaphore* signals[] = {rendered.get()};
        const RenderCommandList* lists[] = {commandList.get()};
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        EXPECT_TRUE(swapChain->present(index, signals, 1));
        queue->waitForCommandFence(fence.get());
    }

    // Presents the frame until the screen shows it (the X server draws it a
    // moment later), then checks both halves of the window.
    void ExpectOnScreen(RenderColor left, RenderColor right, uint32_t leftRgb, uint32_t rightRgb, const char* name) {
        auto path = std::filesystem::path(TW_TEST_BINARY_DIR) / "tests" / "plume" / name;
        Screenshot shot;
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        int width = int(swapChain->getWidth()), height = int(swapChain->getHeight());
        for (int attempt = 0; attempt < 20; ++attempt) {
            PresentFrame(left, right);
            SDL_PumpEvents();
            ASSERT_TRUE(TakeScreenshot(path, &shot)) << "import failed";
            if (shot.at(x + width / 4, y + height / 2) == leftRgb &&
                shot.at(x + width * 3 / 4, y + height / 2) == rightRgb) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(shot.at(x + width / 4, y + height / 2), leftRgb);
        EXPECT_EQ(shot.at(x + width * 3 / 4, y + height / 2), rightRgb);
        EXPECT_EQ(shot.at(x + 2, y + 2), leftRgb) << "the left half reaches the window's corner";
        EXPECT_EQ(shot.at(x + width - 3, y + height - 3), rightRgb);
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::unique_ptr<RenderCommandSemaphore> acquired;
    std::unique_ptr<RenderCommandSemaphore> rendered;
    std::map<RenderTexture*, std::unique_ptr<RenderFramebuffer>> framebuffers;
};

} // namespace

TEST_F(WindowFixture, PresentsResizesAndShowsTheColours) {
    swapChain = queue->createSwapChain({window, RenderFormat::B8G8R8A8_UNORM, 2, false, 1});
    ASSERT_NE(swapChain, nullptr);
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_GE(swapChain->getTextureCount(), 2u);
    EXPECT_EQ(swapChain->getWindow(), window);
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_EQ(swapChain->getPresentMode(), RenderPresentMode::FIFO);

    ExpectOnScreen({1, 0, 0, 1}, {0, 0, 1, 1}, 0xFF0000, 0x0000FF, "window_before_resize.ppm");

    // Resize: the swap chain notices and is rebuilt at the new size.
    SDL_SetWindowSize(window, 400, 300);
    for (int i = 0; i < 100 && !swapChain->needsResize(); ++i) {
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(swapChain->needsResize());
    framebuffers.clear();
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 400u);
    EXPECT_EQ(swapChain->getHeight(), 300u);
    EXPECT_FALSE(swapChain->needsResize());
    ExpectOnScreen({0, 1, 0, 1}, {1, 1, 0, 1}, 0x00FF00, 0xFFFF00, "window_after_resize.ppm");

    // Turning vsync off asks for another present mode, which a rebuild applies.
    swapChain->setVsyncEnabled(false);
    if (swapChain->isPresentModeSupported(RenderPresentMode::IMMEDIATE)) {
        EXPECT_TRUE(swapChain->needsResize());
        framebuffers.clear();
        ASSERT_TRUE(swapChain->resize());
        EXPECT_EQ(swapChain->getPresentMode(), RenderPresentMode::IMMEDIATE);
        PresentFrame({0, 0, 0, 1}, {1, 1, 1, 1});
    }
    // An unsupported mode is not taken.
    swapChain->setPresentMode(static_cast<RenderPresentMode>(9));
    EXPECT_NE(swapChain->getPresentMode(), static_cast<RenderPresentMode>(9));
}

// Under a bare X server a full-screen window's drawable size and its
// surface's extent need not agree; the swap chain must still count as fitting
// once it was built for the window, or every frame rebuilds it.
TEST_F(WindowFixture, AFullScreenWindowKeepsItsSwapChainFrameAfterFrame) {
    // At the screen's corner, where SDL places a full-screen window (the
    // screenshot looks for it there).
    SDL_SetWindowPosition(window, 0, 0);
    SDL_PumpEvents();
    ASSERT_EQ(SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP), 0) << SDL_GetError();
    SDL_PumpEvents();
    swapChain = queue->createSwapChain({window, RenderFormat::B8G8R8A8_UNORM, 2, false, 1});
    ASSERT_NE(swapChain, nullptr);
    // The window manager-less server may still be applying the full-screen
    // size: rebuild while the window is settling, as the render thread does.
    int rebuilds = 0;
    for (int frame = 0; frame < 200 && rebuilds < 50; ++frame) {
        SDL_PumpEvents();
        if (swapChain->needsResize()) {
            framebuffers.clear();
            ASSERT_TRUE(swapChain->resize());
            ++rebuilds;
            frame = 0;
            continue;
        }
        if (frame >= 20) break;
        PresentFrame({0, 0, 1, 1}, {1, 0, 0, 1});
    }
    // At most once, for a window whose size really changed: the images
    // follow the surface's extent, not SDL's idea of the window.
    EXPECT_LE(rebuilds, 1) << "the swap chain was rebuilt frame after frame";
    for (int frame = 0; frame < 20; ++frame) {
        PresentFrame({0, 0, 1, 1}, {1, 0, 0, 1});
        SDL_PumpEvents();
        ASSERT_FALSE(swapChain->needsResize()) << "frame " << frame;
    }
    int drawableWidth = 0, drawableHeight = 0;
    SDL_Vulkan_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    SCOPED_TRACE(testing::Message() << "drawable " << drawableWidth << "x" << drawableHeight << ", images "
                                    << swapChain->getWidth() << "x" << swapChain->getHeight());
    ExpectOnScreen({0, 0, 1, 1}, {1, 0, 0, 1}, 0x0000FF, 0xFF0000, "window_full_screen.ppm");
}

TEST_F(WindowFixture, SwapChainNeedsAVulkanWindow) {
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain, nullptr);
    Error error;
    EXPECT_EQ(queue->createSwapChain({plain, RenderFormat::B8G8R8A8_UNORM, 2, false, 1}, &error), nullptr);
    EXPECT_EQ(error.Message().rfind("Swap chain: SDL_Vulkan_CreateSurface failed: ", 0), 0u) << error.Message();
    SDL_DestroyWindow(plain);
}
