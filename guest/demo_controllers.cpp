/*
 * Reads the four controller ports through the game's own routines and turns port 1's reading into
 * the controller record that the menus use. OpenDemoControllers has to run first, since the later
 * calls take their handles from the guest words it fills. ReadDemoControllers compares each
 * reading with the one kept in Ports, so the log shows changes and not every frame. Its return
 * value, port 1's reading, is what FillDemoControllerRecord expects, together with the held bits
 * from the frame before.
 */
#include "guest/demo_controllers.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_memory.h"
#include "ui/game_controller_record.h"

namespace {

constexpr uint32_t kPorts = 4;
// An analog button counts as held from this value on.
constexpr uint8_t kAnalogPressed = 0x20;
constexpr float kStickRange = 32767.0f;
// A pad-state row's button byte and its back bit.
constexpr uint32_t kPadStateButtonsOffset = 8;
constexpr uint8_t kPadStateBack = 0x02;

// What each port read last, as the game keeps it between frames.
struct PortMemory {
    // While false, there is nothing to compare with: the first read logs its result code but not
    // its buttons and sticks.
    bool seen = false;
    uint32_t result = 0;
    XboxInputState state {};
};
PortMemory Ports[kPorts];

// Everything but the packet number.
bool SameReading(const XboxInputState& a, const XboxInputState& b) {
    // Relies on the packet number being the first four bytes of the structure. Without the skip, a
    // new packet with the same buttons and sticks would count as a change.
    return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + 4, reinterpret_cast<const uint8_t*>(&b) + 4,
                       sizeof a - 4) == 0;
}

void LogReading(uint32_t port, const XboxInputState& s) {
    LogInfo("Demo",
            "Port {} packet {}: buttons 0x{:02X} A {} B {} X {} Y {} Black {} White {} LT {} RT {} left ({}, {}) "
            "right ({}, {})",
            port, s.packetNumber, s.buttons, s.analog[kXboxA], s.analog[kXboxB], s.analog[kXboxX], s.analog[kXboxY],
            s.analog[kXboxBlack], s.analog[kXboxWhite], s.analog[kXboxLeftTrigger], s.analog[kXboxRightTrigger],
            s.leftX, s.leftY, s.rightX, s.rightY);
}

void RumblePort1(X86Context& ctx, uint8_t* base) {
    // The speeds go into guest memory because the rumble routine is given the packet's guest
    // address, not host values.
    GuestStore<uint16_t>(base, demo::kVibrationPacket + offsetof(XboxVibrationPacket, leftMotorSpeed),
                         demo::kRumbleLeftSpeed);
    GuestStore<uint16_t>(base, demo::kVibrationPacket + offsetof(XboxVibrationPacket, rightMotorSpeed),
                         demo::kRumbleRightSpeed);
    const uint32_t result = CallGuestFromGuest(
        ctx, base, demo::kControllerRumbleRoutine,
        {GuestLoad<uint32_t>(base, demo::kControllerHandles), demo::kVibrationPacket}, GuestConvention::Stdcall);
    LogInfo("Demo", "Port 1 rumble ({}, {}): result {}", demo::kRumbleLeftSpeed, demo::kRumbleRightSpeed, result);
}

} // namespace

void OpenDemoControllers(X86Context& ctx, uint8_t* base) {
    CallGuestFromGuest(ctx, base, demo::kControllerOpenRoutine, {0, 0}, GuestConvention::Stdcall);
    LogInfo("Demo", "Controller ports opened: handles {} {} {} {}", GuestLoad<uint32_t>(base, demo::kControllerHandles),
            GuestLoad<uint32_t>(base, demo::kControllerHandles + 4),
            GuestLoad<uint32_t>(base, demo::kControllerHandles + 8),
            GuestLoad<uint32_t>(base, demo::kControllerHandles + 12));
}

