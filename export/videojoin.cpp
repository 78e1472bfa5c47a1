#include "export/videojoin.h"

#include <gst/app/gstappsink.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/interrupt.h"
#include "core/fatalerror.h"
#include "export/piece.h"
#include "export/piecechecksum.h"
#include "timeline/chunkplan.h"

namespace {

// Thrown when a signal cuts the join's reading, to end it at once.
struct JoinCut {};

// A piece held open, and locked against other joins, from its check to its removal: what is
// checked, copied and removed is one file, whatever happens to its name meanwhile.
class PieceFile {
public:
    // Unless `hold`, the lock is let go at once: a dry run only checks that no join holds it.
    PieceFile(const std::string& name, bool hold) : name(name)
    {
        // An exclusive lock over NFS needs a file open for writing. Without waiting: a FIFO's
        // open waits for its other end.
        fd = open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw FatalError("Cannot join: the piece " + name + " cannot be read (" + std::strerror(errno) + ")");
        // A FIFO, a device or a socket would be read for as long as it gives, or for ever.
        struct stat status;
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            close(fd);
            throw FatalError("Cannot join: the piece " + name + " is not a regular file (" + fileKind(status.st_mode) +
                             "); a chunk writes its piece as a file");
        }
        // Where locks do not work, joins are not guarded against each other.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            close(fd);
            throw FatalError("Cannot join: the piece " + name + " is being joined by another run; it removes the " +
                             "pieces when it is done");
        }
        if (!hold) flock(fd, LOCK_UN);
    }
    ~PieceFile() { close(fd); }
    PieceFile(const PieceFile&) = delete;
    PieceFile& operator=(const PieceFile&) = delete;

    // The open file, for GStreamer's file source.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
    // Removes the name, unless it names another file by now.
    void remove() const
    {
        struct stat byName, byFd;
        if (lstat(name.c_str(), &byName) == 0 && fstat(fd, &byFd) == 0 && byName.st_ino == byFd.st_ino &&
            byName.st_dev == byFd.st_dev)
            unlink(name.c_str());
    }

    const std::string name;

private:
    int fd = -1;
};

// The stream of a piece played through its demuxer into an appsink, as stored: frames in
// decoding order, or the encoded sound.
class PieceReader {
public:
    PieceReader(const PieceFile& file, const VideoFormat& format) : name(file.name)
    {
        const std::string description =
            "filesrc name=file ! " + format.demuxer + " ! appsink name=stream sync=false";
        GError* error = nullptr;
        pipeline = gst_parse_launch(description.c_str(), &error);
        if (!pipeline || error) {
            const std::string why = error ? error->message : "unknown reason";
            g_clear_error(&error);
            if (pipeline) gst_object_unref(pipeline);
            throw FatalError("Cannot read the piece " + name + ": " + why);
        }
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "file");
        g_object_set(source, "location", file.path().c_str(), nullptr);
        gst_object_unref(source);
        sink = gst_bin_get_by_name(GST_BIN(pipeline), "stream");
        bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }
    ~PieceReader()
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(bus);
        gst_object_unref(sink);
        gst_object_unref(pipeline);
    }
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The next sample, or null after the last. Throws FatalError as soon as the demuxer fails
    // (a cut or foreign file), and when nothing comes for STALL_LIMIT; JoinCut after a signal.
    GstSample* next()
    {
        const auto since = std::chrono::steady_clock::now();
        for (;;) {
            if (interruptSignal()) throw JoinCut{};
            if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 50 * GST_MSECOND)) return sample;
            if (gst_app_sink_is_eos(GST_APP_SINK(sink))) return nullptr;
            std::string why;
            if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                why = error ? error->message : "unknown error";
                g_clear_error(&error);
                gst_message_unref(message);
            } else if (std::chrono::steady_clock::now() - since > STALL_LIMIT) {
                why = "nothing came for " + std::to_string(STALL_LIMIT.count()) + " s";
            }
            if (!why.empty())
                throw FatalError("Cannot join: the piece " + name + " cannot be read (" + why +
                                 "); it is cut short or not a video");
        }
    }

    // The comment tag, once the stream has been read.
    std::string comment()
    {
        std::string text;
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_sticky_events_foreach(pad, readComment, &text);
        gst_object_unref(pad);
        return text;
    }

    // The tags that came so far but the comment (the piece's record), to go on to the video.
    std::vector<GstTagList*> tagsButTheComment()
    {
        std::vector<GstTagList*> lists;
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_sticky_events_foreach(pad, copyTags, &lists);
        gst_object_unref(pad);
        return lists;
    }

    static constexpr std::chrono::seconds STALL_LIMIT{30};

