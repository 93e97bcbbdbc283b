// An owned POSIX file descriptor, and whole reads and writes on any descriptor, interrupted calls retried.
#pragma once

#include <cstdint>
#include <utility>

namespace velmora {

// What a whole read moved, and the errno of the call that stopped it. A read short of its count with
// Error 0 met the end of the file.
struct TTransfer {
    int64_t Count = 0;
    int Error = 0;
};

// Reads Count bytes at Offset into Data; stops early only at the end of the file or on an error. The
// descriptor's own offset stays where it was.
TTransfer ReadAt(int Fd, void* Data, int64_t Count, int64_t Offset);
// Reads the next Count bytes from the descriptor's offset, which moves on; stops early as ReadAt.
TTransfer ReadNext(int Fd, void* Data, int64_t Count);
// Writes all Count bytes at the descriptor's offset; returns 0 or the errno of the failure (ENOSPC when
// the system takes no byte).
int WriteAll(int Fd, const void* Data, int64_t Count);
// Writes all Count bytes at Offset, leaving the descriptor's offset alone; returns as WriteAll.
int WriteAllAt(int Fd, const void* Data, int64_t Count, int64_t Offset);

class TFileHandle {
  public:
    TFileHandle() = default;
    explicit TFileHandle(int Fd) : FFd(Fd) {}
    ~TFileHandle() { Close(); }
    TFileHandle(TFileHandle&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
    TFileHandle& operator=(TFileHandle&& Other) noexcept {
        if (this != &Other) {
            TFileHandle gone(std::exchange(FFd, std::exchange(Other.FFd, -1)));
        }
        return *this;
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    int Fd() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }

    TTransfer ReadAt(void* Data, int64_t Count, int64_t Offset) const {
        return velmora::ReadAt(FFd, Data, Count, Offset);
    }
    TTransfer ReadNext(void* Data, int64_t Count) const { return velmora::ReadNext(FFd, Data, Count); }
    int WriteAll(const void* Data, int64_t Count) const { return velmora::WriteAll(FFd, Data, Count); }
    int WriteAllAt(const void* Data, int64_t Count, int64_t Offset) const {
        return velmora::WriteAllAt(FFd, Data, Count, Offset);
    }

    // Closes now and tells whether the close succeeded (a late write error shows up here).
    bool Close();

  private:
    int FFd = -1;
};

}  // namespace velmora
