// Whether another application plays media, for the music attenuation of the
// mixer. Media players are asked over the session bus (MPRIS) by a poll
// thread every 250 ms, so the audio thread only ever reads a flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/log.h"

// Longest wait of one bus call of a query: a stuck bus or player never holds
// the poll thread (or its stop) for long.
constexpr int kMediaQueryCallTimeoutMs = 300;
// Period of the poll thread.
constexpr int64_t kMediaPollPeriodNs = 250'000'000;
// Longest a stop waits for the poll thread: more than one query can take.
constexpr int kMediaPollStopLimitMs = 3000;

// Set once a query failure has been logged, so the line appears at most once
// per run. Tests clear it.
extern LogOnce MediaQueryFailureLogged;

// Whether media playback can be asked at all: a session bus address is known
// (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus exists). Decided on the
// first call, without connecting, and kept. Any thread (the audio thread,
// the options menu).
bool IsMediaQuerySupported();

// False when media cannot be asked. Otherwise starts the poll thread when it
// is not running (once, whatever the number of concurrent callers; never
// while the process is exiting) and returns its latest answer. Any thread;
// never waits for the bus.
bool IsExternalMediaPlaying();

// Body of the poll thread: until stopped, every 250 ms stores whether media
// plays (QueryIsPlaying while MusicAttenuation is on, else false).
void PollThread();

// One query: whether any media player on the session bus reports "Playing".
// Keeps one private connection from call to call. A player that errs or does
// not answer in time counts as not playing; when the bus itself fails it
// logs "Failed to query MPRIS playback status: <reason>" (level 3, name
// "QueryIsPlaying") once per run, drops the connection (the next query
// connects anew) and answers false. Each of its three steps (connect and
// hello, listing, asking the players) waits at most one call timeout.
// The poll thread, or tests while it is not running.
bool QueryIsPlaying();

// Stops the poll thread when it runs and waits for it (its wait ends at
// once; a query in progress finishes first, within its deadlines), at most
// kMediaPollStopLimitMs: a thread still busy then is left to end by itself.
// Then drops the bus connection (also when no thread ran) unless that thread
// still holds it. The playing flag reads false afterwards; a later
// IsExternalMediaPlaying starts a new thread. Called on the way out (after
// the configuration is saved) and by tests. Any thread but the poll thread.
void StopMediaPollThread();

// Whether the poll thread runs. Any thread.
bool IsMediaPollThreadRunning();
