#include "io/read_ahead.h"

#include <sched.h>

#include <chrono>
#include <limits>
#include <system_error>

#include "common/huge_page_memory.h"
#include "io/file_handle.h"

namespace velmora {

namespace {

// A block of 512 KiB takes the kernel some 50 to 100 microseconds to copy out of the page cache.
constexpr auto kSpinTime = std::chrono::microseconds(100);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

bool ReadAheadPays() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

std::unique_ptr<TReadAhead> StartReadAhead(int Fd, int64_t Offset, int32_t BlockSize) {
    if (Fd < 0 || !ReadAheadPays()) {
        return nullptr;
    }
    try {
        return std::make_unique<TReadAhead>(Fd, Offset, BlockSize);
    } catch (const std::system_error&) {
        return nullptr;
    }
}

TReadAhead::TReadAhead(int Fd, int64_t Offset, int32_t BlockSize)
    : TReadAhead(BlockSize, 0, [Fd, Next = Offset, BlockSize](uint8_t* Data, TBlock& Block) mutable {
          const int64_t got = ReadAt(Fd, Data, BlockSize < 1 ? 1 : BlockSize, Next).Count;
          Next += got;
          Block.Size = static_cast<int32_t>(got);
          Block.FileEnd = Next;
      }) {}

TReadAhead::TReadAhead(int32_t BlockSize, int32_t TailRoom, TFill Fill)
    : FBlockSize(BlockSize < 1 ? 1 : BlockSize),
      FSlotSize(FBlockSize + (TailRoom < 0 ? 0 : TailRoom)),
      FFill(std::move(Fill)),
      FRing(static_cast<uint8_t*>(AllocateHugePageBacked(static_cast<size_t>(FSlotSize) * kSlots))) {
    FWorker = std::thread([this] { Work(); });
}

TReadAhead::~TReadAhead() {
    Stop();
}

uint8_t* TReadAhead::Slot(int64_t Block) const {
    return FRing.get() + static_cast<size_t>(Block % kSlots) * static_cast<size_t>(FSlotSize);
}

void TReadAhead::Work() {
    for (int64_t block = 0;; ++block) {
        int64_t released = FReleased.load(std::memory_order_acquire);
        while (block >= released + kSlots) {
            FReleased.wait(released, std::memory_order_acquire);
            released = FReleased.load(std::memory_order_acquire);
        }
        if (FStop.load(std::memory_order_acquire)) {
            return;
        }
        TBlock& filled = FBlocks[block % kSlots];
        filled.Data = Slot(block);
        filled.Size = 0;
        filled.Tail = 0;
        filled.Notes.clear();
        FFill(Slot(block), filled);
        FProduced.store(block + 1, std::memory_order_release);
        FProduced.notify_one();
        if (filled.Size < FBlockSize) {
            return;
        }
    }
}

const TReadAhead::TBlock& TReadAhead::Next() {
    if (FEnded) {
        return FEmpty;
    }
    // The reader is done with the block before: the worker may fill its slot again.
    FReleased.store(FNext, std::memory_order_release);
    FReleased.notify_one();
    int64_t produced = FProduced.load(std::memory_order_acquire);
    // The next block is usually a few dozen microseconds away: waiting for it awake is cheaper than
    // a sleep and a wake-up through the kernel for every block.
    if (produced <= FNext) {
        const auto until = std::chrono::steady_clock::now() + kSpinTime;
        do {
            for (int i = 0; i < 64 && produced <= FNext; ++i) {
                CpuRelax();
                produced = FProduced.load(std::memory_order_acquire);
            }
        } while (produced <= FNext && std::chrono::steady_clock::now() < until);
    }
    while (produced <= FNext) {
        FProduced.wait(produced, std::memory_order_acquire);
        produced = FProduced.load(std::memory_order_acquire);
    }
    const TBlock& block = FBlocks[FNext % kSlots];
    ++FNext;
    FEnded = block.Size < FBlockSize;
    return block;
}

void TReadAhead::Stop() {
    if (!FWorker.joinable()) {
        return;
    }
    FStop.store(true, std::memory_order_release);
    // Wakes a worker waiting for a free slot; it then sees the stop.
    FReleased.store(std::numeric_limits<int64_t>::max() - kSlots, std::memory_order_release);
    FReleased.notify_one();
    FWorker.join();
    FEnded = true;
}

}  // namespace velmora