private:
    static gboolean copyTags(GstPad*, GstEvent** event, gpointer lists)
    {
        if (GST_EVENT_TYPE(*event) != GST_EVENT_TAG) return TRUE;
        GstTagList* tags = nullptr;
        gst_event_parse_tag(*event, &tags);
        GstTagList* copy = gst_tag_list_copy(tags);
        gst_tag_list_remove_tag(copy, GST_TAG_COMMENT);
        static_cast<std::vector<GstTagList*>*>(lists)->push_back(copy);
        return TRUE;
    }

    static gboolean readComment(GstPad*, GstEvent** event, gpointer text)
    {
        if (GST_EVENT_TYPE(*event) != GST_EVENT_TAG) return TRUE;
        GstTagList* tags = nullptr;
        gst_event_parse_tag(*event, &tags);
        gchar* value = nullptr;
        if (gst_tag_list_get_string(tags, GST_TAG_COMMENT, &value)) *static_cast<std::string*>(text) = value;
        g_free(value);
        return TRUE;
    }

    std::string name;
    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr;
    GstBus* bus = nullptr;
};

std::string capsText(GstSample* sample)
{
    gchar* text = gst_caps_to_string(gst_sample_get_caps(sample));
    std::string caps = text ? text : "";
    g_free(text);
    return caps;
}

// "video/x-h264" of "video/x-h264, profile=high".
std::string mediaType(const std::string& caps)
{
    return caps.substr(0, caps.find(','));
}

// A sample's time in its stream, from the stream's start.
int64_t runningTime(GstSample* sample)
{
    return int64_t(gst_segment_to_running_time(gst_sample_get_segment(sample), GST_FORMAT_TIME,
                                               GST_BUFFER_PTS(gst_sample_get_buffer(sample))));
}

// What reading a piece finds; read twice, at the check and at the copy, it must be the same.
struct Contents {
    std::string comment;
    std::string caps;
    uint32_t count = 0;                              // frames, or pieces of sound
    GstClockTime firstPicture = GST_CLOCK_TIME_NONE;   // the earliest presentation time: frame 0
    int64_t soundEnd = 0;                            // where the sound ends
    std::string sha256;                              // PieceChecksum of what was read

    bool operator==(const Contents& o) const
    {
        return comment == o.comment && caps == o.caps && count == o.count && firstPicture == o.firstPicture &&
               soundEnd == o.soundEnd && sha256 == o.sha256;
    }
};

// Reads one stream of a piece to its end, or until `use` says stop, handing each sample to
// `use` (which takes it), and refuses a picture stream whose first frame needs frames before it.
template <typename Use>
Contents read(const PieceFile& file, const VideoFormat& format, bool sound, Use&& use)
{
    Contents c;
    PieceChecksum checksum;
    PieceReader reader(file, format);
    while (GstSample* sample = reader.next()) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        checksum.add(buffer);
        if (c.count++ == 0) {
            c.caps = capsText(sample);
            // The frames before a seam are another piece's: the first must need none of them.
            if (!sound && GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
                gst_sample_unref(sample);
                throw FatalError("Cannot join: the piece " + file.name +
                                 " does not start with a key frame, so its first frames cannot be decoded after "
                                 "another piece's; render it again with this version");
            }
        }
        if (sound) c.soundEnd = runningTime(sample) + int64_t(GST_BUFFER_DURATION(buffer));
        else if (GST_BUFFER_PTS(buffer) < c.firstPicture) c.firstPicture = GST_BUFFER_PTS(buffer);
        if (!use(sample)) break;
    }
    c.comment = reader.comment();
    c.sha256 = checksum.hex();
    return c;
}

// A piece as its check found it.
struct Checked {
    const PieceFile* file;
    Piece piece;
    Contents contents;
};

