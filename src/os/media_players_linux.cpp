// The media-player question over D-Bus: MPRIS players on the session bus, in
// place of the media-control service of other systems.
#include <dbus/dbus.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "os/os.h"

namespace os {

namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kPlayerNamePrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPlayerPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPlaybackStatus = "PlaybackStatus";
constexpr const char* kPlaying = "Playing";
// How often a connect to a bus whose queue is full is tried again.
constexpr useconds_t kBusySocketRetryUs = 20'000;
// What DBUS_SESSION_BUS_ADDRESS holds once the bus is given up: an address of
// no transport, which every D-Bus client of the process refuses at once.
constexpr const char* kNoBusAddress = "disabled:";

std::atomic<bool> gSessionBusDisabled {false};

// A DBusError that frees itself.
struct BusError {
    DBusError e;
    BusError() { dbus_error_init(&e); }
    ~BusError() { dbus_error_free(&e); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    std::string Text() const { return dbus_error_is_set(&e) ? std::string(e.message) : std::string("no reply"); }
};

// Message pointers that unreference themselves.
struct MessageRef {
    DBusMessage* m = nullptr;
    explicit MessageRef(DBusMessage* message) : m(message) {}
    ~MessageRef() {
        if (m) dbus_message_unref(m);
    }
    MessageRef(const MessageRef&) = delete;
    MessageRef& operator=(const MessageRef&) = delete;
};

void CloseBus(DBusConnection* bus) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at least 0.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<int64_t>(left, INT32_MAX)) : 0;
}

// Reads, writes and dispatches on `bus` until every call of `pending` has its
// reply or `deadline` passes. The library's blocking calls are never used:
// they first flush the connection without any time limit, which waits for
// ever on a bus that accepted the connection but does not answer.
void WaitForReplies(DBusConnection* bus, const std::vector<DBusPendingCall*>& pending, Clock::time_point deadline) {
    for (;;) {
        bool all = true;
        for (DBusPendingCall* call : pending) all = all && dbus_pending_call_get_completed(call);
        if (all) return;
        const int left = RemainingMs(deadline);
        if (left == 0 || !dbus_connection_read_write_dispatch(bus, left)) return;
    }
}

// The reply of a finished call (null when it has none yet: the call is then
// cancelled), and the call let go of.
DBusMessage* TakeReply(DBusPendingCall* call) {
    DBusMessage* reply = nullptr;
    if (dbus_pending_call_get_completed(call)) {
        reply = dbus_pending_call_steal_reply(call);
    } else {
        dbus_pending_call_cancel(call);
    }
    dbus_pending_call_unref(call);
    return reply;
}

// Sends `call` and waits for its reply until `deadline`; null with `error`
// set ("<what>: <reason>") on an error reply, no reply in time or a lost
// connection.
DBusMessage* CallUntil(DBusConnection* bus, DBusMessage* call, Clock::time_point deadline, const char* what,
                       Error* error) {
    DBusPendingCall* pending = nullptr;
    if (!call || !dbus_connection_send_with_reply(bus, call, &pending, DBUS_TIMEOUT_INFINITE) || !pending) {
        Error::SetFmt(error, "{}: {}", what, call ? "the connection is closed" : "out of memory");
        return nullptr;
    }
    WaitForReplies(bus, {pending}, deadline);
    DBusMessage* reply = TakeReply(pending);
    if (!reply) {
        Error::SetFmt(error, "{}: no reply in time", what);
        return nullptr;
    }
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
        BusError failure;
        dbus_set_error_from_message(&failure.e, reply);
        Error::SetFmt(error, "{}: {}", what, failure.Text());
        dbus_message_unref(reply);
        return nullptr;
    }
    return reply;
}

