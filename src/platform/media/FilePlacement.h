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

// A new file written in its destination folder without a name (O_TMPFILE, private to the user)
// and linked into place with place(). Until place() succeeds the real name is untouched, and a
// file never placed goes with its process, however that ends. Where the file system has no
// unnamed files it is written under a hidden scratch name instead, which the destructor removes
// and which the next PendingFile in that folder removes once its process is gone.
// Failures throw MediaError with the system's message (folder not writable, disk full).
class PendingFile {
public:
    explicit PendingFile(Destination destination);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // A path that opens the file, already created and empty (for an unnamed file, its entry in
    // /proc/self/fd).
    const std::filesystem::path& path() const { return m_path; }
    // The file descriptor of the file, open for reading and writing.
    int descriptor() const { return m_fd; }
    // What messages call the file: its destination's plain name ("base.ext").
    std::string name() const;

    // Syncs the file to disk, gives it the user's default permissions and moves it to the first
    // free name of the destination. Returns that name.
    std::filesystem::path place();

private:
    Destination m_destination;
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_named = false; // written under a scratch name: no unnamed files here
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
