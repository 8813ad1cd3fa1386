#pragma once
// Reserves an output name among concurrent runs of this tool: two stitches of one input, or two
// merges in the same second, must not pick the same name and then collide when the finished file
// is moved into place. A name is reserved by creating a hidden marker ".NAME.reserved" beside it with
// O_EXCL (atomic) while NAME itself does not exist; the marker is removed when the object is
// destroyed. The final name is still created only by the job's own no-replace rename.

#include <string>

class OutputNameReservation {
public:
    OutputNameReservation() = default;
    OutputNameReservation(const OutputNameReservation&) = delete;
    OutputNameReservation& operator=(const OutputNameReservation&) = delete;
    ~OutputNameReservation();

    // Reserves `path` (releasing an earlier reservation). False when the name exists, is reserved by
    // another run, or its folder does not take the marker (`error` then says why; it stays empty for
    // a name that is merely taken).
    [[nodiscard]] bool TryReserve(const std::string& path, std::string& error);
    void Release();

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
    std::string marker_;
};
