#pragma once

#include "fixtures/MovieFixture.h"

#include <filesystem>
#include <QTemporaryDir>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// An empty folder of its own for each test, removed afterwards.
class TestFolder {
public:
    TestFolder();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    QTemporaryDir m_dir;
    std::filesystem::path m_path;
};

// A small tmpfs mounted for one test: a full disk, a read-only folder that root cannot write
// either, or another file system. Mounting needs root; available() says whether it worked.
class ScratchFileSystem {
public:
    explicit ScratchFileSystem(long bytes, bool readOnly = false);
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;
    ~ScratchFileSystem();

    bool available() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    TestFolder m_folder;
    bool m_mounted = false;
};

// The names in a folder, hidden ones included.
std::set<std::string> namesIn(const std::filesystem::path& folder);
// The permission bits of a file.
mode_t permissions(const std::filesystem::path& file);
// Writes `text` to a new file.
void writeText(const std::filesystem::path& file, const std::string& text);
std::string readText(const std::filesystem::path& file);

// Parts of a recording, "part0.mp4", "part1.mp4", … of those lengths in seconds: the frame
// numbers run on from one part to the next.
std::vector<std::filesystem::path> writeParts(
    const TestFolder& folder, const std::vector<double>& lengths, fixtures::MovieSpec spec);
