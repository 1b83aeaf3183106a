// The rules a list of the game's files keeps, shared by the engine and the
// tool that writes the built-in list: every path stays inside the game folder
// and is one the engine can create on any host.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Installer {

// A path of the list has at most this many characters and folder levels.
constexpr size_t kMaxTablePathLength = 41;
constexpr size_t kMaxTableFolderLevels = 2;

// Why `path` cannot be a path of the list, or null when it can. A path is
// relative, '/'-separated, printable ASCII (no '\\', none of <>:"|?*), of at most
// kMaxTablePathLength characters and kMaxTableFolderLevels folders, and has
// no empty, "." or ".." component.
inline const char* TablePathProblem(std::string_view path) {
    if (path.empty()) return "the path is empty";
    if (path.size() > kMaxTablePathLength) return "the path is longer than 41 characters";
    if (path.front() == '/') return "the path starts with '/'";
    size_t folders = 0;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size()) {
            const char c = path[i];
            if (c == '\\') return "the path holds '\\'";
            if (c < 0x20 || c > 0x7E) return "the path holds a character that is not printable ASCII";
            if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
                return "the path holds a character that file names may not hold";
            if (c != '/') continue;
            ++folders;
        }
        const std::string_view component = path.substr(start, i - start);
        if (component.empty()) return "the path has an empty component";
        if (component == "." || component == "..") return "the path has a \".\" or \"..\" component";
        start = i + 1;
    }
    if (folders > kMaxTableFolderLevels) return "the path has more than two folder levels";
    return nullptr;
}

// The ASCII letters of `text` in lower case; every other byte as it is.
inline std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Why the paths `paths` (any range of things convertible to std::string_view)
// cannot be a list, as "<path>: <why>", or empty when they can: each path
// keeps TablePathProblem's rules, the paths ascend in byte order, and no two
// differ only in the case of ASCII letters.
template <typename Paths>
std::string TableProblem(const Paths& paths) {
    std::string_view previous;
    bool first = true;
    for (const auto& item : paths) {
        const std::string_view path = item;
        if (const char* why = TablePathProblem(path)) return std::string(path) + ": " + why;
        if (!first && !(previous < path)) return std::string(path) + ": the paths are not in ascending byte order";
        first = false;
        previous = path;
    }
    std::vector<std::pair<std::string, std::string_view>> lowered;
    for (const auto& item : paths) lowered.emplace_back(AsciiLowerCase(std::string_view(item)), std::string_view(item));
    std::sort(lowered.begin(), lowered.end());
    for (size_t i = 1; i < lowered.size(); ++i)
        if (lowered[i].first == lowered[i - 1].first)
            return std::string(lowered[i].second) + ": differs from " + std::string(lowered[i - 1].second) +
                   " only in letter case";
    return {};
}

} // namespace Installer
