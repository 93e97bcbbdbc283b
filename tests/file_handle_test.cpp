// Whole reads and writes: the end of a file, errors, a full device and interrupted calls.
#include "io/file_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "io/system_error.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// ReadAt asks for 8 bytes at offset 6 of a 10-byte file and gets 4 (bytes 6 to 9) with no error.
// It reads at a position, so the descriptor offset stays 0. ReadNext then reads 0 to 2, and asking
// for 8 gives the 7 left, from 3.
TEST(FileHandle, ReadAtStopsAtTheEndAndLeavesTheOffsetAlone) {
    TempDir dir;
    const std::string name = dir.File("ten.bin");
    WriteFileBytes(name, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const TFileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.IsOpen());
    uint8_t bytes[8] = {};
    const TTransfer read = file.ReadAt(bytes, 8, 6);
    EXPECT_EQ(read.Count, 4);
    EXPECT_EQ(read.Error, 0);
    EXPECT_EQ(bytes[0], 6);
    EXPECT_EQ(bytes[3], 9);
    EXPECT_EQ(::lseek(file.Fd(), 0, SEEK_CUR), 0);
    EXPECT_EQ(file.ReadNext(bytes, 3).Count, 3);
    EXPECT_EQ(file.ReadNext(bytes, 8).Count, 7);
    EXPECT_EQ(bytes[0], 3);
}

TEST(FileHandle, FailuresCarryTheirErrno) {
    uint8_t byte = 0;
    // The free ReadAt reports the errno in Error instead of returning a count of -1.
    EXPECT_EQ(ReadAt(-1, &byte, 1, 0).Error, EBADF);
    EXPECT_EQ(ErrnoText(EBADF), "Bad file descriptor");
    const TFileHandle full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full.IsOpen()) {
        GTEST_SKIP() << "no /dev/full";
    }
    // WriteAll and WriteAllAt return 0 on success or the errno. Every write to /dev/full fails
    // with ENOSPC.
    EXPECT_EQ(full.WriteAll("abc", 3), ENOSPC);
    EXPECT_EQ(full.WriteAllAt("abc", 3, 0), ENOSPC);
    // A default-built handle holds no descriptor, so writing gives EBADF.
    EXPECT_EQ(TFileHandle().WriteAll("abc", 3), EBADF);
}

TEST(FileHandle, WritesAllAtAnOffsetAndThenAtTheDescriptorsOffset) {
    TempDir dir;
    const std::string name = dir.File("out.bin");
    TFileHandle file(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.IsOpen());
    const std::vector<uint8_t> big(3 << 20, 0x5A);
    // The positional write leaves the descriptor offset at 0, so the "head" written next fills
    // bytes 0 to 3.
    EXPECT_EQ(file.WriteAllAt(big.data(), static_cast<int64_t>(big.size()), 4), 0);
    EXPECT_EQ(file.WriteAll("head", 4), 0);
    std::vector<uint8_t> back(big.size() + 4);
    EXPECT_EQ(file.ReadAt(back.data(), static_cast<int64_t>(back.size()), 0).Count,
              static_cast<int64_t>(back.size()));
    EXPECT_EQ(std::string(back.begin(), back.begin() + 4), "head");
    EXPECT_EQ(back.back(), 0x5A);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
}

void Ignore(int) {}

// A signal whose handler does not restart calls interrupts a read that waits on an empty pipe: the read
// goes on and returns the bytes written after it.
TEST(FileHandle, AnInterruptedReadGoesOn) {
    struct sigaction action {};
    // sa_flags stays zero, so SA_RESTART is absent and the blocked read fails with EINTR, which
    // ReadNext must retry.
    action.sa_handler = Ignore;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const TFileHandle reader(pipeFds[0]);
    const TFileHandle writer(pipeFds[1]);
    const pthread_t self = ::pthread_self();
    std::thread sender([&] {
        // The first pause lets the main thread block in the read before the signal arrives, and
        // the second puts the data after the interruption.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(self, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)writer.WriteAll("data", 4);
    });
    char bytes[4] = {};
    const TTransfer read = reader.ReadNext(bytes, 4);
    sender.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(read.Error, 0);
    EXPECT_EQ(read.Count, 4);
    EXPECT_EQ(std::string(bytes, 4), "data");
}

}  // namespace
}  // namespace velmora
