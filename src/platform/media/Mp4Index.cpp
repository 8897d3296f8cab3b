/*
 * Parses the moov box of an MPEG-4 file into a tree of boxes, decodes its tables into plain
 * samples and edits, and writes a copy of the file with new edit lists and the index ahead of the
 * media. Reading and writing start the same way: top-level boxes are located by their headers,
 * moov is loaded whole and its nested boxes are parsed recursively. The reader then decodes the
 * tables track by track, while the writer changes the tree in place and serializes it. In the
 * writer, edit lists and durations must be settled before chunk offsets, because the offsets
 * depend on the final size of the index.
 */
#include "platform/media/Mp4Index.h"

#include "platform/media/FilePlacement.h"
#include "platform/media/MediaError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <numeric>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace media::mp4 {

namespace {

namespace fs = std::filesystem;

std::string named(const fs::path& path)
{
    return "“" + path.filename().string() + "”";
}

MediaError broken(const std::string& name)
{
    return MediaError("Can’t read the index of " + name + ": it is damaged");
}

// Big-endian fields of a box's payload, bounds checked.
class Fields {
public:
    Fields(std::span<const uint8_t> data, const std::string& name)
        : m_data(data)
        , m_name(name)
    {
    }

    // Reads up to 8 bytes, most significant first, and advances. The bounds check comes before the
    // first byte is touched, so a short payload throws instead of yielding a partial value. The
    // bytes 00 00 02 58 give 600.
    uint64_t take(int bytes)
    {
        if (m_at + static_cast<size_t>(bytes) > m_data.size())
            throw broken(m_name);
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | m_data[m_at++];
        return value;
    }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    uint64_t u64() { return take(8); }
    void skip(size_t bytes)
    {
        if (m_at + bytes > m_data.size())
            throw broken(m_name);
        m_at += bytes;
    }
    // An entry count, no larger than the entries of `size` bytes left could fill.
    uint32_t count(size_t size)
    {
        // The limit is a division of what is left after the count itself, so a huge count cannot
        // overflow a multiplication. With 20 bytes left and entries of 8, a count of 2 passes and
        // 3 throws. Loops over the entries can then trust the count for their bounds.
        const uint32_t value = u32();
        if (value > (m_data.size() - m_at) / size)
            throw broken(m_name);
        return value;
    }

private:
    // A view, not a copy: the bytes must outlive this object and must not be reallocated while it
    // is still being read.
    std::span<const uint8_t> m_data;
    std::string m_name;
    size_t m_at = 0;
};

// The inverse of Fields::take: appends the low `bytes` bytes of `value`, most significant first.
// Higher bytes are dropped silently, so the caller has to choose a width that fits.
void put(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A box of the index: containers hold children, the others their payload.
struct Box {
    std::string type;
    std::vector<uint8_t> payload;
    std::vector<Box> children;
    bool container = false;

    // The first child of that type, or null. The pointer goes into `children` and is valid only
    // until that vector is changed.
    Box* child(const std::string& name)
    {
        const auto found = std::find_if(
            children.begin(), children.end(), [&](const Box& box) { return box.type == name; });
        return found == children.end() ? nullptr : &*found;
    }
    Box& need(const std::string& name, const std::string& file)
    {
        Box* found = child(name);
        if (!found)
            throw broken(file);
        return *found;
    }

    // Computed from the tree on each call, 8 bytes of header included, so replacing a payload or
    // inserting a child needs no size bookkeeping elsewhere.
    uint64_t size() const
    {
        uint64_t total = 8;
        if (!container)
            return total + payload.size();
        for (const Box& box : children)
            total += box.size();
        return total;
    }
    void write(std::vector<uint8_t>& out) const
    {
        // The header is always the short 8-byte form, even for a box that was read with a 64-bit
        // size; this matches the 8 that size() counts.
        put(out, size(), 4);
        out.insert(out.end(), type.begin(), type.end());
        if (!container)
            out.insert(out.end(), payload.begin(), payload.end());
        for (const Box& box : children)
            box.write(out);
    }
};

// Just the boxes on the way to the tables used here are opened. The others stay raw payloads and
// are written back byte for byte unless something replaces them.
bool isContainer(const std::string& type)
{
    return type == "moov" || type == "trak" || type == "edts" || type == "mdia" || type == "minf"
        || type == "stbl";
}

std::vector<Box> parseBoxes(std::span<const uint8_t> data, const std::string& file)
{
    std::vector<Box> boxes;
    size_t at = 0;
    // Fewer than 8 bytes at the end cannot hold a header and are ignored.
    while (at + 8 <= data.size()) {
        Fields header(data.subspan(at), file);
        uint64_t size = header.u32();
        Box box;
        box.type.assign(reinterpret_cast<const char*>(&data[at + 4]), 4);
        size_t headerSize = 8;
        // Size 1 means that the real size follows the type as 64 bits, making the header 16 bytes;
        // size 0 means that the box runs to the end of the enclosing data.
        if (size == 1) {
            header.skip(4);
            size = header.u64();
            headerSize = 16;
        } else if (size == 0) {
            size = data.size() - at;
        }
        // Besides keeping the content inside the enclosing box, this guarantees that `at` advances
        // by at least a header, so the loop ends.
        if (size < headerSize || size > data.size() - at)
            throw broken(file);
        const auto content = data.subspan(at + headerSize, size - headerSize);
        box.container = isContainer(box.type);
        if (box.container)
            box.children = parseBoxes(content, file);
        else
            box.payload.assign(content.begin(), content.end());
        boxes.push_back(std::move(box));
        at += size;
    }
    return boxes;
}

// Position and full size, header included, of a box in the file. The content is not loaded, so
// media data of many gigabytes costs nothing here.
struct TopBox {
    std::string type;
    uint64_t offset = 0;
    uint64_t size = 0;
};

std::vector<TopBox> topLevel(const ReadFile& file)
{
    std::vector<TopBox> boxes;
    uint64_t at = 0;
    while (at + 8 <= file.size()) {
        uint8_t header[16];
        file.read(at, header, 8);
        Fields fields({header, 8}, file.name());
        uint64_t size = fields.u32();
        if (size == 1) {
            // The 64-bit size is fetched in a second read because a short box at the very end of
            // the file may have no 8 bytes after its header.
            file.read(at + 8, header + 8, 8);
            size = Fields({header + 8, 8}, file.name()).u64();
        } else if (size == 0) {
            size = file.size() - at;
        }
        if (size < 8 || size > file.size() - at)
            throw broken(file.name());
        boxes.push_back({std::string(reinterpret_cast<const char*>(header + 4), 4), at, size});
        at += size;
    }
    return boxes;
}

// The version of a full box and its fields after the version and flags.
std::pair<int, Fields> fullBox(const Box& box, const std::string& file)
{
    // The returned Fields looks into the payload of `box`, so that payload must not be replaced
    // until reading is done.
    Fields fields(box.payload, file);
    const int version = static_cast<int>(fields.u32() >> 24);
    return {version, fields};
}

// Builds the samples in decode order from the run-length tables: stts creates them, and the later
// tables fill in the rest by position. stts must therefore come first, and the sizes must be known
// before the chunks are turned into offsets.
std::vector<Sample> readSamples(Box& table, const std::string& file)
{
    std::vector<Sample> samples;
    {
        auto [version, stts] = fullBox(table.need("stts", file), file);
        const uint32_t entries = stts.count(8);
        int64_t dts = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t count = stts.u32();
            const uint32_t delta = stts.u32();
            // A run takes 8 bytes but can claim billions of samples, so the entry count alone does
            // not bound the memory; this cap does.
            if (count > 50'000'000 || samples.size() + count > 50'000'000)
                throw broken(file);
            for (uint32_t k = 0; k < count; ++k) {
                // The composition time starts equal to the decode time and the sample counts as a
                // key frame, which is what holds when ctts or stss is absent. Runs of 2 × 1000 and
                // 1 × 500 give decode times 0, 1000 and 2000.
                samples.push_back({dts, dts, delta, 0, 0, true});
                dts += delta;
            }
        }
    }
    if (Box* ctts = table.child("ctts")) {
        auto [version, fields] = fullBox(*ctts, file);
        const uint32_t entries = fields.count(8);
        size_t index = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t count = fields.u32();
            // Read as signed whatever the version, so a sample may be shown before its decode
            // time. Offsets beyond the last sample are ignored.
            const auto offset = static_cast<int32_t>(fields.u32());
            for (uint32_t k = 0; k < count && index < samples.size(); ++k)
                samples[index++].cts += offset;
        }
    }
    if (Box* stss = table.child("stss")) {
        // Once the table is present, samples it does not list are not key frames; an empty table
        // leaves no key frame at all.
        for (Sample& sample : samples)
            sample.key = false;
        auto [version, fields] = fullBox(*stss, file);
        const uint32_t entries = fields.count(4);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t number = fields.u32();
            // Sample numbers start at 1, and numbers outside the track are skipped.
            if (number >= 1 && number <= samples.size())
                samples[number - 1].key = true;
        }
    }
    {
        auto [version, stsz] = fullBox(table.need("stsz", file), file);
        const uint32_t constant = stsz.u32();
        // With a constant size no per-sample entries follow, so the count cannot be checked
        // against the bytes left. The comparison with the stts total covers both cases.
        const uint32_t count = constant == 0 ? stsz.count(4) : stsz.u32();
        if (count != samples.size())
            throw broken(file);
        for (Sample& sample : samples)
            sample.size = constant == 0 ? stsz.u32() : constant;
    }
    std::vector<uint64_t> chunks;
    if (Box* stco = table.child("stco")) {
        auto [version, fields] = fullBox(*stco, file);
        const uint32_t entries = fields.count(4);
        for (uint32_t i = 0; i < entries; ++i)
            chunks.push_back(fields.u32());
    } else {
        auto [version, fields] = fullBox(table.need("co64", file), file);
        const uint32_t entries = fields.count(8);
        for (uint32_t i = 0; i < entries; ++i)
            chunks.push_back(fields.u64());
    }
    auto [version, stsc] = fullBox(table.need("stsc", file), file);
    const uint32_t runs = stsc.count(12);
    struct Run {
        uint32_t firstChunk, perChunk;
    };
    std::vector<Run> chunkRuns;
    for (uint32_t i = 0; i < runs; ++i) {
        const uint32_t first = stsc.u32();
        const uint32_t perChunk = stsc.u32();
        stsc.u32(); // sample description
        chunkRuns.push_back({first, perChunk});
    }
    size_t sample = 0;
    for (size_t run = 0; run < chunkRuns.size(); ++run) {
        const uint32_t first = chunkRuns[run].firstChunk;
        // A run lasts until the first chunk of the next one, and the final run until the last
        // chunk. With 4 chunks and runs (1, 3 samples) and (3, 2 samples), chunks 1 and 2 hold 3
        // samples each and chunks 3 and 4 hold 2 each, 10 in all.
        const uint64_t last = run + 1 < chunkRuns.size() ? chunkRuns[run + 1].firstChunk : chunks.size() + 1;
        if (first < 1 || last < first || last > chunks.size() + 1)
            throw broken(file);
        for (uint64_t chunk = first; chunk < last; ++chunk) {
            // Samples lie back to back in their chunk, so each offset is the chunk's plus the
            // sizes before it. A chunk at 1000 with sizes 50 and 70 puts its samples at 1000 and
            // 1050.
            uint64_t offset = chunks[chunk - 1];
            for (uint32_t k = 0; k < chunkRuns[run].perChunk && sample < samples.size(); ++k) {
                samples[sample].offset = offset;
                offset += samples[sample++].size;
            }
        }
    }
    // Chunks that run out before the samples do would leave offsets at 0, so that counts as
    // damage.
    if (sample != samples.size())
        throw broken(file);
    return samples;
}

