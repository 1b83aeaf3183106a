#include "input/stick_response.h"

#include <algorithm>
#include <cmath>

namespace input {
namespace {

constexpr float kFullDeflection = 32767.0f;

int16_t ToAxis(float value) {
    // Within 16 bits before the conversion, which is then always defined.
    return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

} // namespace

int16_t NegateAxis(int16_t value) {
    return value == INT16_MIN ? INT16_MAX : static_cast<int16_t>(-value);
}

bool StickShapingApplies(float deadZone, float sensitivity) {
    return !(sensitivity == 1.0f && !std::isnan(deadZone) && deadZone <= 0.0f);
}

StickValue ShapeStick(StickValue stick, float deadZone, float sensitivity) {
    const float fx = stick.x / kFullDeflection;
    const float fy = stick.y / kFullDeflection;
    const float m2 = fx * fx + fy * fy;
    if (m2 == 0.0f) return {0, 0};
    const float m = std::sqrt(m2);
    // A dead zone of 1 or more covers the whole stick; the formula below
    // would divide by 1 - d <= 0.
    if (deadZone >= m || deadZone >= 1.0f) return {0, 0};
    float k = sensitivity * ((m - deadZone) / (1.0f - deadZone)) / m;
    if (std::isnan(k)) return {0, 0};
    // No component past full deflection. A factor too large for a float
    // would make the cut inf / inf; a negative one is cut by its size.
    const float largest = std::max(std::fabs(fx), std::fabs(fy));
    const float p = largest * k;
    if (std::isinf(p)) k = std::copysign(1.0f / largest, k);
    else if (p > 1.0f) k = k / p;
    else if (p < -1.0f) k = k / -p;
    return {ToAxis(std::trunc(fx * k * kFullDeflection)), ToAxis(std::trunc(fy * k * kFullDeflection))};
}

} // namespace input
