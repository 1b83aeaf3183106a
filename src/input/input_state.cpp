/*
 * Holds the one definition of each input word the threads share.
 */
#include "input/input_state.h"

namespace input {

InputDeviceKindWords InputDeviceKind;
std::atomic<uint32_t> KeyboardPort {1};
std::atomic<bool> ControlGaugeAutoFill {false};
std::atomic<bool> BlastGaugeAutoFill {false};

} // namespace input