std::vector<Edit> readEdits(Box& trak, uint32_t movieScale, uint32_t trackScale, const std::string& file)
{
    std::vector<Edit> edits;
    Box* edts = trak.child("edts");
    Box* elst = edts ? edts->child("elst") : nullptr;
    if (!elst)
        return edits;
    auto [version, fields] = fullBox(*elst, file);
    const uint32_t entries = fields.count(version == 1 ? 20 : 12);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t duration = version == 1 ? fields.u64() : fields.u32();
        // The 32-bit form has to pass through int32_t, or the -1 of an empty edit would become
        // 4294967295 and look like a media time.
        const int64_t media = version == 1 ? static_cast<int64_t>(fields.u64())
                                           : static_cast<int64_t>(static_cast<int32_t>(fields.u32()));
        fields.u32(); // rate
        // Edit durations are stored in the movie's scale; this converts them to track ticks,
        // rounded to nearest. One tick at 600 becomes (1000 + 300) / 600 = 2 ticks at 1000. The
        // 128-bit product cannot overflow.
        const auto ticks
            = static_cast<int64_t>((static_cast<__int128>(duration) * trackScale + movieScale / 2)
                / std::max<uint32_t>(movieScale, 1));
        edits.push_back({media < 0 ? -1 : media, ticks});
    }
    return edits;
}

