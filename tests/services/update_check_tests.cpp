// The update check against a local HTTPS server with a certificate of its
// own, trusted only through the options' CA file.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/release_host.h"
#include "services/update_check.h"
#include "support/eventually.h"
#include "support/https_fake.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Runs the update check end to end against HTTPS servers on the loopback and compares two things
// exactly: the numeric result and the captured log text. A typical test starts a server with a
// handler, builds options that point at it and at the trusted certificate, then calls the check
// inside a log capture. The tests expect 2 for a tag that is not newer, 3 for a newer one and 4
// when no usable answer came. Later tests cover the background thread with its shared flags, which
// must be read in a certain order, and the environment and release page helpers.
struct VersionCase {
    const char* tag;
    uint32_t result;
    const char* log; // the exact log, "" for none
};

// Logs are compared as a whole, so these constants carry the prefix and the final newline too.
constexpr const char* kInvalidVersion =
    "[updateCheckerThread] Error while parsing response: tag_name does not contain a valid version string.\n";
constexpr const char* kStoiError = "[parseVersion] Error while parsing version: stoi.\n";
constexpr const char* kNoTag =
    "[updateCheckerThread] Error while parsing response: tag_name not found or not the right type.\n";

// The whole check for a server that answers every path with `body`.
class UpdateCheckTest : public testing::Test {
protected:
    // Runs once before the first test of the suite, while none of its servers or checks exist yet:
    // libcurl's global set-up has to come before other use of the library.
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
    // Both pairs are made anew for each test, but only "trusted" ever goes into the options' CA
    // file. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(MakeLoopbackCertificate(dir.path(), "trusted"));
        ASSERT_TRUE(MakeLoopbackCertificate(dir.path(), "other"));
    }
    // `cert` picks the .pem and .key pair the server presents. The default matches the CA file set
    // by Options, so the handshake succeeds; "other" gives a server the client has no reason to
    // trust.
    std::unique_ptr<HttpsFake> Serve(HttpsFake::Handler handler, const std::string& cert = "trusted") {
        return std::make_unique<HttpsFake>(dir.path() / (cert + ".pem"), dir.path() / (cert + ".key"),
                                           std::move(handler));
    }
    // The options hold only the server's address, so the caller has to keep the server alive until
    // the check has ended. Times are in milliseconds.
    UpdateCheckOptions Options(const HttpsFake& server) const {
        UpdateCheckOptions o;
        o.url = server.base() + std::string(kReleaseEndpointPath);
        o.caFile = (dir.path() / "trusted.pem").string();
        o.connectTimeoutMs = 5'000;
        o.totalTimeoutMs = 20'000;
        return o;
    }
    // Runs one check against a server answering `answer`; returns the log.
    std::string Check(const HttpsFake::Answer& answer, uint32_t& result) {
        // Capturing `answer` by reference works because the server is a local and is gone before
        // the caller's object can be.
        auto server = Serve([&](const std::string&) { return answer; });
        return CaptureLog([&] { result = RunUpdateCheck(Options(*server)); });
    }

    // Servers are locals of the test bodies or helpers, so they are destroyed before this member
    // of the fixture.
    TempDir dir {"tw-update"};
};

// The wording is taken from the linked libcurl, so the expected line follows the library's own
// text for the code.
std::string PerformError(CURLcode code) {
    return std::string("[updateCheckerThread] Error while performing request: ") + curl_easy_strerror(code) + "\n";
}