// The path of the socket a "unix:" address names (`abstract` set for one in
// the abstract namespace), or false for an address of another kind.
bool UnixSocketOf(const std::string& address, std::string& path, bool& abstract) {
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    if (!dbus_parse_address(address.c_str(), &entries, &count, nullptr)) return false;
    bool found = false;
    if (count > 0 && std::strcmp(dbus_address_entry_get_method(entries[0]), "unix") == 0) {
        const char* value = dbus_address_entry_get_value(entries[0], "path");
        abstract = value == nullptr;
        if (!value) value = dbus_address_entry_get_value(entries[0], "abstract");
        if (value) {
            path = value;
            found = true;
        }
    }
    dbus_address_entries_free(entries);
    return found;
}

// Whether the bus's socket takes a connection before `deadline`. The
// library's own connect waits without a limit while the listener's queue is
// full (a bus that has stopped taking its connections); a connect that does
// not wait comes first. Addresses other than a local socket pass.
bool AcceptsConnections(const std::string& address, Clock::time_point deadline, Error* error) {
    std::string path;
    bool abstract = false;
    if (!UnixSocketOf(address, path, abstract)) return true;
    sockaddr_un socketAddress {};
    socketAddress.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;                                 // an abstract name starts with a zero byte
    if (path.size() + offset >= sizeof socketAddress.sun_path) return true; // the library reports it
    std::memcpy(socketAddress.sun_path + offset, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return true;
        const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length);
        const int err = result == 0 ? 0 : errno;
        ::close(fd);
        if (err != EAGAIN) return true; // connected, or a failure the library reports at once
        if (RemainingMs(deadline) == 0) {
            Error::SetFmt(error, "{} takes no connections", address);
            return false;
        }
        ::usleep(kBusySocketRetryUs);
    }
}

// Opens a private connection to the session bus and says hello, all before
// `deadline` (the library's registration would wait its default 25 seconds,
// and its connection and first flush without any limit).
DBusConnection* OpenSessionBus(Clock::time_point deadline, Error* error) {
    const std::string address = SessionBusAddress();
    if (address.empty()) {
        Error::Set(error, "no session bus address");
        return nullptr;
    }
    if (!AcceptsConnections(address, deadline, error)) return nullptr;
    BusError failure;
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &failure.e);
    if (!bus) {
        Error::SetFmt(error, "cannot connect to {}: {}", address, failure.Text());
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    MessageRef hello(dbus_message_new_method_call(kBusName, kBusPath, kBusInterface, "Hello"));
    MessageRef reply(CallUntil(bus, hello.m, deadline, "Hello", error));
    const char* unique = nullptr;
    if (!reply.m || !dbus_message_get_args(reply.m, nullptr, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID) ||
        !dbus_bus_set_unique_name(bus, unique)) {
        if (reply.m) Error::Set(error, "Hello: unexpected reply");
        CloseBus(bus);
        return nullptr;
    }
    return bus;
}

// The names on the bus that belong to media players; false with `error` set
// when the listing fails.
bool ListPlayers(DBusConnection* bus, Clock::time_point deadline, std::vector<std::string>& players, Error* error) {
    MessageRef call(dbus_message_new_method_call(kBusName, kBusPath, kBusInterface, "ListNames"));
    MessageRef reply(CallUntil(bus, call.m, deadline, "ListNames", error));
    if (!reply.m) return false;
    char** names = nullptr;
    int count = 0;
    if (!dbus_message_get_args(reply.m, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names, &count,
                               DBUS_TYPE_INVALID)) {
        Error::Set(error, "ListNames: unexpected reply");
        return false;
    }
    const size_t prefix = std::strlen(kPlayerNamePrefix);
    for (int i = 0; i < count; ++i)
        if (std::strncmp(names[i], kPlayerNamePrefix, prefix) == 0) players.emplace_back(names[i]);
    dbus_free_string_array(names);
    return true;
}