uint32_t timescaleOf(const Box& box, const std::string& file)
{
    auto [version, fields] = fullBox(box, file);
    // Works for mvhd and mdhd alike, since in both the scale follows two times of 8 bytes each in
    // version 1 and 4 each in version 0. A zero scale throws, so callers may divide by the result.
    fields.skip(version == 1 ? 16 : 8);
    const uint32_t scale = fields.u32();
    if (scale == 0)
        throw broken(file);
    return scale;
}

// mvhd and tkhd as version 1 with `duration`; their other fields stay.
void setDuration(Box& box, uint64_t duration, const std::string& file, uint32_t* timescale = nullptr)
{
    auto [version, fields] = fullBox(box, file);
    const bool movie = box.type == "mvhd";
    std::vector<uint8_t> out;
    // Sets the version to 1 and keeps the three flag bytes.
    put(out, 1u << 24 | (box.payload[1] << 16 | box.payload[2] << 8 | box.payload[3]), 4);
    const int wide = version == 1 ? 8 : 4;
    put(out, fields.take(wide), 8); // creation
    put(out, fields.take(wide), 8); // modification
    if (movie) {
        // Only mvhd has a time scale here, so `timescale` must be given for that box; for tkhd it
        // is not used.
        fields.u32();
        put(out, *timescale, 4);
    } else {
        put(out, fields.u32(), 4); // track id
        put(out, fields.u32(), 4); // reserved
    }
    fields.take(wide);
    put(out, duration, 8);
    // Where the untouched fields begin in the old payload: version and flags, three times of the
    // old width, then 4 bytes for mvhd or 8 for tkhd. For version 0 that is 20 and 24.
    const size_t rest = static_cast<size_t>(4 + 3 * wide + 4 + (movie ? 0 : 4));
    if (box.payload.size() < rest)
        throw broken(file);
    out.insert(out.end(), box.payload.begin() + static_cast<std::ptrdiff_t>(rest), box.payload.end());
    // Must stay last, because `fields` reads from the payload being replaced.
    box.payload = std::move(out);
}

