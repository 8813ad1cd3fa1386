/*
 * Keeps one Record per started job in m_records, with m_current pointing at the running one.
 * Stopped jobs stay listed until their end notice reaches TakeEnded. Start reserves the output,
 * gives the record the next serial and starts the job with callbacks that only post to the target.
 * Pause, Resume and Stop move m_state. TakeEnded reads the worker's result under the record's
 * mutex, joins the worker and then commits or discards the file.
 */
#include "transcode/TranscodeSession.h"

#include "skin/AppMessages.h"
#include "skin/CMessageEvent.h"

TranscodeSession::TranscodeSession(QObject* target) : m_target(target) {}

TranscodeSession::~TranscodeSession() {
    // Every worker is told first, so that they wind down together; each record's destructor then
    // waits for its worker and removes a file that was not finished.
    for (auto& r : m_records) {
        r->job->RequestStop();
    }
    m_records.clear();
}

TranscodeOutputFile::Result TranscodeSession::Start(orbi::convert::TranscodeOptions options,
                                                    const std::string& finalPath) {
    // Starting while playing or paused stops the old job first; its record stays listed until its
    // own end notice arrives.
    if (m_state != EngineState::None) {
        Stop();
    }
    auto record = std::make_unique<Record>();
    // On a failed reservation nothing is recorded and no serial is used up.
    const TranscodeOutputFile::Result reserved = record->output.Reserve(finalPath);
    if (reserved != TranscodeOutputFile::Result::Ok) {
        return reserved;
    }
    record->serial = m_nextSerial++;
    record->job = std::make_unique<orbi::convert::TranscodeJob>();
    // The job writes the hidden working file, never the chosen path; any output set by the caller
    // is overwritten.
    options.output = record->output.WorkingPath();
    // The list node keeps the Record at one address. The record is erased only after its job has
    // been reset and joined, so `r` stays valid inside the worker's callback.
    Record* r = record.get();
    QObject* target = m_target;
    const qintptr serial = r->serial;
    m_records.push_back(std::move(record));
    m_current = r;
    m_state = EngineState::Playing;
    // Posted before the worker starts, so that a job that fails at once still ends after it.
    CMessageEvent::Post(m_target, orbi::app::UM_ENGINE_NOTIFY, static_cast<int>(EngineEvent::Playing), 0);
    // Worker thread: store and post only.
    r->job->Start(
        std::move(options),
        [target, serial](int percent) {
            // Progress captures only the serial, so it never touches the record.
            CMessageEvent::Post(target, orbi::app::UM_POSITION, serial, percent);
        },
        [target, r](const Result& result) {
            {
                // Written under the lock that TakeEnded takes before reading.
                std::lock_guard<std::mutex> lock(r->mutex);
                r->result = result;
            }
            CMessageEvent::Post(target, orbi::app::UM_ENGINE_NOTIFY,
                                static_cast<int>(EngineEvent::EndReached), r->serial);
        });
    return TranscodeOutputFile::Result::Ok;
}

void TranscodeSession::Pause() {
    if (m_state == EngineState::Playing && m_current) {
        m_current->job->Pause();
        m_state = EngineState::Paused;
    }
}

void TranscodeSession::Resume() {
    if (m_state == EngineState::Paused && m_current) {
        m_current->job->Resume();
        m_state = EngineState::Playing;
    }
}

void TranscodeSession::Stop() {
    // Stop with no current job still closes the session.
    if (m_current) {
        m_current->job->RequestStop();
    }
    m_current = nullptr;
    m_state = EngineState::None;
}

std::optional<TranscodeSession::Ending> TranscodeSession::TakeEnded(qintptr serial) {
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        Record* r = it->get();
        if (r->serial != serial) {
            continue;
        }
        Ending ending;
        ending.current = r == m_current;
        {
            std::lock_guard<std::mutex> lock(r->mutex);
            ending.result = r->result;
        }
        // The worker is joined before the file is committed or discarded, so nothing is still
        // writing to it.
        r->job.reset(); // its worker has posted its last notice; this only joins it
        ending.finalPath = r->output.FinalPath();
        // Only the running job with outcome Done is committed. A job that was stopped is
        // discarded, even if it reached Done before it saw the request.
        if (ending.current && ending.result.outcome == Result::Outcome::Done) {
            ending.commit = r->output.Commit();
        } else {
            r->output.Discard();
        }
        if (ending.current) {
            m_current = nullptr;
            m_state = EngineState::None;
        }
        m_records.erase(it);
        return ending;
    }
    return std::nullopt;
}

// Counts every record except the current one: two stopped jobs not yet ended plus a running job
// gives 2.
int TranscodeSession::WindingDown() const {
    int n = 0;
    for (const auto& r : m_records) {
        n += r.get() != m_current ? 1 : 0;
    }
    return n;
}
