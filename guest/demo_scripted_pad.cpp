#include "guest/demo_scripted_pad.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "base/log.h"
#include "base/main_thread_queue.h"
#include "guest/demo_layout.h"
#include "guest/demo_split_screen.h"
#include "guest/virtual_gamepad.h"
#include "runtime/guest_memory.h"

namespace {

// A wired Xbox 360 pad's ids, under a name of our own.
constexpr uint16_t kVendor = 0x045E;
constexpr uint16_t kProduct = 0x028E;
constexpr const char* kName = "Tarnwick Scripted Pad";

enum class Stage : int {
    Idle,
    Attaching,      // the attach task is posted
    WaitingForPort, // attached; A goes down once the input code has opened the pad
    APressed,       // until port 1 reads A
    StickPushed,    // A released, left stick up, until port 1 reads it
    Detaching,      // detach posted, until port 1 reads neutral
    Done,
};

std::atomic<Stage> CurrentStage {Stage::Idle};
std::atomic<bool> TaskPending {false};
bool KeptAttached = false; // the game-loop thread's

// Main thread only.
SDL_Joystick* Joystick = nullptr;
SDL_JoystickID Id = -1;

int OnRumble(void*, Uint16 low, Uint16 high) {
    LogInfo("Demo", "Scripted pad rumble: low {} high {}", low, high);
    return 0;
}

int OnLight(void*, Uint8 red, Uint8 green, Uint8 blue) {
    LogInfo("Demo", "Scripted pad light: ({}, {}, {})", red, green, blue);
    return 0;
}

void Attach() {
    const SDL_VirtualJoystickDesc desc = VirtualGamepadDesc(kVendor, kProduct, kName, nullptr, &OnRumble, &OnLight);
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    Joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!Joystick) {
        LogError("Demo", "The scripted pad could not be attached: {}", SDL_GetError());
        CurrentStage = Stage::Done;
        return;
    }
    Id = SDL_JoystickInstanceID(Joystick);
    LogInfo("Demo", "Scripted pad attached");
    CurrentStage = Stage::WaitingForPort;
}

void PressAOnceOpened() {
    if (!SDL_GameControllerFromInstanceID(Id)) return; // the input code has not opened it yet
    SDL_JoystickSetVirtualButton(Joystick, SDL_CONTROLLER_BUTTON_A, 1);
    LogInfo("Demo", "Scripted pad: A down");
    CurrentStage = Stage::APressed;
}

void PushLeftStickUp() {
    SDL_JoystickSetVirtualButton(Joystick, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualAxis(Joystick, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
    LogInfo("Demo", "Scripted pad: A up, left stick up");
    CurrentStage = Stage::StickPushed;
}

void Detach() {
    SDL_JoystickClose(Joystick);
    Joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == Id) SDL_JoystickDetachVirtual(i);
    LogInfo("Demo", "Scripted pad detached");
    CurrentStage = Stage::Detaching;
}

// Posts `step` unless a step is still waiting for the main thread.
void PostStep(void (*step)()) {
    if (TaskPending.exchange(true)) return;
    PostMainThreadTask(TheMainThreadQueue(), [step] {
        step();
        TaskPending = false;
    });
}

bool Neutral(const XboxInputState& s) {
    XboxInputState neutral {};
    neutral.packetNumber = s.packetNumber;
    return std::memcmp(&s, &neutral, sizeof s) == 0;
}

} // namespace

void StartScriptedPad() {
    CurrentStage = Stage::Attaching;
    PostStep(&Attach);
}

void StepScriptedPad(const XboxInputState& port1) {
    switch (CurrentStage.load()) {
    case Stage::WaitingForPort: PostStep(&PressAOnceOpened); break;
    case Stage::APressed:
        if (port1.analog[kXboxA] == 255) PostStep(&PushLeftStickUp);
        break;
    case Stage::StickPushed:
        if (port1.leftY == 32767 && !KeptAttached) PostStep(&Detach);
        break;
    case Stage::Detaching:
        if (!TaskPending && Neutral(port1)) {
            LogInfo("Demo", "Port 1 reads neutral after the detach");
            CurrentStage = Stage::Done;
        }
        break;
    case Stage::Idle:
    case Stage::Attaching:
    case Stage::Done: break;
    }
}

bool ScriptedPadDone() {
    return CurrentStage.load() == Stage::Done;
}

bool ScriptedPadOpened() {
    const Stage stage = CurrentStage.load();
    return stage >= Stage::APressed && stage != Stage::Done;
}

