// Reads a file (or a demultiplexed stream) ahead of its reader on a second thread, block after block
// into a small ring, so the copy of the next blocks overlaps the scan of the current one: a scan then
// takes about as long as the copy alone instead of the copy plus the scan.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/huge_page_memory.h"

namespace velmora {

// True when the process may run on more than one processor: only then does the worker overlap the
// scan rather than take turns with it.
bool ReadAheadPays();

class TReadAhead;

// A read-ahead of Fd from Offset when it pays and a thread can be started, else nullptr: the caller
// then reads in turn.
std::unique_ptr<TReadAhead> StartReadAhead(int Fd, int64_t Offset, int32_t BlockSize);

class TReadAhead {
  public:
    struct TBlock {
        const uint8_t* Data = nullptr;
        int32_t Size = 0;  // less than the block size: the stream ends in this block
        // Bytes of the stream that follow the block, readable at Data[Size] on, so that a look past
        // the block's end needs no read of its own; only blocks filled with a tail room have them.
        int32_t Tail = 0;
        int64_t FileEnd = 0;  // how far into the file the reading has come with this block
        // Messages of the source met while the block was filled, in their order.
        std::vector<std::string> Notes;
    };
    // Fills one block on the worker thread: Data has room for the block size and the tail room; Block
    // arrives with no notes and gets its Size, Tail, FileEnd and Notes set.
    using TFill = std::function<void(uint8_t* Data, TBlock& Block)>;

    // Starts reading Fd from Offset in blocks of BlockSize bytes (at least 1). Fd must stay open until
    // Stop or destruction. Throws std::system_error when no thread can be started.
    TReadAhead(int Fd, int64_t Offset, int32_t BlockSize);
    // Starts filling blocks of BlockSize bytes, each with TailRoom bytes of room behind it, by calling
    // Fill on the worker thread; whatever Fill reads must stay alive until Stop or destruction.
    TReadAhead(int32_t BlockSize, int32_t TailRoom, TFill Fill);
    // Stops the worker; the block handed out last stays readable.
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The next block in stream order, waiting for it when the worker is behind; the block handed out
    // before goes back to the ring. After the last block, or once stopped, an empty block. The
    // reference stays good until the next call.
    const TBlock& Next();
    // Ends the worker without waiting for the blocks it has not read; the block handed out last stays
    // readable. Called before Fd is closed.
    void Stop();

  private:
    // Four blocks: the one being scanned and three read ahead, enough to ride out a slow read.
    static constexpr int kSlots = 4;

    void Work();
    uint8_t* Slot(int64_t Block) const;

    int32_t FBlockSize;
    int32_t FSlotSize;  // the block and its tail room
    TFill FFill;
    THugePageBytes FRing;
    TBlock FBlocks[kSlots];
    TBlock FEmpty;
    // Blocks the worker has filled, and blocks the reader has finished with; the worker writes a slot
    // only while it is fewer than kSlots ahead of the reader.
    std::atomic<int64_t> FProduced{0};
    std::atomic<int64_t> FReleased{0};
    std::atomic<bool> FStop{false};
    int64_t FNext = 0;  // the block Next hands out
    bool FEnded = false;
    std::thread FWorker;
};

}  // namespace velmora