// Reads every frame of a piece and the record it carries; refuses one that carries none or a
// damaged one, and one whose frames are not those its record's checksum was made of.
Checked readPiece(const PieceFile& file, const VideoFormat& format, bool music)
{
    Checked c{&file, {}, read(file, format, music, [](GstSample* sample) {
                  gst_sample_unref(sample);
                  return true;
              })};
    std::string damage;
    const std::optional<Piece> record = Piece::parse(c.contents.comment, damage);
    const std::string refused = "Cannot join: the piece " + file.name + " ";
    if (!record && damage.empty())
        throw FatalError(refused + "carries no record of a render; it is cut short or not a piece of one");
    if (!record)
        throw FatalError(refused + "carries a record no chunk of this demo writes (" + damage +
                         "); it was damaged or changed since");
    if (record->sha256.empty())
        throw FatalError(refused + "carries no checksum of what it holds (its record is of an older version, " +
                         record->version + "), so its frames cannot be told from damaged ones; render it again with "
                         "this version");
    if (record->sha256 != c.contents.sha256)
        throw FatalError(refused + "does not hold what was written into it: its " +
                         (music ? "sound's" : "frames'") + " checksum is not the one its record carries; it was "
                         "damaged since it was written. Every piece is kept; render that chunk again");
    c.piece = *record;
    return c;
}

// Refuses a piece unless it is piece `index` of `count` of the video (the music when `music`),
// of the format, whole, made like `first` (when it is not the first) and cut as the render's plan
// cuts; the first piece makes the plan.
void verify(const Checked& c, const VideoFormat& format, uint32_t index, uint32_t count, bool music,
            const Checked& first, std::optional<ChunkPlan>& plan)
{
    const std::string refused = "Cannot join: the piece " + c.file->name + " ";
    if (c.piece.format != format.extension)
        throw FatalError(refused + "is a piece of a " + c.piece.format + " video, not of a " + format.extension +
                         " one");
    const auto what = [](bool music, uint32_t i, uint32_t n) {
        return (music ? std::string("the music") : "chunk " + std::to_string(i)) + " of " + std::to_string(n);
    };
    if (c.piece.count != count || c.piece.index != index || c.piece.music != music)
        throw FatalError(refused + "holds " + what(c.piece.music, c.piece.index, c.piece.count) + ", not " +
                         what(music, index, count) + "; it is a copy of another piece");
    if (!c.piece.sameRender(first.piece)) {
        const bool script = c.piece.script != first.piece.script;
        throw FatalError(refused + "belongs to another render (" + c.piece.text() + ") than " + first.file->name +
                         " (" + first.piece.text() + ")" +
                         (script ? "; one was rendered with --musicoff, without the scene script" : ""));
    }
    if (!plan) plan.emplace(c.piece.render, count, c.piece.width, c.piece.height);
    const Stretch planned = music ? c.piece.render : plan->chunk(index);
    if (!(c.piece.frames == planned))
        throw FatalError(refused + "holds frames " + std::to_string(c.piece.frames.first) + "-" +
                         std::to_string(c.piece.frames.end - 1) + ", but " + what(music, index, count) + " is frames " + std::to_string(planned.first) + "-" +
                         std::to_string(planned.end - 1) + "; its worker cut the render by another plan");
    if (!music && c.contents.count != c.piece.frames.frames())
        throw FatalError(refused + "is cut short: it holds " + std::to_string(c.contents.count) + " of its " +
                         std::to_string(c.piece.frames.frames()) + " frames");
    const int64_t length = c.piece.render.endNs() - c.piece.render.startNs();
    if (music && c.contents.soundEnd < length - FRAME_NS)
        throw FatalError(refused + "is cut short: its music ends at " + std::to_string(c.contents.soundEnd / 1'000'000) +
                         " ms of the render's " + std::to_string(length / 1'000'000));
    if (!music && c.contents.caps != first.contents.caps)
        throw FatalError(refused + "was encoded otherwise than " + first.file->name + " (" + c.contents.caps +
                         " against " + first.contents.caps + ")");
    const std::string expected = mediaType(music ? format.soundCaps : format.videoCaps);
    if (mediaType(c.contents.caps) != expected)
        throw FatalError(refused + "was encoded otherwise than a " + format.extension + " video's " +
                         (music ? "music" : "pictures") + " (" + c.contents.caps + ")");
}

