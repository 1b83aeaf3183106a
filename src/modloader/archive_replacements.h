// Which mod entry stands for a member of one of the game's archives: the
// plain replacement that wins, and the texture additions that apply, in the
// order they are merged.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "modloader/mod_records.h"

// The plain (not texture-addition) entry that replaces the member whose
// HashMemberName is `key` in the archive named `archive` (normal form), or
// null. The mod enabled latest that has one wins; inside a mod an include
// folder's entry beats the mod's own, an exact archive name a pattern, a
// longer name a shorter one, and of equal length the byte-wise smaller.
// Reads LoadedMods without a lock; any thread after start-up.
const ReplaceEntry* FindArchiveReplacement(std::string_view archive, uint64_t key);

// The texture additions for the member `key` of `archive`, in merge order:
// mods first enabled first; inside a mod in ascending precedence (the mod's
// own before include folders', patterns before exact names, shorter names
// first, of equal length the byte-wise larger first; ties in list order), so
// the entry that wins comes last. Any thread after start-up.
std::vector<const ReplaceEntry*> CollectTextureAdditions(std::string_view archive, uint64_t key);
