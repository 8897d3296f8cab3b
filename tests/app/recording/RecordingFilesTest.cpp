/*
 * Saves small fixture movies through RecordingFiles::save on a real file system and then checks
 * both the returned Recording and what is left on disk. The parts are written under a temporary
 * root and saved into a second folder below it, with a fixed date so that the resulting file name
 * can be compared exactly. A successful save must use up the parts it took, while a failed one
 * must leave them in place and no partial movie behind. Some cases mount a tmpfs to provoke a
 * refused write or a full disk, and the last ones call RecordingFiles::poster directly.
 */
#include "app/recording/RecordingFiles.h"
#include "app/recording/RecError.h"
#include "fixtures/MovieFixture.h"
#include "kit/RecordingName.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieInfo.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// 2026-03-04 14:05:09 in the local time zone.
std::chrono::system_clock::time_point recordingDate()
{
    std::tm local {};
    // tm_year counts from 1900 and tm_mon from 0, so March 2026 is stored as 126 and 2.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving applies. A fixed 0 or 1 could
    // move the hour in some time zones, and the name would no longer read 14.05.09.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The name expected for recordingDate(), without its extension. The two must change together;
// tests append ".mp4", or " 2.mp4" and so on for names already taken.
const std::string kBase = "Quillcast Recording 2026-03-04 at 14.05.09";

void writeBytes(const fs::path& file, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next reader of the file sees all the bytes.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The empty braces stand for the end iterator. A file that cannot be opened reads as an empty
    // string, not as an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The types of a file's top-level boxes, in order.
std::vector<std::string> topLevelBoxes(const fs::path& file)
{
    const std::string bytes = readBytes(file);
    std::vector<std::string> types;
    // A box starts with a four-byte size and a four-byte type, so fewer than eight remaining bytes
    // cannot hold another one.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint64_t size = 0;
        // The size is big-endian: bytes 0, 0, 0, 24 give 24. Without the cast, a byte of 0x80 or
        // more could be sign-extended where char is signed and spoil the higher bits.
        for (int i = 0; i < 4; ++i)
            size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        types.push_back(bytes.substr(at + 4, 4));
        // Size 1 means that the real size is a 64-bit number after the type, in bytes 8 to 15.
        // Size 0 means that the box runs to the end of the file.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        // A size smaller than the header is malformed, and a step of 0 would never end the loop.
        // The type already pushed stays in the result.
        if (size < 8)
            break;
        at += size;
    }
    return types;
}

// Gives bare names, sorted because directory iteration has no fixed order. Hidden files are
// included, so a forgotten temporary file breaks the exact comparisons in the tests. A missing
// folder throws.
std::vector<fs::path> entries(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

// A tmpfs mounted over a folder for the life of the value (root only).
class Mount {
public:
    // A failed mount is remembered instead of thrown, so that the test can ask mounted() and skip
    // itself.
    Mount(const fs::path& path, const char* options)
        : m_path(path)
        , m_mounted(::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0)
    {
    }
    // A copy would unmount the same folder a second time.
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount()
    {
        if (m_mounted)
            ::umount(m_path.c_str());
    }

    bool mounted() const { return m_mounted; }

private:
    fs::path m_path;
    bool m_mounted;
};

class RecordingFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, which matters because every path
        // below is built from this directory.
        ASSERT_TRUE(m_dir.isValid());
        // Only the parts folder is made in advance. saved() does not exist yet, so most tests also
        // show that save creates it.
        fs::create_directories(parts());
    }

    fs::path root() const { return m_dir.path().toStdString(); }
    fs::path parts() const { return root() / "parts"; }
    fs::path saved() const { return root() / "Movies"; }

    // A part as the capture writes it: fragmented, numbered frames, one tone per audio track.
    fs::path part(const std::string& name, double seconds, fixtures::MovieSpec spec = {})
    {
        // The length and the fragmented layout override whatever the caller's spec holds; the spec
        // is a copy, so the caller's own stays unchanged.
        spec.seconds = seconds;
        spec.fragmented = true;
        // One tone by default means one audio track; a test that wants a second track passes two
        // tones.
        if (spec.tones.empty())
            spec.tones = {440};
        const fs::path file = parts() / name;
        fixtures::writeMovie(file, spec);
        return file;
    }

    // Made anew for each test and deleted with its contents afterwards. It outlives the locals of
    // the test body, so a Mount there is gone before the folder is removed.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RecordingFilesTest, SinglePartIsSavedAsAPlainMovieInANewFolderUnderTheRecordingName)
{
    const fs::path only = part("Quillcast-1.mp4", 1.0);
    // Confirms that the input really is fragmented; otherwise the missing "moof" in the result
    // would prove nothing.
    const std::vector<std::string> fragmented = topLevelBoxes(only);
    ASSERT_GE(fragmented.size(), 5u);
    ASSERT_EQ(std::vector(fragmented.begin(), fragmented.begin() + 4),
        (std::vector<std::string> {"ftyp", "moov", "moof", "mdat"}));
    ASSERT_EQ(fragmented.back(), "mfra");
    // Two levels below saved() that do not exist, so save has to create the whole chain.
    const fs::path folder = saved() / "deep" / "er";

    const Recording recording = RecordingFiles::save({only}, folder, recordingDate());

    EXPECT_EQ(recording.url, folder / (kBase + ".mp4"));
    EXPECT_EQ(entries(folder), std::vector<fs::path> {kBase + ".mp4"});
    EXPECT_FALSE(fs::exists(only));
    // The index at the front and no fragments: any player can seek in it at once.
    const std::vector<std::string> boxes = topLevelBoxes(recording.url);
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "ftyp");
    EXPECT_EQ(boxes[1], "moov");
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "mdat"), boxes.end());
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), "moof"), boxes.end());
    ASSERT_EQ(recording.partDurations.size(), 1u);
    EXPECT_NEAR(recording.partDurations[0], 1.0, 0.05);
    EXPECT_NEAR(recording.duration, 1.0, 0.05);
    // Compares the file with the length that save reported, not with the nominal second, hence the
    // tighter tolerance.
    EXPECT_NEAR(media::probe(recording.url).duration, recording.partDurations[0], 0.01);
    ASSERT_TRUE(recording.poster.has_value());
}

