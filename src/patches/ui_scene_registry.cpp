/*
 * Maps the guest addresses of nodes, scenes, layers and casts to the hashes of their paths, so
 * that a draw can find its flags by address. The load and path hooks note a project file's path
 * under a key; one creation hook takes that path out, the other gets a path as its argument. Both
 * let the game routine run, then walk the project's trees and record the addresses they reach.
 * These are also grouped by the project's file buffer, so that freeing the buffer forgets them.
 * ProjectCreateLock covers a creation and its walk; the other two locks guard the maps for short
 * spans.
 */
#include "patches/ui_scene_registry.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "patches/ui_scene_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

// Where the locks nest, the order is ProjectCreateLock, ProjectPathLock, SceneRegistryLock; taking
// them the other way round could deadlock.
HostCriticalSection ProjectCreateLock;
HostCriticalSection ProjectPathLock;
HostCriticalSection SceneRegistryLock;

namespace {

constexpr int32_t kNoCast = -1;
constexpr std::string_view kCsdFolder = "csdFiles";
constexpr std::string_view kCsdFolderLower = "csdfiles";
constexpr std::string_view kProjectExtension = ".xncp";
// A path must be longer than these to be tested for the folder or extension.
constexpr size_t kMinFolderPathBytes = 7;
constexpr size_t kMinExtensionPathBytes = 4;

// addressesByProject is keyed by the file buffer's guest address, and currentProject is the buffer
// that new addresses are filed under. While it is 0 an address gets a hash but joins no list, so
// freeing a buffer does not remove it.
struct SceneHashRegistry {
    std::map<uint32_t, uint64_t> pathHashByAddress;
    absl::flat_hash_map<uint32_t, std::vector<uint32_t>> addressesByProject;
    uint32_t currentProject = 0;
};

// The registry (under SceneRegistryLock) and ProjectPathMap (under
// ProjectPathLock); null before CreateSceneRegistry and after the release.
struct RegistryState {
    SceneHashRegistry registry;
    absl::flat_hash_map<uint32_t, std::string> projectPathMap;
};
RegistryState* gState = nullptr;

uint32_t Load32(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}

// The NUL-terminated string at guest `address`, never read past the top of
// the guest space; empty for 0.
std::string_view GuestString(const uint8_t* base, uint32_t address) {
    if (address == 0) return {};
    const auto* text = reinterpret_cast<const char*>(base + address);
    const size_t room = kGuestMemorySize - address;
    return {text, strnlen(text, room)};
}

// Changes ASCII letters alone and keeps the length, so a position found in the lowered copy also
// fits the original; TrackCsdProjectLoad cuts its path that way.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool NamesProjectFile(std::string_view lowered) {
    return lowered.size() > kMinExtensionPathBytes && lowered.find(kProjectExtension) != std::string_view::npos;
}

std::string Sanitised(std::string_view path) {
    return NormaliseScenePath(SanitiseSceneName(path));
}

// A layer record as the cast walk reads it.
struct Layer {
    uint32_t castCount, casts, rootIndex, tree;
};
Layer ReadLayer(const uint8_t* base, uint32_t layer) {
    return {Load32(base, layer), Load32(base, layer + 4), Load32(base, layer + 8), Load32(base, layer + 12)};
}
bool ValidCast(const Layer& layer, int32_t cast) {
    return cast >= 0 && static_cast<uint32_t>(cast) < layer.castCount;
}
// Tree entry word 0 (first child) or 1 (next sibling) of a cast; none
// without a tree array.
int32_t TreeLink(const uint8_t* base, const Layer& layer, int32_t cast, uint32_t word) {
    if (layer.tree == 0) return kNoCast;
    return static_cast<int32_t>(Load32(base, layer.tree + static_cast<uint32_t>(cast) * kCastTreeEntrySize + 4 * word));
}

