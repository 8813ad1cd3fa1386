#pragma once
// The transcoding dialog's session: one running job at a time on FFmpeg's libraries (TranscodeJob),
// with the states of the dialog's state table (closed, playing, paused) and its notices posted as
// the player's session posts them: UM_ENGINE_NOTIFY with Playing (1260) when a job starts and with
// EndReached (1258) when its worker has ended, UM_POSITION with the percent written. wParam of
// UM_POSITION and lParam of the end notice carry the job's serial, so that a late notice of a
// stopped job is told apart from the running one.
//
// Stop never waits: the job is told to stop and the session is closed at once; the stopped worker
// ends on its own (within a packet), removes its file and posts its end, and TakeEnded then
// releases it. Output files are reserved beside the chosen name (TranscodeOutputFile) and take that
// name only when the job has succeeded.
//
// Threads: every member on the owner's (user-interface) thread; the workers only post to `target`,
// which must outlive the session (the destructor stops every job and waits for its worker).
#include <QObject>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "convert/TranscodeJob.h"
#include "engine/CPlayerEngine.h"
#include "transcode/TranscodeOutputFile.h"

class TranscodeSession {
public:
    using Result = orbi::convert::TranscodeResult;

    explicit TranscodeSession(QObject* target);
    ~TranscodeSession();
    TranscodeSession(const TranscodeSession&) = delete;
    TranscodeSession& operator=(const TranscodeSession&) = delete;

    EngineState State() const { return m_state; }
    // The running (or paused) job's serial, 0 when closed.
    qintptr Serial() const { return m_current ? m_current->serial : 0; }

    // Reserves the output beside `finalPath` and starts `options` writing it. Ok: the session plays.
    [[nodiscard]] TranscodeOutputFile::Result Start(orbi::convert::TranscodeOptions options,
                                                    const std::string& finalPath);
    void Pause();
    void Resume();
    // Tells the running job to stop and closes the session without waiting.
    void Stop();

    struct Ending {
        bool current = false; // the job the session was running (not one stopped earlier)
        Result result;
        TranscodeOutputFile::Result commit = TranscodeOutputFile::Result::Ok; // for a job that succeeded
        std::string finalPath;
    };
    // For the end notice of job `serial`: releases its worker, gives a finished job its name and
    // closes the session if it was the running one. Nothing for an unknown serial.
    [[nodiscard]] std::optional<Ending> TakeEnded(qintptr serial);
    // Stopped jobs whose worker has not ended yet.
    [[nodiscard]] int WindingDown() const;

private:
    struct Record {
        qintptr serial = 0;
        TranscodeOutputFile output;
        std::mutex mutex;
        Result result; // under mutex, set by the worker before it posts the end
        std::unique_ptr<orbi::convert::TranscodeJob> job;
    };

    QObject* m_target;
    EngineState m_state = EngineState::None;
    std::list<std::unique_ptr<Record>> m_records;
    Record* m_current = nullptr;
    qintptr m_nextSerial = 1;
};