// Builds an edts box with one version 1 elst and sets `total` to the sum of the written durations
// in movie ticks. Summing after rounding keeps the track's duration equal to what its edit list
// adds up to.
Box editBox(const std::vector<Edit>& edits, uint32_t movieScale, uint32_t trackScale, uint64_t& total)
{
    Box elst {"elst", {}, {}, false};
    put(elst.payload, 1u << 24, 4);
    put(elst.payload, edits.size(), 4);
    total = 0;
    for (const Edit& edit : edits) {
        // Floored: a reader scaling it back must not see a tick more and show one more frame.
        const auto duration
            = static_cast<uint64_t>(static_cast<__int128>(edit.duration) * movieScale / trackScale);
        total += duration;
        put(elst.payload, duration, 8);
        put(elst.payload, static_cast<uint64_t>(edit.mediaTime), 8);
        put(elst.payload, 0x00010000, 4);
    }
    return {"edts", {}, {elst}, true};
}

// The chunk offsets of `original` (stco or co64) moved by `delta` into `box`, as co64 where
// they no longer fit 32 bits.
void shiftChunks(Box& box, const Box& original, int64_t delta, const std::string& file)
{
    // Offsets are computed from `original` each time, never from `box`, so repeated calls with
    // different deltas do not add up. For the same reason the two must be different objects.
    auto [version, fields] = fullBox(original, file);
    const bool wideBefore = original.type == "co64";
    const uint32_t entries = fields.count(wideBefore ? 8 : 4);
    std::vector<uint64_t> offsets;
    bool wide = false;
    for (uint32_t i = 0; i < entries; ++i) {
        offsets.push_back((wideBefore ? fields.u64() : fields.u32()) + static_cast<uint64_t>(delta));
        wide = wide || offsets.back() > std::numeric_limits<uint32_t>::max();
    }
    box.type = wide ? "co64" : "stco";
    box.payload.clear();
    put(box.payload, 0, 4);
    put(box.payload, entries, 4);
    for (const uint64_t offset : offsets)
        put(box.payload, offset, wide ? 8 : 4);
}