// The name of the first cast-name entry of `scene` for (layer, cast), or
// none.
std::string_view CastName(const uint8_t* base, uint32_t scene, uint32_t layerIndex, int32_t cast, bool& found) {
    // An entry holds the name's address, the layer index and the cast index. found tells a cast
    // without an entry from one whose name is empty.
    found = false;
    const uint32_t count = Load32(base, scene + kSceneLayerCountOffset + 8);
    const uint32_t names = Load32(base, scene + kSceneLayerCountOffset + 12);
    if (names == 0) return {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = names + i * kCastNameEntrySize;
        if (Load32(base, entry + 4) != layerIndex || Load32(base, entry + 8) != static_cast<uint32_t>(cast)) continue;
        found = true;
        return GuestString(base, Load32(base, entry));
    }
    return {};
}

} // namespace

// ----------------------------------------------------------- path rules

std::string SanitiseSceneName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) & 0x80) c = '_';
    }
    return out;
}

// The folder match is case-sensitive and takes the first hit: game\csdFiles\A.xncp becomes
// csdFiles/A.xncp. Running it again on its own result changes nothing, which lets the walks clean
// a path anew at each level.
std::string NormaliseScenePath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    if (out.size() > kMinFolderPathBytes) {
        const size_t at = out.find(kCsdFolder);
        if (at != std::string::npos) out.erase(0, at);
    }
    return out;
}

// The hash covers the bytes as given, so case and slashes count. Table rows are hashed as written
// and must already have the form NormaliseScenePath produces, or no registered address will match
// them.
uint64_t ScenePathHash(std::string_view path) {
    return XXH3_64bits(path.data(), path.size());
}

// ------------------------------------------------------------- registry

void CreateSceneRegistry() {
    std::lock_guard create(ProjectCreateLock);
    if (!gState) gState = new RegistryState;
}

// The pointer is cleared under both map locks, so a thread holding either one finds the whole
// state or null; the delete then needs neither.
void ReleaseSceneRegistry() {
    std::lock_guard create(ProjectCreateLock);
    RegistryState* state;
    {
        std::lock_guard paths(ProjectPathLock);
        std::lock_guard registry(SceneRegistryLock);
        state = std::exchange(gState, nullptr);
    }
    delete state;
}

void RecordScenePathHash(uint32_t address, std::string_view path) {
    std::lock_guard lock(SceneRegistryLock);
    if (!gState) return;
    SceneHashRegistry& r = gState->registry;
    // The first path recorded for an address stays. The address is listed under the project even
    // when it was already known, so a list may hold it twice.
    r.pathHashByAddress.try_emplace(address, ScenePathHash(path));
    if (r.currentProject != 0) r.addressesByProject[r.currentProject].push_back(address);
}

// The whole path must equal a listed one once lowered. The word in the object is itself a guest
// address: the zero is written to where it points, and nothing is written when the word is 0.
void ClearSynopsisSkipButton(uint8_t* base, uint32_t sceneObject, std::string_view path) {
    const std::string lowered = Lower(path);
    for (const char* skip : SynopsisSkipButtonPaths()) {
        if (lowered != skip) continue;
        const uint32_t word = Load32(base, sceneObject + kSynopsisSkipWordOffset);
        if (word != 0) GuestStore<uint32_t>(base, word, 0);
        return;
    }
}

