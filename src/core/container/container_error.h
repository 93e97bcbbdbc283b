// The error of the container layer: the file holding the video cannot be opened or read.
#pragma once

#include "io/byte_source.h"

namespace velmora {

// A byte source's read error, also raised when the file cannot be opened or probed.
class EContainerReadError : public EByteSourceError {
  public:
    using EByteSourceError::EByteSourceError;
};

}  // namespace velmora
