#include "platform/media/FilePlacement.h"

#include "kit/RecordingName.h"
#include "platform/media/MediaError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace media {

namespace {

namespace fs = std::filesystem;

// Each try that finds its name taken moves on; this many in a row means something else is wrong.
constexpr int kMaxTakenNames = 100;
// The names of scratch files where the file system has no unnamed files. Each is locked
// (flock) by the process writing it; the lock goes with the process.
constexpr std::string_view kScratchPrefix = ".quillcast-scratch-";

std::string named(const fs::path& path)
{
    return "“" + path.filename().string() + "”";
}

// 0 or errno. renameat2 fails with EINVAL (or ENOSYS) where the file system or kernel cannot
// refuse to replace; a hard link can, and then the old name goes.
int renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// A dangling link or an unreadable entry still blocks its name.
bool taken(const fs::path& candidate)
{
    std::error_code error;
    return fs::symlink_status(candidate, error).type() != fs::file_type::not_found;
}

// 0 or errno. A link never replaces what is there.
int linkNoReplace(const fs::path& from, const fs::path& to)
{
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Gives `from` the first free name of `destination` with `put` (0 or an errno). Returns the
// errno that stopped it (0 on success) and the name it was tried under.
template <typename Put>
std::pair<int, fs::path> placeNoReplace(const fs::path& from, const Destination& destination, Put put)
{
    fs::path candidate;
    for (int attempt = 0; attempt < kMaxTakenNames; ++attempt) {
        try {
            candidate = RecordingName::unique(destination.folder, destination.base, destination.ext, taken);
        } catch (const RecordingName::Error& error) {
            throw MediaError(error.what());
        }
        const int error = put(from, candidate);
        if (error != EEXIST)
            return {error, candidate};
    }
    return {EEXIST, candidate};
}

// What a file the user creates gets: 0666 less the umask. umask(2) cannot be read without
// changing it for every thread, so it comes from /proc.
mode_t defaultFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 0644;
}

void copyContents(const fs::path& source, int targetFd, const fs::path& target)
{
    const int sourceFd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (sourceFd < 0)
        throw systemError("Can’t read " + named(source), errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(sourceFd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(sourceFd);
            throw systemError("Can’t read " + named(source), error);
        }
        if (count == 0)
            break;
        try {
            writeAll(targetFd, buffer.data(), static_cast<size_t>(count), target);
        } catch (...) {
            ::close(sourceFd);
            throw;
        }
    }
    ::close(sourceFd);
}

// Marks a scratch file as its writer's while the file stays open: a lock of its open file, on one
// byte far past any data. Network file systems (the ones without unnamed files) honour such a
// lock, and unlike a lock of the whole file (mandatory on SMB) it blocks no read or write.
bool lockScratch(int fd)
{
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(1) << 62;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Removes the scratch files in `folder` whose writer has gone: those whose lock can be taken.
void removeStaleScratch(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().rfind(kScratchPrefix, 0) != 0)
            continue;
        const int fd = ::open(entry->path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (lockScratch(fd))
            ::unlink(entry->path().c_str());
        ::close(fd);
    }
}

// A new locked scratch file in `folder`; -1 and errno on failure.
int createScratch(const fs::path& folder, fs::path& path)
{
    std::string pattern = (folder / (std::string(kScratchPrefix) + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!lockScratch(fd)) {
        // Unmarked, the next export here would take it for a dead one's and remove it.
        const int error = errno;
        ::unlink(pattern.c_str());
        ::close(fd);
        errno = error;
        return -1;
    }
    path = pattern;
    return fd;
}

} // namespace

PendingFile::PendingFile(Destination destination)
    : m_destination(std::move(destination))
{
    const int directory = ::open(m_destination.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        throw systemError("Can’t write in the folder " + named(m_destination.folder), errno);
    // Under the folder's lock no one finds a scratch file between its creation and its lock.
    ::flock(directory, LOCK_EX);
    removeStaleScratch(m_destination.folder);
    m_fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // EISDIR: a kernel without O_TMPFILE.
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        m_fd = createScratch(m_destination.folder, m_path);
        m_named = true;
    }
    const int error = errno;
    ::close(directory);
    if (m_fd < 0)
        throw systemError("Can’t write in the folder " + named(m_destination.folder), error);
    if (!m_named)
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

PendingFile::~PendingFile()
{
    if (m_named && !m_placed)
        ::unlink(m_path.c_str());
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string PendingFile::name() const
{
    return m_destination.base + "." + m_destination.ext;
}

fs::path PendingFile::place()
{
    if (::fsync(m_fd) != 0)
        throw systemError("Can’t save " + named(name()), errno);
    if (::fchmod(m_fd, defaultFileMode()) != 0)
        throw systemError("Can’t save " + named(name()), errno);
    const auto [error, placed]
        = placeNoReplace(m_path, m_destination, m_named ? renameNoReplace : linkNoReplace);
    if (error != 0)
        throw systemError("Can’t save " + named(placed), error);
    m_placed = true;
    return placed;
}

void writeAll(int fd, const void* bytes, size_t size, const fs::path& target)
{
    const auto* data = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw systemError("Can’t write " + named(target), errno);
        data += written;
        size -= static_cast<size_t>(written);
    }
}

fs::path moveInto(const fs::path& file, const Destination& destination)
{
    const auto [error, placed] = placeNoReplace(file, destination, renameNoReplace);
    if (error == 0) {
        // Parts are written private; the saved movie is like any file the user saves.
        ::chmod(placed.c_str(), defaultFileMode());
        return placed;
    }
    if (error != EXDEV)
        throw systemError("Can’t move " + named(file) + " to " + named(placed), error);
    PendingFile copy(destination);
    copyContents(file, copy.descriptor(), placed);
    fs::path copied = copy.place();
    ::unlink(file.c_str());
    return copied;
}

void createPrivateFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw systemError("Can’t create " + named(path), errno);
    ::close(fd);
}

} // namespace media
