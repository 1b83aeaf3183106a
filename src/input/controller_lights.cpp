/*
 * Sends every open gamepad its light colour, but only when something that decides the colour has
 * changed. UpdateControllerLights compares the two settings and the creation state with Cache; on
 * a difference it stores them and takes each port through ControllerLightFactor, then
 * ScaleLightColour. InvalidateControllerLights clears Cache.sent, which forces the next update to
 * send. Cache is plain unlocked data, so both calls belong on the same thread.
 */
#include "input/controller_lights.h"

#include <algorithm>
#include <cmath>

#include "config/config.h"
#include "input/gamepads.h"
#include "input/player_slots.h"

namespace input {
namespace {

// clang-format off
constexpr LightColour kPortColours[kPortCount] = {
    {0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {128, 0, 128},
};
// clang-format on
constexpr LightColour kCreatingKind1 {0, 94, 255};
constexpr LightColour kCreatingKind2 {237, 0, 0};
constexpr LightColour kNotCreating {24, 24, 24};

// What was sent last. The brightness starts below any setting's range.
struct LightCache {
    bool sync = false;
    int32_t state = 0;
    float brightness = -1.0f;
    bool sent = false;
};
LightCache Cache;

bool SameBrightness(float a, float b) {
    // NaN never equals itself, so without the second test a NaN brightness would resend the lights
    // on every pass.
    return a == b || (std::isnan(a) && std::isnan(b));
}

uint8_t ScaleChannel(uint8_t factor, float brightness) {
    // Needs `brightness` in 0..1, so that the result fits a byte: 0.5 * 237 = 118.5 gives 119.
    return static_cast<uint8_t>(std::lroundf(brightness * factor));
}

} // namespace

LightColour ControllerLightFactor(bool sync, int32_t state, uint32_t port) {
    // The clamp keeps the index inside the table: port 0 gets the first colour, port 9 the last.
    if (!sync) return kPortColours[std::clamp<uint32_t>(port, 1, kPortCount) - 1];
    switch (state) {
    case 1: return kCreatingKind1;
    case 2: return kCreatingKind2;
    default: return kNotCreating;
    }
}

LightColour ScaleLightColour(LightColour factor, float brightness) {
    // NaN is tested apart because the clamp would let it through to the rounding.
    const float b = std::isnan(brightness) ? 0.0f : std::clamp(brightness, 0.0f, 1.0f);
    return {ScaleChannel(factor.red, b), ScaleChannel(factor.green, b), ScaleChannel(factor.blue, b)};
}

void InvalidateControllerLights() {
    Cache.sent = false;
}

void UpdateControllerLights() {
    const bool sync = Config::VantorPowerLEDSync.ReadValue();
    const int32_t state = PlayerCreateKind.load(std::memory_order_relaxed);
    const float brightness = Config::FiniteValue(Config::ControllerLEDBrightness);
    const bool wasSent = Cache.sent;
    Cache.sent = true;
    if (wasSent && sync == Cache.sync && (!sync || state == Cache.state) &&
        SameBrightness(brightness, Cache.brightness))
        return;
    Cache.sync = sync;
    Cache.state = state;
    Cache.brightness = brightness;
    for (uint32_t port = 1; port <= kPortCount; ++port) {
        SDL_GameController* gamepad = PadPortRecords[port - 1].gamepad;
        if (!gamepad) continue;
        const LightColour colour = ScaleLightColour(ControllerLightFactor(sync, state, port), brightness);
        SDL_GameControllerSetLED(gamepad, colour.red, colour.green, colour.blue);
    }
}

} // namespace input
