// The system's wording of an errno value.
#include "io/system_error.h"

#include <system_error>

namespace velmora {

std::string ErrnoText(int Error) {
    return std::generic_category().message(Error);
}

}  // namespace velmora
