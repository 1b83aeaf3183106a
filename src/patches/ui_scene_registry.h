// The UI scene registry: a stable name for every scene-tree object of every
// loaded UI scene project. The game builds its 2D interface from projects
// (".xncp" files in its csdFiles folder), each a tree of scene nodes, scenes,
// layers and casts, and draws them by address only. Every object of a project
// instance is registered under the XXH3-64 hash of its path: the project file
// path (csdFiles/NAME.xncp), then the scene and cast names, each after a
// slash. The 2D patches (ui_scene_flags.h) turn an address into a path hash
// and the hash into flags.
//
// The hooks follow the game's project loads and instance creations, and the
// game's free routine so that the entries of a freed project disappear. Guest
// threads may enter them concurrently. Lock order: ProjectCreateLock, then
// ProjectPathLock or SceneRegistryLock (each taken and left inside it, never
// together).
//
// Project files can come from mods: the tree walk visits each node once,
// each cast once per layer, checks every index against its array, skips null
// arrays and names, and stops at a depth of 64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host_critical_section.h"
#include "runtime/x86_context.h"

// ------------------------------------------------------------ guest layout

constexpr uint32_t kProjectFileMagic = 0x4649584E; // "NXIF" at +0 of a project file buffer
constexpr uint32_t kProjectMarker = 0x4A50436E;    // "nCPJ" at +32
constexpr uint32_t kProjectMarkerOffset = 32;
constexpr uint32_t kProjectFileRecordOffset = 4; // project: -> record whose +4 is the file buffer
constexpr uint32_t kProjectFileBufferOffset = 4;
constexpr uint32_t kProjectRootRecordOffset = 8; // project: -> record whose +0 is the root node
constexpr uint32_t kSceneNodeSize = 24;          // count, scenes, names, child count, children, child names
constexpr uint32_t kSceneLayerCountOffset = 36;  // scene: layer count, +40 layers, +44 cast-name count, +48 names
constexpr uint32_t kSceneLayerRecordSize = 16;   // cast count, casts, root index, tree entries
constexpr uint32_t kCastNameEntrySize = 12;      // name, layer index, cast index
constexpr uint32_t kCastTreeEntrySize = 8;       // first child, next sibling; -1 none
constexpr uint32_t kSynopsisSkipWordOffset = 48; // cast: -> the skip button's enable word
constexpr uint32_t kMaxSceneTreeDepth = 64;

// The game's heap free routine (cdecl, one argument) the free hook ends with.
constexpr uint32_t kGuestHeapFreeRoutine = 0x00011920;

// ----------------------------------------------------------------- locks

// Held for the whole of each project-creation hook: creating a project and
// registering its tree are one step for the other guest threads.
extern HostCriticalSection ProjectCreateLock;
// Guards ProjectPathMap.
extern HostCriticalSection ProjectPathLock;
// Guards the SceneHashRegistry (pathHashByAddress, addressesByProject,
// currentProject). Never held while another of these locks is taken.
extern HostCriticalSection SceneRegistryLock;

// ----------------------------------------------------------- path rules

// Every byte with its top bit set becomes "_".
std::string SanitiseSceneName(std::string_view name);
// Backslashes become slashes; a string longer than 7 bytes that contains
// "csdFiles" (case-sensitive) keeps only the part from its first occurrence.
std::string NormaliseScenePath(std::string_view path);
// The XXH3-64 hash (seed 0) of a path's bytes.
uint64_t ScenePathHash(std::string_view path);

// ------------------------------------------------------------- registry

// Creates the empty registry state (called once by InitUiSceneFlagTable) and
// releases it (at exit). Without the state every registration and lookup does
// nothing.
void CreateSceneRegistry();
void ReleaseSceneRegistry();

// Registers one guest address under the hash of `path` (a first registration
// wins) and, while a project is being registered, appends it to that
// project's list (duplicates kept). Takes SceneRegistryLock.
void RecordScenePathHash(uint32_t address, std::string_view path);
// Registers a scene node, its scenes with their layers' casts, and its child
// nodes, in the game's order.
void RegisterSceneTree(uint8_t* base, uint32_t node, std::string_view path);
// Registers the casts of layer `layerIndex` of `scene` from cast `cast` on:
// later siblings first, each cast under its scene path and the names of its
// ancestors; the layer record shares its root cast's path.
void RegisterCastTree(uint8_t* base, uint32_t scene, uint32_t layerIndex, uint32_t layer, int32_t cast,
                      std::string_view prefix);
// Registers the whole tree of the project instance at `project` under `path`,
// with its file buffer as the current project. Called under ProjectCreateLock.
void RegisterProjectScenes(uint8_t* base, uint32_t project, std::string_view path);
// Switches off the synopsis screen's skip button when `path` (lower-cased)
// is its scene path or that of its text: writes 0 into the word whose address
// is at sceneObject + 48 (when non-zero).
void ClearSynopsisSkipButton(uint8_t* base, uint32_t sceneObject, std::string_view path);

// The hash registered for `address`, under SceneRegistryLock.
std::optional<uint64_t> FindScenePathHash(uint32_t address);

// ---------------------------------------------------------------- hooks

// 0x1A6D0 wrapper ([esp+4]: {u32 path, u32 key}): records the key's project
// path (lower-case test for ".xncp"; cut to "csdFiles..."), or forgets the
// key; then the game routine.
void TrackCsdProjectLoad(X86Context& ctx, uint8_t* base);
// Compiled into guest 0x29FF30: eax = key, ebp = path; records the path as
// given when it names an ".xncp" file. Touches no register.
void TrackCsdProjectPath(X86Context& ctx, uint8_t* base);
// 0x2B4AC0 wrapper (ecx = project, [esp+4] = key): takes the key's path, runs
// the game routine, registers the project's tree.
void TrackCsdProjectScenes(X86Context& ctx, uint8_t* base);
// 0x2B47C0 wrapper (ecx = project, [esp+4] = path): runs the game routine,
// registers the project's tree under that path.
void TrackCsdSceneCreate(X86Context& ctx, uint8_t* base);
// 0x184E0 replacement ([esp+4] = block; stdcall): drops the registry entries
// of a project file buffer ("NXIF", "nCPJ" at +32), then frees the block
// through guest 0x11920; ecx = block, esp += 8.
void ForgetCsdProjectOnFree(X86Context& ctx, uint8_t* base);

// ------------------------------------------------------------ for tests

// Registered addresses, `project`'s list in registration order, and the path
// recorded for `key` in ProjectPathMap.
size_t RegisteredSceneAddressCount();
std::vector<uint32_t> ProjectAddresses(uint32_t project);
std::optional<std::string> ProjectPathFor(uint32_t key);
// Empties the registry and ProjectPathMap.
void ResetSceneRegistry();