// The caller's prefix ends in a slash. With prefix P/, a cast named frame is recorded as P/frame
// and its child item as P/frame/item; an unnamed cast is recorded as P/ itself and its children
// start from P//. The order of the walk matters, since RecordScenePathHash keeps the first path an
// address gets.
void RegisterCastTree(uint8_t* base, uint32_t scene, uint32_t layerIndex, uint32_t layerAddress, int32_t cast,
                      std::string_view prefix) {
    const Layer layer = ReadLayer(base, layerAddress);
    if (layer.casts == 0 || layer.castCount == 0) return;
    // The walk a recursion would make (a cast's later siblings first, then
    // the cast, then its children), on an explicit stack: a chain item
    // stands for a cast and its later siblings, a visit for one cast.
    struct Item {
        bool chain;
        int32_t cast;
        uint32_t depth;
        std::string prefix;
    };
    // One bit per cast ends a looped link chain and keeps a cast from being visited twice. The cap
    // bounds the memory for a very large count; casts with an index from 1048576 up are not
    // walked.
    std::vector<bool> seen(std::min<uint32_t>(layer.castCount, 1u << 20));
    std::vector<Item> stack;
    stack.push_back({true, cast, 0, std::string(prefix)});
    std::vector<int32_t> siblings;
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        if (item.chain) {
            // Depth grows from parent to child, not along siblings, so a long row of siblings is
            // not cut short.
            if (item.depth >= kMaxSceneTreeDepth) continue;
            siblings.clear();
            for (int32_t c = item.cast; ValidCast(layer, c) && static_cast<size_t>(c) < seen.size() && !seen[c];
                 c = TreeLink(base, layer, c, 1)) {
                seen[c] = true;
                siblings.push_back(c);
            }
            // The first sibling is pushed first, so the last one is visited
            // first.
            for (int32_t c : siblings) stack.push_back({false, c, item.depth, item.prefix});
            continue;
        }
        std::string s = Sanitised(item.prefix);
        bool named = false;
        const std::string_view name = CastName(base, scene, layerIndex, item.cast, named);
        if (named) s += name;
        s = SanitiseSceneName(s);
        const uint32_t castObject = Load32(base, layer.casts + 4 * static_cast<uint32_t>(item.cast));
        RecordScenePathHash(castObject, s);
        ClearSynopsisSkipButton(base, castObject, s);
        if (static_cast<uint32_t>(item.cast) == layer.rootIndex) RecordScenePathHash(layerAddress, s);
        stack.push_back({true, TreeLink(base, layer, item.cast, 0), item.depth + 1, s + "/"});
    }
}

// A node holds a scene count, an array of scene addresses and their names, then the same three for
// its child nodes. Scenes are reached through an address, while children lie in the array itself
// at steps of kSceneNodeSize.
void RegisterSceneTree(uint8_t* base, uint32_t root, std::string_view rootPath) {
    struct Item {
        uint32_t node;
        uint32_t depth;
        std::string path;
    };
    absl::flat_hash_set<uint32_t> seen;
    std::vector<Item> stack;
    stack.push_back({root, 0, std::string(rootPath)});
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        if (item.node == 0 || item.depth >= kMaxSceneTreeDepth || !seen.insert(item.node).second) continue;
        const uint32_t node = item.node;
        const std::string p = Sanitised(item.path);
        RecordScenePathHash(node, p);
        const std::string prefix = p + "/";

        const uint32_t sceneCount = Load32(base, node), scenes = Load32(base, node + 4);
        const uint32_t sceneNames = Load32(base, node + 8);
        for (uint32_t i = 0; scenes && sceneNames && i < sceneCount; ++i) {
            const uint32_t entry = sceneNames + 8 * i;
            // A name entry pairs a string with an array index, so names may stand in another order
            // than the scenes: an entry with index 2 names the third scene wherever it is listed.
            const uint32_t nameAddress = Load32(base, entry), index = Load32(base, entry + 4);
            if (nameAddress == 0 || index >= sceneCount) continue;
            const std::string q = Sanitised(prefix + std::string(GuestString(base, nameAddress)));
            const uint32_t scene = Load32(base, scenes + 4 * index);
            if (scene == 0) continue;
            RecordScenePathHash(scene, q);
            const uint32_t layerCount = Load32(base, scene + kSceneLayerCountOffset);
            const uint32_t layers = Load32(base, scene + kSceneLayerCountOffset + 4);
            for (uint32_t j = 0; layers && j < layerCount; ++j) {
                const uint32_t layer = layers + j * kSceneLayerRecordSize;
                RegisterCastTree(base, scene, j, layer, static_cast<int32_t>(Load32(base, layer + 8)), q + "/");
            }
        }

        // Children in array order: pushed last first.
        const uint32_t childCount = Load32(base, node + 12), children = Load32(base, node + 16);
        const uint32_t childNames = Load32(base, node + 20);
        if (!children || !childNames) continue;
        std::vector<Item> next;
        for (uint32_t k = 0; k < childCount; ++k) {
            const uint32_t entry = childNames + 8 * k;
            const uint32_t nameAddress = Load32(base, entry), index = Load32(base, entry + 4);
            if (nameAddress == 0 || index >= childCount) continue;
            next.push_back({children + index * kSceneNodeSize, item.depth + 1,
                            prefix + std::string(GuestString(base, nameAddress))});
        }
        for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
    }
}

