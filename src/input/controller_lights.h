// The gamepads' lights: a colour per port, or one colour for all that
// follows the game's player creation, scaled by the brightness setting.
// Sent only when what they show changes, or after a rescan. Main thread.
#pragma once

#include <cstdint>

namespace input {

struct LightColour {
    uint8_t red, green, blue;
    bool operator==(const LightColour&) const = default;
};

// The full-brightness colour of port 1..4: the port's own colour when `sync`
// is off, else the colour of the creation state (1, 2, anything else) for
// every port.
LightColour ControllerLightFactor(bool sync, int32_t state, uint32_t port);

// `factor` scaled by `brightness` clamped to 0..1, each channel rounded half
// away from zero. A NaN brightness gives black (lights off).
LightColour ScaleLightColour(LightColour factor, float brightness);

// Makes the next UpdateControllerLights send the lights whatever they were.
// Called by RefreshGamepads.
void InvalidateControllerLights();

// Reads VantorPowerLEDSync, PlayerCreateKind and ControllerLEDBrightness and,
// when they differ from what was sent last (the state counts only with sync
// on) or the lights were invalidated, sends every record's gamepad its
// colour. A NaN brightness counts as unchanged from an earlier NaN, so it
// turns the lights off once. input::Poll, every pass.
void UpdateControllerLights();

} // namespace input
