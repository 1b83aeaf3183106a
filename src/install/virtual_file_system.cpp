#include "install/virtual_file_system.h"

#include <algorithm>

#include "install/file_table_rules.h"
#include "os/os.h"

namespace {

struct WalkState {
    DirectoryWalkFault fault = nullptr;
};

WalkState& Walk() {
    static WalkState state;
    return state;
}

// The fault a test put in place for this step, else `actual`.
std::error_code StepError(DirectoryWalkStep step, const std::filesystem::path& path, std::error_code actual) {
    if (actual || !Walk().fault) return actual;
    return Walk().fault(step, path);
}

} // namespace

std::string CatalogueKey(std::string_view path) {
    // What tolower does in the "C" locale, whatever locale the process set.
    return Installer::AsciiLowerCase(path);
}

const VirtualFileSystem::Entry* VirtualFileSystem::find(const char* path) const {
    auto it = entries.find(CatalogueKey(path));
    return it == entries.end() ? nullptr : &it->second;
}

void SetDirectoryWalkFaultForTesting(DirectoryWalkFault fault) {
    Walk().fault = fault;
}

std::unique_ptr<VirtualFileSystem> DirectoryFileSystem::create(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    auto fileSystem = std::make_unique<DirectoryFileSystem>();
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return nullptr;
    while (it != fs::recursive_directory_iterator()) {
        const fs::directory_entry entry = *it;
        std::error_code statusError;
        const fs::file_status status = entry.status(statusError);
        // A link to nothing is not a file. Any other failure to tell what an
        // entry is leaves the catalogue unknown.
        const bool dangling = statusError && status.type() == fs::file_type::not_found;
        if (!dangling) {
            statusError = StepError(DirectoryWalkStep::Status, entry.path(), statusError);
            if (statusError) return nullptr;
        }
        if (!dangling && status.type() == fs::file_type::regular) {
            const uintmax_t size = entry.file_size(statusError);
            if (statusError) return nullptr;
            std::string key = entry.path().lexically_relative(root).string();
            std::replace(key.begin(), key.end(), '\\', '/');
            fileSystem->entries.insert_or_assign(CatalogueKey(key),
                                                 Entry {entry.path(), 0, static_cast<uint64_t>(size)});
        }
        it.increment(ec);
        ec = StepError(DirectoryWalkStep::Advance, entry.path(), ec);
        if (ec) return nullptr;
    }
    return fileSystem;
}

bool DirectoryFileSystem::load(const Entry& entry, std::span<uint8_t> buffer, const ChunkCallback& callback) const {
    os::FileReader file;
    if (buffer.empty() || !file.Open(entry.hostPath)) return false;
    // The file must still be the one catalogued: a changed size would be
    // read short or cut.
    if (file.Size() != entry.size) return false;
    return StreamChunks(entry.size, buffer, callback, [&](uint64_t position, uint8_t* into, size_t length) {
        return file.ReadAt(position, into, length) == static_cast<int64_t>(length);
    });
}