// Without a file record nothing is registered. currentProject is one value for the whole registry,
// so both callers hold ProjectCreateLock, which keeps the addresses of two projects from mixing.
// SceneRegistryLock is let go during the walk, as RecordScenePathHash takes it for each address.
void RegisterProjectScenes(uint8_t* base, uint32_t project, std::string_view path) {
    const uint32_t fileRecord = Load32(base, project + kProjectFileRecordOffset);
    if (fileRecord == 0) return;
    {
        std::lock_guard lock(SceneRegistryLock);
        if (gState) gState->registry.currentProject = Load32(base, fileRecord + kProjectFileBufferOffset);
    }
    const uint32_t rootRecord = Load32(base, project + kProjectRootRecordOffset);
    if (rootRecord != 0) RegisterSceneTree(base, Load32(base, rootRecord), path);
    std::lock_guard lock(SceneRegistryLock);
    if (gState) gState->registry.currentProject = 0;
}

std::optional<uint64_t> FindScenePathHash(uint32_t address) {
    std::lock_guard lock(SceneRegistryLock);
    if (!gState) return std::nullopt;
    const auto& map = gState->registry.pathHashByAddress;
    const auto it = map.find(address);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// ---------------------------------------------------------------- hooks

void TrackCsdProjectLoad(X86Context& ctx, uint8_t* base) {
    const uint32_t record = GuestArg(ctx, base, 0);
    const uint32_t pathAddress = record ? Load32(base, record) : 0;
    const uint32_t key = record ? Load32(base, record + 4) : 0;
    if (record && pathAddress && key) {
        std::string path(GuestString(base, pathAddress));
        const std::string lowered = Lower(path);
        std::replace(path.begin(), path.end(), '\\', '/');
        if (lowered.size() > kMinFolderPathBytes) {
            // The folder is sought in the lowered copy but cut from the original, whose case is
            // kept: in Data\csdFiles\A.xncp it is found at 5, which leaves csdFiles/A.xncp.
            const size_t at = lowered.find(kCsdFolderLower);
            if (at != std::string::npos) path.erase(0, at);
        }
        std::lock_guard lock(ProjectPathLock);
        if (gState) {
            // A record for some other kind of file erases the key's entry, so a key used again
            // does not hand an old project path to a new creation.
            if (NamesProjectFile(lowered)) gState->projectPathMap.insert_or_assign(key, std::move(path));
            else gState->projectPathMap.erase(key);
        }
    }
    sub_0x0001A6D0(ctx, base);
}

// Runs no game routine. The path is stored as it stands, since RegisterSceneTree cleans it later,
// and a name without the project extension leaves the key's entry alone.
void TrackCsdProjectPath(X86Context& ctx, uint8_t* base) {
    const uint32_t key = ctx.eax, pathAddress = ctx.ebp;
    if (key == 0 || pathAddress == 0) return;
    const std::string_view path = GuestString(base, pathAddress);
    if (!NamesProjectFile(Lower(path))) return;
    std::lock_guard lock(ProjectPathLock);
    if (gState) gState->projectPathMap.insert_or_assign(key, std::string(path));
}

// ecx and the argument are read before the game routine, which may change them; the walk comes
// after it, because it reads the records the routine leaves in the project. The path is taken out
// of the map, so one entry serves one creation.
void TrackCsdProjectScenes(X86Context& ctx, uint8_t* base) {
    std::lock_guard create(ProjectCreateLock);
    const uint32_t project = ctx.ecx;
    const uint32_t key = GuestArg(ctx, base, 0);
    std::string path;
    {
        std::lock_guard lock(ProjectPathLock);
        if (gState) {
            const auto it = gState->projectPathMap.find(key);
            if (it != gState->projectPathMap.end()) {
                path = std::move(it->second);
                gState->projectPathMap.erase(it);
            }
        }
    }
    sub_0x002B4AC0(ctx, base);
    if (project != 0 && !path.empty()) RegisterProjectScenes(base, project, path);
}

void TrackCsdSceneCreate(X86Context& ctx, uint8_t* base) {
    std::lock_guard create(ProjectCreateLock);
    const uint32_t project = ctx.ecx;
    const uint32_t pathAddress = GuestArg(ctx, base, 0);
    sub_0x002B47C0(ctx, base);
    if (project != 0 && pathAddress != 0)
        RegisterProjectScenes(base, project, std::string(GuestString(base, pathAddress)));
}

// The markers are read and the addresses forgotten while the block is still allocated. After the
// free another thread could get the same memory and register new scenes there, which a late erase
// would remove. The return also pops the caller's one argument.
void ForgetCsdProjectOnFree(X86Context& ctx, uint8_t* base) {
    const uint32_t block = GuestArg(ctx, base, 0);
    if (block != 0 && Load32(base, block) == kProjectFileMagic &&
        Load32(base, block + kProjectMarkerOffset) == kProjectMarker) {
        std::lock_guard lock(SceneRegistryLock);
        if (gState) {
            SceneHashRegistry& r = gState->registry;
            const auto it = r.addressesByProject.find(block);
            if (it != r.addressesByProject.end()) {
                for (uint32_t address : it->second) r.pathHashByAddress.erase(address);
                r.addressesByProject.erase(it);
            }
        }
    }
    CallGuestAddressInPlace(ctx, base, kGuestHeapFreeRoutine, {block}, GuestConvention::Cdecl);
    ctx.ecx = block;
    GuestReturnStdcall(ctx, 1);
}

// ------------------------------------------------------------ for tests

size_t RegisteredSceneAddressCount() {
    std::lock_guard lock(SceneRegistryLock);
    return gState ? gState->registry.pathHashByAddress.size() : 0;
}

std::vector<uint32_t> ProjectAddresses(uint32_t project) {
    std::lock_guard lock(SceneRegistryLock);
    if (!gState) return {};
    const auto it = gState->registry.addressesByProject.find(project);
    return it == gState->registry.addressesByProject.end() ? std::vector<uint32_t>() : it->second;
}

std::optional<std::string> ProjectPathFor(uint32_t key) {
    std::lock_guard lock(ProjectPathLock);
    if (!gState) return std::nullopt;
    const auto it = gState->projectPathMap.find(key);
    if (it == gState->projectPathMap.end()) return std::nullopt;
    return it->second;
}

// ProjectCreateLock makes a reset wait for a creation in progress. The state object itself stays,
// so the hooks go on recording afterwards.
void ResetSceneRegistry() {
    std::lock_guard create(ProjectCreateLock);
    std::lock_guard paths(ProjectPathLock);
    std::lock_guard registry(SceneRegistryLock);
    if (!gState) return;
    gState->registry = {};
    gState->projectPathMap.clear();
}

TW_GUEST_FUNCTION(0x0001A6D0, TrackCsdProjectLoad)
TW_GUEST_FUNCTION(0x002B4AC0, TrackCsdProjectScenes)
TW_GUEST_FUNCTION(0x002B47C0, TrackCsdSceneCreate)
TW_GUEST_FUNCTION(0x000184E0, ForgetCsdProjectOnFree)
