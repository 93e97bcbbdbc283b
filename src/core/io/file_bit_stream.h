// A forward-only bit reader over one file, most significant bit first, through one large buffer: the
// file's own bytes, or the elementary stream a byte source (a demultiplexer) delivers from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/huge_page_memory.h"
#include "io/byte_source.h"
#include "io/file_handle.h"

namespace velmora {

class TReadAhead;
class TSourceBlocks;

// Raised when the stream file cannot be opened or read ("File error!"); Message says why, for the
// caller's message box.
class EParserFileException : public std::runtime_error {
  public:
    explicit EParserFileException(std::string Message)
        : std::runtime_error("File error!"), FMessage(std::move(Message)) {}
    const std::string& Message() const { return FMessage; }

  private:
    std::string FMessage;
};

// Makes the source read in place of the file, given the file opened for it (Fd: borrowed, open as
// long as the source lives) and the log its messages must go to; nullptr reads the file as it is.
// May throw EByteSourceError.
using TByteSourceFactory = std::function<std::unique_ptr<IByteSource>(int Fd, TSourceLog Log)>;

class TFileBitStream {
  public:
    // Opens FileName for shared reading (a tool changing the file holds the exclusive lock) and fills
    // the first buffer. On failure throws EParserFileException with the message "Unable to open file NAME
    // for reading. REASON." or "Unable to read from file NAME."; nothing stays open.
    TFileBitStream(const std::string& FileName, int32_t BufferSize);
    // The same over the bytes MakeSource's source delivers: values, positions, FRefillCount and FEof
    // are those of a reader over a file holding those bytes. The source's messages reach
    // OnSourceMessage on the reading thread, when the reader fills the buffer they arose in (a
    // buffer early at most), as does the text of a read error, which ends the stream.
    TFileBitStream(const std::string& FileName, int32_t BufferSize, const TByteSourceFactory& MakeSource,
                   TSourceLog OnSourceMessage);
    ~TFileBitStream();
    TFileBitStream(const TFileBitStream&) = delete;
    TFileBitStream& operator=(const TFileBitStream&) = delete;

    // The next bit; 0 once FEof is set.
    uint32_t ReadBit();
    // The next Count bits (0 to 32), first bit most significant; bits past the end read as 0.
    uint32_t ReadBits(uint32_t Count);
    // What ReadBits(Count) would return next, without changing any state or the file offset.
    // Count is limited to 0..32.
    uint32_t PeekBits(int32_t Count);
    // Moves to the next byte boundary and consumes up to and including the next Width bits equal to
    // Pattern; false (with FEof set) when the data ends first.
    bool FindPattern(uint32_t Pattern, uint32_t Width);
    // Same result and state as FindPattern(1, 24) repeated while PeekBits(8) lies in [First, Last]:
    // stops just after the first start code prefix followed by another value (or at the end).
    bool FindStartCodeOutside(uint8_t First, uint8_t Last);

    int64_t FileSize() const;
    // Offset of the byte holding the next unread bit; every byte read once FEof is set. Over a source,
    // an offset in the elementary stream it delivers.
    int64_t Position() const;
    // How far into the file the reading has come with the buffers filled so far, for progress against
    // FileSize: over the file itself the end of the current buffer; over a source, the file offset
    // it had reached when it delivered the current buffer.
    int64_t FileOffset() const { return FFileEnd; }
    // Last-write time as a 64-bit file time: 100 ns units since 1601-01-01.
    uint64_t GetLastWriteTime() const;
    void CloseFile();

    bool FEof = false;
    int64_t FRefillCount = 0;

    // Implementation fields follow (see the .cpp).
  private:
    void Open(const std::string& FileName, const TByteSourceFactory& MakeSource);
    struct TBlock {
        const uint8_t* Data;
        int32_t Size;
        int32_t Tail;
        int64_t FileEnd;
        std::vector<std::string> Notes;
    };
    TBlock ReadBlock(int64_t Offset);
    bool Refill();
    void AdvanceByte();
    bool FindStartCodePrefix();
    bool FindPatternByteByByte(uint32_t Pattern, uint32_t Width);

    TFileHandle FFile;
    int32_t FBytePos = 0;
    int32_t FBitsLeft = 8;
    int32_t FBufferSize = 0;
    int32_t FDataSize = 0;
    // In huge pages where it allows: the reads fill it with one page fault instead of 128. It holds the
    // first buffer, and every buffer when the file is not read ahead.
    THugePageBytes FBuffer;
    const uint8_t* FData = nullptr;  // the current buffer's bytes
    std::unique_ptr<TReadAhead> FReadAhead;
    int64_t FBufferOffset = 0;  // stream offset of the current buffer's first byte
    int64_t FFileSize = 0;      // size at opening, kept for FileSize after CloseFile
    int64_t FFileEnd = 0;
    // Over a source: the blocks it is cut into, the bytes behind the current buffer that a peek may
    // look at, and where its messages go.
    std::unique_ptr<TSourceBlocks> FSource;
    int32_t FTail = 0;
    TSourceLog FOnSourceMessage;
};

}  // namespace velmora
