// The one rule of every tool that writes a file: a file already there is replaced only when asked.
#pragma once

#include <string>

namespace velmora {

// True when something that writing would replace (a file, a link, even a dangling one) is at Name; a
// device or pipe is written to, and a folder can not be replaced.
bool TargetExists(const std::string& Name);

// The refusal: "File NAME exists! Use --force to overwrite it."
std::string TargetExistsText(const std::string& Name);

}  // namespace velmora