struct Index {
    std::vector<TopBox> boxes;
    Box moov;
};

Index readIndex(const ReadFile& file)
{
    Index index;
    index.boxes = topLevel(file);
    const auto moov = std::find_if(
        index.boxes.begin(), index.boxes.end(), [](const TopBox& box) { return box.type == "moov"; });
    // The size limit is tested before the box is loaded into memory.
    if (moov == index.boxes.end() || moov->size > (1u << 30))
        throw MediaError("Can’t read the index of " + file.name() + ": it has none");
    std::vector<uint8_t> data = file.read(moov->offset, moov->size);
    std::vector<Box> parsed = parseBoxes(data, file.name());
    // The data starts at the header of moov itself, so parsing yields exactly that one box. Its
    // payloads are copies, and the tree outlives `data`.
    if (parsed.size() != 1)
        throw broken(file.name());
    index.moov = std::move(parsed.front());
    return index;
}

} // namespace

ReadFile::ReadFile(const fs::path& path)
    : m_name(named(path))
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info { };
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
        // close() may change errno, so it is saved first. The descriptor is closed here because
        // the destructor does not run when a constructor throws.
        const int error = errno;
        if (m_fd >= 0)
            ::close(m_fd);
        throw systemError("Can’t read " + m_name, error);
    }
    m_size = static_cast<uint64_t>(info.st_size);
}

ReadFile::~ReadFile()
{
    ::close(m_fd);
}

