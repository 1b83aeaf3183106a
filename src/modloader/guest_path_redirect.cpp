#include "modloader/guest_path_redirect.h"

#include <algorithm>
#include <system_error>

#include <xxhash.h>

#include "base/log.h"
#include "kernel/host_path_lookup.h"
#include "modloader/mod_records.h"

namespace fs = std::filesystem;

absl::flat_hash_map<std::string, fs::path> RedirectMap;
std::mutex RedirectMapMutex;

namespace {

constexpr const char* kLogName = "Mod Loader";

// The calling thread's answers, keyed by XXH3-64 of the stripped guest path;
// made on the thread's first lookup, released when it ends.
thread_local absl::flat_hash_map<uint64_t, fs::path> RedirectCache;

// A failure to look at a mod file other than absence is said once a run.
LogOnce UnreadableProbe;

// Whether `relative` (already with '/' separators) stays below the folder it
// is joined to: no absolute start, no ".." component, no NUL byte.
bool StaysInside(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return false;
    if (relative.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        if (relative.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The file or folder `relative` names below `folder`, each component matched
// in any letter case, or empty. Only regular files and folders answer; a
// candidate whose links lead outside `confinement` never does.
fs::path Probe(const fs::path& folder, std::string_view relative, const fs::path& confinement) {
    fs::path path = folder;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view component = relative.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        path /= component;
        std::error_code ec;
        fs::file_status status = fs::symlink_status(path, ec);
        if (!fs::exists(status)) {
            const std::string name = FindEntryInOtherCase(path.parent_path(), component, &status);
            if (name.empty()) return {};
            path.replace_filename(name);
        }
    }
    std::error_code error;
    const fs::file_status status = PathStatus(path, error);
    if (error) {
        UnreadableProbe.Error(kLogName, "Can't look at {}: {}; it is taken as missing", path.string(), error.message());
        return {};
    }
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) return {};
    // Checked on every hit (hits are cached): the probed folder itself may be
    // a link too.
    if (!HostPathInside(confinement, path)) return {};
    return path;
}

fs::path FindInMods(std::string_view stripped) {
    std::string relative(stripped);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (!StaysInside(relative)) return {};
    for (auto mod = LoadedMods.rbegin(); mod != LoadedMods.rend(); ++mod) {
        for (const fs::path& include : mod->includeFolders) {
            const fs::path& confinement = mod->folder.empty() ? include : mod->folder;
            if (fs::path found = Probe(include, relative, confinement); !found.empty()) return found;
        }
        if (mod->gameFolder.empty()) continue;
        const fs::path& confinement = mod->folder.empty() ? mod->gameFolder : mod->folder;
        if (fs::path found = Probe(mod->gameFolder, relative, confinement); !found.empty()) return found;
    }
    return {};
}

} // namespace

namespace ModLoader {

std::string_view StripGuestDrive(std::string_view guestPath) {
    if (guestPath.size() < 2) return guestPath;
    const size_t drive = guestPath.find(":\\");
    return drive == std::string_view::npos ? guestPath : guestPath.substr(drive + 2);
}

std::string RedirectMapKey(std::string_view guestPath) {
    std::string key = LowerAscii(StripGuestDrive(guestPath));
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

fs::path RedirectGuestPath(std::string_view guestPath) {
    const std::string_view stripped = StripGuestDrive(guestPath);
    if (LoadedMods.empty()) return {};
    const uint64_t hash = XXH3_64bits(stripped.data(), stripped.size());
    if (auto cached = RedirectCache.find(hash); cached != RedirectCache.end()) return cached->second;

    const std::string key = RedirectMapKey(stripped);
    {
        std::lock_guard lock(RedirectMapMutex);
        if (auto entered = RedirectMap.find(key); entered != RedirectMap.end())
            return RedirectCache.try_emplace(hash, entered->second).first->second;
    }
    // The disk is probed without any lock.
    return RedirectCache.try_emplace(hash, FindInMods(stripped)).first->second;
}

void ResetRedirection() {
    RedirectCache.clear();
    UnreadableProbe.Reset();
    std::lock_guard lock(RedirectMapMutex);
    RedirectMap.clear();
}

} // namespace ModLoader