// The pieces give the join its settings: a switch given that says otherwise is refused, naming
// it and what the pieces hold. Returns the format, lossless when they are.
VideoFormat takeSettings(const std::string& fileName, const VideoFormat& asked, const JoinSwitches& switches,
                         const Checked& head)
{
    const Piece& p = head.piece;
    const std::string refused = "Cannot join " + fileName + ": ";
    const std::string pieces = "its pieces (" + head.file->name + ", ...) ";
    const std::string advice = "; the join takes its settings from the pieces: leave the switch out";
    if (asked.lossless && !p.lossless)
        throw FatalError(refused + "--lossless asks for a lossless video, but " + pieces + "are not lossless" + advice);
    if (switches.size) {
        const auto [width, height] = switches.size(p.lossless);
        if (width != p.width || height != p.height)
            throw FatalError(refused + switches.sizeText + " asks for pictures of " + std::to_string(width) + "x" +
                             std::to_string(height) + ", but " + pieces + "hold " + std::to_string(p.width) + "x" +
                             std::to_string(p.height) + advice);
    }
    if (switches.seed && *switches.seed != p.seed)
        throw FatalError(refused + "--seed " + std::to_string(*switches.seed) + " asks for other pictures than " +
                         pieces + "hold, rendered with --seed " + std::to_string(p.seed) + advice);
    if (switches.stretch && !(*switches.stretch == p.render))
        throw FatalError(refused + switches.stretchText + " asks for " + secondsText(switches.stretch->first) + " to " +
                         secondsText(switches.stretch->end) + ", but " + pieces + "hold " + secondsText(p.render.first) +
                         " to " + secondsText(p.render.end) + advice);
    if (switches.antialias && *switches.antialias != p.antialias)
        throw FatalError(refused + "--antialias " + std::to_string(*switches.antialias) + " asks for other pictures than " +
                         pieces + "hold, drawn with " + std::to_string(p.antialias) + " samples per pixel" + advice);
    if (switches.musicOff && p.script == "on")
        throw FatalError(refused + "--musicoff asks for a render without the scene script, but " + pieces +
                         "were rendered with it" + advice);
    return p.lossless && !asked.lossless ? VideoFormat::forFile(fileName, true) : asked;
}

// Pieces drawn by different renderers join, but their pictures may differ a little at a seam.
void warnAboutRenderers(const std::vector<Checked>& pieces)
{
    for (const Checked& c : pieces) {
        if (c.piece.renderer == pieces.front().piece.renderer) continue;
        std::fprintf(stderr, "Warning: the piece %s was drawn by %s, the piece %s by %s; their pictures may differ "
                     "slightly at the seams.\n", c.file->name.c_str(), c.piece.renderer.c_str(),
                     pieces.front().file->name.c_str(), pieces.front().piece.renderer.c_str());
    }
}

[[noreturn]] void changed(const std::string& name)
{
    throw FatalError("Cannot join: the piece " + name + " changed while it was being joined; nothing was written");
}