TEST_F(UpdateCheckTest, TagsCompareWithTheOwnVersion) {
    // Parts compare as numbers, so 10.0.0 is newer than 1.0.0, and text after the digits is
    // ignored, as in 1.0.7x. A part that stoi rejects logs an extra line first: an empty part, a
    // capital V, or 2147483648, one past the largest 32-bit int. With too few parts, as in 1.0,
    // only the final line appears.
    const VersionCase cases[] = {
        {"1.0.0", 2, ""},      {"v1.0.0", 2, ""},
        {"1.0.0-beta", 2, ""}, {"0.9.9", 2, ""},
        {"1.0.1", 3, ""},      {"1.1.0", 3, ""},
        {"2.0.0", 3, ""},      {"10.0.0", 3, ""},
        {"v1.0.1", 3, ""},     {"v1.1.0", 3, ""},
        {"v2.0.0", 3, ""},     {"v10.0.0", 3, ""},
        {"1.0.7x", 3, ""},     {"1.-1.0", 3, ""},
        {"-1.0.0", 3, ""},     {"V1.0.0", 4, "SE"},
        {"1.0", 4, "E"},       {"1", 4, "E"},
        {".1.2", 4, "SE"},     {"1..2", 4, "SE"},
        {"1.0.x", 4, "SE"},    {"1.0.2147483648", 4, "SE"},
        {"v", 4, "E"},
    };
    for (const VersionCase& c : cases) {
        std::string tag = c.tag;
        // The handler takes its own copy of the tag, so it does not depend on the loop's variable.
        auto tagged = Serve([tag](const std::string&) {
            return HttpsFake::Reply(200, "{\"tag_name\":\"" + tag + "\",\"name\":\"x\"}");
        });
        // Zero is not an expected result in this table, so a check that left the value untouched
        // would show up as a mismatch.
        uint32_t result = 0;
        std::string log = CaptureLog([&] { result = RunUpdateCheck(Options(*tagged)); });
        EXPECT_EQ(result, c.result) << c.tag;
        std::string expected;
        // Each letter stands for one whole log line, in order: S is the stoi line, E the invalid
        // version line. "SE" therefore expects the parser's line followed by the thread's line.
        for (const char* p = c.log; *p; ++p) expected += *p == 'S' ? kStoiError : kInvalidVersion;
        EXPECT_EQ(log, expected) << c.tag;
    }
}

TEST_F(UpdateCheckTest, AnswersOfTheServerGiveTheirResultAndLine) {
    struct Case {
        const char* name;
        HttpsFake::Answer answer;
        uint32_t result;
        std::string log;
    };
    std::string htmlError;
    // The same library parses the same page here, so the expected log holds its exact message,
    // position included, without a fixed copy of it. Should the parse succeed, the test fails at
    // once.
    try {
        const nlohmann::json parsed = nlohmann::json::parse("<html>Not here</html>");
        ADD_FAILURE() << parsed.dump();
    } catch (const nlohmann::json::exception& e) {
        htmlError = e.what();
    }
    // The tag must be a string in a top-level object, so an array around a good object fails like
    // a missing tag. The last body is 2 << 20 = 2,097,152 spaces; CURLE_WRITE_ERROR is what
    // libcurl reports when the receiving callback refuses data, so the check gives up on the size
    // before any parsing.
    const Case cases[] = {
        {"newer", HttpsFake::Reply(200, R"({"tag_name":"v1.2.0"})"), 3, ""},
        {"same", HttpsFake::Reply(200, R"({"tag_name":"v1.0.0"})"), 2, ""},
        {"array", HttpsFake::Reply(200, R"([{"tag_name":"v1.2.0"}])"), 4, kNoTag},
        {"numeric tag", HttpsFake::Reply(200, R"({"tag_name":2})"), 4, kNoTag},
        {"no tag", HttpsFake::Reply(200, R"({"name":"v2.0.0"})"), 4, kNoTag},
        {"html page", HttpsFake::Reply(200, "<html>Not here</html>"), 4,
         "[updateCheckerThread] Error while parsing response: " + htmlError + "\n"},
        // The status is not looked at: the body is what counts.
        {"404 with json", HttpsFake::Reply(404, R"({"message":"Not Found"})"), 4, kNoTag},
        {"2 MiB body", HttpsFake::Reply(200, std::string(2 << 20, ' ')), 4, PerformError(CURLE_WRITE_ERROR)},
    };
    for (const Case& c : cases) {
        uint32_t result = 0;
        std::string log = Check(c.answer, result);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
}

TEST_F(UpdateCheckTest, TheRequestNamesTheAgentAndTheEndpoint) {
    auto server = Serve([](const std::string&) { return HttpsFake::Reply(200, R"({"tag_name":"1.0.0"})"); });
    uint32_t result = 0;
    std::string log = CaptureLog([&] { result = RunUpdateCheck(Options(*server)); });
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(log, "");
    // Fatal on purpose: the lines below index the first request.
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].path, kReleaseEndpointPath);
    // The line breaks on both sides make this match one complete header line, not a part of a
    // longer value.
    EXPECT_NE(server->requests()[0].head.find("\r\nUser-Agent: Tarnwick-Agent\r\n"), std::string::npos)
        << server->requests()[0].head;
}

