// A name table of an enumerated setting: how each value is named in
// config.toml. Lookups are exact and case-sensitive; iteration follows the
// order the names were given, so where one value has several names the one
// given last is the one written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// The untyped core: names of 32-bit values, compiled once for every table.
class EnumNameIndex {
public:
    struct Entry {
        std::string Name;
        uint32_t Value;
    };

    EnumNameIndex();
    EnumNameIndex(EnumNameIndex&&) noexcept;
    ~EnumNameIndex();

    // Appends a name; a name given twice keeps its last value.
    void Add(std::string_view name, uint32_t value);
    // The value named `name`; false when there is none.
    bool Find(std::string_view name, uint32_t& value) const;
    // Every (name, value) pair in the order given.
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, uint32_t> byName_;
};

template <typename T>
class EnumNameTable {
public:
    EnumNameTable(std::initializer_list<std::pair<const char*, T>> entries) {
        static_assert(std::is_enum_v<T> && sizeof(T) == sizeof(uint32_t), "setting enumerations are 32 bits wide");
        for (const auto& [name, value] : entries) index_.Add(name, static_cast<uint32_t>(value));
    }
    explicit EnumNameTable(EnumNameIndex index) : index_(std::move(index)) {}

    // The value named `name` (exact match); false when there is none.
    bool Find(std::string_view name, T& value) const {
        uint32_t raw;
        if (!index_.Find(name, raw)) return false;
        value = static_cast<T>(raw);
        return true;
    }

    // Calls visit(name, value) for every pair in the order given.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const auto& entry : index_.Entries()) visit(entry.Name, static_cast<T>(entry.Value));
    }

private:
    EnumNameIndex index_;
};
