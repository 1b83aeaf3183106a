#include "app/command_line.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "base/process_state.h"
#include "gpu/host_device.h"
#include "gpu/translate/pipeline_cache.h"

bool CommandLineDumpPipelineCache = false;

namespace {

// Reads a decimal integer the way scanf's %d does: leading white space, an
// optional sign, at least one digit. Advances `p` past it; false when there
// is no number. Out-of-range values clamp to 32 bits.
bool ReadInt(const char*& p, int32_t& value) {
    const char* s = p;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = (*s++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    int64_t v = 0;
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    while (std::isdigit(static_cast<unsigned char>(*s))) {
        if (v <= kLimit) v = v * 10 + (*s - '0');
        ++s;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
    value = static_cast<int32_t>(v);
    p = s;
    return true;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    return *a == *b;
}

// The options without a value and the field each one sets.
struct FlagOption {
    const char* name;
    bool ParsedCommandLine::*field;
};
constexpr FlagOption kFlagOptions[] = {
    {"--install", &ParsedCommandLine::install},
    {"--use-cwd", &ParsedCommandLine::useCwd},
    {"--install-check", &ParsedCommandLine::installCheck},
    {kGraphicsApiRetryArgument, &ParsedCommandLine::graphicsApiRetry},
    {"--quickboot", &ParsedCommandLine::quickBoot},
    {"--dump-pipeline-cache", &ParsedCommandLine::dumpPipelineCache},
};

// The C library's atoi for a level value: leading blanks, a sign and digits;
// 0 when the text does not begin with a number. Values beyond 32 bits are
// clamped instead of being undefined.
int32_t ParseLevelNumber(const char* text) {
    int32_t value = 0;
    const char* p = text;
    return ReadInt(p, value) ? value : 0;
}

// Reads one --event token ("all", or ids and ranges separated by commas) into
// `ids`/`playAll`, appending while fewer than kMaxCommandLineEvents ids are
// held. Returns false when the token named no valid id.
bool ParseEventList(const char* token, std::vector<int32_t>& ids, bool& playAll) {
    if (EqualsIgnoringCase(token, "all")) {
        playAll = true;
        return true;
    }
    std::string text(token);
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const char* p = piece.c_str();
        int32_t first = 0;
        if (!ReadInt(p, first)) break;
        int32_t last = first;
        if (*p == '-') {
            const char* q = p + 1;
            int32_t second = 0;
            if (ReadInt(q, second)) last = second;
        }
        if (first > last) std::swap(first, last);
        for (int64_t id = first; id <= last && ids.size() < kMaxCommandLineEvents; ++id) {
            ids.push_back(static_cast<int32_t>(id));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !ids.empty();
}

} // namespace

ParsedCommandLine ParseCommandLine(std::span<char* const> args) {
    ParsedCommandLine o;
    for (size_t i = 0; i < args.size(); ++i) {
        const char* token = args[i];
        for (const FlagOption& flag : kFlagOptions) {
            if (std::strcmp(token, flag.name) == 0) o.*flag.field = true;
        }

        // An option's value becomes the token the following checks look at,
        // so "--level -e 3" reads the level from "-e" and then its events.
        if (std::strcmp(token, "-l") == 0 || std::strcmp(token, "--level") == 0) {
            if (i + 1 < args.size()) {
                token = args[++i];
                o.startLevel = ParseLevelNumber(token);
            } else {
                o.warnings.emplace_back("No argument was specified for --level. Option will be ignored.");
            }
        }

        if (std::strcmp(token, "-e") == 0 || std::strcmp(token, "--event") == 0) {
            if (i + 1 < args.size()) {
                token = args[++i];
                if (!ParseEventList(token, o.eventIds, o.playAllEvents)) {
                    o.warnings.emplace_back("No valid event id was specified for --event. Option will be ignored.");
                }
            } else {
                o.warnings.emplace_back("No argument was specified for --event. Option will be ignored.");
            }
        }

        if (std::strcmp(token, "--sdl-video-driver") == 0) {
            if (i + 1 < args.size()) {
                o.sdlVideoDriver = args[++i];
            } else {
                o.warnings.emplace_back("No argument was specified for --sdl-video-driver. Option will be ignored.");
            }
        }
    }
    return o;
}

void PreferLevelOverEvents(ParsedCommandLine& o) {
    if (o.startLevel != -1 && (!o.eventIds.empty() || o.playAllEvents)) {
        o.playAllEvents = false;
        o.eventIds.clear();
    }
}

void ApplyCommandLine(const ParsedCommandLine& o) {
    CommandLineQuickBoot = o.quickBoot;
    CommandLineDumpPipelineCache = o.dumpPipelineCache;
    PipelineCacheDumpRequested.store(o.dumpPipelineCache);
    CommandLineStartLevel = o.startLevel;
    CommandLineEventIds = o.eventIds;
    CommandLinePlayAllEvents = o.playAllEvents;
}
