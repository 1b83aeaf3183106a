// Bytes that end exactly at a page that cannot be read, so any read past
// them faults: for code that must never read past the block it is given.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

class GuardedSource {
public:
    explicit GuardedSource(const std::vector<uint8_t>& content) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t pages = (content.size() + page - 1) / page + 1;
        mappingSize_ = pages * page;
        mapping_ = static_cast<uint8_t*>(
            mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(mapping_, MAP_FAILED);
        mprotect(mapping_ + mappingSize_ - page, page, PROT_NONE);
        data_ = mapping_ + mappingSize_ - page - content.size();
        if (!content.empty()) std::memcpy(data_, content.data(), content.size());
    }
    ~GuardedSource() { munmap(mapping_, mappingSize_); }
    GuardedSource(const GuardedSource&) = delete;
    GuardedSource& operator=(const GuardedSource&) = delete;
    const uint8_t* data() const { return data_; }

private:
    uint8_t* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    uint8_t* data_ = nullptr;
};