void ReadFile::read(uint64_t offset, void* data, size_t size) const
{
    auto* bytes = static_cast<char*>(data);
    // pread may return fewer bytes than asked for, hence the loop, and it leaves the file position
    // alone. A return of 0 is the end of the file, which would otherwise loop forever.
    while (size > 0) {
        const ssize_t count = ::pread(m_fd, bytes, size, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw systemError("Can’t read " + m_name, errno);
        if (count == 0)
            throw MediaError("Can’t read " + m_name + ": it ends early");
        bytes += count;
        offset += static_cast<uint64_t>(count);
        size -= static_cast<size_t>(count);
    }
}

std::vector<uint8_t> ReadFile::read(uint64_t offset, uint64_t size) const
{
    std::vector<uint8_t> data(size);
    read(offset, data.data(), data.size());
    return data;
}

Movie readMovie(const fs::path& path)
{
    const ReadFile file(path);
    Index index = readIndex(file);
    for (const TopBox& box : index.boxes) {
        if (box.type == "moof")
            throw MediaError("Can’t cut " + file.name() + " without re-encoding: it is written in fragments");
    }
    const std::string& name = file.name();
    Movie movie;
    movie.timescale = timescaleOf(index.moov.need("mvhd", name), name);
    for (Box& trak : index.moov.children) {
        if (trak.type != "trak")
            continue;
        Track track;
        auto [version, tkhd] = fullBox(trak.need("tkhd", name), name);
        // Skips the creation and modification times, whose width depends on the version, to reach
        // the track id.
        tkhd.skip(version == 1 ? 16 : 8);
        track.id = tkhd.u32();
        Box& mdia = trak.need("mdia", name);
        track.timescale = timescaleOf(mdia.need("mdhd", name), name);
        auto [hv, hdlr] = fullBox(mdia.need("hdlr", name), name);
        hdlr.skip(4);
        const uint32_t handler = hdlr.u32();
        // Turns the code back into its four characters, highest byte first, giving a string such
        // as "vide".
        for (int shift = 24; shift >= 0; shift -= 8)
            track.handler.push_back(static_cast<char>(handler >> shift));
        track.edits = readEdits(trak, movie.timescale, track.timescale, name);
        track.samples = readSamples(mdia.need("minf", name).need("stbl", name), name);
        movie.tracks.push_back(std::move(track));
    }
    return movie;
}

void writeWithEdits(const fs::path& path, const std::vector<std::vector<Edit>>& edits, int fd,
    const fs::path& target, const std::function<void(uint64_t)>& copied)
{
    const ReadFile file(path);
    Index index = readIndex(file);
    const std::string& name = file.name();
    // The copy loop below takes what lies between the first and the last box, and the offset shift
    // assumes that the index came after the data.
    if (index.boxes.back().type != "moov")
        throw broken(name);

    // These pointers stay valid because no child of moov is added or removed from here on; only
    // the boxes inside them change.
    std::vector<Box*> traks;
    for (Box& box : index.moov.children) {
        if (box.type == "trak")
            traks.push_back(&box);
    }
    if (traks.size() != edits.size())
        throw broken(name);
    // A movie time scale every track's time scale divides makes each edit exact; where that
    // grows too large for the field, the first track's (the video) keeps at least its edits exact.
    std::vector<uint32_t> scales;
    uint64_t movieScale = 1;
    for (Box* trak : traks) {
        scales.push_back(timescaleOf(trak->need("mdia", name).need("mdhd", name), name));
        // Scales of 30000 and 48000 give 240000, where an edit of 1001 ticks at 30000 is exactly
        // 8008.
        movieScale = std::lcm(movieScale, uint64_t {scales.back()});
        if (movieScale > std::numeric_limits<int32_t>::max())
            movieScale = scales.front();
    }
    auto scale = static_cast<uint32_t>(movieScale);
    uint64_t longest = 0;
    for (size_t i = 0; i < traks.size(); ++i) {
        Box& trak = *traks[i];
        uint64_t total = 0;
        Box edts = editBox(edits[i], scale, scales[i], total);
        // A new edts goes in second place, behind the track's first child. The track has one for
        // sure, as its mdia was found above.
        if (Box* old = trak.child("edts"))
            *old = std::move(edts);
        else
            trak.children.insert(trak.children.begin() + 1, std::move(edts));
        setDuration(trak.need("tkhd", name), total, name);
        longest = std::max(longest, total);
    }
    // The movie lasts as long as its longest track, so this has to wait until the loop has seen
    // them all.
    setDuration(index.moov.need("mvhd", name), longest, name, &scale);

    // The index moves in front of the data: every chunk moves by its size, which grows when a
    // table has to take wider offsets.
    std::vector<std::pair<Box*, Box>> chunks;
    for (Box* trak : traks) {
        Box& table = trak->need("mdia", name).need("minf", name).need("stbl", name);
        Box* box = table.child("stco") ? table.child("stco") : &table.need("co64", name);
        // Keeps a copy of the table as it was read, since each round below rewrites the box but
        // must start from the old offsets.
        chunks.emplace_back(box, *box);
    }
    // Offsets depend on the index size, and the index size on whether the offsets need 4 or 8
    // bytes. Each round shifts by the current size and repeats if that changed it. With an index
    // of 5000 bytes a chunk at 48 moves to 5048; if a table then widens, the next round shifts by
    // the larger size. On leaving, the shift applied equals the size to be written.
    for (uint64_t delta = 0; delta != index.moov.size();) {
        delta = index.moov.size();
        for (auto& [box, original] : chunks)
            shiftChunks(*box, original, static_cast<int64_t>(delta), name);
    }

    std::vector<uint8_t> head;
    const TopBox& ftyp = index.boxes.front();
    if (ftyp.type != "ftyp")
        throw broken(name);
    head = file.read(ftyp.offset, ftyp.size);
    index.moov.write(head);
    writeAll(fd, head.data(), head.size(), target);
    std::vector<uint8_t> buffer(1 << 20);
    // Copies what lies between ftyp and the trailing moov unchanged and in order, which is what
    // makes one common shift right for all chunks. `copied` gets the length of each run, not a
    // running total, and the head written above is not reported.
    for (size_t i = 1; i + 1 < index.boxes.size(); ++i) {
        uint64_t at = index.boxes[i].offset;
        uint64_t left = index.boxes[i].size;
        while (left > 0) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
            file.read(at, buffer.data(), count);
            writeAll(fd, buffer.data(), count, target);
            at += count;
            left -= count;
            if (copied)
                copied(count);
        }
    }
}

} // namespace media::mp4
