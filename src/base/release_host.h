// Where the program's releases are published: the query the update check
// makes and the web page the title prompt opens.
//
// Both hosts are placeholders: no release host is registered for this
// program yet, and names under ".invalid" never resolve, so a build that
// keeps them asks nobody. A release build replaces the two host names.
#pragma once

#include <string>
#include <string_view>

// The REST interface of the code-hosting service that publishes releases.
inline constexpr std::string_view kReleaseApiHost = "api.releases.tarnwick.invalid";
// The web site of the same service.
inline constexpr std::string_view kReleaseWebHost = "releases.tarnwick.invalid";
// The newest release as a JSON object with a string member "tag_name".
inline constexpr std::string_view kReleaseEndpointPath = "/repos/Quillfen/Tarnwick/releases/latest";
// The web page of the newest release.
inline constexpr std::string_view kReleasePagePath = "/Quillfen/Tarnwick/releases/latest";

// "https://" + the web host + the page path.
inline std::string ReleasePageUrl() {
    return "https://" + std::string(kReleaseWebHost) + std::string(kReleasePagePath);
}

// True only for the release page's exact form: https, the web host, the page
// path, nothing else (no user part, port, query, fragment or blank).
inline bool IsReleasePageUrl(std::string_view url) {
    return url == ReleasePageUrl();
}
