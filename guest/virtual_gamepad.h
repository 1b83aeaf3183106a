// A virtual SDL gamepad's description, for the demo's scripted pad and the
// input tests' pads: every button and axis SDL2 names, so SDL's own mapping
// of a virtual device covers them (up to the fourth paddle).
#pragma once

#include <cstdint>

#include <SDL.h>

// The description of a gamepad with `vendor` and `product` (which decide the
// gamepad type SDL reports) named `name` (kept by pointer: it must outlive
// the attach). `rumble` and `light`, when given, receive the device's rumble
// and light requests with `userdata`. No "Xbox" in the name: SDL2 gives such
// a device its XInput mapping, whose axes differ from the device's.
inline SDL_VirtualJoystickDesc VirtualGamepadDesc(uint16_t vendor, uint16_t product, const char* name, void* userdata,
                                                  int (*rumble)(void*, Uint16, Uint16),
                                                  int (*light)(void*, Uint8, Uint8, Uint8)) {
    SDL_VirtualJoystickDesc desc {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = name;
    desc.userdata = userdata;
    desc.Rumble = rumble;
    desc.SetLED = light;
    return desc;
}
