#include "export/videopipeline.h"

#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include "core/fatalerror.h"
#include "export/piecechecksum.h"
#include "export/pipelinewatch.h"
#include "timeline/modplug.h"
#include "timeline/stretch.h"

namespace {

// "Could not open file ... for writing. (system error: No such file or directory)": the
// element's words, then the last line of the debug text, which carries the system's reason.
std::string describeError(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error ? error->message : "unknown error";
    if (debug) {
        const std::string detail(debug);
        const size_t lineEnd = detail.find_last_of('\n');
        if (lineEnd != std::string::npos && lineEnd + 1 < detail.size())
            text += " (" + detail.substr(lineEnd + 1) + ")";
    }
    g_free(debug);
    g_clear_error(&error);
    // The music's elements do not say which file they were reading.
    GstObject* source = GST_MESSAGE_SRC(message);
    GstObject* bin = source ? GST_OBJECT_PARENT(source) : nullptr;
    if (bin && GST_IS_BIN(bin) && std::string(GST_OBJECT_NAME(source)).rfind("music", 0) == 0) {
        if (GstElement* file = gst_bin_get_by_name(GST_BIN(bin), "music-file")) {
            gchar* location = nullptr;
            g_object_get(file, "location", &location, nullptr);
            if (location) text = std::string("the music file ") + location + ": " + text;
            g_free(location);
            gst_object_unref(file);
        }
    }
    return text;
}

GstPadProbeReturn startSegmentLater(GstPad*, GstPadProbeInfo* info, gpointer)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = VideoPipeline::ENCODED_START;
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_segment(&segment);
    return GST_PAD_PROBE_OK;
}

// The encoder may move its output's times into its segment: compare in running time.
GstPadProbeReturn dropLeadIn(GstPad* pad, GstPadProbeInfo* info, gpointer leadInEnd)
{
    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event) return GST_PAD_PROBE_OK;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const GstClockTime time = gst_segment_to_running_time(segment, GST_FORMAT_TIME,
                                                          GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
    gst_event_unref(event);
    return time < *static_cast<GstClockTime*>(leadInEnd) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

} // namespace

VideoPipeline::VideoPipeline(const VideoSetup& setup, const std::string& location, const std::string& dataLocation,
                             PipelineWatch& watch)
    : fileName(setup.fileName), leadInEnd(GstClockTime(setup.leadInFrames) * FRAME_NS),
      primingNs(setup.format.soundPrimingNs()),
      piece(setup.piece)
{
    soundEndNs = setup.lengthNs + primingNs;
    pipeline = gst_pipeline_new("velmo-video-writer");
    // An error from closing the file arrives on the way to NULL: flushing then would lose it.
    gst_pipeline_set_auto_flush_bus(GST_PIPELINE(pipeline), FALSE);
    bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    try {
        build(setup, location, dataLocation, watch);
    } catch (...) {
        gst_object_unref(bus);
        gst_object_unref(pipeline);
        throw;
    }
}

VideoPipeline::~VideoPipeline()
{
    stop();
    gst_object_unref(bus);
    gst_object_unref(pipeline);
}

GstElement* VideoPipeline::add(const std::string& factory, const char* name)
{
    GstElement* e = gst_element_factory_make(factory.c_str(), name);
    if (!e) throw FatalError("Cannot create the GStreamer element " + factory + " for the video.");
    gst_bin_add(GST_BIN(pipeline), e);
    return e;
}

void VideoPipeline::link(GstElement* a, GstElement* b)
{
    if (!gst_element_link(a, b))
        throw FatalError("Cannot write the video " + fileName + ": GStreamer cannot link " + GST_ELEMENT_NAME(a) +
                         " to " + GST_ELEMENT_NAME(b) + ".");
}

