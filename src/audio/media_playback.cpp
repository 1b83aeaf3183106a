#include "audio/media_playback.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "base/process_state.h"
#include "config/config.h"
#include "os/os.h"

LogOnce MediaQueryFailureLogged;

namespace {

// The latest answer of the poll thread; written only by it (and cleared by
// its stop).
std::atomic<bool> PlayingFlag {false};

// The kept bus connection. Never destroyed, so a query can never meet it
// half torn down at exit.
std::mutex QueryMutex;
os::MediaPlayerQuery& Query() {
    static os::MediaPlayerQuery* query = new os::MediaPlayerQuery(kMediaQueryCallTimeoutMs);
    return *query;
}

// The poll thread: started once, stopped on request. A stop waits for the
// thread only so long (every bus step of a query has its own deadline, but
// the program's end must not hang on a bus whatever happens); a thread that
// has not ended by then is left to end on its own. A stop in progress holds
// off new starts until it is done.
class MediaPoller {
public:
    ~MediaPoller() { Stop(); } // a test that left it running; the program stops it on its way out

    void Start() {
        std::lock_guard lock(mutex_);
        if (thread_.joinable() || stopping_ || ProcessExiting.load()) return;
        stop_ = false;
        ended_ = false;
        thread_ = std::thread([this] {
            PollThread();
            std::lock_guard ending(mutex_);
            ended_ = true;
            wake_.notify_all();
        });
        running_.store(true, std::memory_order_release);
    }

    void Stop() {
        std::thread ending;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
            stop_ = true;
            ending = std::move(thread_);
        }
        wake_.notify_all();
        bool ended = true;
        if (ending.joinable()) {
            std::unique_lock lock(mutex_);
            ended = wake_.wait_for(lock, std::chrono::milliseconds(kMediaPollStopLimitMs), [this] { return ended_; });
            lock.unlock();
            if (ended) {
                ending.join();
            } else {
                ending.detach();
            }
        }
        PlayingFlag.store(false);
        // A thread still in its query holds the connection: it is left to it.
        if (ended) {
            std::lock_guard lock(QueryMutex);
            Query().Disconnect();
        }
        std::lock_guard lock(mutex_);
        stopping_ = false;
        running_.store(false, std::memory_order_release);
    }

    bool Running() const { return running_.load(std::memory_order_acquire); }

    // Waits until `deadline` or a stop; false when stopped.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_until(lock, deadline, [this] { return stop_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;     // under mutex_
    bool stopping_ = false; // under mutex_
    bool ended_ = false;    // under mutex_: the thread's body has returned
    std::atomic<bool> running_ {false};
};

MediaPoller Poller;

} // namespace

bool IsMediaQuerySupported() {
    static const bool supported = !os::SessionBusAddress().empty();
    return supported;
}

bool IsExternalMediaPlaying() {
    if (!IsMediaQuerySupported()) return false;
    if (!Poller.Running()) Poller.Start();
    return PlayingFlag.load();
}

void PollThread() {
    os::SetCurrentThreadName("MediaPoll");
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        const bool playing = Config::MusicAttenuation.ReadValue() ? QueryIsPlaying() : false;
        PlayingFlag.exchange(playing);
        if (!Poller.WaitUntil(start + std::chrono::nanoseconds(kMediaPollPeriodNs))) return;
    }
}

bool QueryIsPlaying() {
    std::lock_guard lock(QueryMutex);
    Error error;
    bool playing = false;
    if (Query().AnyPlaying(&playing, &error)) return playing;
    MediaQueryFailureLogged.Error("QueryIsPlaying", "Failed to query MPRIS playback status: {}", error.Message());
    return false;
}

void StopMediaPollThread() {
    Poller.Stop();
}

bool IsMediaPollThreadRunning() {
    return Poller.Running();
}
