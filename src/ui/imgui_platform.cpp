/*
 * Feeds SDL input to ImGui. Between frames, ImGuiPlatformHandleEvent gathers mouse, button, wheel
 * and key events in gInput, while text and focus changes go straight to ImGui's IO;
 * ImGuiPlatformNewFrame then copies the gathered state into the IO and clears the per-frame parts.
 * ImGuiPlatformInit needs a current ImGui context and must come first, as it sets the key map, the
 * clipboard functions and the event handler. MapMouseToRender is separate arithmetic that touches
 * none of this state.
 */
#include "ui/imgui_platform.h"

#include <array>
#include <cfloat>
#include <string>

#include "base/main_thread_queue.h"
#include "os/os.h"
#include "window/ui_event_queue.h"

namespace {

constexpr const char* kBackendName = "tarnwick_sdl2_events";
constexpr double kFirstFrameSeconds = 1.0 / 60.0;
// The library refuses a frame without time.
constexpr double kMinFrameSeconds = 1e-6;
constexpr double kNsPerSecond = 1e9;
constexpr size_t kKeyCount = sizeof(ImGuiIO::KeysDown) / sizeof(bool);
// KeysDown is indexed directly by scancode, so a smaller array would leave some keys without a
// slot.
static_assert(kKeyCount >= SDL_NUM_SCANCODES, "every SDL scancode has a key slot");

// The library's navigation and editing keys by SDL scancode.
// clang-format off
constexpr SDL_Scancode kKeyMap[] = {
    SDL_SCANCODE_TAB,    SDL_SCANCODE_LEFT,     SDL_SCANCODE_RIGHT,     SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN,
    SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_HOME,      SDL_SCANCODE_END,    SDL_SCANCODE_INSERT,
    SDL_SCANCODE_DELETE, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_SPACE,    SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE,
    SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_A,      SDL_SCANCODE_C,         SDL_SCANCODE_V,      SDL_SCANCODE_X,
    SDL_SCANCODE_Y,      SDL_SCANCODE_Z,
};
// clang-format on
static_assert(std::size(kKeyMap) == ImGuiKey_COUNT, "one scancode per ImGui key");

// What the events since the last frame left, on the UI-frame thread.
struct PlatformInput {
    // -FLT_MAX on both axes is ImGui's mark for no mouse position.
    ImVec2 mouse {-FLT_MAX, -FLT_MAX};
    std::array<bool, ImGuiMouseButton_COUNT> buttonDown {};
    std::array<bool, ImGuiMouseButton_COUNT> buttonPressed {}; // went down since the last frame
    std::array<bool, kKeyCount> keyDown {};
    std::array<bool, kKeyCount> keyPressed {};
    float wheel = 0.0f, wheelH = 0.0f;
    uint16_t modifiers = 0;
    // Zero means that no frame has run yet; the first one then takes kFirstFrameSeconds as its
    // length.
    int64_t lastFrameNs = 0;
};

PlatformInput gInput;
std::string gClipboard;

// SDL's buttons 1-5 (left, middle, right, X1, X2) as the library numbers
// them; -1 for others.
int ButtonIndex(uint8_t button) {
    // SDL numbers middle 2 and right 3, ImGui right 1 and middle 2, so subtracting one would swap
    // the two.
    switch (button) {
    case SDL_BUTTON_LEFT: return ImGuiMouseButton_Left;
    case SDL_BUTTON_RIGHT: return ImGuiMouseButton_Right;
    case SDL_BUTTON_MIDDLE: return ImGuiMouseButton_Middle;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

void OnButton(const SDL_MouseButtonEvent& event, bool down) {
    // The click carries its own position, so it lands in the right place even without a motion
    // event before it.
    gInput.mouse = ImVec2(static_cast<float>(event.x), static_cast<float>(event.y));
    const int index = ButtonIndex(event.button);
    if (index < 0) return;
    gInput.buttonDown[index] = down;
    if (down) gInput.buttonPressed[index] = true;
}

void OnKey(const SDL_KeyboardEvent& event, bool down) {
    gInput.modifiers = event.keysym.mod;
    const SDL_Scancode key = event.keysym.scancode;
    if (key < 0 || static_cast<size_t>(key) >= kKeyCount) return;
    gInput.keyDown[key] = down;
    if (down) gInput.keyPressed[key] = true;
}

void OnWheel(const SDL_MouseWheelEvent& event) {
    // SDL negates the amounts when the direction is flipped; this turns them back. Amounts add up
    // until the next frame, so steps of 1 and 2 give 3.
    const float flip = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    gInput.wheel += flip * static_cast<float>(event.y);
    gInput.wheelH += flip * static_cast<float>(event.x);
}

void OnWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_LEAVE: gInput.mouse = ImVec2(-FLT_MAX, -FLT_MAX); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: ImGui::GetIO().AddFocusEvent(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: ImGui::GetIO().AddFocusEvent(false); break;
    default: break;
    }
}

const char* GetClipboard(void*) {
    // The pointer holds only until gClipboard next changes.
    return gClipboard.c_str();
}

// Kept for pasting into the UI; the system's clipboard is set by the main
// thread.
void SetClipboard(void*, const char* text) {
    gClipboard = text ? text : "";
    // The task runs later, so it owns a copy of the text and does not read gClipboard from another
    // thread.
    PostMainThreadTask(TheMainThreadQueue(), [copy = gClipboard] { SDL_SetClipboardText(copy.c_str()); });
}

void HandleQueuedEvent(const SDL_Event& event) {
    ImGuiPlatformHandleEvent(event);
}

} // namespace

void ImGuiPlatformInit() {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = kBackendName;
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = kKeyMap[key];
    io.SetClipboardTextFn = &SetClipboard;
    io.GetClipboardTextFn = &GetClipboard;
    io.ClipboardUserData = nullptr;
    // Clears held keys and the frame time left by an earlier run before new events can arrive.
    gInput = PlatformInput {};
    SetUiPlatformEventHandler(&HandleQueuedEvent);
}

void ImGuiPlatformShutdown() {
    // The handler goes first, so that no queued event is written into the state cleared below.
    SetUiPlatformEventHandler(nullptr);
    gInput = PlatformInput {};
    gClipboard.clear();
}

void ImGuiPlatformHandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        gInput.mouse = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN: OnButton(event.button, true); break;
    case SDL_MOUSEBUTTONUP: OnButton(event.button, false); break;
    case SDL_MOUSEWHEEL: OnWheel(event.wheel); break;
    case SDL_KEYDOWN: OnKey(event.key, true); break;
    case SDL_KEYUP: OnKey(event.key, false); break;
    case SDL_TEXTINPUT: ImGui::GetIO().AddInputCharactersUTF8(event.text.text); break;
    case SDL_WINDOWEVENT: OnWindowEvent(event.window); break;
    default: break; // game controllers stay with the input code
    }
}

