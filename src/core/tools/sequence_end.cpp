#include "tools/sequence_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include "io/file_handle.h"
#include "io/file_lock.h"
#include "io/system_error.h"

namespace velmora {

namespace {

constexpr uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};

// The file opened for change under its exclusive lock, with its size and its last bytes.
struct TLockedFile {
    TFileHandle File;
    int64_t Size = 0;
    uint8_t Tail[4] = {};  // the last min(Size, 4) bytes, at the end of the array
    bool EndsWithCode = false;
};

TToolStatus OpenLocked(const std::string& name, TLockedFile& out) {
    // Only a regular file is changed in place: a device reports size 0 and would be written at its
    // start. Its write permission counts even for root, who could otherwise open it anyway.
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        return TToolStatus::Failure("can not open " + name + " for writing: " + ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return TToolStatus::Failure("can not change " + name + ": not a regular file");
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return TToolStatus::Failure(name + " is read-only");
    }
    out.File = TFileHandle(::open(name.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!out.File.IsOpen()) {
        return TToolStatus::Failure("can not open " + name + " for writing: " + ErrnoText(errno));
    }
    // The name may have been replaced since it was looked at.
    if (::fstat(out.File.Fd(), &st) != 0) {
        return TToolStatus::Failure("can not read " + name + ": " + ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return TToolStatus::Failure("can not change " + name + ": not a regular file");
    }
    if (!TryLockExclusive(out.File.Fd())) {
        return TToolStatus::Failure("can not change " + name +
                                    ": the file is locked by another program (is it being analysed?)");
    }
    out.Size = st.st_size;
    const int64_t count = std::min<int64_t>(out.Size, 4);
    if (count > 0 && out.File.ReadAt(out.Tail + 4 - count, count, out.Size - count).Count != count) {
        return TToolStatus::Failure("can not read " + name + ": " + ErrnoText(errno));
    }
    out.EndsWithCode = out.Size >= 4 && std::memcmp(out.Tail, kSequenceEndCode, 4) == 0;
    return TToolStatus::Success();
}

// True when the file ends with 00 00 01: a code appended there would make that prefix a start code of
// its own. Trailing zero bytes are stuffing that may stand before any start code, so they stay.
bool EndsInsideStartCode(const TLockedFile& f) {
    const uint8_t* last = f.Tail + 4;
    return f.Size >= 3 && last[-3] == 0x00 && last[-2] == 0x00 && last[-1] == 0x01;
}

bool RunWithLog(const std::function<TToolStatus()>& tool, const char* success, const char* failure,
                const THooks& hooks) {
    const TToolStatus status = tool();
    if (status) {
        hooks.Log(logkind::Information, status.Unchanged ? status.Reason : success, colour::Blue);
    } else {
        hooks.Log(logkind::Error, failure, colour::Red);
        hooks.Log(logkind::Error, "Reason: " + status.Reason + ".", colour::Red);
    }
    return status.Ok;
}

}  // namespace

TToolStatus SetSequenceEnd(const std::string& FileName) {
    TLockedFile f;
    if (TToolStatus opened = OpenLocked(FileName, f); !opened) {
        return opened;
    }
    if (f.EndsWithCode) {
        return TToolStatus::NothingToDo(FileName +
                                        " already ends with a sequence end code; nothing changed.");
    }
    if (EndsInsideStartCode(f)) {
        return TToolStatus::Failure(FileName + " ends inside a start code; nothing changed");
    }
    if (const int error = f.File.WriteAllAt(kSequenceEndCode, 4, f.Size); error != 0) {
        // Never leave part of the code behind.
        (void)::ftruncate(f.File.Fd(), f.Size);
        return TToolStatus::Failure("can not write " + FileName + ": " + ErrnoText(error));
    }
    if (!f.File.Close()) {
        return TToolStatus::Failure("can not write " + FileName + ": " + ErrnoText(errno));
    }
    return TToolStatus::Success();
}

TToolStatus DeleteSequenceEnd(const std::string& FileName) {
    TLockedFile f;
    if (TToolStatus opened = OpenLocked(FileName, f); !opened) {
        return opened;
    }
    if (!f.EndsWithCode) {
        return TToolStatus::Failure(FileName + " does not end with a SEQUENCE_END code");
    }
    if (::ftruncate(f.File.Fd(), f.Size - 4) != 0 || !f.File.Close()) {
        return TToolStatus::Failure("can not change " + FileName + ": " + ErrnoText(errno));
    }
    return TToolStatus::Success();
}

bool SetSequenceEndWithLog(const std::string& FileName, const THooks& Hooks) {
    return RunWithLog([&] { return SetSequenceEnd(FileName); }, "SEQUENCE_END code was seted.",
                      "SEQUENCE_END code was not seted!", Hooks);
}

bool DeleteSequenceEndWithLog(const std::string& FileName, const THooks& Hooks) {
    return RunWithLog([&] { return DeleteSequenceEnd(FileName); }, "SEQUENCE_END code was deleted.",
                      "SEQUENCE_END code was not deleted!", Hooks);
}

}  // namespace velmora
