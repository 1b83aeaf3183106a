// Placing the translation's host resource records (shader records,
// vertex declarations) in the physical guest heap, as every host resource
// record lives: a block of the record's size plus the 16-byte object header,
// 16-byte aligned, taken under the heap's lock. Any thread.
#pragma once

#include <new>

#include "base/log.h"
#include "gpu/guest_resource.h"
#include "runtime/guest_heap.h"

// A value-initialised `Record` (its first member the common head) with
// refCount 1 and `kind`; null when the heap has no room (logged, naming
// `what`).
template <typename Record>
Record* PlaceTranslationRecord(GuestResourceKind kind, const char* what) {
    void* memory = GuestHeap::AllocPhysical(sizeof(Record) + kPhysicalHeaderSize);
    if (!memory) {
        LogError("*", "The physical heap has no room for {}", what);
        return nullptr;
    }
    auto* record = new (memory) Record {};
    record->resource.refCount = 1;
    record->resource.kind = kind;
    return record;
}
