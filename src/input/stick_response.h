// How a port's stick settings shape a stick: the axis negation that turns
// SDL's orientation into the Xbox's, and the radial dead zone with its
// sensitivity.
#pragma once

#include <cstdint>

namespace input {

struct StickValue {
    int16_t x, y;
    bool operator==(const StickValue&) const = default;
};

// -value, with -32768 giving 32767 (a 16-bit negation never wraps).
int16_t NegateAxis(int16_t value);

// Whether the dead zone and sensitivity change a stick at all: not when the
// sensitivity is exactly 1 and the dead zone at most 0. A NaN in either
// counts as a change.
bool StickShapingApplies(float deadZone, float sensitivity);

// The stick after the radial dead zone `deadZone` (a fraction of full
// deflection) and `sensitivity`, each component kept within 16 bits: inside
// the dead zone it is (0, 0); outside, its length is rescaled from the dead
// zone's edge, times the sensitivity, and cut back so no component passes
// full deflection. Settings the formula cannot serve give (0, 0): a dead
// zone of 1 or more, NaN in either setting. A negative sensitivity points
// the stick the other way, still within 16 bits.
StickValue ShapeStick(StickValue stick, float deadZone, float sensitivity);

} // namespace input