XboxInputState ReadDemoControllers(X86Context& ctx, uint8_t* base) {
    for (uint32_t port = 1; port <= kPorts; ++port) {
        // Ports count from 1 but the arrays from 0: port 3 uses the third state record and the
        // handle word at offset 8.
        const uint32_t record = demo::kPortStates + demo::kPortStateSize * (port - 1);
        const uint32_t handle = GuestLoad<uint32_t>(base, demo::kControllerHandles + 4 * (port - 1));
        const uint32_t result =
            CallGuestFromGuest(ctx, base, demo::kControllerReadRoutine, {handle, record}, GuestConvention::Stdcall);
        XboxInputState state;
        std::memcpy(&state, base + record, sizeof state);
        PortMemory& memory = Ports[port - 1];
        if (!memory.seen || result != memory.result)
            LogInfo("Demo", "Port {} result {} (packet {})", port, result, state.packetNumber);
        if (memory.seen && !SameReading(state, memory.state)) LogReading(port, state);
        // Must be worked out before the memory is overwritten below. Any value above 0 counts
        // here, so a light press of 5 starts the rumble although it stays under the record's 0x20
        // threshold. The remembered state starts as zeros, so an A already down at the first read
        // counts too.
        const bool aWentDown = memory.state.analog[kXboxA] == 0 && state.analog[kXboxA] != 0;
        memory = {true, result, state};
        if (port == 1 && aWentDown) RumblePort1(ctx, base);
    }
    return Ports[0].state;
}

void FillDemoControllerRecord(uint8_t* base, const XboxInputState& port1, uint32_t& previousHeld) {
    // The record's bit of each analog button, and of each digital one.
    // clang-format off
    static constexpr std::pair<XboxAnalog, uint32_t> kAnalogBits[] = {
        {kXboxA, kRecordAccept}, {kXboxB, kRecordCancel}, {kXboxLeftTrigger, kRecordLeftTrigger},
        {kXboxX, kRecordReset}, {kXboxY, kRecordClose}, {kXboxRightTrigger, kRecordRightTrigger},
        {kXboxWhite, kRecordWhite}, {kXboxBlack, kRecordBlack},
    };
    static constexpr std::pair<XboxButton, uint32_t> kDigitalBits[] = {
        {kXboxDPadUp, kRecordUp}, {kXboxDPadDown, kRecordDown}, {kXboxDPadLeft, kRecordLeft},
        {kXboxDPadRight, kRecordRight}, {kXboxStart, kRecordStart},
    };
    // clang-format on
    uint32_t held = 0;
    // The threshold itself counts: a value of 32 sets the bit, 31 does not.
    for (const auto& [button, bit] : kAnalogBits)
        if (port1.analog[button] >= kAnalogPressed) held |= bit;
    for (const auto& [button, bit] : kDigitalBits)
        if (port1.buttons & button) held |= bit;
    // Keeps only bits that were up last frame: held 0x03 after 0x01 gives pressed 0x02. The caller
    // must pass the same previousHeld each frame, or a held button would be reported as newly
    // pressed again.
    const uint32_t pressed = held & ~previousHeld;
    previousHeld = held;
    const uint32_t record = GameControllerRecordAddress(0);
    // The lowest stick value, -32768, divided by 32767 falls just below -1, so it is clamped; the
    // highest gives exactly 1.
    const float stickX = std::fmax(-1.0f, static_cast<float>(port1.leftX) / kStickRange);
    GuestStore<uint32_t>(base, record + kRecordButtonsHeld, held);
    GuestStore<uint32_t>(base, record + kRecordButtonsPressed, pressed);
    GuestStore<float>(base, record + kRecordStickX, stickX);
    // Negated after the clamp, because the record counts down as positive: a raw 32767 becomes -1
    // and a raw -32768 becomes +1.
    GuestStore<float>(base, record + kRecordStickY, -std::fmax(-1.0f, static_cast<float>(port1.leftY) / kStickRange));
    // Pad-state row 0's button byte: the back button (0x02) while Back is held.
    GuestStore<uint8_t>(base, demo::kPadStateRows + kPadStateButtonsOffset,
                        (port1.buttons & kXboxBack) ? kPadStateBack : 0);
}
