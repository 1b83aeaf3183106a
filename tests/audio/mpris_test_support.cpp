/*
 * Starts a dbus-daemon for one test and puts scripted players on it. The bus object launches the
 * daemon and polls with throwaway connections until one can register; a player then takes that
 * address, claims its name and answers property reads from its own thread. The test thread and the
 * serving thread share the status string under a mutex, and the question count and stop flag as
 * atomics.
 */
#include "mpris_test_support.h"

#include <dbus/dbus.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kPlayerPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// Whether a client can connect and say hello at `address`.
bool BusAnswers(const std::string& address) {
    // The connection is private because it is closed again at once, and libdbus forbids closing a
    // shared one.
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    bool ok = bus && dbus_bus_register(bus, &error);
    dbus_error_free(&error);
    // Registration can fail on an open connection, so the cleanup depends on `bus` and not on
    // `ok`.
    if (bus) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    return ok;
}

} // namespace

PrivateSessionBus::PrivateSessionBus() {
    const std::string address = "unix:path=" + (dir_.path() / "bus").string();
    // Its output (it notes that it may not raise its file limit) goes to
    // files in the bus's folder.
    ChildOptions options;
    options.cwd = dir_.path();
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string> {kDaemon, "--session", "--nofork", "--nopidfile", "--address=" + address}, options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Tries about every 20 ms for up to 20 seconds. On a timeout address_ stays empty, which is
    // how a test learns of it.
    while (std::chrono::steady_clock::now() < deadline) {
        if (BusAnswers(address)) {
            address_ = address;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    Stop();
}

void PrivateSessionBus::Stop() {
    daemon_.reset(); // killed and reaped
}

FakeMediaPlayer::FakeMediaPlayer(const std::string& address, const std::string& name, std::string status, Manner manner)
    : manner_(manner), status_(std::move(status)) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    const std::string full = "org.mpris.MediaPlayer2." + name;
    // DO_NOT_QUEUE makes a taken name an immediate refusal, so a second player of the same name
    // ends up not Ready.
    if (bus && dbus_bus_register(bus, &error) &&
        dbus_bus_request_name(bus, full.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        bus_ = bus;
        // Started last, since Serve reads bus_ without a lock.
        thread_ = std::thread(&FakeMediaPlayer::Serve, this);
    } else if (bus) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    dbus_error_free(&error);
}

FakeMediaPlayer::~FakeMediaPlayer() {
    // The thread uses bus_ until it returns, so the join has to come before the close.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_) {
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
    }
}

void FakeMediaPlayer::SetStatus(std::string status) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
}

void FakeMediaPlayer::Serve() {
    // Waits at most 20 ms, which bounds how long the destructor's join takes, and turns false when
    // the daemon goes away.
    while (!stop_ && dbus_connection_read_write(bus_, 20)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
            if (dbus_message_is_method_call(message, kPropertiesInterface, "Get") &&
                dbus_message_has_path(message, kPlayerPath))
                Answer(message);
            dbus_message_unref(message);
        }
    }
}

void FakeMediaPlayer::Answer(DBusMessage* call) {
    // Counted before the manner is looked at, so silent and failing players count their calls too.
    ++questions_;
    if (manner_ == Manner::Silent) return;
    const char* interface = nullptr;
    const char* property = nullptr;
    DBusMessage* reply = nullptr;
    // The two strings belong to `call`: they are not freed here and last as long as the message
    // does.
    if (manner_ == Manner::Fail ||
        !dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                               DBUS_TYPE_INVALID) ||
        std::strcmp(interface, kPlayerInterface) != 0 || std::strcmp(property, "PlaybackStatus") != 0) {
        reply = dbus_message_new_error(call, DBUS_ERROR_FAILED, "the fake player refuses");
    } else {
        std::string status;
        {
            // Copied, so a SetStatus during the reply cannot change the text being appended.
            std::lock_guard lock(mutex_);
            status = status_;
        }
        reply = dbus_message_new_method_return(call);
        DBusMessageIter iter, variant;
        dbus_message_iter_init_append(reply, &iter);
        // Properties.Get returns its value inside a variant, here one holding a string.
        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &variant);
        const char* text = status.c_str();
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
        dbus_message_iter_close_container(&iter, &variant);
    }
    dbus_connection_send(bus_, reply, nullptr);
    // Sending only queues the reply; the flush writes it out.
    dbus_connection_flush(bus_);
    dbus_message_unref(reply);
}