void VideoPipeline::build(const VideoSetup& setup, const std::string& location, const std::string& dataLocation,
                          PipelineWatch& watch)
{
    const VideoFormat& format = setup.format;
    muxer = add(format.muxer, "muxer");
    GstElement* sink = add(setup.fileSink, "file");
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    watch.watchFile(sinkPad);
    gst_object_unref(sinkPad);
    if (setup.needsDataFile()) {
        // The index goes before the data, so a player can start before the whole file is
        // there; the data waits in a file beside the video until then.
        g_object_set(muxer, "faststart", TRUE, "faststart-file", dataLocation.c_str(), nullptr);
    }
    g_object_set(sink, "location", location.c_str(), nullptr);
    link(muxer, sink);

    if (setup.soundOnly) {
        GstElement* encoder = addMusic(setup, muxer);
        GstPad* soundPad = gst_element_get_static_pad(encoder, "src");
        watch.watchFrames(soundPad);
        gst_object_unref(soundPad);
        return;
    }
    frameSource = add("appsrc", "frames");
    // The writer bounds the queue itself: a blocking appsrc would hang after an error downstream.
    g_object_set(frameSource, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE, nullptr);
    GstElement* videoOut = setup.encodedCaps.empty() ? videoFromRaw(setup) : videoFromEncoded(setup, muxer);
    GstPad* videoPad = gst_element_get_static_pad(videoOut, "src");
    watch.watchFrames(videoPad);
    gst_object_unref(videoPad);
    if (!format.videoParser.empty()) {
        GstElement* parser = add(format.videoParser, "video-parser");
        link(videoOut, parser);
        videoOut = parser;
    }
    if (!format.muxedCaps.empty()) {
        // Renamed, its fields (size, rate, codec data) kept.
        GstElement* rename = add("capssetter", "video-name");
        g_object_set(rename, "join", FALSE, "replace", FALSE, nullptr);
        gst_util_set_object_arg(G_OBJECT(rename), "caps", format.muxedCaps.c_str());
        link(videoOut, rename);
        videoOut = rename;
    }
    link(videoOut, muxer);
    watchMuxerInput(setup, videoOut, false);
    if (!setup.encodedSoundCaps.empty()) addEncodedSound(setup, muxer);
    else if (!setup.musicFile.empty()) addMusic(setup, muxer);
}

void VideoPipeline::addEncodedSound(const VideoSetup& setup, GstElement* muxer)
{
    soundSource = add("appsrc", "sound");
    GstCaps* caps = encodedCaps(setup.encodedSoundCaps, muxer, "audio_%u");
    // The caller hands the sound over in step with the frames, so its queue stays short.
    g_object_set(soundSource, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE, nullptr);
    gst_caps_unref(caps);
    GstElement* sound = soundSource;
    if (!setup.format.soundParser.empty()) {
        GstElement* parser = add(setup.format.soundParser, "sound-parser");
        link(soundSource, parser);
        sound = parser;
    }
    // Named: by the caps alone GStreamer may pick a video pad of the muxer.
    if (!gst_element_link_pads(sound, "src", muxer, "audio_%u"))
        throw FatalError("Cannot write the video " + fileName + ": GStreamer cannot link the sound to the muxer.");
    watchMuxerInput(setup, sound, true);
}

void VideoPipeline::watchMuxerInput(const VideoSetup& setup, GstElement* out, bool sound)
{
    GstPad* pad = gst_element_get_static_pad(out, "src");
    if (sound) {
        // Encoders pad their last packet (flacparse even states a whole block for a short one):
        // what the container says of the sound's length must stop with the picture.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, +[](GstPad*, GstPadProbeInfo* info, gpointer self) {
            const int64_t end = static_cast<VideoPipeline*>(self)->soundEndNs;
            GstBuffer* packet = GST_PAD_PROBE_INFO_BUFFER(info);
            if (!GST_BUFFER_PTS_IS_VALID(packet) || !GST_BUFFER_DURATION_IS_VALID(packet)) return GST_PAD_PROBE_OK;
            const int64_t pts = int64_t(GST_BUFFER_PTS(packet));
            if (pts >= end) return GST_PAD_PROBE_DROP;
            if (pts + int64_t(GST_BUFFER_DURATION(packet)) <= end) return GST_PAD_PROBE_OK;
            packet = gst_buffer_make_writable(packet);
            GST_BUFFER_DURATION(packet) = GstClockTime(end - pts);
            GST_PAD_PROBE_INFO_DATA(info) = packet;
            return GST_PAD_PROBE_OK;
        }, this, nullptr);
    }
    // A piece holds one stream: its frames, or the music.
    if (setup.piece && sound == setup.soundOnly) {
        checksum = std::make_unique<PieceChecksum>();
        // A parser hands its last frames over as a list.
        const auto packets = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
        gst_pad_add_probe(pad, packets, +[](GstPad*, GstPadProbeInfo* info, gpointer self) {
            PieceChecksum& sum = *static_cast<VideoPipeline*>(self)->checksum;
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER) sum.add(GST_PAD_PROBE_INFO_BUFFER(info));
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
                GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
                for (guint i = 0; i < gst_buffer_list_length(list); ++i) sum.add(gst_buffer_list_get(list, i));
            }
            return GST_PAD_PROBE_OK;
        }, this, nullptr);
        // The muxers write the tags once every stream has ended: the record goes in complete.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, +[](GstPad*, GstPadProbeInfo* info, gpointer self) {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) return GST_PAD_PROBE_OK;
            auto& p = *static_cast<VideoPipeline*>(self);
            p.piece->sha256 = p.checksum->hex();
            gst_tag_setter_add_tags(GST_TAG_SETTER(p.muxer), GST_TAG_MERGE_REPLACE, GST_TAG_COMMENT,
                                    p.piece->text().c_str(), nullptr);
            return GST_PAD_PROBE_OK;
        }, this, nullptr);
    }
    gst_object_unref(pad);
}