TEST_F(UpdateCheckTest, RedirectsAreFollowedOnlyToHttps) {
    std::unique_ptr<HttpsFake> server;
    // The handler needs the port for its redirect targets, but the port is known only once the
    // server exists. It is captured by reference and filled in before the first request.
    int port = 0;
    server = Serve([&port](const std::string& path) {
        const std::string base = "127.0.0.1:" + std::to_string(port);
        if (path == "/to-http") return HttpsFake::Reply(302, "", "http://" + base + "/newer");
        if (path == "/to-https") return HttpsFake::Reply(302, "", "https://" + base + "/newer");
        if (path == "/loop") return HttpsFake::Reply(302, "", "https://" + base + "/loop");
        return HttpsFake::Reply(200, R"({"tag_name":"v1.0.5"})");
    });
    port = server->port();
    UpdateCheckOptions o = Options(*server);
    uint32_t result = 0;

    // The redirect leads to /newer, whose tag v1.0.5 gives 3, so the result proves that the second
    // answer was the one read.
    o.url = server->base() + "/to-https";
    EXPECT_EQ(CaptureLog([&] { result = RunUpdateCheck(o); }), "");
    EXPECT_EQ(result, 3u);

    // The target has the same host and port and differs only in its scheme, so the error can come
    // only from the protocol rule.
    o.url = server->base() + "/to-http";
    EXPECT_EQ(CaptureLog([&] { result = RunUpdateCheck(o); }), PerformError(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(result, 4u);

    // The server has already recorded the requests of the two runs above, so only the difference
    // counts. The fourth answer is a redirect again, and that one ends the run.
    const size_t before = server->requests().size();
    o.url = server->base() + "/loop";
    EXPECT_EQ(CaptureLog([&] { result = RunUpdateCheck(o); }), PerformError(CURLE_TOO_MANY_REDIRECTS));
    EXPECT_EQ(result, 4u);
    EXPECT_EQ(server->requests().size() - before, 4u); // the first request and three redirects
}

TEST_F(UpdateCheckTest, FailedConnectionsEndWithOneLine) {
    uint32_t result = 0;
    // A certificate the CA file does not name.
    {
        auto server =
            Serve([](const std::string&) { return HttpsFake::Reply(200, R"({"tag_name":"2.0.0"})"); }, "other");
        EXPECT_EQ(CaptureLog([&] { result = RunUpdateCheck(Options(*server)); }),
                  PerformError(CURLE_PEER_FAILED_VERIFICATION));
        EXPECT_EQ(result, 4u);
        // The handshake fails before any HTTP is sent, so the handler's newer tag is never served.
        EXPECT_TRUE(server->requests().empty());
    }
    // Nothing listening.
    UpdateCheckOptions o;
    // No server exists here, so the options are built by hand and keep their default timeouts.
    o.url = "https://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + std::string(kReleaseEndpointPath);
    o.caFile = (dir.path() / "trusted.pem").string();
    EXPECT_EQ(CaptureLog([&] { result = RunUpdateCheck(o); }), PerformError(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(result, 4u);
}

TEST_F(UpdateCheckTest, AStalledServerEndsTheCheckAtTheTimeout) {
    auto server = Serve([](const std::string&) { return HttpsFake::Stall(); });
    UpdateCheckOptions o = Options(*server);
    // Shorter than the connect timeout set by Options, so the total limit is the one that ends the
    // check.
    o.totalTimeoutMs = 1'500;
    uint32_t result = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CaptureLog([&] { result = RunUpdateCheck(o); }), PerformError(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(result, 4u);
    // A wide bound that tolerates a slow machine: it shows that the check ends, not how precisely.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(UpdateCheckTest, OnlyHttpsAndAReadableCaFileAreTried) {
    struct Case {
        std::string url, ca, log;
    };
    // The scheme is valid, so this row gets as far as the certificate file. A connection attempt
    // would have logged a libcurl error instead of the line expected below.
    const std::string endpoint = "https://127.0.0.1:1/x";
    const Case cases[] = {
        {"http://127.0.0.1:1/x", "",
         "[updateCheckerThread] The update address is not an https address: no request is made.\n"},
        {"file:///etc/passwd", "",
         "[updateCheckerThread] The update address is not an https address: no request is made.\n"},
        {endpoint, (dir.path() / "missing.pem").string(),
         "[updateCheckerThread] The update check's certificate file cannot be read: no request is made.\n"},
    };
    for (const Case& c : cases) {
        UpdateCheckOptions o;
        o.url = c.url;
        o.caFile = c.ca;
        uint32_t result = 0;
        EXPECT_EQ(CaptureLog([&] { result = RunUpdateCheck(o); }), c.log) << c.url;
        EXPECT_EQ(result, 4u) << c.url;
    }
}

TEST_F(UpdateCheckTest, TheThreadPublishesItsResultAndASecondStartWaits) {
    auto server = Serve([](const std::string&) { return HttpsFake::Stall(); });
    UpdateCheckOptions o = Options(*server);
    o.totalTimeoutMs = 3'000;
    UpdateCheckResult = 0;
    // Preset to true so that reading false after the start proves the start itself reset it.
    UpdateCheckDone = true; // a start clears it
    std::string log = CaptureLog([&] {
        // The stalled server keeps the first check running for up to three seconds, which leaves
        // time for the flag checks and the refused second start. An ASSERT in here leaves only the
        // lambda, not the test.
        ASSERT_TRUE(StartUpdateCheck(o));
        EXPECT_FALSE(UpdateCheckDone.load());
        EXPECT_TRUE(UpdateCheckRunning.load());
        EXPECT_FALSE(StartUpdateCheck(o));
        // The result and the done flag are read only after running turns false, so the thread has
        // to publish both before it clears that flag.
        ASSERT_TRUE(WaitFor([] { return !UpdateCheckRunning.load(); }, std::chrono::seconds(60)));
    });
    EXPECT_TRUE(UpdateCheckDone.load());
    EXPECT_EQ(UpdateCheckResult.load(), 4u);
    EXPECT_EQ(log, PerformError(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(server->connections(), 1); // the refused second start made no request

    auto fresh = Serve([](const std::string&) { return HttpsFake::Reply(200, R"({"tag_name":"v1.0.1"})"); });
    // Once the first check has finished, a new start is accepted and replaces the old 4 with 3.
    ASSERT_TRUE(StartUpdateCheck(Options(*fresh)));
    ASSERT_TRUE(WaitFor([] { return !UpdateCheckRunning.load(); }, std::chrono::seconds(60)));
    EXPECT_EQ(UpdateCheckResult.load(), 3u);
    EXPECT_TRUE(UpdateCheckDone.load());
}

TEST(UpdateCheckSeams, TheEnvironmentPointsTheCheckElsewhere) {
    // Clears values inherited from the shell so that the defaults are seen; the same calls at the
    // end restore the defaults for later tests in this process.
    unsetenv("TARNWICK_UPDATE_URL");
    unsetenv("TARNWICK_UPDATE_CA");
    UpdateCheckOptions o = DefaultUpdateCheckOptions();
    EXPECT_EQ(o.url, "https://" + std::string(kReleaseApiHost) + std::string(kReleaseEndpointPath));
    EXPECT_EQ(o.caFile, "");
    // The address ends in a slash and the expected result has it dropped, so the endpoint path is
    // joined without doubling it.
    setenv("TARNWICK_UPDATE_URL", "https://127.0.0.1:4443/", 1);
    setenv("TARNWICK_UPDATE_CA", "/tmp/x.pem", 1);
    o = DefaultUpdateCheckOptions();
    EXPECT_EQ(o.url, "https://127.0.0.1:4443" + std::string(kReleaseEndpointPath));
    EXPECT_EQ(o.caFile, "/tmp/x.pem");
    unsetenv("TARNWICK_UPDATE_URL");
    unsetenv("TARNWICK_UPDATE_CA");
}

TEST(ReleasePage, OnlyTheReleasePagesFormIsOpened) {
    EXPECT_TRUE(IsReleasePageUrl(ReleasePageUrl()));
    EXPECT_EQ(ReleasePageUrl(), "https://" + std::string(kReleaseWebHost) + "/Quillfen/Tarnwick/releases/latest");
    // The rejected texts vary the scheme, add a query, change the host, or are no address at all:
    // an option-like word and the empty string.
    for (const char* bad : {"http://releases.tarnwick.invalid/Quillfen/Tarnwick/releases/latest",
                            "https://releases.tarnwick.invalid/Quillfen/Tarnwick/releases/latest?x",
                            "https://evil.example/Quillfen/Tarnwick/releases/latest", "--help", ""})
        EXPECT_FALSE(IsReleasePageUrl(bad)) << bad;
}

} // namespace
