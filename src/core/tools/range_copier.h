// Copies byte ranges of one source file into other open files: in the kernel where it can
// (copy_file_range), else through a large buffer; holes of a sparse source stay holes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/file_handle.h"
#include "tools/tool_status.h"

namespace velmora {

enum class TCopyMethod {
    Kernel,    // copy_file_range, falling back to Buffered where the kernel cannot
    Buffered,  // pread/pwrite through a 4 MiB buffer
};

class TRangeCopier {
  public:
    // Opens Source for reading; Status() tells why when it could not.
    explicit TRangeCopier(const std::string& Source, TCopyMethod Method = TCopyMethod::Kernel);

    const TToolStatus& Status() const { return FStatus; }
    const std::string& Source() const { return FSource; }
    int64_t SourceSize() const { return FSize; }
    // The open source, for readers that look at a few header bytes before copying.
    int Fd() const { return FFile.Fd(); }
    // Fails when the source is shorter than the analysis found it: the analysed positions then no
    // longer describe it. A longer one passes (an end code appended since, say).
    TToolStatus RequireSize(int64_t AnalysedSize) const;
    // True when the file with this device and inode number is the source.
    bool IsSource(uint64_t Device, uint64_t Inode) const { return Device == FDevice && Inode == FInode; }

    // Copies Count bytes of the source from SrcOffset to Dst at DstOffset. Dst must hold nothing at or
    // beyond DstOffset (a new file, or an append), so skipped holes read as zeros. Fails when the range
    // reaches past the source's end or a read or write fails; the reason names DstName.
    TToolStatus Copy(int64_t SrcOffset, int64_t Count, int Dst, int64_t DstOffset,
                     const std::string& DstName);

  private:
    // Both return the failure's text, or "" when all bytes were copied.
    std::string CopyData(int64_t Src, int64_t Count, int Dst, int64_t DstOffset, const std::string& DstName);
    std::string CopyBuffered(int64_t Src, int64_t Count, int Dst, int64_t DstOffset,
                             const std::string& DstName);
    std::string SourceEnded(int64_t At) const;

    std::string FSource;
    TCopyMethod FMethod;
    TFileHandle FFile;
    int64_t FSize = 0;
    uint64_t FDevice = 0;
    uint64_t FInode = 0;
    bool FSparse = false;
    TToolStatus FStatus;
    std::unique_ptr<uint8_t[]> FBuffer;
};

}  // namespace velmora
