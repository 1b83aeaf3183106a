// The demo game's Direct3D state, driven as the game's code drives it: render
// states written into the device's render-state array the way the library
// does and through the raw-method routine; fixed-function and pre-transformed
// vertex formats; its two vertex programs loaded from memory and from a
// vertex-shader object's push buffer and selected through the entries, by
// the variables the library's inline code writes and by SetVertexShaderImpl
// called directly; vertex constants through both constant entries. It logs
// under "Demo" what reached the render thread's queue.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Runs the sequence once. Game-loop thread, after the resources are made;
// without a graphics device it says so and does nothing.
void RunDemoGraphicsState(X86Context& ctx, uint8_t* base);
