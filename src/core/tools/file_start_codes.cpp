/*
 * Reads file bytes by offset and finds start codes in them, where the value byte follows the 0x01
 * and the code begins two bytes before it. FindStartCode searches one buffer through
 * FindStartCodeEnd. NextStartCode and NthStartCode read the file chunk by chunk through ReadBytes,
 * stepping so that consecutive chunks share three bytes.
 */
#include "tools/file_start_codes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io/start_code_scan.h"

namespace velmora {

namespace {

// Chunks overlap by 3 bytes: a code cut by a chunk's end is found whole, once, in the next.
constexpr int64_t kScanChunk = int64_t{1} << 16;

}  // namespace

std::vector<uint8_t> ReadBytes(int Fd, int64_t At, int64_t Count) {
    // A negative Count gives an empty vector.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(Count, 0)));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(Fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(At + got));
        // Interrupted reads are retried. Any other error, or end of file, ends the loop, and the
        // vector is shrunk to what was read.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

int64_t FindStartCode(const std::vector<uint8_t>& Bytes, int64_t From, int32_t Value) {
    const int32_t end = static_cast<int32_t>(Bytes.size());
    for (int32_t at = static_cast<int32_t>(From); at < end;) {
        uint32_t zeros = 0;
        const int32_t one = FindStartCodeEnd(Bytes.data(), at, end, zeros);
        // A prefix whose value byte lies past the buffer's end counts as not found. The chunk
        // overlap lets the next chunk find that code whole.
        if (one < 0 || one + 1 >= end) {
            return -1;
        }
        if (Value < 0 || Bytes[one + 1] == Value) {
            return one - 2;
        }
        // Searching resumes after the 0x01, so a code with another value is passed over.
        at = one + 1;
    }
    return -1;
}

std::optional<int64_t> NextStartCode(int Fd, int64_t From, int64_t Limit, bool (*Wanted)(uint8_t)) {
    // Chunks start kScanChunk - 3 apart: at 0, 65533, 131066 and so on.
    for (int64_t at = From; at + 4 <= Limit; at += kScanChunk - 3) {
        const std::vector<uint8_t> chunk = ReadBytes(Fd, at, std::min(kScanChunk, Limit - at));
        for (int64_t found = FindStartCode(chunk, 0, -1); found >= 0;
             found = FindStartCode(chunk, found + 3, -1)) {
            if (Wanted(chunk[found + 3])) {
                return at + found;
            }
        }
        // A chunk shorter than kScanChunk means the file or Limit has been reached, so there is
        // nothing further to scan.
        if (static_cast<int64_t>(chunk.size()) < kScanChunk) {
            break;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> NthStartCode(int Fd, int64_t From, int32_t Value, int64_t Count) {
    for (int64_t at = From;; at += kScanChunk - 3) {
        const std::vector<uint8_t> chunk = ReadBytes(Fd, at, kScanChunk);
        for (int64_t found = FindStartCode(chunk, 0, Value); found >= 0;
             found = FindStartCode(chunk, found + 3, Value)) {
            // Count is decremented across chunks, so matches in earlier chunks count toward the
            // N-th.
            if (--Count == 0) {
                return at + found;
            }
        }
        if (static_cast<int64_t>(chunk.size()) < kScanChunk) {
            return std::nullopt;
        }
    }
}

}  // namespace velmora
