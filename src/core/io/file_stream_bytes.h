// A file that is itself the elementary stream, read at any offset with pread.
#pragma once

#include <string>

#include "io/stream_bytes.h"

namespace velmora {

class TFileStreamBytes : public IStreamBytes {
  public:
    // Reads Fd (borrowed; it must stay open); FileName only names it in error messages.
    TFileStreamBytes(int Fd, std::string FileName);

    int64_t ReadAt(uint8_t* Data, int64_t Count, int64_t Offset) override;
    int64_t Size() override;
    int FileDescriptor() const override { return FFd; }

  private:
    int FFd;
    std::string FFileName;
};

}  // namespace velmora
