/*
 * Answers the game's controller calls for reading, rumble and opening. GetState starts from a
 * cleared record, takes the port's entry from one PadSnapshot, lets MapGamepad fill the record
 * through the port's bindings and stick settings, merges the keyboard and copies the result out.
 * SetState touches no gamepad itself: it copies the motor speeds and posts a task, because the
 * gamepad records are handled on the main thread. The hooks at the end pass guest calls to these
 * two, and XInputOpen hands the game the port numbers as handles.
 */
#include "input/controller_ports.h"

#include <algorithm>
#include <cstring>

#include <SDL.h>

#include "base/main_thread_queue.h"
#include "config/config.h"
#include "input/gamepads.h"
#include "input/input_state.h"
#include "input/keyboard_port.h"
#include "input/pad_snapshot.h"
#include "input/stick_response.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "window/game_window.h"

namespace input {

// clang-format off
const std::array<PadBindingRow, 4> PadBindingRows = {{
    {&Config::Pad1P_A, &Config::Pad1P_B, &Config::Pad1P_X, &Config::Pad1P_Y, &Config::Pad1P_LeftTrigger,
     &Config::Pad1P_RightTrigger, &Config::Pad1P_Start, &Config::Pad1P_Back, &Config::Pad1P_DPadUp,
     &Config::Pad1P_DPadDown, &Config::Pad1P_DPadLeft, &Config::Pad1P_DPadRight, &Config::Pad1P_White,
     &Config::Pad1P_Black, &Config::Pad1P_LeftThumb, &Config::Pad1P_RightThumb},
    {&Config::Pad2P_A, &Config::Pad2P_B, &Config::Pad2P_X, &Config::Pad2P_Y, &Config::Pad2P_LeftTrigger,
     &Config::Pad2P_RightTrigger, &Config::Pad2P_Start, &Config::Pad2P_Back, &Config::Pad2P_DPadUp,
     &Config::Pad2P_DPadDown, &Config::Pad2P_DPadLeft, &Config::Pad2P_DPadRight, &Config::Pad2P_White,
     &Config::Pad2P_Black, &Config::Pad2P_LeftThumb, &Config::Pad2P_RightThumb},
    {&Config::Pad3P_A, &Config::Pad3P_B, &Config::Pad3P_X, &Config::Pad3P_Y, &Config::Pad3P_LeftTrigger,
     &Config::Pad3P_RightTrigger, &Config::Pad3P_Start, &Config::Pad3P_Back, &Config::Pad3P_DPadUp,
     &Config::Pad3P_DPadDown, &Config::Pad3P_DPadLeft, &Config::Pad3P_DPadRight, &Config::Pad3P_White,
     &Config::Pad3P_Black, &Config::Pad3P_LeftThumb, &Config::Pad3P_RightThumb},
    {&Config::Pad4P_A, &Config::Pad4P_B, &Config::Pad4P_X, &Config::Pad4P_Y, &Config::Pad4P_LeftTrigger,
     &Config::Pad4P_RightTrigger, &Config::Pad4P_Start, &Config::Pad4P_Back, &Config::Pad4P_DPadUp,
     &Config::Pad4P_DPadDown, &Config::Pad4P_DPadLeft, &Config::Pad4P_DPadRight, &Config::Pad4P_White,
     &Config::Pad4P_Black, &Config::Pad4P_LeftThumb, &Config::Pad4P_RightThumb},
}};
// clang-format on

std::atomic<uint32_t> PacketCounter {0};

namespace {

// The stick and rumble settings of one port.
struct PortSettings {
    ConfigDef<ECameraRotationMode>* horizontalCamera;
    ConfigDef<float>* stickDeadzone;
    ConfigDef<float>* stickSensitivity;
    ConfigDef<bool>* vibration;
};

// clang-format off
const PortSettings kPortSettings[kPortCount] = {
    {&Config::HorizontalCamera1P, &Config::StickDeadzone1P, &Config::StickSensitivity1P, &Config::Vibration1P},
    {&Config::HorizontalCamera2P, &Config::StickDeadzone2P, &Config::StickSensitivity2P, &Config::Vibration2P},
    {&Config::HorizontalCamera3P, &Config::StickDeadzone3P, &Config::StickSensitivity3P, &Config::Vibration3P},
    {&Config::HorizontalCamera4P, &Config::StickDeadzone4P, &Config::StickSensitivity4P, &Config::Vibration4P},
};

// Digital buttons and the roles that press them.
struct RoleButton {
    BindingRole role;
    uint16_t bit;
};
constexpr RoleButton kRoleButtons[] = {
    {kRoleDPadUp, kXboxDPadUp},     {kRoleDPadDown, kXboxDPadDown},   {kRoleDPadLeft, kXboxDPadLeft},
    {kRoleDPadRight, kXboxDPadRight}, {kRoleStart, kXboxStart},       {kRoleBack, kXboxBack},
    {kRoleLeftThumb, kXboxLeftThumb}, {kRoleRightThumb, kXboxRightThumb},
};
// Analog buttons that read 255 while their role is pressed.
struct RoleAnalog {
    BindingRole role;
    XboxAnalog analog;
};
constexpr RoleAnalog kRoleAnalogs[] = {
    {kRoleA, kXboxA}, {kRoleB, kXboxB}, {kRoleX, kXboxX}, {kRoleY, kXboxY}, {kRoleBlack, kXboxBlack},
    {kRoleWhite, kXboxWhite},
};
// clang-format on

// A level above this presses a digital role (triggers read their level).
constexpr uint8_t kPressThreshold = 30;

// SDL ends the rumble by itself after this time unless a newer request replaces it; a request with
// both speeds at 0 stops it at once.
constexpr uint32_t kRumbleDurationMs = 5000;

// The game's four controller-handle words, filled by its port opening.
constexpr uint32_t kControllerHandleWords = 0x00559984;

// A port outside 1..4 falls back to port 1's settings, so SetState can read Vibration before it
// checks the port's range.
const PortSettings& SettingsOfPort(uint32_t port) {
    return kPortSettings[port >= 2 && port <= kPortCount ? port - 1 : 0];
}

// Port 0 wraps to 0xFFFFFFFF in the subtraction and lands on the last row, so no port can index
// past the table.
const PadBindingRow& RowOfPort(uint32_t port) {
    return PadBindingRows[std::min(port - 1, kPortCount - 1)];
}

// A binding whose value is no index into the levels reads as 0, that is, not pressed.
uint8_t Level(const PadSnapshotEntry& entry, const ConfigDef<EPadButton>& binding) {
    const uint32_t index = static_cast<uint32_t>(binding.ReadValue());
    return index < kPadLevelCount ? entry.levels[index] : 0;
}

// Looks at all sixteen roles of the port, as binding the touchpad to any of them takes away its
// default use as Back in MapGamepad.
bool RowBindsTouchpad(const PadBindingRow& row) {
    return std::any_of(row.begin(), row.end(),
                       [](const ConfigDef<EPadButton>* b) { return b->ReadValue() == EPadButton::Touchpad; });
}

void ShapeSticks(XboxInputState& state, const PortSettings& settings) {
    const float deadZone = Config::FiniteValue(*settings.stickDeadzone);
    const float sensitivity = Config::FiniteValue(*settings.stickSensitivity);
    if (!StickShapingApplies(deadZone, sensitivity)) return;
    const StickValue left = ShapeStick({state.leftX, state.leftY}, deadZone, sensitivity);
    const StickValue right = ShapeStick({state.rightX, state.rightY}, deadZone, sensitivity);
    state.leftX = left.x;
    state.leftY = left.y;
    state.rightX = right.x;
    state.rightY = right.y;
}

void MapGamepad(XboxInputState& state, const PadSnapshotEntry& entry, uint32_t port) {
    const PadBindingRow& row = RowOfPort(port);
    const PortSettings& settings = SettingsOfPort(port);
    // Buttons read 0 or 255, so the threshold matters for triggers bound to a digital role: SDL's
    // 3967 gives level 30, not pressed, and 3968 gives 31, pressed.
    auto pressed = [&](BindingRole role) { return Level(entry, *row[role]) > kPressThreshold; };
    for (const RoleButton& b : kRoleButtons)
        if (pressed(b.role)) state.buttons |= b.bit;
    if (!RowBindsTouchpad(row) && entry.levels[kLevelTouchpad] != 0) state.buttons |= kXboxBack;
    for (const RoleAnalog& a : kRoleAnalogs) state.analog[a.analog] = pressed(a.role) ? 255 : 0;
    // No threshold here: a trigger pulled to 16384 gives 128, while a plain button bound to this
    // role gives 0 or 255.
    state.analog[kXboxLeftTrigger] = Level(entry, *row[kRoleLeftTrigger]);
    state.analog[kXboxRightTrigger] = Level(entry, *row[kRoleRightTrigger]);
    state.leftX = entry.axes[kAxisLeftX];
    // SDL's Y axes grow downwards and the Xbox's grow upwards, hence the sign change.
    state.leftY = NegateAxis(entry.axes[kAxisLeftY]);
    state.rightX = entry.axes[kAxisRightX];
    state.rightY = NegateAxis(entry.axes[kAxisRightY]);
    if (settings.horizontalCamera->ReadValue() == ECameraRotationMode::Reverse) state.rightX = NegateAxis(state.rightX);
    ShapeSticks(state, settings);
}

bool InputAllowed() {
    return GameWindow::WindowFocused.load(std::memory_order_relaxed) || Config::AllowBackgroundInput.ReadValue();
}

} // namespace

uint32_t GetState(uint32_t port, XboxInputState* state) {
    if (!state) return kXInputBadArguments;
    // Built here and copied out once: the game's record need not be aligned.
    XboxInputState read {};
    read.packetNumber = PacketCounter.fetch_add(1, std::memory_order_relaxed);
    const PadSnapshot snapshot = ReadPadSnapshot();
    // A port outside 1..4 gets an empty entry, which keeps the index in range and skips
    // MapGamepad.
    const PadSnapshotEntry entry = port >= 1 && port <= kPortCount ? snapshot.entries[port - 1] : PadSnapshotEntry {};
    const uint32_t keyboardPort = KeyboardPort.load(std::memory_order_relaxed);
    // Worked out apart from InputAllowed, so losing focus gives a neutral record and does not look
    // like an unplugged controller.
    const bool present = port == 1 || port == keyboardPort || entry.connected || snapshot.gamepadActive;
    if (InputAllowed()) {
        if (entry.connected) MapGamepad(read, entry, port);
        // Comes after MapGamepad, which assigns the analog buttons and sticks and would overwrite
        // the keyboard's input.
        if (port == keyboardPort) MergeKeyboard(read, ReadKeyboardState());
    }
    // Runs for an absent port too, so the caller finds a cleared, numbered record beside the
    // error.
    std::memcpy(state, &read, sizeof read);
    return present ? kXInputSuccess : kXInputDeviceNotConnected;
}

uint32_t SetState(uint32_t port, XboxVibrationPacket* packet) {
    if (!packet) return kXInputSuccess;
    // Tested before the gamepad flag, so with Vibration off the game gets success even when no
    // gamepad is active.
    if (!SettingsOfPort(port).vibration->ReadValue()) return kXInputSuccess;
    if (!ReadGamepadActiveFlag()) return kXInputDeviceNotConnected;
    if (port < 1 || port > kPortCount) return kXInputSuccess;
    uint16_t left, right;
    // Copied bytewise since the guest's packet need not be aligned, and before posting so that the
    // task does not depend on guest memory that may have changed.
    std::memcpy(&left, reinterpret_cast<const uint8_t*>(packet) + offsetof(XboxVibrationPacket, leftMotorSpeed), 2);
    std::memcpy(&right, reinterpret_cast<const uint8_t*>(packet) + offsetof(XboxVibrationPacket, rightMotorSpeed), 2);
    PostMainThreadTask(TheMainThreadQueue(), [index = port - 1, left, right] {
        // The record is looked up when the task runs, since the gamepad may be closed or replaced
        // after the request was posted.
        if (SDL_GameController* gamepad = PadPortRecords[index].gamepad)
            SDL_GameControllerRumble(gamepad, left, right, kRumbleDurationMs);
    });
    return kXInputSuccess;
}

} // namespace input

void XInputGetStateHook(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&input::GetState>(ctx, base);
}

void XInputSetStateHook(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&input::SetState>(ctx, base);
}

void XInputOpen(X86Context& ctx, uint8_t* base) {
    PostMainThreadTask(TheMainThreadQueue(), [] { input::RunControllerReport(); });
    // Each handle is a 32-bit word: port 3 goes to 0x00559984 + 8 = 0x0055998C.
    for (uint32_t port = 1; port <= input::kPortCount; ++port)
        GuestStore<uint32_t>(base, input::kControllerHandleWords + 4 * (port - 1), port);
    SetGuestResult(ctx, 0);
    // The callee removes stdcall arguments, so both are counted here though neither is read.
    GuestReturnStdcall(ctx, 2);
}

TW_GUEST_FUNCTION(0x004248A6, XInputGetStateHook)
TW_GUEST_FUNCTION(0x00424919, XInputSetStateHook)
TW_GUEST_FUNCTION(0x002AAC20, XInputOpen)
