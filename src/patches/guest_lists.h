// Bounded walks of the game's linked lists. Lists and chains in guest memory
// can come from mods (motion data, stage data), so a corrupt link must not
// hang the game thread in an endless walk: every walk stops after
// kGuestListNodeLimit nodes and says so once per list kind.
#pragma once

#include <cstdint>

#include "base/log.h"
#include "runtime/guest_memory.h"

constexpr uint32_t kGuestListNodeLimit = 4096;

// Visits the nodes of a list from `first`, each next node the u32 at node +
// `nextOffset`, until the node is `end` (the head of a circular list, or 0
// for a chain) or 0, or `visit(node)` returns true (found). A walk that meets
// its limit (kGuestListNodeLimit nodes unless given) stops there and logs
// "{what} has more than N nodes; the walk stops there." once through `told`.
// Returns the node for which `visit` returned true, or 0. Any thread.
template <typename Visit>
uint32_t WalkGuestList(const uint8_t* base, uint32_t first, uint32_t end, uint32_t nextOffset, LogOnce& told,
                       const char* what, Visit visit, uint32_t limit = kGuestListNodeLimit) {
    uint32_t node = first;
    for (uint32_t n = 0; node != end && node != 0; ++n) {
        if (n == limit) {
            told.Warning("*", "{} has more than {} nodes; the walk stops there.", what, limit);
            return 0;
        }
        if (visit(node)) return node;
        node = GuestLoad<uint32_t>(base, node + nextOffset);
    }
    return 0;
}
