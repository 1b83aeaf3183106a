// The graphics translation's part in the render core: the pipeline the
// render thread draws with (found by hashing its normalised pipeline state,
// built on a miss), the fixed-function pixel key of its shared constants, and
// the translation's objects on the host device (the fixed-function variant
// sets, the prebuilt game shaders, the pass-through program's shader and the
// input locations the built-in vertex shaders read). The render core calls
// them through the hooks InstallGraphicsTranslation installs.
#pragma once

#include "gpu/translate/graphics_pipeline_builder.h"

// What pipeline creation builds with on the host device: the device, back
// end and prebuilt SPIR-V set, the shared layout, the general fixed-function
// and pre-transformed shaders, the fixed-function variant lookups and the
// depth-bias capability. Needs the device; any thread.
PipelineBuildContext HostPipelineBuildContext();

// Installs the render thread's pipeline source (SetDrawPipelineSource) and
// the translation's device callbacks (AddDeviceCallbacks). Main thread, at
// start-up before CreateHostDevice; installing again changes nothing.
void InstallGraphicsTranslation();
