#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace media {

// What tells a file from one that took its name or had its bytes changed: its device and inode,
// its size and its modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch

    // None when the file cannot be looked at.
    static std::optional<FileIdentity> of(const std::filesystem::path& file);

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Throws MediaError when `file` is no longer the file `identity` was taken of (replaced,
// overwritten, cut short or gone).
void expectUnchanged(const std::filesystem::path& file, const std::optional<FileIdentity>& identity);

} // namespace media