void KeepScriptedPadAttached(bool keep) {
    KeptAttached = keep;
}

// ------------------------------------------------------------ split screen

namespace {

enum class PadStage : int {
    Idle,
    Attaching,     // the attach task is posted
    WaitingOpen,   // attached; until the input code has opened it
    Opened,        // on its port; the script starts once every pad is
    StickPushed,   // until the player's marker arrived
    StickFreed,    // until the port reads the stick at rest
    ButtonPressed, // until the port reads the script's next button
    ButtonFreed,   // until the port reads it up
    Done,
};

struct ScriptedPad {
    std::atomic<PadStage> stage {PadStage::Idle};
    std::atomic<uint32_t> press {0}; // the button of the script being pressed
    // Main thread only.
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
};

constexpr uint32_t kMaxPads = 4;
ScriptedPad Pads[kMaxPads];
uint32_t PadCount = 0;       // game-loop thread
bool PadHookPresses = false; // game-loop thread
std::atomic<bool> PadTaskPending {false};
constexpr int16_t kAtRest = 8000;
constexpr uint32_t kMaxPresses = 2;

struct PadScript {
    SDL_GameControllerAxis axis;
    Sint16 value;
    // Buttons pressed one after another once the stick is at rest; the
    // second list only with the per-player hooks' presses.
    SDL_GameControllerButton presses[kMaxPresses];
    SDL_GameControllerButton hookPresses[kMaxPresses];
};
constexpr SDL_GameControllerButton kNone = SDL_CONTROLLER_BUTTON_INVALID;
constexpr PadScript kPadScripts[kMaxPads] = {
    {SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX, {kNone, kNone}, {SDL_CONTROLLER_BUTTON_X, kNone}},
    {SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MAX, {kNone, kNone}, {kNone, kNone}},
    {SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MIN, {SDL_CONTROLLER_BUTTON_A, kNone}, {kNone, kNone}},
    {SDL_CONTROLLER_AXIS_LEFTY,
     SDL_JOYSTICK_AXIS_MIN,
     {kNone, kNone},
     {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_B}}};

// Pad k's press number `n` (0-based), kNone past its script.
SDL_GameControllerButton PressOf(uint32_t k, uint32_t n) {
    const PadScript& script = kPadScripts[k];
    const SDL_GameControllerButton(&presses)[kMaxPresses] = PadHookPresses ? script.hookPresses : script.presses;
    return n < kMaxPresses ? presses[n] : kNone;
}

const char* ButtonName(SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "A";
    case SDL_CONTROLLER_BUTTON_B: return "B";
    case SDL_CONTROLLER_BUTTON_X: return "X";
    case SDL_CONTROLLER_BUTTON_START: return "Start";
    default: return "?";
    }
}

// Whether the port reads `button` down.
bool PortShows(const XboxInputState& port, SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return port.analog[kXboxA] == 255;
    case SDL_CONTROLLER_BUTTON_B: return port.analog[kXboxB] == 255;
    case SDL_CONTROLLER_BUTTON_X: return port.analog[kXboxX] == 255;
    case SDL_CONTROLLER_BUTTON_START: return (port.buttons & kXboxStart) != 0;
    default: return false;
    }
}

// Whether the port reads `button` all the way up.
bool PortShowsUp(const XboxInputState& port, SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return port.analog[kXboxA] == 0;
    case SDL_CONTROLLER_BUTTON_B: return port.analog[kXboxB] == 0;
    case SDL_CONTROLLER_BUTTON_X: return port.analog[kXboxX] == 0;
    case SDL_CONTROLLER_BUTTON_START: return (port.buttons & kXboxStart) == 0;
    default: return true;
    }
}

// Posts `task` for pad `k` unless a task is still waiting for the main thread.
void PostPadTask(uint32_t k, void (*task)(uint32_t)) {
    if (PadTaskPending.exchange(true)) return;
    PostMainThreadTask(TheMainThreadQueue(), [k, task] {
        task(k);
        PadTaskPending = false;
    });
}

void AttachPad(uint32_t k) {
    const std::string name = fmt::format("Tarnwick Scripted Pad {}", k + 1);
    const SDL_VirtualJoystickDesc desc =
        VirtualGamepadDesc(kVendor, kProduct, name.c_str(), nullptr, &OnRumble, &OnLight);
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ScriptedPad& pad = Pads[k];
    pad.joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!pad.joystick) {
        LogError("Demo", "Scripted pad {} could not be attached: {}", k + 1, SDL_GetError());
        pad.stage = PadStage::Done;
        return;
    }
    pad.id = SDL_JoystickInstanceID(pad.joystick);
    pad.stage = PadStage::WaitingOpen;
}