TEST_F(RecordingFilesTest, PartsArePrivateAndTheSavedMovieIsLikeAnyFileOfTheUser)
{
    const fs::path only = part("Quillcast-1.mp4", 0.5);
    EXPECT_EQ(fs::status(only).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const Recording recording = RecordingFiles::save({only}, saved(), recordingDate());

    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this expects 0644, the mode an ordinary newly created file gets.
    EXPECT_EQ(fs::status(recording.url).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(RecordingFilesTest, SeveralPartsJoinInOrderAndAreRemoved)
{
    fixtures::MovieSpec second;
    // At 30 frames a second the first part holds frames 0 to 59 and the second 60 to 149, so the
    // numbering runs on through all three parts.
    second.firstFrame = 60;
    second.tones = {440, 880}; // only this part has the microphone
    fixtures::MovieSpec third;
    third.firstFrame = 150;
    const std::vector<fs::path> files
        = {part("a.mp4", 2.0), part("b.mp4", 3.0, second), part("c.mp4", 4.0, third)};

    const Recording recording = RecordingFiles::save(files, saved(), recordingDate());

    ASSERT_EQ(recording.partDurations.size(), 3u);
    EXPECT_NEAR(recording.partDurations[0], 2.0, 0.05);
    EXPECT_NEAR(recording.partDurations[1], 3.0, 0.05);
    EXPECT_NEAR(recording.partDurations[2], 4.0, 0.05);
    EXPECT_NEAR(recording.duration, 9.0, 0.1);
    EXPECT_TRUE(entries(parts()).empty());
    EXPECT_EQ(entries(saved()), std::vector<fs::path> {kBase + ".mp4"});

    const media::MovieInfo joined = media::probe(recording.url);
    EXPECT_EQ(joined.count(media::MediaType::video), 1);
    // The first and third parts have one audio track each, yet the joined movie needs as many as
    // the richest part.
    EXPECT_EQ(joined.count(media::MediaType::audio), 2);
    // The microphone track is silent until its part begins.
    ASSERT_NE(joined.track(media::MediaType::audio, 1), nullptr);
    // The second part begins after the 2.0 seconds of the first, and so does its extra track.
    EXPECT_NEAR(joined.track(media::MediaType::audio, 1)->start, 2.0, 0.05);
    EXPECT_NEAR(joined.duration, 9.0, 0.1);
}

TEST_F(RecordingFilesTest, PartsHoldingNothingAreDroppedAndLeftWhereTheyAre)
{
    const fs::path good = part("good.mp4", 1.0);
    const fs::path empty = parts() / "empty.mp4";
    writeBytes(empty, "");
    const fs::path garbage = parts() / "garbage.mp4";
    writeBytes(garbage, std::string(4096, '\x5a'));
    // A part cut short inside its header: the writer died before any picture was written.
    const fs::path cut = part("cut.mp4", 1.0);
    fs::resize_file(cut, 300);
    const fs::path missing = parts() / "missing.mp4";

    // The good part stands in the middle, so unusable ones are dropped both before and after it.
    const Recording recording
        = RecordingFiles::save({empty, missing, good, garbage, cut}, saved(), recordingDate());

    EXPECT_EQ(recording.url, saved() / (kBase + ".mp4"));
    EXPECT_EQ(recording.partDurations.size(), 1u);
    EXPECT_NEAR(recording.duration, 1.0, 0.05);
    // Only the part that went into the movie is removed; the rejected files stay.
    EXPECT_EQ(entries(parts()), (std::vector<fs::path> {"cut.mp4", "empty.mp4", "garbage.mp4"}));
}

TEST_F(RecordingFilesTest, PartWithABrokenTrackKeepsTheOthers)
{
    const fs::path broken = part("a.mp4", 1.0);
    // Only the audio is damaged. The part must still count as used: its pictures are saved and its
    // file is removed.
    fixtures::breakAudioTracks(broken);

    const Recording recording = RecordingFiles::save({broken}, saved(), recordingDate());

    ASSERT_EQ(recording.partDurations.size(), 1u);
    EXPECT_NEAR(recording.duration, 1.0, 0.05);
    EXPECT_TRUE(entries(parts()).empty());
    // Half a second at 30 frames a second is frame 15, which shows that the pictures kept their
    // timing.
    EXPECT_EQ(fixtures::readFrameNumber(media::frameAt(recording.url, 0.5).value_or(QImage())), 15);
}

TEST_F(RecordingFilesTest, PartCutShortAfterItsFirstPicturesIsKept)
{
    const fs::path first = part("a.mp4", 2.0);
    const fs::path cut = part("b.mp4", 2.0);
    // Multiplies before dividing, so the integer division loses less than one byte. The cut takes
    // the tail of a fragmented file, whose earlier fragments can still be read.
    fs::resize_file(cut, fs::file_size(cut) * 3 / 4);

    const Recording recording = RecordingFiles::save({first, cut}, saved(), recordingDate());

    ASSERT_EQ(recording.partDurations.size(), 2u);
    // How much survives depends on where the cut falls, so the length is only bounded: more than
    // 0.5 seconds here, and thus more than 2.5 with the whole first part.
    EXPECT_GT(recording.partDurations[1], 0.5);
    EXPECT_GT(recording.duration, 2.5);
    EXPECT_LE(recording.duration, recording.partDurations[0] + recording.partDurations[1] + 0.1);
    EXPECT_TRUE(entries(parts()).empty());
}

TEST_F(RecordingFilesTest, NothingRecordedCreatesNoFolder)
{
    const fs::path empty = parts() / "empty.mp4";
    writeBytes(empty, "");
    const fs::path garbage = parts() / "garbage.mp4";
    writeBytes(garbage, "not a movie");

    try {
        RecordingFiles::save({empty, garbage, parts() / "missing.mp4"}, saved(), recordingDate());
        // Reached only if save returns normally. An exception of another type passes the handler
        // and fails the test as well.
        FAIL() << "saved";
    } catch (const RecError& error) {
        EXPECT_EQ(error.code(), RecError::nothingRecorded);
        EXPECT_STREQ(error.what(), "Nothing was recorded.");
    }
    // An empty list must end in the same kind of error as a list of unusable parts.
    EXPECT_THROW(RecordingFiles::save({}, saved(), recordingDate()), RecError);
    EXPECT_FALSE(fs::exists(saved()));
    EXPECT_EQ(entries(parts()), (std::vector<fs::path> {"empty.mp4", "garbage.mp4"}));
}

TEST_F(RecordingFilesTest, TakenNamesAreNeverReplaced)
{
    fs::create_directories(saved());
    writeBytes(saved() / (kBase + ".mp4"), "first");
    writeBytes(saved() / (kBase + " 2.mp4"), "second");

    // The first save must skip the two taken names and get " 3"; the second then finds that one
    // taken too and gets " 4". One save has a single part and the other joins two, so both cases
    // are covered.
    const Recording single = RecordingFiles::save({part("a.mp4", 0.5)}, saved(), recordingDate());
    const Recording joined
        = RecordingFiles::save({part("b.mp4", 0.5), part("c.mp4", 0.5)}, saved(), recordingDate());

    EXPECT_EQ(single.url, saved() / (kBase + " 3.mp4"));
    EXPECT_EQ(joined.url, saved() / (kBase + " 4.mp4"));
    EXPECT_EQ(readBytes(saved() / (kBase + ".mp4")), "first");
    EXPECT_EQ(readBytes(saved() / (kBase + " 2.mp4")), "second");
}

TEST_F(RecordingFilesTest, PartsThatCannotShareTracksFailAndStay)
{
    fixtures::MovieSpec small;
    // A picture size different from the first part's, so that the two video tracks cannot be
    // joined into one.
    small.size = QSize(160, 120);
    const std::vector<fs::path> files = {part("a.mp4", 1.0), part("b.mp4", 1.0, small)};
    const std::string before = readBytes(files[1]);

    EXPECT_THROW(RecordingFiles::save(files, saved(), recordingDate()), media::MediaError);

    // The last check lists saved(), which throws if the folder is missing, so the save is expected
    // to get as far as creating it.
    EXPECT_EQ(entries(parts()), (std::vector<fs::path> {"a.mp4", "b.mp4"}));
    EXPECT_EQ(readBytes(files[1]), before);
    // No half-written movie under the recording's name, nor a temporary one.
    EXPECT_TRUE(entries(saved()).empty());
}

namespace {

// The text of a save that must fail; it names the movie as the user would have found it, never its
// hidden temporary file, and says where the parts are kept.
std::string failedSave(const std::vector<fs::path>& files, const fs::path& folder)
{
    try {
        RecordingFiles::save(files, folder, recordingDate());
    } catch (const media::MediaError& error) {
        // Expects the plain name without a number even when that name is taken, as in the full
        // disk test. An opening quote followed by a dot would give away a hidden file. The list
        // must not be empty, because its first entry supplies the folder of the parts.
        const std::string text = error.what();
        EXPECT_NE(text.find("“" + kBase + ".mp4”"), std::string::npos) << text;
        EXPECT_EQ(text.find("“."), std::string::npos) << text;
        EXPECT_NE(
            text.find("parts are kept in “" + files.front().parent_path().string() + "”"), std::string::npos)
            << text;
        return text;
    }
    ADD_FAILURE() << "saved";
    // Only after a save that wrongly succeeded; the empty text then also fails a caller that
    // searches it.
    return {};
}

} // namespace

TEST_F(RecordingFilesTest, FolderThatCannotBeCreatedFailsWithTheSystemsReason)
{
    // A regular file stands where a parent folder is needed. That stops root too, unlike missing
    // permissions.
    writeBytes(root() / "plain", "a file, not a folder");
    const fs::path only = part("a.mp4", 0.5);

    const std::string text = failedSave({only}, root() / "plain" / "Movies");
    EXPECT_NE(text.find("in “Movies”: Not a directory."), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(only));
}

TEST_F(RecordingFilesTest, FolderThatRefusesWritesKeepsEveryPart)
{
    fs::create_directories(saved());
    // Permissions do not hold for root; a read-only file system does.
    std::optional<Mount> readOnly;
    if (::geteuid() == 0) {
        // Mounted writable first and then remounted read-only. If the second step fails, the skip
        // leaves the function and the destructor unmounts the folder.
        readOnly.emplace(saved(), "size=64k");
        if (!readOnly->mounted()
            || ::mount(nullptr, saved().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "cannot mount a read-only file system here";
    } else {
        // Read and execute rights still let entries() list the folder below, while creating a file
        // in it is refused.
        fs::permissions(saved(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::vector<fs::path> single = {part("a.mp4", 0.5)};
    const std::vector<fs::path> several = {part("b.mp4", 0.5), part("c.mp4", 0.5)};

    failedSave(single, saved());
    failedSave(several, saved());

    EXPECT_EQ(entries(parts()), (std::vector<fs::path> {"a.mp4", "b.mp4", "c.mp4"}));
    EXPECT_TRUE(entries(saved()).empty());
    if (!readOnly)
        fs::permissions(saved(), fs::perms::owner_all);
}

TEST_F(RecordingFilesTest, FullDiskKeepsEveryPartAndLeavesNoFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    fs::create_directories(saved());
    // Stays mounted until the test body ends, so the checks at the end look into the small file
    // system and not at the folder beneath it.
    const Mount small(saved(), "size=64k");
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    writeBytes(saved() / (kBase + ".mp4"), "kept");

    fixtures::MovieSpec busy;
    // Busy pictures at this size make each movie too large for the mount; the assertion on
    // file_size confirms it for the first one.
    busy.busy = true;
    busy.size = QSize(640, 480);
    const std::vector<fs::path> single = {part("a.mp4", 2.0, busy)};
    const std::vector<fs::path> several = {part("b.mp4", 2.0, busy), part("c.mp4", 2.0, busy)};
    ASSERT_GT(fs::file_size(single[0]), 64u * 1024);
    const std::string before = readBytes(single[0]);

    EXPECT_NE(failedSave(single, saved()).find("No space left on device"), std::string::npos);
    failedSave(several, saved());

    EXPECT_EQ(readBytes(single[0]), before);
    EXPECT_EQ(entries(parts()), (std::vector<fs::path> {"a.mp4", "b.mp4", "c.mp4"}));
    EXPECT_EQ(entries(saved()), std::vector<fs::path> {kBase + ".mp4"});
    EXPECT_EQ(readBytes(saved() / (kBase + ".mp4")), "kept");
}

TEST_F(RecordingFilesTest, PosterIsTakenAtHalfTheLengthButNoLaterThanHalfASecond)
{
    struct Case {
        double seconds;
        int frame; // at 30 frames a second
    };
    // Half of 0.6 seconds is 0.3, which is frame 9. Half of 2.0 would be 1.0, but the limit of 0.5
    // seconds gives frame 15.
    for (const Case c : {Case {0.6, 9}, Case {2.0, 15}}) {
        SCOPED_TRACE(c.seconds);
        fixtures::MovieSpec large;
        large.size = QSize(1280, 720);
        const fs::path movie = part("movie.mp4", c.seconds, large);

        const std::optional<QImage> poster = RecordingFiles::poster(movie, c.seconds);

        ASSERT_TRUE(poster.has_value());
        // A 1280 by 720 picture comes back at half its width and height, keeping its proportions.
        EXPECT_EQ(poster->size(), QSize(640, 360));
        EXPECT_EQ(fixtures::readFrameNumber(*poster), c.frame);
        fs::remove(movie);
    }
}

TEST_F(RecordingFilesTest, PosterOfAFileWithoutPicturesIsNone)
{
    const fs::path garbage = parts() / "garbage.mp4";
    writeBytes(garbage, "not a movie");
    EXPECT_FALSE(RecordingFiles::poster(garbage, 1.0).has_value());
    // A missing file together with a length that is not a number must still give no poster instead
    // of an exception.
    EXPECT_FALSE(RecordingFiles::poster(parts() / "missing.mp4", std::nan("")).has_value());
}
