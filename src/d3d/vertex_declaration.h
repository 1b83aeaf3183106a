// Host vertex declarations: the input layout a graphics pipeline is built
// with (semantic, shader input location, host format, input slot, offset),
// made from a layout's vertex elements, cached by the elements' hash and
// reference counted. A declaration is a host resource record in the physical
// guest heap (kind 6) and lives for the whole run. Each vertex-shader change
// hands the render thread the declaration of the new shader.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "gpu/translate/vertex_layout.h"
#include "gpu/vertex_declaration_record.h"
#include "gpu/vertex_element.h"
#include "plume/render_types.h"

// The declaration of `elements` (ended by the end element) for vertex-shader
// mode `mode` (0 fixed function: FixedFunctionInputLocations; 1 and 2:
// TEXCOORD n at location n), made on first use under the cache's lock, with
// refCount raised by one for the caller. Null only when the physical heap
// has no room for a new record (logged). Any thread.
VertexDeclaration* GetOrCreateVertexDeclaration(const VertexElement* elements, uint32_t mode);

// Whether a pipeline of vertex-shader mode `mode` can read `elements` (up to
// the end element) as its declaration would bind them: every element's type
// has a host format, no two elements feed one input location, and integer
// formats feed exactly the integer input of the skinned templates (SHORT2
// or SHORT4 at TEXCOORD2 of a program whose stream 1 selects one), floats
// every other input. A key read from a file that fails is not built. Any
// thread.
bool ElementsFitShaderInputs(std::span<const VertexElement> elements, uint32_t mode);

// The declaration of an element hash, or null. Any thread.
VertexDeclaration* FindVertexDeclaration(uint64_t hash);

// Called by SetVertexShaderImpl before it queues its SetVertexShader command:
// the layout of the handle in the current mode's form, its default-attribute
// flags (registers 208-211), and a SetVertexDeclaration command with its
// declaration on the calling thread's batch. Game thread.
void ApplyVertexDeclaration(uint32_t handle);

// Default-attribute flags of a layout: 1.0 for each attribute slot without
// an element, 0.0 otherwise, four per register in 208-211; registers that
// change are stored and marked in both dirty masks. A layout whose key
// differs from the previous call's invalidates the fixed-function variant
// and constants and sets MissingAttributeMask. Game thread.
void UpdateAttributePresenceConstants(const VertexLayout& layout);

// Bit i set when attribute slot i of the last applied layout produced no
// element; 0xFFFF at start. Game thread.
extern uint32_t MissingAttributeMask;
