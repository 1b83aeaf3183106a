#include "guest/demo_scripted_pad.h"

#include <atomic>
#include <cstring>

#include <SDL.h>

#include "base/log.h"
#include "base/main_thread_queue.h"
#include "guest/virtual_gamepad.h"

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
