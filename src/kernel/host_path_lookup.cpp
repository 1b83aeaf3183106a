/*
 * Matches names whose letter case differs from the host's, and works out where a path really leads
 * once its links are followed. The matching side shares one process-wide map of folder listings
 * behind a reader-writer lock: a lookup tries that map, confirms a hit on disk, and otherwise
 * lists the folder anew and stores the result. The link side keeps no state; it walks a path
 * component by component, and the containment check compares two such walks.
 */
#include "kernel/host_path_lookup.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "kernel/guest_string.h"

namespace fs = std::filesystem;

namespace {

// Lower-case name -> the entry's real name, for one folder.
using FolderListing = absl::flat_hash_map<std::string, std::string>;

struct FolderCache {
    std::shared_mutex lock;
    absl::flat_hash_map<std::string, FolderListing> folders; // keyed by the folder path as given
};

FolderCache& Cache() {
    static FolderCache cache;
    return cache;
}

FolderListing ReadFolder(const fs::path& folder) {
    FolderListing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        auto [slot, inserted] = listing.try_emplace(AsciiLower(name), name);
        // Keeps the choice independent of directory order: of "save.dat" and "Save.dat", the
        // latter wins because 'S' sorts before 's'.
        if (!inserted && name < slot->second) slot->second = std::move(name);
    }
    return listing;
}

// Symbolic links followed before a path counts as looping (the host's own limit).
constexpr int kMaxLinkHops = 40;

} // namespace

fs::file_status PathStatus(const fs::path& path, std::error_code& error) {
    fs::file_status status = fs::status(path, error);
    if (error && status.type() == fs::file_type::not_found) error.clear();
    return status;
}

std::string FindEntryInOtherCase(const fs::path& folder, std::string_view name, fs::file_status* status) {
    if (name.empty()) return {};
    FolderCache& cache = Cache();
    const std::string lower = AsciiLower(name);
    std::string cached;
    {
        std::shared_lock read(cache.lock);
        auto f = cache.folders.find(folder.native());
        if (f != cache.folders.end()) {
            auto e = f->second.find(lower);
            // Copied out, since another thread may replace the listing once the lock is released.
            if (e != f->second.end()) cached = e->second;
        }
    }
    std::error_code ec;
    if (!cached.empty()) {
        fs::file_status st = fs::symlink_status(folder / cached, ec);
        if (fs::exists(st)) {
            if (status) *status = st;
            return cached;
        }
    }

    // Not known, or gone since: read the folder again.
    FolderListing listing = ReadFolder(folder);
    std::string found;
    if (auto e = listing.find(lower); e != listing.end()) found = e->second;
    {
        // The folder was read without the lock, so slow disk access blocks no other lookup; when
        // two threads read the same folder, the later store replaces the earlier.
        std::unique_lock write(cache.lock);
        cache.folders.insert_or_assign(folder.native(), std::move(listing));
    }
    if (!found.empty() && status) *status = fs::symlink_status(folder / found, ec);
    return found;
}

void ClearFolderEntryCache() {
    FolderCache& cache = Cache();
    std::unique_lock write(cache.lock);
    cache.folders.clear();
}

fs::path ResolveHostLinks(const fs::path& path, std::error_code* error) {
    std::error_code ec;
    auto fail = [&](std::error_code why) {
        if (error) *error = why;
        return fs::path();
    };
    fs::path start = fs::absolute(path, ec);
    if (ec) return fail(ec);

    // Components still to walk, the next one last.
    std::vector<fs::path> pending;
    auto push = [&pending](const fs::path& p) {
        std::vector<fs::path> parts;
        for (const fs::path& part : p.relative_path()) parts.push_back(part);
        // Reversed because the walk takes from the back: a link's target is thus walked before
        // whatever followed the link.
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    };
    push(start);

    fs::path result = "/";
    bool missing = false; // nothing below a missing component exists
    int hops = 0;
    while (!pending.empty()) {
        fs::path part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The links in `result` are already followed, so this is the target's parent: with
            // /a/link leading to /x/y, /a/link/../f becomes /x/f.
            result = result.parent_path();
            missing = false;
            continue;
        }
        fs::path next = result / part;
        if (!missing) {
            fs::file_status st = fs::symlink_status(next, ec);
            if (ec || !fs::exists(st)) {
                missing = true;
            } else if (fs::is_symlink(st)) {
                if (++hops > kMaxLinkHops) return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
                fs::path target = fs::read_symlink(next, ec);
                if (ec) return fail(ec);
                // A relative target continues from `result`, which is still the folder holding the
                // link.
                if (target.is_absolute()) result = "/";
                push(target);
                continue;
            }
        }
        result = std::move(next);
    }
    return result;
}

bool HostPathInside(const fs::path& root, const fs::path& path, std::error_code* error) {
    fs::path r = ResolveHostLinks(root, error);
    fs::path p = r.empty() ? fs::path() : ResolveHostLinks(path, error);
    if (r.empty() || p.empty()) return false;
    // Compares whole components, not characters, so /game2 does not count as inside /game.
    auto [ri, pi] = std::mismatch(r.begin(), r.end(), p.begin(), p.end());
    return ri == r.end();
}
