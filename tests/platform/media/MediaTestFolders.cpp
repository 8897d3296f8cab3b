/*
 * Makes the folders, tmpfs mounts and files that the media tests work on, and reads names,
 * permission bits and text back. A ScratchFileSystem mounts over a TestFolder of its own, so its
 * path exists whether or not the mount worked.
 */
#include "MediaTestFolders.h"

#include <fstream>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// m_path is built from m_dir, so m_dir has to stay declared before it.
TestFolder::TestFolder()
    : m_path(m_dir.path().toStdString())
{
}

ScratchFileSystem::ScratchFileSystem(long bytes, bool readOnly)
{
    // Without root nothing is mounted: path() is then a plain folder with no size limit, so
    // callers must ask available() first.
    if (::geteuid() != 0)
        return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    m_mounted = ::mount("tmpfs", path().c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

// This body runs before m_folder is destroyed, so the mount is gone when its folder is removed.
// MNT_DETACH lets the unmount succeed while a file in it is still open.
ScratchFileSystem::~ScratchFileSystem()
{
    if (m_mounted)
        ::umount2(path().c_str(), MNT_DETACH);
}

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t permissions(const std::filesystem::path& file)
{
    struct stat info { };
    ::stat(file.c_str(), &info);
    // The mask drops the file type bits: 0100644 becomes 0644.
    return info.st_mode & 07777;
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file on return. An existing file is emptied first.
    std::ofstream(file, std::ios::binary) << text;
}

std::string readText(const std::filesystem::path& file)
{
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

std::vector<std::filesystem::path> writeParts(
    const TestFolder& folder, const std::vector<double>& lengths, fixtures::MovieSpec spec)
{
    std::vector<std::filesystem::path> parts;
    for (const double seconds : lengths) {
        spec.seconds = seconds;
        parts.push_back(folder / ("part" + std::to_string(parts.size()) + ".mp4"));
        fixtures::writeMovie(parts.back(), spec);
        // A part of 1.5 s at 30 fps holds 45 frames, so the next one starts 45 numbers later.
        // Rounding keeps an inexact product from losing a frame.
        spec.firstFrame += static_cast<int>(std::lround(seconds * spec.fps));
    }
    return parts;
}
