// The message box of work whose caller shows none.
#include "common/hooks.h"

#include <cstdio>

namespace velmora {

void THooks::ShowMessageBox(const std::string& Text) const {
    if (OnMessageBox) {
        OnMessageBox(Text);
    } else {
        std::fprintf(stderr, "%s\n", Text.c_str());
    }
}

}  // namespace velmora
