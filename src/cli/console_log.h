// The tools' log on the terminal: information lines on standard output, errors on standard error.
#pragma once

#include "common/hooks.h"

namespace velmora::cli {

// Hooks whose log lines go to the terminal, clearing any progress bar before a line is written.
THooks ConsoleHooks();

}  // namespace velmora::cli
