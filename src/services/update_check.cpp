/*
 * Fetches a release description as JSON over https, reads its tag and works out whether that
 * version is newer than this build's. StartUpdateCheck claims the running flag, clears the done
 * flag and hands the options to a detached thread, where RunWorker calls RunUpdateCheck and
 * publishes what it returns. RunUpdateCheck blocks until the transfer ends and touches none of the
 * shared flags itself. A failure at any of its steps is logged and comes back as
 * kUpdateCheckFailed.
 */
#include "services/update_check.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/release_host.h"

// True from the moment a start is accepted until its worker has published; a start tried in that
// time is refused.
std::atomic<bool> UpdateCheckRunning {false};

namespace {

constexpr const char* kWorkerName = "updateCheckerThread";
constexpr const char* kUserAgent = "Tarnwick-Agent";

bool IsHttpsUrl(std::string_view url) {
    return url.rfind("https://", 0) == 0 && url.size() > 8;
}

// The body and its cap, handed to the write callback.
struct ResponseBody {
    std::string text;
    size_t limit = 0;
};

// libcurl's write callback: appends the bytes; refusing a chunk (returning
// less than offered) ends the transfer with a write error, which is how a
// body past its cap ends.
size_t AppendResponseBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<ResponseBody*>(user);
    const size_t bytes = size * count;
    // The text never grows past the limit, so the subtraction cannot wrap. With a limit of 100 and
    // 90 bytes held, a chunk of 10 is taken and one of 11 is refused whole.
    if (bytes > body->limit - body->text.size()) return 0;
    body->text.append(data, bytes);
    return bytes;
}

void RunWorker(UpdateCheckOptions options) {
    const uint32_t result = RunUpdateCheck(options);
    // Readers test the done flag first, then read the result.
    UpdateCheckResult.store(result);
    UpdateCheckDone.store(true);
    // Cleared last: otherwise a new start could get in and reset the done flag, and this worker's
    // late store would mark the new check as done before it had a result.
    UpdateCheckRunning.store(false);
}

} // namespace

UpdateCheckOptions DefaultUpdateCheckOptions() {
    UpdateCheckOptions o;
    o.url = "https://" + std::string(kReleaseApiHost) + std::string(kReleaseEndpointPath);
    // Test seams: the suite's own server on the loopback with a certificate
    // of its own. Verification stays on; the CA file only replaces the trust
    // store.
    if (const char* base = std::getenv("TARNWICK_UPDATE_URL"); base && *base) {
        // A base ending in no slash, one or several gives the same address. The scheme is not
        // checked here; RunUpdateCheck refuses a base that is not https.
        std::string b = base;
        while (!b.empty() && b.back() == '/') b.pop_back();
        o.url = b + std::string(kReleaseEndpointPath);
    }
    if (const char* ca = std::getenv("TARNWICK_UPDATE_CA"); ca && *ca) o.caFile = ca;
    return o;
}

// For "v1.4.2" skip is 1 and the dots are at 2 and 4, which gives 1, 4 and 2. "1.4" lacks the
// second dot and returns nullopt without a log line. An empty part, as in "1..2", or a number too
// large for int makes stoi throw, which is caught below. Since stoi stops at the first character
// that is no digit, "1.4.2-rc1" has patch 2.
std::optional<ReleaseVersionNumber> ParseVersion(std::string_view tag) {
    const size_t skip = !tag.empty() && tag[0] == 'v' ? 1 : 0;
    if (tag.size() <= skip) return std::nullopt;
    const size_t first = tag.find('.', skip);
    if (first == std::string_view::npos || first + 1 >= tag.size()) return std::nullopt;
    const size_t second = tag.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    try {
        ReleaseVersionNumber v;
        v.major = std::stoi(std::string(tag.substr(skip, first - skip)));
        v.minor = std::stoi(std::string(tag.substr(first + 1, second - first - 1)));
        v.patch = std::stoi(std::string(tag.substr(second + 1)));
        return v;
    } catch (const std::exception& e) {
        LogError("parseVersion", "Error while parsing version: {}.", e.what());
        return std::nullopt;
    }
}

bool IsNewerThanRelease(const ReleaseVersionNumber& v) {
    const auto major = static_cast<uint32_t>(v.major);
    const auto minor = static_cast<uint32_t>(v.minor);
    const auto patch = static_cast<uint32_t>(v.patch);
    const auto ownMajor = static_cast<uint32_t>(kReleaseVersion.major);
    // The first part that differs decides: against an own version of 1.4.2, 1.5.0 is newer by its
    // minor, and 1.4.2 itself is not newer.
    if (major != ownMajor) return major > ownMajor;
    const auto ownMinor = static_cast<uint32_t>(kReleaseVersion.minor);
    if (minor != ownMinor) return minor > ownMinor;
    return patch > static_cast<uint32_t>(kReleaseVersion.patch);
}

uint32_t RunUpdateCheck(const UpdateCheckOptions& options) {
    if (!IsHttpsUrl(options.url)) {
        LogError(kWorkerName, "The update address is not an https address: no request is made.");
        return kUpdateCheckFailed;
    }
    if (!options.caFile.empty() && !std::ifstream(options.caFile).good()) {
        LogError(kWorkerName, "The update check's certificate file cannot be read: no request is made.");
        return kUpdateCheckFailed;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        LogError(kWorkerName, "Error while performing request: {}", curl_easy_strerror(CURLE_FAILED_INIT));
        return kUpdateCheckFailed;
    }
    ResponseBody body;
    body.limit = options.maxBodyBytes;
    curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendResponseBody);
    // libcurl hands this pointer to the callback during curl_easy_perform, so the body has to
    // outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    // Safe form: https on the first request and on every redirect, a few
    // redirects, bounded waits (no signals: this is a thread), certificate
    // and host checks left on.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Sets the lowest TLS version accepted; a newer one can still be negotiated.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!options.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr); // the file is the only anchor
    }

    // Stays failed unless a version was parsed and compared, so the branches that log have nothing
    // to set.
    uint32_t result = kUpdateCheckFailed;
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        LogError(kWorkerName, "Error while performing request: {}", curl_easy_strerror(code));
    } else {
        // The status code is not looked at: whatever body arrived is read.
        try {
            const nlohmann::json json = nlohmann::json::parse(body.text);
            if (!json.is_object() || !json.contains("tag_name") || !json["tag_name"].is_string()) {
                LogError(kWorkerName, "Error while parsing response: tag_name not found or not the right type.");
            } else if (auto version = ParseVersion(json["tag_name"].get<std::string>()); !version) {
                LogError(kWorkerName,
                         "Error while parsing response: tag_name does not contain a valid version string.");
            } else {
                result = IsNewerThanRelease(*version) ? kUpdateCheckNewerRelease : kUpdateCheckUpToDate;
            }
        } catch (const nlohmann::json::exception& e) {
            LogError(kWorkerName, "Error while parsing response: {}", e.what());
        }
    }
    curl_easy_cleanup(curl);
    return result;
}

bool StartUpdateCheck(UpdateCheckOptions options) {
    if (UpdateCheckRunning.exchange(true)) return false;
    UpdateCheckDone.store(false);
    // The options move into the thread's own storage, because the detached worker can outlast this
    // call.
    std::thread(&RunWorker, std::move(options)).detach();
    return true;
}

bool StartUpdateCheck() {
    return StartUpdateCheck(DefaultUpdateCheckOptions());
}
