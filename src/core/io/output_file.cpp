// Whole-file writes through a temporary file beside the target and a rename.
#include "io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "io/file_handle.h"
#include "io/file_lock.h"
#include "io/system_error.h"
#include "io/temporary_files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

bool NamedTemporaryFiles = false;

// The longest file name the folder takes.
size_t NameMax(const std::string& folder) {
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : 255;
}

std::string FolderOf(const fs::path& path) {
    const std::string folder = path.parent_path().string();
    return folder.empty() ? "." : folder;
}

// ".NAME.xxxxxxxx.part" beside the target. Only the copy of the name is shortened, so a target whose
// name is as long as the folder allows still gets a temporary file.
std::string TempNameFor(const std::string& target, uint32_t salt) {
    const fs::path path(target);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", salt);
    const std::string base = path.filename().string();
    const size_t room = NameMax(FolderOf(path)) - 1 - std::strlen(suffix);
    size_t keep = std::min(base.size(), room);
    // A cut inside a UTF-8 character would leave a name that file managers show as garbage.
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
    std::string name = ".";
    name.append(base, 0, keep);
    name += suffix;
    return (path.parent_path() / name).string();
}

uint32_t RandomSalt() {
    // One seed per process; the name only has to differ from files already in the folder.
    static std::minstd_rand random(std::random_device{}());
    return static_cast<uint32_t>(random());
}

// A device or pipe cannot be replaced by a rename: it is written directly.
void WriteInPlace(const std::string& fileName, std::string_view contents) {
    TFileHandle file(::open(fileName.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        throw std::runtime_error("Can not write " + fileName + ": " + ErrnoText(errno));
    }
    int error = file.WriteAll(contents.data(), static_cast<int64_t>(contents.size()));
    if (!file.Close() && error == 0) {
        error = errno;
    }
    if (error != 0) {
        throw std::runtime_error("Can not write " + fileName + ": " + ErrnoText(error));
    }
}

}  // namespace

TTargetFile InspectTarget(const std::string& Target, TLinks Links) {
    TTargetFile target{Target, Target, Links};
    struct stat st {};
    if (::lstat(Target.c_str(), &st) != 0) {
        return target;
    }
    if (S_ISLNK(st.st_mode)) {
        if (Links == TLinks::Refuse) {
            target.Exists = true;
            target.Link = true;
            return target;
        }
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(Target, ec);
        if (!ec) {
            target.Path = real.string();
        }
        if (::stat(target.Path.c_str(), &st) != 0) {
            return target;
        }
    }
    target.Exists = true;
    target.Regular = S_ISREG(st.st_mode);
    target.Directory = S_ISDIR(st.st_mode);
    target.Device = st.st_dev;
    target.Inode = st.st_ino;
    return target;
}

bool SameFile(const std::string& A, const std::string& B) {
    std::error_code ec;
    return fs::equivalent(A, B, ec) && !ec;
}

void UseNamedTemporaryFiles(bool Named) {
    NamedTemporaryFiles = Named;
}

TOutputFile::TOutputFile(const std::string& Target) : TOutputFile(InspectTarget(Target)) {}

TOutputFile::TOutputFile(const TTargetFile& Target) : FTarget(Target) {
    if (FTarget.Link) {
        Fail("write", "it is a symbolic link, which is not followed");
        return;
    }
    if (FTarget.Directory) {
        Fail("create", ErrnoText(EISDIR));
        return;
    }
    if (FTarget.Exists && !FTarget.Regular) {
        // Renaming over a device node would replace the node itself (as root, even /dev/null).
        Fail("replace", "not a regular file");
        return;
    }
    const fs::path path(FTarget.Path);
    const std::string folder = FolderOf(path);
    // Said now rather than after the whole file has been written.
    if (path.filename().string().size() > NameMax(folder)) {
        Fail("create", ErrnoText(ENAMETOOLONG));
        return;
    }
    if (!NamedTemporaryFiles && CreateUnnamed(folder)) {
        return;
    }
    CreateNamed(100);
}

