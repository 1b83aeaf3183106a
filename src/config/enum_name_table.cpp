/*
 * Keeps each name twice, in a list that preserves order and repeats, and in a hash map that
 * answers lookups without a scan of the list.
 */
#include "config/enum_name_table.h"

EnumNameIndex::EnumNameIndex() = default;
EnumNameIndex::EnumNameIndex(EnumNameIndex&&) noexcept = default;
EnumNameIndex::~EnumNameIndex() = default;

void EnumNameIndex::Add(std::string_view name, uint32_t value) {
    entries_.push_back({std::string(name), value});
    byName_.insert_or_assign(std::string(name), value);
}

bool EnumNameIndex::Find(std::string_view name, uint32_t& value) const {
    auto it = byName_.find(std::string(name));
    if (it == byName_.end()) return false;
    value = it->second;
    return true;
}
