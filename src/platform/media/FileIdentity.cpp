/*
 * Takes a file's identity from stat and later compares it with a fresh one, field by field.
 */
#include "platform/media/FileIdentity.h"

#include "platform/media/MediaError.h"

#include <sys/stat.h>

namespace media {

std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& file)
{
    struct stat status { };
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

void expectUnchanged(const std::filesystem::path& file, const std::optional<FileIdentity>& identity)
{
    // A missing identity is refused first: if the file were gone too, both sides would be empty
    // and compare equal, and the change would pass unnoticed.
    if (!identity || FileIdentity::of(file) != identity)
        throw MediaError("“" + file.filename().string()
            + "” has changed since it was opened. Open it again to edit what it holds now.");
}

} // namespace media
