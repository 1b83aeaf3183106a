/*
 * Maps the program's own executable file and locks it in memory, keeping the view in the caller's
 * record. The order is open, size, map, raise the limit, lock; a failure at any step goes through
 * Fail, which logs it and empties the record, so `locked` is set only after all have succeeded.
 */
#include "app/executable_preload.h"

#include <string_view>

#include <fmt/format.h>

#include "base/folders.h"
#include "base/log.h"

namespace {

void Fail(PreloadRecord& record, std::string_view message) {
    LogError("PreloadExecutable", "{}", message);
    os::CloseFileView(record.view);
    record = PreloadRecord {};
}

} // namespace

void PreloadExecutable(PreloadRecord& record) {
    record = PreloadRecord {};
    // Linux needs no separate mapping object and no handle on its own
    // process, so those two steps of the Windows design have no counterpart.
    if (!os::OpenFileForView(GetExecutablePath(), record.view))
        return Fail(record, "Failed to load executable into memory!");
    if (!os::ReadFileViewSize(record.view)) return Fail(record, "Failed to get size of executable!");
    if (!os::MapFileView(record.view)) return Fail(record, "Failed to map view of executable!");

    uint64_t current = 0, maximum = 0;
    if (!os::GetLockedMemoryLimit(&current, &maximum)) return Fail(record, "Failed to get working set size!");
    // Both limits grow by the file's size, leaving the earlier allowance for other locks. A sum
    // that would overflow stays at UINT64_MAX instead of wrapping to a small limit.
    auto grow = [&](uint64_t v) { return v > UINT64_MAX - record.view.size ? UINT64_MAX : v + record.view.size; };
    if (!os::SetLockedMemoryLimit(grow(current), grow(maximum))) return Fail(record, "Failed to set working set size!");

    Error error;
    if (!os::LockMemory(record.view.data, record.view.size, &error))
        return Fail(record, fmt::format("Failed to lock view of executable! (Error: 0x{:X})\n",
                                        static_cast<unsigned>(error.Code())));
    record.locked = true;
}

void ReleaseExecutablePreload(PreloadRecord& record) {
    // A failed preload or an earlier release leaves `locked` false, so a repeated call ends here.
    if (!record.locked) return;
    os::UnlockMemory(record.view.data, record.view.size);
    os::CloseFileView(record.view);
    record = PreloadRecord {};
}
