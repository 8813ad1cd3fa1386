#pragma once
// Reserves an output name among concurrent runs of this tool: two stitches of one input, or two
// merges in the same second, must not pick the same name and then collide when the finished file
// is moved into place. A name is reserved by a hidden marker beside it (".NAME.reserved", or for a
// name too long for that a short one made from its start and a hash of the whole name), created
// with O_EXCL while NAME itself does not exist, and held under an advisory lock (flock) for as long
// as the reservation lasts. The marker is removed when the object is destroyed or a stop signal ends
// the process; a marker whose lock nobody holds was left by a run that was killed outright, and is
// taken over. The final name is still created only by the job's own no-replace rename.

#include "base/ExitCleanup.h"

#include <string>

class OutputNameReservation {
public:
    OutputNameReservation() = default;
    OutputNameReservation(const OutputNameReservation&) = delete;
    OutputNameReservation& operator=(const OutputNameReservation&) = delete;
    ~OutputNameReservation();

    // Reserves `path` (releasing an earlier reservation). False when the name exists, is reserved by
    // another run, or cannot be used: its folder does not take the marker, or the name is longer
    // than the folder allows (`error` then says why; it stays empty for a name that is merely taken).
    [[nodiscard]] bool TryReserve(const std::string& path, std::string& error);
    void Release();

    // The hidden marker that reserves `path`.
    static std::string MarkerFor(const std::string& path);

    // The first free name `make(n)` for n = 0, 1, 2, ..., reserved. Empty (with `error`) when no
    // marker can be created at all.
    template <typename MakeName>
    [[nodiscard]] std::string ReserveFirstFree(MakeName make, std::string& error) {
        for (int n = 0; n < 100000; ++n) {
            const std::string candidate = make(n);
            error.clear();
            if (TryReserve(candidate, error))
                return candidate;
            if (!error.empty())
                return {};
        }
        error = "no free output name";
        return {};
    }

private:
    // 1 taken, 0 held, -1 error (with `error`).
    int Take(const std::string& marker, std::string& error);

    std::string marker_;
    int fd_ = -1; // holds the lock
    orbi::base::ExitCleanupEntry cleanup_;
};
