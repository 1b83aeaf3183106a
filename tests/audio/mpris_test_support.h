// A private D-Bus session bus for one test (dbus-daemon started by the test,
// gone with it) and fake media players on it that answer MPRIS's
// PlaybackStatus the way a test says.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

struct DBusConnection;
struct DBusMessage;

// A dbus-daemon of its own, listening on a socket in a private folder.
class PrivateSessionBus {
public:
    // Starts the daemon and waits until it accepts connections; Address() is
    // empty when it could not be started.
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& Address() const { return address_; }
    // The daemon's process (-1 once stopped): tests freeze it with SIGSTOP.
    pid_t DaemonPid() const { return daemon_ ? daemon_->Pid() : -1; }
    // Ends the daemon (its clients see the bus go away).
    void Stop();

private:
    TempDir dir_ {"tw-bus"};
    std::string address_;
    std::unique_ptr<ChildProcess> daemon_;
};

// A media player on a bus: owns "org.mpris.MediaPlayer2.<name>" and answers
// Get(org.mpris.MediaPlayer2.Player, PlaybackStatus) from its own thread.
class FakeMediaPlayer {
public:
    enum class Manner {
        Answer, // replies with the status
        Fail,   // replies with an error
        Silent, // never replies
    };

    // Connects to `address` and takes the name; Ready() tells whether it did.
    FakeMediaPlayer(const std::string& address, const std::string& name, std::string status,
                    Manner manner = Manner::Answer);
    ~FakeMediaPlayer();
    FakeMediaPlayer(const FakeMediaPlayer&) = delete;
    FakeMediaPlayer& operator=(const FakeMediaPlayer&) = delete;

    bool Ready() const { return bus_ != nullptr; }
    void SetStatus(std::string status);
    // Get calls it has seen.
    int Questions() const { return questions_.load(); }

private:
    void Serve();
    void Answer(DBusMessage* call);

    DBusConnection* bus_ = nullptr;
    Manner manner_;
    std::mutex mutex_;
    std::string status_; // under mutex_
    std::atomic<int> questions_ {0};
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};