void CheckPadOpened(uint32_t k) {
    if (!SDL_GameControllerFromInstanceID(Pads[k].id)) return;
    LogInfo("Demo", "Scripted pad {} attached on port {}", k + 1, k + 1);
    Pads[k].stage = PadStage::Opened;
}

void PushPadStick(uint32_t k) {
    SDL_JoystickSetVirtualAxis(Pads[k].joystick, kPadScripts[k].axis, kPadScripts[k].value);
    LogInfo("Demo", "Scripted pad {}: left stick pushed", k + 1);
    Pads[k].stage = PadStage::StickPushed;
}

void FreePadStick(uint32_t k) {
    SDL_JoystickSetVirtualAxis(Pads[k].joystick, kPadScripts[k].axis, 0);
    Pads[k].stage = PadStage::StickFreed;
}

// The button of the press under way (the script's list as read on the
// game-loop thread when the task was posted).
std::atomic<SDL_GameControllerButton> PressButtons[kMaxPads];

void PressPadButton(uint32_t k) {
    const SDL_GameControllerButton button = PressButtons[k].load();
    SDL_JoystickSetVirtualButton(Pads[k].joystick, button, 1);
    LogInfo("Demo", "Scripted pad {}: {} down", k + 1, ButtonName(button));
    Pads[k].stage = PadStage::ButtonPressed;
}

void FreePadButton(uint32_t k) {
    SDL_JoystickSetVirtualButton(Pads[k].joystick, PressButtons[k].load(), 0);
    Pads[k].stage = PadStage::ButtonFreed;
}

// The pad's next press, or the end of its script.
void NextPress(uint32_t k) {
    const SDL_GameControllerButton button = PressOf(k, Pads[k].press.load());
    if (button == kNone) {
        Pads[k].stage = PadStage::Done;
        return;
    }
    PressButtons[k] = button;
    PostPadTask(k, &PressPadButton);
}

XboxInputState PortState(const uint8_t* base, uint32_t k) {
    XboxInputState state;
    std::memcpy(&state, base + demo::kPortStates + demo::kPortStateSize * k, sizeof state);
    return state;
}

} // namespace

void StartScriptedPads(uint32_t count, bool hookPresses) {
    PadCount = std::min(count, kMaxPads);
    PadHookPresses = hookPresses;
}

void StepScriptedPads(const uint8_t* base) {
    if (PadTaskPending) return;
    // Attach the pads in order, each once the one before is on its port.
    for (uint32_t k = 0; k < PadCount; ++k) {
        switch (Pads[k].stage.load()) {
        case PadStage::Idle:
            Pads[k].stage = PadStage::Attaching;
            PostPadTask(k, &AttachPad);
            return;
        case PadStage::Attaching: return;
        case PadStage::WaitingOpen: PostPadTask(k, &CheckPadOpened); return;
        default: break;
        }
    }
    for (uint32_t k = 0; k < PadCount && !PadTaskPending; ++k) {
        const XboxInputState port = PortState(base, k);
        switch (Pads[k].stage.load()) {
        case PadStage::Opened: PostPadTask(k, &PushPadStick); break;
        case PadStage::StickPushed:
            if (DemoMarkerArrived(base, k)) PostPadTask(k, &FreePadStick);
            break;
        case PadStage::StickFreed:
            if (std::abs(port.leftX) < kAtRest && std::abs(port.leftY) < kAtRest) NextPress(k);
            break;
        case PadStage::ButtonPressed:
            if (PortShows(port, PressButtons[k].load())) PostPadTask(k, &FreePadButton);
            break;
        case PadStage::ButtonFreed:
            if (PortShowsUp(port, PressButtons[k].load())) {
                LogInfo("Demo", "Scripted pad {}: {} up", k + 1, ButtonName(PressButtons[k].load()));
                Pads[k].press = Pads[k].press.load() + 1;
                NextPress(k);
            }
            break;
        case PadStage::Idle:
        case PadStage::Attaching:
        case PadStage::WaitingOpen:
        case PadStage::Done: break;
        }
    }
}

bool ScriptedPadsDone() {
    for (uint32_t k = 0; k < PadCount; ++k)
        if (Pads[k].stage.load() != PadStage::Done) return false;
    return PadCount > 0;
}
