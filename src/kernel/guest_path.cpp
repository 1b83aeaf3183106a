#include "kernel/guest_path.h"

#include <system_error>

#include "base/folders.h"
#include "base/log.h"
#include "kernel/guest_string.h"
#include "kernel/host_path_lookup.h"
#include "kernel/mod_files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSaveFolderName = "save";
constexpr std::string_view kSaveFileName = "Save.dat";
constexpr size_t kMinSaveIdLength = 8;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

const PathRoot& FindRoot(const PathRoots& roots, std::string_view prefix) {
    for (const PathRoot& r : roots.drives)
        if (EqualsIgnoringAsciiCase(r.prefix, prefix)) return r;
    return roots.fallback;
}

// The path every resolution on this thread is built in, reused from call to
// call so that appending components allocates only when it grows; released
// when the thread ends.
thread_local fs::path ThreadPath;

fs::path& Refuse(fs::path& out, std::string_view guestPath, std::string_view reason) {
    LogError("ResolvePath", "Refused \"{}\": {}", guestPath, reason);
    out.clear();
    return out;
}

} // namespace

bool IsSaveIdComponent(std::string_view component) {
    if (EqualsIgnoringAsciiCase(component, kSaveFolderName)) return true;
    if (component.size() < kMinSaveIdLength) return false;
    for (char c : component)
        if (!IsHexDigit(c)) return false;
    return true;
}

fs::path GetSaveRoot(bool allowRedirect) {
    if (allowRedirect && !SaveRedirectPath.empty()) return SaveRedirectPath.parent_path();
    return UserFolder / kSaveFolderName;
}

fs::path GetSaveFilePath() {
    if (!SaveRedirectPath.empty()) return SaveRedirectPath;
    return UserFolder / kSaveFolderName / kSaveFileName;
}

PathRoots BuildPathRoots() {
    const fs::path game = MakeGameDirectory();
    PathRoots roots;
    roots.drives.push_back({"d:", game, {}, nullptr});
    roots.drives.push_back({"u:", UserFolder, GetSaveRoot(true), &IsSaveIdComponent});
    roots.fallback = {{}, game, {}, nullptr};
    return roots;
}

namespace {

// Paths without a drive never need the table; the first one with a drive
// builds it (thread-safe static initialisation), and it is kept as built.
const PathRoots& Roots() {
    static const PathRoots roots = BuildPathRoots();
    return roots;
}

fs::path& ResolveInRoots(const PathRoots& roots, fs::path& out, std::string_view guestPath);

} // namespace

fs::path& ResolvePath(fs::path& out, std::string_view guestPath, bool logRedirect) {
    return ResolvePathIn(Roots(), out, guestPath, logRedirect);
}

fs::path& ResolveGamePath(fs::path& out, std::string_view guestPath) {
    return ResolveInRoots(Roots(), out, guestPath);
}

fs::path& ResolvePathIn(const PathRoots& roots, fs::path& out, std::string_view guestPath, bool logRedirect) {
    if (fs::path redirected = RedirectGuestPath(guestPath); !redirected.empty()) {
        if (logRedirect) LogSuccess("Mod Loader", "Loading file: \"{}\"", redirected.string());
        out = std::move(redirected);
        return out;
    }
    return ResolveInRoots(roots, out, guestPath);
}

namespace {

fs::path& ResolveInRoots(const PathRoots& roots, fs::path& out, std::string_view guestPath) {
    if (guestPath.find('\0') != std::string_view::npos) return Refuse(out, guestPath, "the path holds a NUL byte");

    const PathRoot* entry = &roots.fallback;
    std::string_view rest = guestPath;
    if (size_t colon = guestPath.find(':'); colon != std::string_view::npos) {
        entry = &FindRoot(roots, guestPath.substr(0, colon + 1));
        rest = guestPath.substr(colon + 1);
        if (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    }

    fs::path& path = ThreadPath;
    path = entry->root;
    const fs::path* confinement = &entry->root;
    bool switched = false;
    bool missing = false; // once a component does not exist, nothing below it does
    bool linked = false;  // a component is a symbolic link: check where the path really leads
    while (!rest.empty()) {
        size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string_view component = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);

        // Empty and "." components name the folder itself. Neither guest
        // drive has anything above its root.
        if (component.empty() || component == ".") continue;
        if (component == "..") return Refuse(out, guestPath, "the path leads outside its folder");

        if (entry->filter && entry->filter(component)) {
            if (!switched) {
                switched = true;
                if (!entry->alternateRoot.empty()) {
                    path = entry->alternateRoot;
                    confinement = &entry->alternateRoot;
                    missing = false;
                    linked = false;
                }
            }
            continue;
        }

        path /= component;
        if (missing) continue;
        // The exact name first: on a hit that is the only system call.
        std::error_code ec;
        fs::file_status status = fs::symlink_status(path, ec);
        if (!fs::exists(status)) {
            std::string name = FindEntryInOtherCase(path.parent_path(), component, &status);
            if (name.empty()) {
                missing = true;
                continue;
            }
            path.replace_filename(name);
        }
        if (fs::is_symlink(status)) linked = true;
    }
    std::error_code unresolved;
    if (linked && !HostPathInside(*confinement, path, &unresolved)) {
        // A loop is no escape: say what it is.
        return Refuse(out, guestPath, unresolved ? unresolved.message() : "a symbolic link leads outside its folder");
    }

    out = path;
    return out;
}

} // namespace
