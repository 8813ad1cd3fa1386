#include "converter/ProgressClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orbi::converter {

void ProgressClock::Start(int64_t) {
    m_samples.clear();
    m_secondsLeft = -1;
}

void ProgressClock::Reset() {
    m_samples.clear();
    m_secondsLeft = 0;
}

void ProgressClock::Update(float progress, int64_t nowMs) {
    if (progress >= 100.0f || progress <= 0.0f) {
        // Before the first frame is written nothing can be measured; at the end nothing is left.
        m_samples.clear();
        m_secondsLeft = progress >= 100.0f ? 0 : m_secondsLeft;
        return;
    }
    m_samples.push_back({nowMs, progress});
    // Keep the window, but always the reading just before it, so that a slow stretch keeps a rate.
    while (m_samples.size() > 2 && nowMs - m_samples[1].ms >= kWindowMs) {
        m_samples.pop_front();
    }
    const Sample& first = m_samples.front();
    const double gained = double(progress) - double(first.progress);
    const int64_t took = nowMs - first.ms;
    if (gained <= 0.0 || took <= 0) {
        // No gain over the whole window: the job stalls, so the old estimate cannot hold either.
        if (m_secondsLeft >= 0 && took > 0) {
            ++m_secondsLeft;
        }
        return;
    }
    const double left = (100.0 - double(progress)) * double(took) / gained / 1000.0;
    m_secondsLeft = std::max(1, static_cast<int>(std::min(std::ceil(left), 359999.0)));
}

std::string ProgressClock::ProgressText(float progress) {
    char buf[48];
    if (progress < 100.0f) {
        std::snprintf(buf, sizeof buf, "Progress:%.2f%% ", static_cast<double>(progress));
    } else {
        std::snprintf(buf, sizeof buf, "Progress:%d%% ", static_cast<int>(progress));
    }
    return buf;
}

std::string ProgressClock::TimeLeftText(int secondsLeft) {
    if (secondsLeft < 0) {
        return "Time Left:--:--:--";
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "Time Left:%02d:%02d:%02d", secondsLeft / 3600, secondsLeft / 60 % 60,
                  secondsLeft % 60);
    return buf;
}

} // namespace orbi::converter
