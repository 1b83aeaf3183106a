// The engine's calls as the bodies of worker threads that a UI thread
// watches: every report and the result are published through atomics, so the
// UI thread reads them each frame without a lock, and may ask for a cancel.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "install/install_engine.h"

namespace Installer {

// What a worker publishes. The worker writes every field but `cancel`; the UI
// thread reads `fraction` and `file` at any time, and `succeeded` and `error`
// only once `finished` reads true (the worker writes them before it).
struct WorkerStatus {
    std::atomic<float> fraction {0.0f};
    // The list path of the file being read: it points into the list, which
    // outlives every worker, or to "".
    std::atomic<const char*> file {""};
    std::atomic<bool> cancel {false}; // set by the UI thread
    std::atomic<bool> finished {false};
    bool succeeded = false;
    std::string error;
};

// Install(source, installFolder) on the calling thread, publishing into
// `status` (which must be fresh or reset: `finished` false). A set `cancel`
// ends the installation, rolled back, at the next chunk.
void RunInstallWorker(const std::filesystem::path& source, const std::filesystem::path& installFolder,
                      WorkerStatus& status);

// ComputeSourceSize(source, info) on the calling thread; `info` belongs to
// the worker until `finished` reads true.
void RunSourceCheckWorker(const std::filesystem::path& source, SourceInfo& info, WorkerStatus& status);

} // namespace Installer