bool TOutputFile::CreateUnnamed(const std::string& Folder) {
    // 0666 lets the umask decide, as for any newly created file.
    TFileHandle file(::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (!file.IsOpen()) {
        return false;  // the file system has no unnamed files (or the folder fails: said by the named try)
    }
    // The file is linked and reopened through its /proc name; without /proc it has to have a name.
    const std::string unnamed = "/proc/self/fd/" + std::to_string(file.Fd());
    struct stat st {};
    if (::stat(unnamed.c_str(), &st) != 0) {
        return false;
    }
    FFile = std::move(file);
    FUnnamed = unnamed;
    return true;
}

bool TOutputFile::CreateNamed(int Attempts) {
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const std::string candidate = TempNameFor(FTarget.Path, RandomSalt());
        FFile = TFileHandle(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (FFile.IsOpen()) {
            // Registered once it is ours: a signal never removes a file of the same name made by another.
            FTemp = candidate;
            FRegistration = RegisterTemporaryFile(FTemp.c_str());
            return true;
        }
        const int error = errno;
        if (error != EEXIST) {
            return Fail("create", ErrnoText(error));
        }
    }
    return Fail("create", ErrnoText(EEXIST));
}

bool TOutputFile::LinkUnnamed() {
    // linkat never replaces a name: an existing target is replaced by a rename from a short-lived name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = TempNameFor(FTarget.Path, RandomSalt());
        if (::linkat(AT_FDCWD, FUnnamed.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            FTemp = candidate;
            FRegistration = RegisterTemporaryFile(FTemp.c_str());
            return true;
        }
        const int error = errno;
        if (error != EEXIST) {
            return Fail("write", ErrnoText(error));
        }
    }
    return Fail("write", ErrnoText(EEXIST));
}

void TOutputFile::ForgetTemporaryName() {
    UnregisterTemporaryFile(FRegistration);
    FRegistration = -1;
}

TOutputFile::~TOutputFile() {
    FFile.Close();
    if (!FCommitted && !FTemp.empty()) {
        ::unlink(FTemp.c_str());
    }
    ForgetTemporaryName();
}

bool TOutputFile::Fail(const char* Action, const std::string& Reason) {
    if (FError.empty()) {
        FError = std::string("can not ") + Action + " " + FTarget.Name + ": " + Reason;
        FReason = Reason;
    }
    return false;
}

bool TOutputFile::Write(std::string_view Bytes) {
    if (!Ok()) {
        return false;
    }
    const int error = FFile.WriteAll(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    return error == 0 || Fail("write", ErrnoText(error));
}

bool TOutputFile::Commit() {
    if (!Ok() || FCommitted) {
        return Ok();
    }
    // A new file needs no flush: nothing good stood there. A replaced one must be on disk before the
    // rename makes the old one unreachable.
    if (FTarget.Exists && ::fsync(FFile.Fd()) != 0) {
        return Fail("write", ErrnoText(errno));
    }
    if (FTemp.empty()) {
        // An unnamed file takes a new name directly; linkat, like RENAME_NOREPLACE, never replaces.
        if (!FTarget.Exists) {
            if (::linkat(AT_FDCWD, FUnnamed.c_str(), AT_FDCWD, FTarget.Path.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                if (!FFile.Close()) {
                    const int error = errno;
                    ::unlink(FTarget.Path.c_str());
                    return Fail("write", ErrnoText(error));
                }
                FCommitted = true;
                return true;
            }
            if (errno != EEXIST) {
                return Fail("write", ErrnoText(errno));
            }
        }
        if (!LinkUnnamed()) {
            return false;
        }
    }
    if (!FFile.Close()) {
        return Fail("write", ErrnoText(errno));
    }
    if (!FTarget.Exists) {
        // The usual case of a new name: no lock to respect. Should a file have appeared there meanwhile,
        // it is treated as an existing one.
        if (::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, FTarget.Path.c_str(), RENAME_NOREPLACE) == 0) {
            FCommitted = true;
            ForgetTemporaryName();
            return true;
        }
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
            return Fail("write", ErrnoText(errno));
        }
    }
    return ReplaceExisting();
}

bool TOutputFile::ReplaceExisting() {
    // Holding the lock of the file being replaced keeps an analyser from opening it meanwhile. A made-up
    // name is never followed, should a link have appeared there since it was inspected.
    const int noFollow = FTarget.Links == TLinks::Refuse ? O_NOFOLLOW : 0;
    const TFileHandle old(::open(FTarget.Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | noFollow));
    if (!old.IsOpen() && errno == ELOOP && noFollow != 0) {
        return Fail("write", "it is a symbolic link, which is not followed");
    }
    if (!old.IsOpen() && errno != ENOENT) {
        return Fail("write", ErrnoText(errno));
    }
    bool replaced = false;
    struct stat st {};
    if (old.IsOpen() && (::fstat(old.Fd(), &st) != 0 || !S_ISREG(st.st_mode))) {
        Fail("replace", "not a regular file");
    } else if (!old.IsOpen() || TryLockExclusive(old.Fd())) {
        if (old.IsOpen()) {
            ::chmod(FTemp.c_str(), st.st_mode & 07777);
        }
        replaced = ::rename(FTemp.c_str(), FTarget.Path.c_str()) == 0;
        if (!replaced) {
            Fail("write", ErrnoText(errno));
        }
    } else {
        Fail("replace", "the file is locked by another program (is it being analysed?)");
    }
    FCommitted = replaced;
    if (replaced) {
        ForgetTemporaryName();
    }
    return replaced;
}

void WriteFileAtomically(const std::string& FileName, std::string_view Contents, const std::string& Source) {
    if (!Source.empty() && SameFile(Source, FileName)) {
        throw std::runtime_error("Can not write " + FileName + ": the target is the source file itself");
    }
    const TTargetFile target = InspectTarget(FileName);
    if (target.Exists && !target.Regular && !target.Directory) {
        WriteInPlace(FileName, Contents);
        return;
    }
    TOutputFile out(target);
    if (!out.Write(Contents) || !out.Commit()) {
        std::string message = out.Error();
        message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
        throw std::runtime_error(message);
    }
}

}  // namespace velmora
