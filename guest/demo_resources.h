// The demo game's Direct3D resources: it makes a 2D, a volume and a cube
// texture, a render target, a depth surface and a vertex buffer through the
// host's record creation (as the game's translated code calls it), then
// releases them through the game's resource-destroy path.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Makes and releases the resources, logging each ("[Demo] Made ...") and the
// release. Without a graphics device it says so and does nothing. Game-loop
// thread.
void MakeAndReleaseDemoResources(X86Context& ctx, uint8_t* base);
