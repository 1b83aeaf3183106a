// The game's four controller ports: the Xbox input library's read, rumble
// and open routines, answered from PadSnapshot, the port's bindings and stick
// settings, and the keyboard on KeyboardPort. Ports are numbered 1 to 4 and
// the game uses the port number as the port's handle.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "config/config_def.h"
#include "input/xbox_input.h"
#include "runtime/x86_context.h"

namespace input {

// The sixteen bindings of one port, in this order of roles.
enum BindingRole : uint32_t {
    kRoleA,
    kRoleB,
    kRoleX,
    kRoleY,
    kRoleLeftTrigger,
    kRoleRightTrigger,
    kRoleStart,
    kRoleBack,
    kRoleDPadUp,
    kRoleDPadDown,
    kRoleDPadLeft,
    kRoleDPadRight,
    kRoleWhite,
    kRoleBlack,
    kRoleLeftThumb,
    kRoleRightThumb,
    kBindingRoleCount,
};

using PadBindingRow = std::array<ConfigDef<EPadButton>*, kBindingRoleCount>;

// Row n - 1 holds the Pad{n}P_ settings of section Bindings{n}P.
extern const std::array<PadBindingRow, 4> PadBindingRows;

// The packet number of the next read: one counter for all ports, from 0,
// never reset.
extern std::atomic<uint32_t> PacketCounter;

// One read of `port` into `state` (a host pointer into guest memory, or
// null). Returns kXInputBadArguments for null (the counter is not advanced).
// Otherwise the record is cleared and numbered, and the result is 0 for port
// 1, the keyboard's port, a port with a gamepad, or any port while some
// gamepad is active, else kXInputDeviceNotConnected. While the window lacks
// focus and AllowBackgroundInput is off the record stays neutral; else the
// port's gamepad is mapped through its bindings and stick settings, and on
// KeyboardPort the keyboard is merged in. Translated code calls it directly
// with exactly this signature. The game's threads.
uint32_t GetState(uint32_t port, XboxInputState* state);

// One rumble request for `port` (`packet` a host pointer into guest memory,
// or null). Returns 0 and does nothing for null, with the port's Vibration
// setting off, or for a port outside 1..4; kXInputDeviceNotConnected while
// no gamepad is active. Otherwise posts a main-thread task that rumbles the
// port's gamepad (if it still has one) at the packet's two motor speeds for
// 5 seconds, and returns 0. Translated code calls it directly with exactly
// this signature. The game's threads.
uint32_t SetState(uint32_t port, XboxVibrationPacket* packet);

} // namespace input

// Guest entries (stdcall, two arguments: port, guest address of the record;
// eax the result of input::GetState / input::SetState). The game's threads.
void XInputGetStateHook(X86Context& ctx, uint8_t* base);
void XInputSetStateHook(X86Context& ctx, uint8_t* base);

// The game's port opening (stdcall, two arguments not read): posts the
// controller report to the main thread, writes the handles 1 to 4 into the
// game's four controller-handle words and returns 0. The game's threads.
void XInputOpen(X86Context& ctx, uint8_t* base);
