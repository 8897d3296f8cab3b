#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace media {

// Where a new file goes: the first free name of RecordingName::unique in `folder`
// ("base.ext", "base 2.ext", "base 3.ext", …). A file is never replaced: a name taken between
// the choice and the move makes the file move on to the next free name.
struct Destination {
    std::filesystem::path folder;
    std::string base;
    std::string ext; // without the dot
};

// A new file written under a hidden temporary name in its destination folder (private to the
// user while it is written), then moved into place with place(). Until place() succeeds the
// real name is untouched; the destructor removes the temporary file if it was not placed.
// Failures throw MediaError with the system's message (folder not writable, disk full).
class PendingFile {
public:
    explicit PendingFile(Destination destination);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // The temporary file, already created and empty.
    const std::filesystem::path& path() const { return m_path; }
    // The file descriptor of the temporary file, open for writing.
    int descriptor() const { return m_fd; }

    // Syncs the file to disk, gives it the user's default permissions and moves it to the first
    // free name of the destination. Returns that name.
    std::filesystem::path place();

private:
    Destination m_destination;
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_placed = false;
};

// Moves an existing file (a part in the temporary folder) into `destination` under the first
// free name, with the same guarantees as PendingFile; across file systems it is copied and
// synced first and the source removed afterwards. Returns the new name.
std::filesystem::path moveInto(const std::filesystem::path& file, const Destination& destination);

// Writes all of `data` to `fd`; a failure (the disk full) throws MediaError naming `target`.
void writeAll(int fd, const void* data, size_t size, const std::filesystem::path& target);

// Creates `path` empty and private to the user (0600). Fails when anything exists there.
void createPrivateFile(const std::filesystem::path& path);

} // namespace media
