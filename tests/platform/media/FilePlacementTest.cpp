/*
 * Checks how finished files get their names, either through media::PendingFile, which is written
 * by descriptor and named by place(), or through media::moveInto, which takes over an existing
 * file. The tests work in folders of their own and judge the outcome from outside: directory
 * listings, contents, permission bits and inodes. Failures must arrive as MediaError, with nothing
 * new in the target folder and the source of a move intact. Tests needing a full disk or a second
 * file system mount one and skip where that fails.
 */
#include "MediaTestFolders.h"

#include "platform/media/FilePlacement.h"
#include "platform/media/MediaError.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using media::Destination;
using media::MediaError;
namespace fs = std::filesystem;

namespace {

// Returns the path place() chose, which may carry a number that the destination lacks. Exceptions
// pass through to the caller, and the read-only test relies on that. The write check is an EXPECT
// because gtest's ASSERT macros work only in functions returning void.
fs::path placeText(const Destination& destination, const std::string& text)
{
    media::PendingFile file(destination);
    EXPECT_EQ(::write(file.descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return file.place();
}

mode_t userDefaultMode()
{
    // umask can be read only by setting it, so it is put back at once. A mask of 022 gives 0666 &
    // ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// Inode numbers are unique only within one file system, so compare results only for paths on the
// same one.
ino_t inode(const fs::path& file)
{
    struct stat info { };
    ::stat(file.c_str(), &info);
    return info.st_ino;
}

} // namespace

TEST(FilePlacement, PlacesUnderThePlainNameAndLeavesNoTemporaryFile)
{
    const TestFolder folder;
    const fs::path placed = placeText({folder.path(), "Movie", "mp4"}, "frames");

    EXPECT_EQ(placed, folder / "Movie.mp4");
    EXPECT_EQ(readText(placed), "frames");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string> {"Movie.mp4"});
    // An unplaced file is 0600, so place() has to widen it to what a plainly created file would
    // get.
    EXPECT_EQ(permissions(placed), userDefaultMode());
}

TEST(FilePlacement, LongNamePlaces)
{
    const TestFolder folder;
    // 250 bytes: with ".mp4" the longest name there is.
    const std::string base = std::string(246, 'a') + "éé";
    // A temporary name made by lengthening this one would exceed the 255 bytes that common file
    // systems allow, so a long name must not get in the way of the scratch file either.
    EXPECT_EQ(placeText({folder.path(), base, "mp4"}, "frames"), folder / (base + ".mp4"));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string> {base + ".mp4"});
}

TEST(FilePlacement, TakenNamesMoveOnAndAreNeverOverwritten)
{
    const TestFolder folder;
    writeText(folder / "Movie.mp4", "first");
    writeText(folder / "Movie 2.mp4", "second");
    // A dangling link still holds its name.
    fs::create_symlink(folder / "gone", folder / "Movie 3.mp4");

    // The plain name, 2 and 3 are taken, so 4 is the first free one. The move below then finds 4
    // taken as well and gets 5.
    EXPECT_EQ(placeText({folder.path(), "Movie", "mp4"}, "third"), folder / "Movie 4.mp4");
    writeText(folder / "part.mp4", "fourth");
    EXPECT_EQ(media::moveInto(folder / "part.mp4", {folder.path(), "Movie", "mp4"}), folder / "Movie 5.mp4");

    EXPECT_EQ(readText(folder / "Movie.mp4"), "first");
    EXPECT_EQ(readText(folder / "Movie 2.mp4"), "second");
    // is_symlink looks at the link itself; fs::exists would follow it and report false.
    EXPECT_TRUE(fs::is_symlink(folder / "Movie 3.mp4"));
    EXPECT_EQ(readText(folder / "Movie 4.mp4"), "third");
    EXPECT_EQ(readText(folder / "Movie 5.mp4"), "fourth");
    // Three names from the setup and two placed ones make five, so part.mp4 must be gone after its
    // move.
    EXPECT_EQ(namesIn(folder.path()).size(), 5u);
}

TEST(FilePlacement, UnplacedFileHasNoNameAndLeavesNothingBehind)
{
    const TestFolder folder;
    {
        // The block ends without place(), so the destructor has to discard the file.
        media::PendingFile file({folder.path(), "Movie", "mp4"});
        ASSERT_EQ(::write(file.descriptor(), "x", 1), 1);
        // path() opens the data even while the folder lists no entry for it.
        EXPECT_EQ(readText(file.path()), "x");
        EXPECT_EQ(permissions(file.path()), 0600u);
        EXPECT_EQ(file.name(), "Movie.mp4");
        EXPECT_TRUE(namesIn(folder.path()).empty());
    }
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST(FilePlacement, KilledWriterLeavesNothingBehind)
{
    const TestFolder folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        media::PendingFile file({folder.path(), "Movie", "mp4"});
        // SIGKILL cannot be caught, so no destructor cleans up. A short write reaches _exit
        // instead, which the parent sees as a normal exit and fails. _exit also keeps the child's
        // copy of the TestFolder from removing the folder under the parent.
        if (::write(file.descriptor(), "frames", 6) == 6)
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

// What a file system without unnamed files leaves of a writer that died: its scratch file, no
// longer locked. One still locked belongs to a writer at work.
TEST(FilePlacement, NextFileRemovesScratchFilesOfGoneWritersOnly)
{
    const TestFolder folder;
    writeText(folder / ".quillcast-scratch-Gone01", "frames");
    writeText(folder / ".quillcast-scratch-Alive1", "frames");
    writeText(folder / ".Movie.kept01", "not ours");
    // A writer marks its scratch file with a lock of one byte far past the data, which blocks
    // no reading or writing of it (a lock of the whole file would, on SMB).
    const int alive = ::open((folder / ".quillcast-scratch-Alive1").c_str(), O_RDWR | O_CLOEXEC);
    // Open file description locks require l_pid to be 0, which the empty initializer ensures.
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(1) << 62;
    lock.l_len = 1;
    // This lock belongs to the open file rather than to the process. An ordinary fcntl lock would
    // not conflict within one process, and here the same process plays both the living writer and
    // the one cleaning up.
    ASSERT_EQ(::fcntl(alive, F_OFD_SETLK, &lock), 0);

    placeText({folder.path(), "Movie", "mp4"}, "frames");

    // Gone01 is removed for having no lock, Alive1 stays because it is locked, and .Movie.kept01
    // stays because its name is not a scratch name. The descriptor is closed only after this
    // check, as closing it drops the lock.
    EXPECT_EQ(namesIn(folder.path()),
        (std::set<std::string> {".quillcast-scratch-Alive1", ".Movie.kept01", "Movie.mp4"}));
    ::close(alive);
}

TEST(FilePlacement, MissingFolderFailsWithTheSystemMessage)
{
    const TestFolder folder;
    try {
        media::PendingFile file({folder / "missing", "Movie", "mp4"});
        FAIL() << "a file was made in a missing folder";
    } catch (const MediaError& error) {
        // The code is the negated errno value.
        EXPECT_EQ(error.code(), -ENOENT);
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos)
            << error.what();
    }
}

TEST(FilePlacement, ReadOnlyFolderFailsAndLeavesNothing)
{
    // Root writes through permission bits, so there it takes a read-only mount.
    const ScratchFileSystem readOnly(1 << 20, true);
    const TestFolder fallback;
    fs::path folder = readOnly.path();
    if (!readOnly.available()) {
        // Without the mount, root would write into a 0555 folder regardless, and the expectations
        // below would mean nothing.
        ASSERT_NE(::geteuid(), 0u);
        ::chmod(fallback.path().c_str(), 0555);
        folder = fallback.path();
    }
    const TestFolder source;
    writeText(source / "part.mp4", "frames");

    EXPECT_THROW(placeText({folder, "Movie", "mp4"}, "frames"), MediaError);
    EXPECT_THROW(media::moveInto(source / "part.mp4", {folder, "Movie", "mp4"}), MediaError);

    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_EQ(readText(source / "part.mp4"), "frames");
    ::chmod(fallback.path().c_str(), 0755);
}

TEST(FilePlacement, MovesWithinAFileSystemByRenaming)
{
    const TestFolder parts;
    const TestFolder movies;
    writeText(parts / "part.mp4", "frames");
    ::chmod((parts / "part.mp4").c_str(), 0600);
    // Taken before the move, since the old path is gone afterwards. A rename keeps the inode,
    // while a copy would get a new one. The 0600 set above makes the later permission check prove
    // that the move adjusts the mode.
    const ino_t before = inode(parts / "part.mp4");

    const fs::path placed = media::moveInto(parts / "part.mp4", {movies.path(), "Movie", "mp4"});

    EXPECT_EQ(placed, movies / "Movie.mp4");
    EXPECT_EQ(inode(placed), before);
    EXPECT_FALSE(fs::exists(parts / "part.mp4"));
    EXPECT_EQ(permissions(placed), userDefaultMode());
}

TEST(FilePlacement, MovesAcrossFileSystemsByCopying)
{
    const ScratchFileSystem other(1 << 20);
    if (!other.available())
        GTEST_SKIP() << "mounting a second file system needs root";
    const TestFolder parts;
    writeText(parts / "part.mp4", std::string(300000, 'f'));

    // rename() cannot cross file systems, so the same call has to copy the data and then remove
    // the source.
    const fs::path placed = media::moveInto(parts / "part.mp4", {other.path(), "Movie", "mp4"});

    EXPECT_EQ(placed, other.path() / "Movie.mp4");
    EXPECT_EQ(readText(placed), std::string(300000, 'f'));
    EXPECT_FALSE(fs::exists(parts / "part.mp4"));
    EXPECT_EQ(namesIn(other.path()), std::set<std::string> {"Movie.mp4"});
}

TEST(FilePlacement, FullDiskFailsAndKeepsTheSource)
{
    const ScratchFileSystem tiny(64 << 10);
    if (!tiny.available())
        GTEST_SKIP() << "mounting a small file system needs root";
    const TestFolder parts;
    writeText(parts / "part.mp4", std::string(1 << 20, 'f'));

    try {
        // The copy runs out of space partway: 1 MiB goes into 64 KiB. The partial copy must
        // vanish, and the source may be removed only once a copy is complete.
        media::moveInto(parts / "part.mp4", {tiny.path(), "Movie", "mp4"});
        FAIL() << "a megabyte fit into 64 KiB";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.code(), -ENOSPC) << error.what();
    }
    EXPECT_TRUE(namesIn(tiny.path()).empty());
    EXPECT_EQ(fs::file_size(parts / "part.mp4"), 1u << 20);
}

TEST(FilePlacement, PrivateFileIsOwnerOnlyAndNeverReplaces)
{
    const TestFolder folder;
    media::createPrivateFile(folder / "part.mp4");
    EXPECT_EQ(permissions(folder / "part.mp4"), 0600u);

    // Fills the existing file so that a second creation that truncated it would show as lost
    // contents.
    writeText(folder / "part.mp4", "frames");
    EXPECT_THROW(media::createPrivateFile(folder / "part.mp4"), MediaError);
    EXPECT_EQ(readText(folder / "part.mp4"), "frames");
}
