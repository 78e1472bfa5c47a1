#include "export/videoformat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/fatalerror.h"
#include "timeline/stretch.h"

namespace {

// An encoder and its settings for a picture of a given size.
struct Encoder {
    const char* element;
    const char* codec;   // for the user
    const char* caps;    // what it emits
    uint32_t priming;    // samples before the sound that the stream does not mark
    using Settings = std::vector<std::pair<std::string, std::string>>;
    Settings (*settings)(uint32_t width, uint32_t height);
};

// The bitrate ceiling in kbit/s, for the encoders' peaks: three times a video site's upload
// guidance of 8 Mbit/s for 1920 × 816 at 25 fps, in proportion to the pixels, and no less than
// 8 Mbit/s. The film grain is noise at the pixel scale: at the quality below (mean PSNR 43 dB)
// the demo averages 5.6 Mbit/s at 800 × 340, and its first 20 s take 19 Mbit/s at 1920 × 816.
uint32_t ceilingKbits(uint32_t width, uint32_t height)
{
    return uint32_t(std::max(8000.0, 24000.0 * double(width) * double(height) / (1920.0 * 816.0)));
}

// H.264 High for upload: IBBP in closed GOPs of half a second, 4:2:0, a constant quality under
// the ceiling. "faster" costs about 15 ms a frame at 800 × 340 and 90 ms at 1920 × 816 on one
// core (the renderer has the other); slower presets gain under 0.4 dB.
Encoder::Settings x264Settings(uint32_t width, uint32_t height)
{
    return {{"speed-preset", "faster"},
            {"pass", "qual"},
            {"quantizer", "18"},
            {"bitrate", std::to_string(ceilingKbits(width, height))},
            {"vbv-buf-capacity", "2000"},
            {"bframes", "2"},
            {"b-adapt", "false"},
            // Key frames at a fixed interval, where chunks of a farm render are cut.
            {"key-int-max", std::to_string(GOP_FRAMES)},
            {"option-string", "scenecut=0"},
            {"rc-lookahead", "12"},
            {"threads", "1"}};
}

// Realtime mode at cpu-used 6 keeps up like x264 does; a constant quality under the ceiling.
Encoder::Settings vp9Settings(uint32_t width, uint32_t height)
{
    return {{"deadline", "1"},
            {"cpu-used", "6"},
            {"threads", "1"},
            {"end-usage", "cq"},
            {"cq-level", "16"},
            // In bit/s, kept by vp9enc in whole kbit/s: at most the largest int in those.
            {"target-bitrate", std::to_string(std::min<uint64_t>(1000ull * ceilingKbits(width, height), 2'147'483'000))},
            {"keyframe-max-dist", "125"},
            // vp9enc loses the frames still in its look-ahead at the end of the stream.
            {"lag-in-frames", "0"}};
}

Encoder::Settings aacSettings(uint32_t, uint32_t) { return {{"bitrate", "320000"}}; }
Encoder::Settings opusSettings(uint32_t, uint32_t) { return {{"bitrate", "192000"}}; }

// Every frame a key frame: each decodes on its own, for editing, and a chunk may start anywhere.
// The range coder with its own tables and the larger context model: the smallest files.
Encoder::Settings ffv1Settings(uint32_t, uint32_t)
{
    return {{"gop-size", "1"}, {"coder", "range_tab"}, {"context", "1"}, {"slicecrc", "true"}};
}
Encoder::Settings flacSettings(uint32_t, uint32_t) { return {{"quality", "5"}}; }

const Encoder X264{"x264enc", "H.264", "video/x-h264", 0, x264Settings};
const Encoder VP9{"vp9enc", "VP9", "video/x-vp9", 0, vp9Settings};
// FFmpeg's AAC encoder starts with one frame of priming, and says so only through the codec
// context, which GStreamer does not hand on; opusenc marks its pre-skip on the first buffer.
const Encoder AVENC_AAC{"avenc_aac", "AAC", "audio/mpeg", 1024, aacSettings};
const Encoder OPUS{"opusenc", "Opus", "audio/x-opus", 0, opusSettings};
const Encoder FFV1{"avenc_ffv1", "FFV1", "video/x-ffv", 0, ffv1Settings};
const Encoder FLAC{"flacenc", "FLAC", "audio/x-flac", 0, flacSettings};

// 4:2:0 with the HD matrix at every size, and said so in the stream, so that players do not
// guess the matrix from the height.
const char* const LOSSY_RAW = "video/x-raw,format=I420,colorimetry=bt709";
// The read-back bytes as they are, but for the padding byte FFV1 wants.
const char* const LOSSLESS_RAW = "video/x-raw,format=BGRx";

// A container and its encoders.
struct Container {
    const char* extension;
    const char* muxer;
    const char* demuxer;
    const Encoder& video;
    const char* videoCaps;     // what the video encoder must emit
    const char* videoParser;   // "" for none
    const Encoder& audio;
    const char* soundParser;   // "" for none
    const char* rawCaps;
    const char* muxedCaps;     // "" for the encoder's own
};

const std::vector<Container> CONTAINERS{
    {".mkv", "matroskamux", "matroskademux", VP9, "video/x-vp9", "", OPUS, "", LOSSY_RAW, ""},
    {".webm", "webmmux", "matroskademux", VP9, "video/x-vp9", "", OPUS, "", LOSSY_RAW, ""},
    {".mp4", "mp4mux", "qtdemux", X264, "video/x-h264,profile=high", "h264parse", AVENC_AAC, "", LOSSY_RAW, ""},
};
// The muxer wants FLAC's headers as flacparse writes them, not as the demuxer gives them back.
// matroskamux stores FFV1 as V_FFV1, which Debian 12's mpv does not know; named as a VFW codec
// (the path it takes for WMV, whose format field is the FourCC) it writes V_MS/VFW/FOURCC "FFV1"
// with the codec data behind the bitmap header, as ffmpeg does, and mpv, ffmpeg and GStreamer's
// own demuxer read that back as FFV1.
const char* const FFV1_AS_VFW = "video/x-wmv,wmvversion=3,format=FFV1";
const Container LOSSLESS{".mkv", "matroskamux", "matroskademux", FFV1,        "video/x-ffv", "", FLAC, "flacparse", LOSSLESS_RAW,
                         FFV1_AS_VFW};

// What every video needs, whatever its container.
const std::vector<const char*> COMMON_ELEMENTS{
    "appsrc",  "videoconvert", "videoflip",     "capsfilter", "queue",   "filesrc",
    "modplug", "audioconvert", "audioresample", "filesink"};

std::vector<const char*> elementsOf(const Container& c)
{
    std::vector<const char*> elements{c.muxer, c.video.element, c.audio.element};
    if (c.videoParser[0] != '\0') elements.push_back(c.videoParser);
    if (c.soundParser[0] != '\0') elements.push_back(c.soundParser);
    if (c.muxedCaps[0] != '\0') elements.push_back("capssetter");
    // A written file is read back before it is called done.
    elements.push_back(c.demuxer);
    return elements;
}

bool containerUsable(const Container& c, const VideoFormat::Installed& installed)
{
    const auto elements = elementsOf(c);
    return std::all_of(elements.begin(), elements.end(), installed);
}

const Encoder& encoderNamed(const std::string& element)
{
    for (const Encoder* e : {&X264, &VP9, &AVENC_AAC, &OPUS, &FFV1, &FLAC}) {
        if (element == e->element) return *e;
    }
    throw FatalError("No settings for the GStreamer encoder " + element + ".");
}

std::string supportedHere(const VideoFormat::Installed& installed)
{
    std::string list;
    for (const Container& c : CONTAINERS) {
        if (!containerUsable(c, installed)) continue;
        if (!list.empty()) list += ", ";
        list += std::string(c.extension) + " (" + c.video.codec + ", " + c.audio.codec + ")";
    }
    return "Supported here: " + (list.empty() ? std::string("none") : list) + ".";
}

std::string lowerCaseExtension(const std::string& fileName)
{
    std::string extension = std::filesystem::path(fileName).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

} // namespace

bool installedInRegistry(const std::string& element)
{
    GstElementFactory* factory = gst_element_factory_find(element.c_str());
    if (!factory) return false;
    gst_object_unref(factory);
    return true;
}

void applyEncoderSettings(GstElement* element, const std::string& encoder, uint32_t width, uint32_t height)
{
    for (const auto& [property, text] : encoderNamed(encoder).settings(width, height)) {
        auto* declared = g_object_class_find_property(G_OBJECT_GET_CLASS(element), property.c_str());
        if (!declared) throw FatalError("The encoder " + encoder + " has no setting " + property + ".");
        GValue wanted = G_VALUE_INIT, got = G_VALUE_INIT;
        g_value_init(&wanted, declared->value_type);
        g_value_init(&got, declared->value_type);
        bool took = gst_value_deserialize(&wanted, text.c_str());
        // Ceilings grow with the picture; GLib brings the value into the element's range.
        g_param_value_validate(declared, &wanted);
        g_object_set_property(G_OBJECT(element), property.c_str(), &wanted);
        // Setting has no word for a value it refused: read it back.
        g_object_get_property(G_OBJECT(element), property.c_str(), &got);
        took = took && gst_value_compare(&wanted, &got) == GST_VALUE_EQUAL;
        gchar* kept = gst_value_serialize(&wanted);
        const std::string value = kept ? kept : text;
        g_free(kept);
        g_value_unset(&wanted);
        g_value_unset(&got);
        if (!took) throw FatalError("The encoder " + encoder + " refused the setting " + property + "=" + value + ".");
    }
}

VideoFormat VideoFormat::choose(const std::string& fileName, const Installed& installed, bool lossless)
{
    const std::string refused = "Cannot write the video " + fileName + ": ";
    std::string missing;
    for (const char* element : COMMON_ELEMENTS) {
        if (!installed(element)) missing += std::string(missing.empty() ? "" : ", ") + element;
    }
    if (!missing.empty())
        throw FatalError(refused + "the GStreamer elements " + missing + " are not installed.");

    const std::string extension = lowerCaseExtension(fileName);
    if (extension.empty())
        throw FatalError(refused + "the name has no extension to choose the container by. "
                         + supportedHere(installed));
    const auto known = std::find_if(CONTAINERS.begin(), CONTAINERS.end(), [&](const Container& c) {
        return extension == c.extension;
    });
    if (known == CONTAINERS.end())
        throw FatalError(refused + "the container " + extension + " is not supported. "
                         + supportedHere(installed));

    if (lossless && extension != LOSSLESS.extension)
        throw FatalError(refused + "--lossless writes FFV1 pictures with FLAC sound, which only a .mkv holds, not a " +
                         extension + ".");
    const Container& c = lossless ? LOSSLESS : *known;
    if (!containerUsable(c, installed)) {
        std::string needs;
        const auto elements = elementsOf(c);
        for (size_t i = 0; i < elements.size(); ++i)
            needs += std::string(i == 0 ? "" : i + 1 == elements.size() ? " and " : ", ") + elements[i];
        throw FatalError(refused + (lossless ? "--lossless " : "") + extension + " needs the GStreamer elements " +
                         needs + ", and they are not all installed. " + supportedHere(installed));
    }
    return {c.extension,     c.muxer,       c.demuxer, c.video.element, c.videoCaps,    c.videoParser,
            c.audio.element, c.audio.caps,  c.audio.priming, c.soundParser, c.rawCaps, c.muxedCaps, lossless};
}

VideoFormat VideoFormat::forFile(const std::string& fileName, bool lossless)
{
    const VideoFormat format = choose(fileName, installedInRegistry, lossless);
    // Found now rather than when the writer starts after the loading, or at the rename after
    // the whole render.
    std::error_code ignored;
    if (std::filesystem::is_directory(fileName, ignored))
        throw FatalError("Cannot write the video " + fileName + ": it is a directory.");
    const std::string named = std::filesystem::path(fileName).parent_path().string();
    const std::string folder = named.empty() ? "." : named;
    if (!std::filesystem::is_directory(folder, ignored))
        throw FatalError("Cannot write the video " + fileName + ": the folder " + folder + " does not exist.");
    // A nameless file tells what permissions alone do not (a read-only or full file system,
    // root on /proc); file systems without them (NFS) answer that they cannot.
    int probe = -1;
    if (access(folder.c_str(), W_OK | X_OK) != 0 ||
        ((probe = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)) < 0 && errno != EOPNOTSUPP &&
         errno != EISDIR))
        throw FatalError("Cannot write the video " + fileName + ": the folder " + folder + " cannot be written (" +
                         std::strerror(errno) + ").");
    if (probe >= 0) close(probe);
    return format;
}

void VideoFormat::checkSize(const std::string& fileName, uint32_t width, uint32_t height) const
{
    // The pictures as they leave the converter, the encoder and enter the muxer.
    const std::string encoded = videoCaps.substr(0, videoCaps.find(','));
    const std::string muxed = muxedCaps.empty() ? encoded : muxedCaps.substr(0, muxedCaps.find(','));
    const struct {
        const std::string& element;
        GstPadDirection direction;
        std::string media;
    } stages[] = {{videoEncoder, GST_PAD_SINK, "video/x-raw"}, {videoEncoder, GST_PAD_SRC, encoded}, {muxer, GST_PAD_SINK, muxed}};
    for (const auto& stage : stages) {
        GstElementFactory* factory = gst_element_factory_find(stage.element.c_str());
        if (!factory) continue;
        GstCaps* picture = gst_caps_new_simple(stage.media.c_str(), "width", G_TYPE_INT, int(std::min(width, 0x7fffffffu)),
                                               "height", G_TYPE_INT, int(std::min(height, 0x7fffffffu)), nullptr);
        GstCaps* media = gst_caps_new_empty_simple(stage.media.c_str());
        std::string refusal;
        for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t && refusal.empty(); t = t->next) {
            auto* pad = static_cast<GstStaticPadTemplate*>(t->data);
            if (pad->direction != stage.direction) continue;
            GstCaps* offered = gst_static_pad_template_get_caps(pad);
            if (gst_caps_can_intersect(offered, media) && !gst_caps_can_intersect(offered, picture)) {
                // Its sizes, as the template has them: "[ 16, 2147483647 ]".
                GstCaps* taken = gst_caps_intersect(offered, media);
                const GstStructure* sizes = gst_caps_get_structure(taken, 0);
                gchar* widths = gst_value_serialize(gst_structure_get_value(sizes, "width"));
                gchar* heights = gst_value_serialize(gst_structure_get_value(sizes, "height"));
                refusal = stage.element + " takes " + stage.media + " pictures of width " + (widths ? widths : "?") +
                          " and height " + (heights ? heights : "?");
                g_free(widths);
                g_free(heights);
                gst_caps_unref(taken);
            }
            gst_caps_unref(offered);
        }
        gst_caps_unref(media);
        gst_caps_unref(picture);
        gst_object_unref(factory);
        if (!refusal.empty())
            throw FatalError("Cannot write the video " + fileName + ": " + refusal + ", not " + std::to_string(width) +
                             "x" + std::to_string(height) + ".");
    }
}
