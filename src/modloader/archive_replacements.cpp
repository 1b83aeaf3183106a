/*
 * Answers both lookups the same way: each mod's replaceIndex turns the member hash into positions
 * in its replaceEntries, and ArchiveNameMatches then drops entries meant for other archives.
 * Outranks alone decides precedence inside a mod, so the winner of one lookup and the merge order
 * of the other stay in step. The returned pointers lead into LoadedMods and hold only while it is
 * unchanged.
 */
#include "modloader/archive_replacements.h"

#include <algorithm>

namespace {

// Whether `a` takes precedence over `b` (both match the same archive).
bool Outranks(const ReplaceEntry& a, const ReplaceEntry& b) {
    if (a.fromIncludeFolder != b.fromIncludeFolder) return a.fromIncludeFolder;
    if (a.archiveIsPattern != b.archiveIsPattern) return !a.archiveIsPattern;
    if (a.archive.size() != b.archive.size()) return a.archive.size() > b.archive.size();
    return a.archive < b.archive;
}

const std::vector<uint32_t>* ListedUnder(const ModRecord& mod, uint64_t key) {
    auto it = mod.replaceIndex.find(key);
    return it == mod.replaceIndex.end() ? nullptr : &it->second;
}

} // namespace

const ReplaceEntry* FindArchiveReplacement(std::string_view archive, uint64_t key) {
    for (auto mod = LoadedMods.rbegin(); mod != LoadedMods.rend(); ++mod) {
        const std::vector<uint32_t>* listed = ListedUnder(*mod, key);
        if (!listed) continue;
        const ReplaceEntry* best = nullptr;
        for (uint32_t position : *listed) {
            const ReplaceEntry& entry = mod->replaceEntries[position];
            if (entry.isTextureAddition || !ArchiveNameMatches(entry, archive)) continue;
            if (!best || Outranks(entry, *best)) best = &entry;
        }
        // A mod that lists the member only as an addition leaves best null, and the search goes on
        // to the mod enabled before it.
        if (best) return best;
    }
    return nullptr;
}

std::vector<const ReplaceEntry*> CollectTextureAdditions(std::string_view archive, uint64_t key) {
    std::vector<const ReplaceEntry*> additions;
    for (const ModRecord& mod : LoadedMods) {
        const std::vector<uint32_t>* listed = ListedUnder(mod, key);
        if (!listed) continue;
        const size_t runStart = additions.size();
        for (uint32_t position : *listed) {
            const ReplaceEntry& entry = mod.replaceEntries[position];
            if (entry.isTextureAddition && ArchiveNameMatches(entry, archive)) additions.push_back(&entry);
        }
        // Sorts this mod's run alone, so mods stay in enabling order; the swapped arguments put
        // the winner last.
        std::stable_sort(additions.begin() + runStart, additions.end(),
                         [](const ReplaceEntry* a, const ReplaceEntry* b) { return Outranks(*b, *a); });
    }
    return additions;
}
