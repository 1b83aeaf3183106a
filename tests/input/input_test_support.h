// What the input tests share: settings and input words back at their start
// values, and virtual SDL gamepads whose rumble and lights the tests watch.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/main_thread_queue.h"
#include "config/config.h"
#include "guest/virtual_gamepad.h"
#include "input/controller_lights.h"
#include "input/gamepads.h"
#include "input/input.h"
#include "input/input_state.h"
#include "input/keyboard_port.h"
#include "input/player_slots.h"
#include "window/game_window.h"

// Every setting at its default and the input words at their start values;
// the window focused, so reads are not neutral unless a test says so.
inline void ResetInputWords() {
    for (IConfigDef* def : ConfigDefinitions) def->ResetToDefault();
    input::KeyboardPort = 1;
    input::ControlGaugeAutoFill = false;
    input::BlastGaugeAutoFill = false;
    input::InputDeviceKind.lastDevice = 0;
    input::InputDeviceKind.lastGamepad = 0;
    input::LastLoggedGamepadType = 0;
    input::SetKeyboardStateSource(nullptr);
    PlayerCreateKind = 0;
    GameWindow::WindowFocused = true;
    GameWindow::UiWantsCursor = false;
    GameWindow::SpanningAllDisplays = false;
}

// Tasks waiting in the main-thread queue.
inline size_t PendingMainThreadTasks() {
    MainThreadQueue& queue = TheMainThreadQueue();
    std::lock_guard lock(queue.mutex);
    return queue.pending.size();
}

// One pass of the main thread as the event loop makes it: SDL's events (each
// through the event watches as SDL adds it), then input::Poll.
inline void PumpAndPoll() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    input::Poll();
}

// A virtual SDL gamepad with every button and axis SDL2 names. Its rumble
// and light requests are recorded as SDL hands them to the device.
class VirtualPad {
public:
    static constexpr uint16_t kXboxVendor = 0x045E, kXbox360Product = 0x028E;
    static constexpr uint16_t kSonyVendor = 0x054C, kDualSenseProduct = 0x0CE6;

    // Attaches the device; with `touchpad`, a mapping that adds SDL's touchpad
    // button (the automatic mapping of a virtual device ends at paddle 4).
    VirtualPad(uint16_t vendor, uint16_t product, std::string name, bool touchpad = false) : name_(std::move(name)) {
        const SDL_VirtualJoystickDesc desc =
            VirtualGamepadDesc(vendor, product, name_.c_str(), this, &VirtualPad::OnRumble, &VirtualPad::OnLed);
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) throw std::runtime_error(std::string("SDL_JoystickAttachVirtualEx: ") + SDL_GetError());
        if (touchpad) AddTouchpadMapping(index);
        id_ = SDL_JoystickGetDeviceInstanceID(index);
        joystick_ = SDL_JoystickOpen(index);
        if (!joystick_) throw std::runtime_error(std::string("SDL_JoystickOpen: ") + SDL_GetError());
        // Triggers at rest, as on a real pad (a virtual axis starts at 0,
        // which SDL reads as a half-pressed trigger).
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, INT16_MIN);
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, INT16_MIN);
    }
    ~VirtualPad() { Detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // Removes the device; SDL reports it gone at the next pump.
    void Detach() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }

    // New values reach SDL's gamepad (and its events) at the next pump.
    void SetButton(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    }
    void SetAxis(SDL_GameControllerAxis axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    // A press and release, pumped: activity that makes the pad active.
    void Tap(SDL_GameControllerButton button) {
        SetButton(button, true);
        PumpAndPoll();
        SetButton(button, false);
        PumpAndPoll();
    }

    uint32_t id() const { return static_cast<uint32_t>(id_); }
    const std::string& name() const { return name_; }
    // The port whose record holds this pad, 0 for none.
    uint32_t Port() const {
        for (uint32_t p = 0; p < input::kPortCount; ++p)
            if (input::PadPortRecords[p].gamepad && input::PadPortRecords[p].joystickId == id()) return p + 1;
        return 0;
    }
    std::vector<std::pair<uint16_t, uint16_t>> rumbles;
    std::vector<input::LightColour> lights;

private:
    static int OnRumble(void* self, uint16_t low, uint16_t high) {
        static_cast<VirtualPad*>(self)->rumbles.emplace_back(low, high);
        return 0;
    }
    static int OnLed(void* self, uint8_t red, uint8_t green, uint8_t blue) {
        static_cast<VirtualPad*>(self)->lights.push_back({red, green, blue});
        return 0;
    }
    void AddTouchpadMapping(int index) {
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
        std::string mapping = std::string(guid) + "," + name_ +
                              ",a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                              "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,"
                              "misc1:b15,paddle1:b16,paddle2:b17,paddle3:b18,paddle4:b19,touchpad:b20,"
                              "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
        if (SDL_GameControllerAddMapping(mapping.c_str()) < 0)
            throw std::runtime_error(std::string("SDL_GameControllerAddMapping: ") + SDL_GetError());
    }

    std::string name_;
    SDL_JoystickID id_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};