// Whether `reply` is a Get reply holding the string "Playing".
bool SaysPlaying(DBusMessage* reply) {
    if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) return false;
    DBusMessageIter iter, variant;
    if (!dbus_message_iter_init(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return false;
    dbus_message_iter_recurse(&iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRING) return false;
    const char* status = nullptr;
    dbus_message_iter_get_basic(&variant, &status);
    return status && std::strcmp(status, kPlaying) == 0;
}

// Asks every player for its PlaybackStatus at once, then collects the
// answers until one deadline for all: however many players there are and
// however silent, the round ends when the deadline comes.
bool AnyPlayerSaysPlaying(DBusConnection* bus, Clock::time_point deadline, const std::vector<std::string>& players) {
    std::vector<DBusPendingCall*> pending;
    pending.reserve(players.size());
    for (const std::string& player : players) {
        MessageRef call(dbus_message_new_method_call(player.c_str(), kPlayerPath, kPropertiesInterface, "Get"));
        const char* interface = kPlayerInterface;
        const char* property = kPlaybackStatus;
        DBusPendingCall* answer = nullptr;
        if (call.m &&
            dbus_message_append_args(call.m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                     DBUS_TYPE_INVALID) &&
            dbus_connection_send_with_reply(bus, call.m, &answer, DBUS_TIMEOUT_INFINITE) && answer)
            pending.push_back(answer);
    }
    WaitForReplies(bus, pending, deadline);
    bool playing = false;
    for (DBusPendingCall* answer : pending) {
        DBusMessage* reply = TakeReply(answer);
        playing = playing || SaysPlaying(reply);
        if (reply) dbus_message_unref(reply);
    }
    return playing;
}

} // namespace

struct MediaPlayerQuery::Connection {
    DBusConnection* bus = nullptr;
};

std::string SessionBusAddress() {
    if (gSessionBusDisabled.load(std::memory_order_acquire)) return {};
    std::string address = GetEnvironment("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) return address;
    const std::string runtime = GetEnvironment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return {};
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code ec;
    if (!std::filesystem::exists(socket, ec)) return {};
    return "unix:path=" + socket.string();
}

SessionBusState CheckSessionBus(int timeoutMs, Error* error) {
    if (SessionBusAddress().empty()) return SessionBusState::None;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Error failure;
    DBusConnection* bus = OpenSessionBus(deadline, &failure);
    if (bus) {
        CloseBus(bus);
        return SessionBusState::Answers;
    }
    // A bus that refuses at once cannot hold anything up; only one that took
    // the connection (or has stopped taking them) and then said nothing can.
    const bool silent = RemainingMs(deadline) == 0;
    if (error) *error = std::move(failure);
    return silent ? SessionBusState::Silent : SessionBusState::None;
}

void DisableSessionBus() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1);
    gSessionBusDisabled.store(true, std::memory_order_release);
}

MediaPlayerQuery::MediaPlayerQuery(int callTimeoutMs) : callTimeoutMs_(callTimeoutMs) {
}

MediaPlayerQuery::~MediaPlayerQuery() {
    Disconnect();
}

bool MediaPlayerQuery::Connected() const {
    return connection_ != nullptr;
}

void MediaPlayerQuery::Disconnect() {
    if (!connection_) return;
    CloseBus(connection_->bus);
    delete connection_;
    connection_ = nullptr;
}

bool MediaPlayerQuery::AnyPlaying(bool* playing, Error* error) {
    *playing = false;
    if (connection_ && !dbus_connection_get_is_connected(connection_->bus)) Disconnect();
    const auto deadlineOf = [this] { return Clock::now() + std::chrono::milliseconds(callTimeoutMs_); };
    if (!connection_) {
        DBusConnection* bus = OpenSessionBus(deadlineOf(), error);
        if (!bus) return false;
        connection_ = new Connection {bus};
    }
    std::vector<std::string> players;
    if (!ListPlayers(connection_->bus, deadlineOf(), players, error)) {
        Disconnect();
        return false;
    }
    *playing = AnyPlayerSaysPlaying(connection_->bus, deadlineOf(), players);
    return true;
}

} // namespace os
