// The media-player question over D-Bus: MPRIS players on the session bus, in
// place of the media-control service of other systems.
#include <dbus/dbus.h>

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

// Sends `call` and waits at most `timeoutMs` for its reply; null with
// `error` set ("<what>: <reason>") on an error reply, a timeout or a lost
// connection.
DBusMessage* CallAndWait(DBusConnection* bus, DBusMessage* call, int timeoutMs, const char* what, Error* error) {
    BusError failure;
    DBusMessage* reply = call ? dbus_connection_send_with_reply_and_block(bus, call, timeoutMs, &failure.e) : nullptr;
    if (!reply) Error::SetFmt(error, "{}: {}", what, call ? failure.Text() : "out of memory");
    return reply;
}

// Opens a private connection to the session bus and says hello with our own
// timeout (the library's registration would wait its default 25 seconds).
DBusConnection* OpenSessionBus(int timeoutMs, Error* error) {
    const std::string address = SessionBusAddress();
    if (address.empty()) {
        Error::Set(error, "no session bus address");
        return nullptr;
    }
    BusError failure;
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &failure.e);
    if (!bus) {
        Error::SetFmt(error, "cannot connect to {}: {}", address, failure.Text());
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    MessageRef hello(dbus_message_new_method_call(kBusName, kBusPath, kBusInterface, "Hello"));
    MessageRef reply(CallAndWait(bus, hello.m, timeoutMs, "Hello", error));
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
bool ListPlayers(DBusConnection* bus, int timeoutMs, std::vector<std::string>& players, Error* error) {
    MessageRef call(dbus_message_new_method_call(kBusName, kBusPath, kBusInterface, "ListNames"));
    MessageRef reply(CallAndWait(bus, call.m, timeoutMs, "ListNames", error));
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
// answers: all of them have their time limit from the same moment, so the
// whole round waits at most about one timeout.
bool AnyPlayerSaysPlaying(DBusConnection* bus, int timeoutMs, const std::vector<std::string>& players) {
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
            dbus_connection_send_with_reply(bus, call.m, &answer, timeoutMs) && answer)
            pending.push_back(answer);
    }
    bool playing = false;
    for (DBusPendingCall* answer : pending) {
        dbus_pending_call_block(answer);
        DBusMessage* reply = dbus_pending_call_steal_reply(answer);
        playing = playing || SaysPlaying(reply);
        if (reply) dbus_message_unref(reply);
        dbus_pending_call_unref(answer);
    }
    return playing;
}

} // namespace

struct MediaPlayerQuery::Connection {
    DBusConnection* bus = nullptr;
};

std::string SessionBusAddress() {
    std::string address = GetEnvironment("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) return address;
    const std::string runtime = GetEnvironment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return {};
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code ec;
    if (!std::filesystem::exists(socket, ec)) return {};
    return "unix:path=" + socket.string();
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
    if (!connection_) {
        DBusConnection* bus = OpenSessionBus(callTimeoutMs_, error);
        if (!bus) return false;
        connection_ = new Connection {bus};
    }
    std::vector<std::string> players;
    if (!ListPlayers(connection_->bus, callTimeoutMs_, players, error)) {
        Disconnect();
        return false;
    }
    *playing = AnyPlayerSaysPlaying(connection_->bus, callTimeoutMs_, players);
    return true;
}

} // namespace os