// Copies the frames of every piece into the writer, and the music beside them a little ahead,
// reading each as its check did. A signal ends it with JoinCut.
void copy(VideoWriter& writer, const VideoFormat& format, const std::vector<Checked>& pieces, const Checked& music)
{
    const Piece& first = pieces.front().piece;
    // The music comes from a reader of its own on GStreamer's threads, pulled along with the frames.
    Contents sound;
    PieceChecksum soundChecksum;
    PieceReader soundReader(*music.file, format);
    int64_t soundDone = 0;
    auto soundUpTo = [&](int64_t until) {
        while (soundDone < until) {
            GstSample* sample = soundReader.next();
            if (!sample) {
                soundDone = INT64_MAX;
                break;
            }
            GstBuffer* buffer = gst_buffer_ref(gst_sample_get_buffer(sample));
            soundChecksum.add(buffer);
            const int64_t pts = runningTime(sample);
            if (sound.count++ == 0) {
                sound.caps = capsText(sample);
                // The music's title and tempo, as a join that encoded the music carried them.
                for (GstTagList* tags : soundReader.tagsButTheComment()) writer.addSoundTags(tags);
            }
            soundDone = sound.soundEnd = pts + int64_t(GST_BUFFER_DURATION(buffer));
            gst_sample_unref(sample);
            writer.addEncodedSound(buffer, pts);
        }
    };

    for (const Checked& c : pieces) {
        const int64_t offset =
            c.piece.frames.startNs() - first.render.startNs() - int64_t(c.contents.firstPicture);
        const Contents again = read(*c.file, format, false, [&](GstSample* sample) {
            // Held, so that a cut while the sound is pulled lets go of it.
            std::unique_ptr<GstBuffer, void (*)(GstBuffer*)> frame(gst_buffer_ref(gst_sample_get_buffer(sample)),
                                                                  gst_buffer_unref);
            gst_sample_unref(sample);
            const int64_t pts = int64_t(GST_BUFFER_PTS(frame.get()));
            const int64_t dts = GST_BUFFER_DTS_IS_VALID(frame.get()) ? int64_t(GST_BUFFER_DTS(frame.get())) : pts;
            soundUpTo(dts + offset + GST_SECOND);
            writer.addEncodedFrame(frame.release(), pts + offset, dts + offset);
            return true;
        });
        if (!(again == c.contents)) changed(c.file->name);
    }
    soundUpTo(INT64_MAX);
    sound.comment = soundReader.comment();
    sound.sha256 = soundChecksum.hex();
    if (!(sound == music.contents)) changed(music.file->name);
}

} // namespace

int joinPieces(const std::string& fileName, const VideoFormat& asked, const JoinSwitches& switches)
{
    const uint32_t count = switches.count;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) names.push_back(pieceName(fileName, i, count));
    names.push_back(musicPieceName(fileName, count));
    std::string missing;
    for (const std::string& name : names) {
        std::error_code error;
        if (!std::filesystem::exists(name, error)) missing += (missing.empty() ? "" : ", ") + name;
    }
    if (!missing.empty())
        throw FatalError("Cannot join " + fileName + ": missing " + missing + " (each is made by --chunk I/" +
                         std::to_string(count) + ", the music by --chunk 0/" + std::to_string(count) + ")");

    catchInterrupts();
    std::vector<std::unique_ptr<PieceFile>> files;
    for (const std::string& name : names) files.push_back(std::make_unique<PieceFile>(name, !switches.dryRun));
    std::vector<Checked> pieces;
    std::optional<Checked> music;
    VideoFormat format = asked;
    try {
        std::optional<ChunkPlan> plan;
        for (uint32_t i = 0; i < count; ++i) {
            pieces.push_back(readPiece(*files[i], format, false));
            if (i == 0) format = takeSettings(fileName, asked, switches, pieces.front());
            verify(pieces.back(), format, i, count, false, pieces.front(), plan);
        }
        music = readPiece(*files.back(), format, true);
        verify(*music, format, 0, count, true, pieces.front(), plan);
    } catch (const JoinCut&) {
        return reportCut(fileName, 0, "no video was written.");
    }
    warnAboutRenderers(pieces);

    const Piece& first = pieces.front().piece;
    VideoWriter::Setup setup;
    setup.fileName = fileName;
    setup.format = format;
    setup.width = first.width;
    setup.height = first.height;
    setup.lengthNs = first.render.endNs() - first.render.startNs();
    setup.encodedCaps = pieces.front().contents.caps;
    setup.encodedSoundCaps = music->contents.caps;
    setup.progressVerb = "Joining";
    if (switches.dryRun) {
        PartialFile::tryNames(fileName, setup.needsDataFile());
        std::printf("Would join %u pieces into %s: %ux%u, frames %u-%u.\n", count, fileName.c_str(), first.width,
                    first.height, first.render.first, first.render.end - 1);
        return 0;
    }
    VideoWriter writer(setup);
    try {
        copy(writer, format, pieces, *music);
    } catch (const JoinCut&) {
    }
    if (interruptSignal() || !writer.finish()) {
        writer.endProgressLine();
        return reportCut(fileName, writer.framesAdded(), "no video was written.");
    }
    for (const auto& file : files) file->remove();
    return 0;
}
