#include "converter/ProgressClock.h"

#include <cstdio>

namespace orbi::converter {

void ProgressClock::Start(int64_t nowMs) {
    m_startMs = nowMs;
    m_lastProgress = 0.0f;
    m_secondsLeft = 0;
}

void ProgressClock::Reset() {
    m_lastProgress = 0.0f;
    m_secondsLeft = 0;
}

void ProgressClock::Update(float progress, int64_t nowMs) {
    if (progress > 0.0f &&
        (static_cast<int>(m_lastProgress) != static_cast<int>(progress) || m_secondsLeft == 0)) {
        const int64_t elapsed = (nowMs - m_startMs) / 1000;
        const auto estimate = static_cast<int64_t>(static_cast<double>(elapsed) * 100.0 / progress);
        if (estimate > elapsed) {
            m_secondsLeft = static_cast<int>(estimate - elapsed);
        }
    } else if (m_secondsLeft > 0) {
        --m_secondsLeft;
    }
    m_lastProgress = progress;
    if (progress == 100.0f || progress == 0.0f) {
        m_secondsLeft = 0;
    }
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
    char buf[48];
    std::snprintf(buf, sizeof buf, "Time Left:%02d:%02d:%02d", secondsLeft / 3600, secondsLeft / 60 % 60,
                  secondsLeft % 60);
    return buf;
}

} // namespace orbi::converter
