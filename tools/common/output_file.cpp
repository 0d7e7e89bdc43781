#include "tools/common/output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static PathIdentity identityOf(const struct stat& st) {
    PathIdentity id;
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.kind = st.st_mode & S_IFMT;
    id.device = S_ISCHR(st.st_mode) ? st.st_rdev : st.st_dev;
    id.inode = S_ISCHR(st.st_mode) ? 0 : st.st_ino;
    return id;
}

// A symbolic link that names no file yet: the path it leads to (through
// any chain of links), which the output creates. Any other path as it is.
static std::string danglingTarget(const std::string& path) {
    std::string at = path;
    struct stat st;
    for (int depth = 0; depth < 40 && ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode); depth++) {
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = ::readlink(at.c_str(), link.data(), PATH_MAX);
        if (n <= 0) break;
        const std::string to(link.data(), size_t(n));
        const size_t slash = at.find_last_of('/');
        at = to[0] == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
    }
    return at;
}

PathIdentity identify(const std::string& path) {
    PathIdentity id;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return identityOf(st);
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return identify(danglingTarget(path));
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    id.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::stat(dir.c_str(), &st) == 0) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    return id;
}

PathIdentity identifyDescriptor(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? identityOf(st) : PathIdentity{};
}

bool sameFile(const PathIdentity& a, const PathIdentity& b) {
    return a.exists == b.exists && a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

namespace {
// The temporary files in the making, for the signal handler: it removes
// them and ends the program as the signal would have.
constexpr int pendingSlots = 300; // a program's outputs: xmrender's stems, or its 256 jobs
// Files are made from several threads at once (xmrender's jobs): the slots
// and the umask's read (set and put back) are taken one thread at a time.
std::mutex makingLock;
char pendingNames[pendingSlots][PATH_MAX + 1];
volatile sig_atomic_t pendingUsed[pendingSlots];
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

int holdPending(const char* name) {
    for (int i = 0; i < pendingSlots; i++) {
        if (pendingUsed[i]) continue;
        std::strncpy(pendingNames[i], name, PATH_MAX);
        pendingNames[i][PATH_MAX] = '\0';
        pendingUsed[i] = 1;
        return i;
    }
    return -1;
}

void releasePending(int slot) {
    if (slot >= 0) pendingUsed[slot] = 0;
}

extern "C" void removePendingAndEnd(int signal) {
    for (int i = 0; i < pendingSlots; i++)
        if (pendingUsed[i]) ::unlink(pendingNames[i]);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The temporary beside `path` (or the path itself when it is no regular
// file), its descriptor open for writing; -1 for a direct path or a failure.
int makeBeside(const std::string& path, OutputPath& out, int* pending) {
    out.target = path;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists) out.target = danglingTarget(path);
    if (exists && !S_ISREG(st.st_mode)) {
        out.temporary = path;
        out.direct = true;
        return -1;
    }
    if (exists) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            out.target = real;
            std::free(real);
        }
    }
    const size_t slash = out.target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : out.target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out.target : out.target.substr(slash + 1);
    const std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // No signal between creating the file and noting its name.
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : endingSignals) sigaddset(&block, s);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    std::unique_lock<std::mutex> making(makingLock);
    const int fd = ::mkstemp(name.data());
    if (fd >= 0 && pending) *pending = holdPending(name.data());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
        out.error = errno;
        return -1;
    }
    out.temporary = name.data();
    // The mode a new file would get, or the one the replaced file has.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    making.unlock();
    ::fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    return fd;
}
} // namespace

void guardTemporaries() {
    // Past a file-size limit (ulimit -f) a write fails with EFBIG and takes
    // the error path, instead of the signal ending the program there.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = removePendingAndEnd;
    sigemptyset(&action.sa_mask);
    for (int s : endingSignals) sigaddset(&action.sa_mask, s);
    for (int s : endingSignals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

OutputPath outputPath(const std::string& path) {
    OutputPath out;
    const int fd = makeBeside(path, out, nullptr);
    if (fd >= 0) ::close(fd);
    return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), file_(other.file_),
      direct_(other.direct_), pending_(other.pending_), error_(other.error_) {
    other.file_ = nullptr;
    other.temporary_.clear();
    other.pending_ = -1;
}

bool OutputFile::open(const std::string& path) {
    OutputPath where;
    const int fd = makeBeside(path, where, &pending_);
    target_ = where.target;
    direct_ = where.direct;
    if (direct_) {
        file_ = std::fopen(path.c_str(), "wb");
        error_ = file_ ? 0 : errno;
        return file_ != nullptr;
    }
    if (fd < 0) {
        error_ = where.error;
        return false;
    }
    temporary_ = where.temporary;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        error_ = errno;
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

void OutputFile::openStdout() {
    file_ = stdout;
    direct_ = true;
    target_ = "standard output";
}

bool OutputFile::write(const void* bytes, size_t size) {
    if (!file_) return false;
    if (std::fwrite(bytes, 1, size, file_) == size) return true;
    if (!error_) error_ = errno ? errno : EIO;
    return false;
}

bool OutputFile::failed() const { return error_ != 0 || (file_ && std::ferror(file_)); }

bool OutputFile::finish() {
    if (!file_) return false;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && !error_;
    if (!ok && !error_) error_ = errno ? errno : EIO;
    if (file_ != stdout && std::fclose(file_) != 0 && ok) {
        ok = false;
        error_ = errno;
    }
    file_ = nullptr;
    return ok;
}

bool OutputFile::commit() {
    if (direct_ || temporary_.empty()) return true;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        discard();
        return false;
    }
    releasePending(pending_);
    pending_ = -1;
    temporary_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_ && file_ != stdout) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    releasePending(pending_);
    pending_ = -1;
    temporary_.clear();
}
