// The work of a simulated game frame, for the pacing benchmarks: a spin of a
// pseudo-random 20-60 % of the frame period, the same sequence in every run;
// and the baseline the pacing is measured against: clock_nanosleep to
// absolute deadlines after the same work.
#pragma once

#include <time.h>

#include <cstdint>
#include <vector>

#include "gpu/frame_pacer.h"

// Busy for `ns` nanoseconds of the render core's clock.
inline void Spin(int64_t ns) {
    const int64_t end = NowNs() + ns;
    while (NowNs() < end) {}
}

// The work of frame `frame` at `period`: 20-60 % of it.
inline int64_t FrameWork(int frame, int64_t period) {
    return period / 5 + (period * 2 / 5) * ((frame * 7919) % 101) / 100;
}

// `frames` frames of simulated work at `period`, each followed by
// clock_nanosleep to an absolute deadline one period after the previous one
// (the first one period after now); appends each wake-up's lateness in
// microseconds to `lateUs`.
inline void NanosleepFrames(int frames, int64_t period, std::vector<double>& lateUs) {
    int64_t deadline = NowNs();
    for (int frame = 0; frame < frames; ++frame) {
        Spin(FrameWork(frame, period));
        deadline += period;
        timespec ts {deadline / 1'000'000'000, deadline % 1'000'000'000};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {}
        lateUs.push_back(double(NowNs() - deadline) / 1000.0);
    }
}
