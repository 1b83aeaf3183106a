/*
 * Runs the engine's calls on behalf of a worker thread and publishes their progress and outcome in
 * a WorkerStatus. Both workers end in Finish, which hands the result over to the watching thread.
 */
#include "install/install_worker.h"

namespace Installer {

namespace {

void Finish(WorkerStatus& status, bool succeeded, std::string error) {
    status.succeeded = succeeded;
    status.error = std::move(error);
    // Must stay the last store: its release order makes `succeeded` and `error` visible to a
    // thread that reads `finished` as true with acquire order.
    status.finished.store(true, std::memory_order_release);
}

} // namespace

void RunInstallWorker(const std::filesystem::path& source, const std::filesystem::path& installFolder,
                      WorkerStatus& status) {
    std::string error;
    const bool ok = Install(
        source, installFolder,
        [&status](const Progress& report) {
            status.file.store(report.file);
            status.fraction.store(report.fraction);
        },
        error, &status.cancel);
    Finish(status, ok, std::move(error));
}

void RunSourceCheckWorker(const std::filesystem::path& source, SourceInfo& info, WorkerStatus& status) {
    std::string error;
    const bool ok = ComputeSourceSize(source, info, error);
    Finish(status, ok, std::move(error));
}

} // namespace Installer
