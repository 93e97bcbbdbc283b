#include "tools/overwrite_rule.h"

#include <sys/stat.h>

namespace velmora {

bool TargetExists(const std::string& Name) {
    struct stat st {};
    if (::lstat(Name.c_str(), &st) != 0) {
        return false;
    }
    // A device or pipe (/dev/null, /dev/stdout) is written to, not replaced; a folder can not be replaced
    // at all, which the writer says.
    if (S_ISLNK(st.st_mode) && ::stat(Name.c_str(), &st) != 0) {
        return true;
    }
    return !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string TargetExistsText(const std::string& Name) {
    return "File " + Name + " exists! Use --force to overwrite it.";
}

}  // namespace velmora
