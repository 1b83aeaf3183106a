// The update check: at most once a day start-up asks the release host for
// the newest release and compares its tag with this program's version. What
// it publishes (its result, its done flag) and the release page are in
// base/update_check_state.h, which the title screen reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/update_check_state.h"

// This program's own version.
struct ReleaseVersionNumber {
    int major = 0;
    int minor = 0;
    int patch = 0;
};
inline constexpr ReleaseVersionNumber kReleaseVersion {1, 0, 0};

// Set while a check runs (between StartUpdateCheck and the worker's end).
extern std::atomic<bool> UpdateCheckRunning;

// How one check reaches its host. Defaults: the release host's endpoint,
// the system's trust store, 10 s to connect, 30 s for the whole request, a
// body of at most 1 MiB, three redirects (https only).
struct UpdateCheckOptions {
    std::string url;    // must start with "https://"
    std::string caFile; // empty: the system's trust store; else the only trust anchor (PEM)
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 30'000;
    size_t maxBodyBytes = 1 << 20;
    long maxRedirects = 3;
};

// The options start-up uses: the release host, or the test seams
// TARNWICK_UPDATE_URL (an https base the endpoint path is appended to) and
// TARNWICK_UPDATE_CA (a PEM file made the only trust anchor). Reads the
// environment; any thread.
UpdateCheckOptions DefaultUpdateCheckOptions();

// Starts the check with DefaultUpdateCheckOptions() on a detached thread:
// false (nothing done) while one runs, else clears UpdateCheckDone and
// returns true. Main thread, after curl_global_init.
bool StartUpdateCheck();

// The same with the given options (the tests' seam).
bool StartUpdateCheck(UpdateCheckOptions options);

// The worker's body, run on the calling thread: one request, the tag's
// comparison, one error line on failure; returns 2, 3 or 4. Stores nothing
// and touches neither flag. Needs curl_global_init.
uint32_t RunUpdateCheck(const UpdateCheckOptions& options);

// The tag's version ("1.2.3", "v1.2.3"; text after the patch number is
// ignored; each part read as std::stoi reads it), or nothing when the tag
// has no two dots or a part that is not a number (that case logged under
// "parseVersion"). Any thread.
std::optional<ReleaseVersionNumber> ParseVersion(std::string_view tag);

// Whether `v` is newer than kReleaseVersion, each part compared as an
// unsigned 32-bit value (so a negative part counts as very large).
bool IsNewerThanRelease(const ReleaseVersionNumber& v);