GstCaps* VideoPipeline::encodedCaps(const std::string& text, GstElement* muxer, const char* pads)
{
    GstCaps* caps = gst_caps_from_string(text.c_str());
    if (!caps) throw FatalError("Cannot write the video " + fileName + ": unreadable caps " + text);
    // A demuxer may name a field otherwise than the muxer (FFV1's version): both names then.
    GstPadTemplate* pad = gst_element_get_pad_template(muxer, pads);
    GstCaps* accepted = pad ? gst_pad_template_get_caps(pad) : nullptr;
    GstCaps* both = accepted ? gst_caps_intersect(caps, accepted) : nullptr;
    if (accepted) gst_caps_unref(accepted);
    if (!both || gst_caps_is_empty(both)) {
        if (both) gst_caps_unref(both);
        return caps;
    }
    gst_caps_unref(caps);
    return both;
}

GstElement* VideoPipeline::videoFromEncoded(const VideoSetup& setup, GstElement* muxer)
{
    GstCaps* caps = encodedCaps(setup.encodedCaps, muxer, "video_%u");
    g_object_set(frameSource, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Decoding times run ahead of the first picture: the stream starts an hour in, as an
    // encoder's would, so that they need no negative numbers.
    GstPad* out = gst_element_get_static_pad(frameSource, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, startSegmentLater, nullptr, nullptr);
    gst_object_unref(out);
    return frameSource;
}

GstElement* VideoPipeline::videoFromRaw(const VideoSetup& setup)
{
    const VideoFormat& format = setup.format;
    GstElement* convert = add("videoconvert", "frame-converter");
    GstElement* flip = add("videoflip", "frame-flip");
    GstElement* frameFormat = add("capsfilter", "frame-format");
    GstElement* frameQueue = add("queue", "frame-queue");
    GstElement* videoEncoder = add(format.videoEncoder, "video-encoder");
    GstElement* videoFormat = add("capsfilter", "video-format");
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width",
                                        G_TYPE_INT, int(setup.width), "height", G_TYPE_INT, int(setup.height),
                                        "framerate", GST_TYPE_FRACTION, 25, 1,
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    g_object_set(frameSource, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_util_set_object_arg(G_OBJECT(flip), "method", "vertical-flip");
    // Flipping after the conversion moves fewer bytes.
    gst_util_set_object_arg(G_OBJECT(frameFormat), "caps", format.rawCaps.c_str());
    // A few converted frames in hand keep the encoder busy without holding much memory.
    g_object_set(frameQueue, "max-size-buffers", 4u, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    applyEncoderSettings(videoEncoder, format.videoEncoder, setup.width, setup.height);
    gst_util_set_object_arg(G_OBJECT(videoFormat), "caps", format.videoCaps.c_str());
    link(frameSource, convert);
    link(convert, flip);
    link(flip, frameFormat);
    link(frameFormat, frameQueue);
    link(frameQueue, videoEncoder);
    link(videoEncoder, videoFormat);
    if (setup.leadInFrames) {
        GstPad* out = gst_element_get_static_pad(videoFormat, "src");
        gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, dropLeadIn, &leadInEnd, nullptr);
        gst_object_unref(out);
    }
    return videoFormat;
}

GstElement* VideoPipeline::addMusic(const VideoSetup& setup, GstElement* muxer)
{
    const VideoFormat& format = setup.format;
    GstElement* musicSource = add("filesrc", "music-file");
    GstElement* modplug = add("modplug", "music");
    GstElement* audioConvert = add("audioconvert", "music-converter");
    GstElement* resample = add("audioresample", "music-resampler");
    GstElement* soundFormat = add("capsfilter", "sound-format");
    GstElement* audioEncoder = add(format.audioEncoder, "audio-encoder");
    g_object_set(musicSource, "location", setup.musicFile.c_str(), nullptr);
    configureModplug(modplug);
    // Cut at 48 kHz, after the resampler, so the sound holds exactly the video's samples.
    music = std::make_unique<MusicStretch>(soundFormat, setup.musicStartNs, setup.musicStartNs + setup.lengthNs);
    // In a segment of its own, from 0 with no end: modplug ends its segment where it reckons the
    // module ends, which may come before the sound it plays does (a song cut short), and the
    // encoder would drop what lies beyond.
    GstPad* out = gst_element_get_static_pad(soundFormat, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, +[](GstPad*, GstPadProbeInfo* info, gpointer) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        GstEvent* fresh = gst_event_new_segment(&segment);
        gst_event_set_seqnum(fresh, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = fresh;
        return GST_PAD_PROBE_OK;
    }, nullptr, nullptr);
    gst_object_unref(out);
    // The module plays at 44.1 kHz; AAC and Opus are at home at 48 kHz.
    gst_util_set_object_arg(G_OBJECT(soundFormat), "caps",
                            ("audio/x-raw,rate=" + std::to_string(VideoFormat::SOUND_RATE) + ",channels=2").c_str());
    applyEncoderSettings(audioEncoder, format.audioEncoder, setup.width, setup.height);
    link(musicSource, modplug);
    link(modplug, audioConvert);
    link(audioConvert, resample);
    link(resample, soundFormat);
    link(soundFormat, audioEncoder);
    link(audioEncoder, muxer);
    watchMuxerInput(setup, audioEncoder, true);
    return audioEncoder;
}

std::string VideoPipeline::start()
{
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) return "";
    const std::string error = pendingError(GST_SECOND);
    return error.empty() ? "the pipeline did not start" : error;
}

void VideoPipeline::stop()
{
    gst_element_set_state(pipeline, GST_STATE_NULL);
}

uint64_t VideoPipeline::framesWaiting()
{
    return frameSource ? gst_app_src_get_current_level_buffers(GST_APP_SRC(frameSource)) : 0;
}

void VideoPipeline::tagSound(GstTagList* tags)
{
    gst_element_send_event(soundSource, gst_event_new_tag(tags));
}

GstFlowReturn VideoPipeline::pushSound(GstBuffer* sound)
{
    return gst_app_src_push_buffer(GST_APP_SRC(soundSource), sound);
}

GstFlowReturn VideoPipeline::push(GstBuffer* frame)
{
    return gst_app_src_push_buffer(GST_APP_SRC(frameSource), frame);
}

void VideoPipeline::forceKeyFrame(GstClockTime pts)
{
    // The encoder keeps the request until a frame of that running time arrives, however early
    // the event overtakes the frames still queued in appsrc.
    gst_element_send_event(frameSource, gst_video_event_new_downstream_force_key_unit(pts, pts, pts, TRUE, 0));
}

void VideoPipeline::endStream(int64_t videoEndNs)
{
    if (music && videoEndNs < music->stopAt() - music->startNs()) music->stopAt(music->startNs() + videoEndNs);
    if (videoEndNs + primingNs < soundEndNs) soundEndNs = videoEndNs + primingNs;
    if (frameSource) gst_app_src_end_of_stream(GST_APP_SRC(frameSource));
    if (soundSource) gst_app_src_end_of_stream(GST_APP_SRC(soundSource));
}

std::optional<int64_t> VideoPipeline::musicEndedEarly() const
{
    if (!music || music->reachedStop()) return std::nullopt;
    return music->playedNs();
}

std::string VideoPipeline::pendingError(GstClockTime timeout)
{
    // The end is kept, not dropped with the other messages: the music alone may end before
    // anyone waits for it.
    const auto wanted = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
    for (GstMessage* message = gst_bus_timed_pop_filtered(bus, timeout, wanted); message;
         message = gst_bus_timed_pop_filtered(bus, 0, wanted)) {
        const bool error = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
        const std::string text = error ? describeError(message) : "";
        ended = ended || !error;
        gst_message_unref(message);
        if (error) return text;
    }
    return "";
}

bool VideoPipeline::waitForEnd(GstClockTime timeout, std::string& error)
{
    if (!ended) error = pendingError(timeout);
    return ended && error.empty();
}
