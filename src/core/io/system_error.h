// The system's wording of an errno value, for messages that say why a file operation failed.
#pragma once

#include <string>

namespace velmora {

// The system's text for errno, e.g. "No space left on device".
std::string ErrnoText(int Error);

}  // namespace velmora