void ImGuiPlatformNewFrame() {
    ImGuiIO& io = ImGui::GetIO();
    const int64_t now = os::MonotonicNs();
    const double seconds =
        gInput.lastFrameNs ? static_cast<double>(now - gInput.lastFrameNs) / kNsPerSecond : kFirstFrameSeconds;
    // Two frames with the same clock reading give 0 seconds, which is raised to 1e-6.
    io.DeltaTime = static_cast<float>(seconds > kMinFrameSeconds ? seconds : kMinFrameSeconds);
    gInput.lastFrameNs = now;

    io.MousePos = gInput.mouse;
    for (size_t i = 0; i < gInput.buttonDown.size(); ++i) {
        // A press and release between two frames leaves buttonDown false but buttonPressed true:
        // the button reads as down for this frame and up in the next, so a fast click is not lost.
        // Keys below work the same way.
        io.MouseDown[i] = gInput.buttonDown[i] || gInput.buttonPressed[i];
        gInput.buttonPressed[i] = false;
    }
    io.MouseWheel = gInput.wheel;
    io.MouseWheelH = gInput.wheelH;
    // The wheel is a movement, not a position; without the reset the UI would go on scrolling.
    gInput.wheel = gInput.wheelH = 0.0f;
    for (size_t i = 0; i < kKeyCount; ++i) {
        io.KeysDown[i] = gInput.keyDown[i] || gInput.keyPressed[i];
        gInput.keyPressed[i] = false;
    }
    io.KeyShift = (gInput.modifiers & KMOD_SHIFT) != 0;
    io.KeyCtrl = (gInput.modifiers & KMOD_CTRL) != 0;
    io.KeyAlt = (gInput.modifiers & KMOD_ALT) != 0;
    io.KeySuper = (gInput.modifiers & KMOD_GUI) != 0;
}

// Scales each axis from window to swap chain units, then takes off half the margin around the
// centred render area. With window 1280, swap chain 2560 and render 1920, x = 640 becomes 1280 -
// 320 = 960, the middle of the render area.
ImVec2 MapMouseToRender(ImVec2 position, const UiMouseMapping& m) {
    auto map = [](float value, float window, float swapChain, float render) {
        // The no-mouse mark must pass unchanged: scaling could turn it into infinity or an
        // ordinary-looking number.
        if (value == -FLT_MAX) return value;
        // A window size of zero gives scale 1 in place of a division by zero.
        const float scale = window > 0.0f ? swapChain / window : 1.0f;
        return value * scale - (swapChain - render) * 0.5f;
    };
    return ImVec2(map(position.x, m.windowWidth, m.swapChainWidth, m.renderWidth),
                  map(position.y, m.windowHeight, m.swapChainHeight, m.renderHeight));
}

const char* ImGuiPlatformClipboardText() {
    return gClipboard.c_str();
}
