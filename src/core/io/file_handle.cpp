// Whole reads and writes through one loop that retries interrupted calls.
#include "io/file_handle.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace velmora {

namespace {

// Call moves the bytes from Done on and returns what its system call returned.
template <typename TCall>
TTransfer Repeat(int64_t Count, bool Writing, TCall Call) {
    TTransfer moved;
    while (moved.Count < Count) {
        const ssize_t n = Call(moved.Count);
        if (n > 0) {
            moved.Count += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A write the system takes nothing of would be tried for ever: the device is full.
            moved.Error = n < 0 ? errno : (Writing ? ENOSPC : 0);
            break;
        }
    }
    return moved;
}

}  // namespace

TTransfer ReadAt(int Fd, void* Data, int64_t Count, int64_t Offset) {
    auto* bytes = static_cast<std::byte*>(Data);
    return Repeat(Count, false, [&](int64_t Done) {
        return ::pread(Fd, bytes + Done, static_cast<size_t>(Count - Done),
                       static_cast<off_t>(Offset + Done));
    });
}

TTransfer ReadNext(int Fd, void* Data, int64_t Count) {
    auto* bytes = static_cast<std::byte*>(Data);
    return Repeat(Count, false,
                  [&](int64_t Done) { return ::read(Fd, bytes + Done, static_cast<size_t>(Count - Done)); });
}

int WriteAll(int Fd, const void* Data, int64_t Count) {
    const auto* bytes = static_cast<const std::byte*>(Data);
    return Repeat(Count, true,
                  [&](int64_t Done) { return ::write(Fd, bytes + Done, static_cast<size_t>(Count - Done)); })
        .Error;
}

int WriteAllAt(int Fd, const void* Data, int64_t Count, int64_t Offset) {
    const auto* bytes = static_cast<const std::byte*>(Data);
    return Repeat(Count, true,
                  [&](int64_t Done) {
                      return ::pwrite(Fd, bytes + Done, static_cast<size_t>(Count - Done),
                                      static_cast<off_t>(Offset + Done));
                  })
        .Error;
}

bool TFileHandle::Close() {
    const int fd = std::exchange(FFd, -1);
    return fd < 0 || ::close(fd) == 0;
}

}  // namespace velmora
