/*
 * Builds a filesrc-to-demuxer pipeline with a fakesink for each stream, whose pad probes record
 * segments and packet times while dropping the packets. The constructor runs it to its end, an
 * error or a signal, then copies the records out for differences to compare with what was asked.
 */
#include "export/readback.h"

#include <algorithm>
#include <cstdio>

#include "app/interrupt.h"

namespace {

// One millisecond either way: the tolerance every time check in differences allows.
constexpr int64_t SLACK_NS = GST_MSECOND;

std::string seconds(int64_t ns)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", double(ns) / 1e9);
    return text;
}

GstPadProbeReturn onEvent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    auto& stream = *static_cast<std::pair<ReadBack::Stream, GstSegment>*>(data);
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    // Each new segment replaces the stored one, so onPacket clips later packets with the latest.
    gst_segment_copy_into(segment, &stream.second);
    // What the file states: the demuxer may revise it with what it meets on the way.
    if (stream.first.statedNs < 0 && GST_CLOCK_TIME_IS_VALID(segment->duration))
        stream.first.statedNs = int64_t(segment->duration);
    return GST_PAD_PROBE_OK;
}

// Each packet's time inside the segment, in running time: what a player presents of it.
GstPadProbeReturn onPacket(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& [stream, segment] = *static_cast<std::pair<ReadBack::Stream, GstSegment>*>(data);
    GstBuffer* packet = GST_PAD_PROBE_INFO_BUFFER(info);
    // Codec headers (FLAC's) come without a time: they are no frame and no sound.
    if (!GST_BUFFER_PTS_IS_VALID(packet)) return GST_PAD_PROBE_DROP;
    ++stream.packets;
    const guint64 start = GST_BUFFER_PTS(packet);
    // A packet without a duration spans no time: it moves startNs or endNs only as a point.
    const guint64 length = GST_BUFFER_DURATION_IS_VALID(packet) ? GST_BUFFER_DURATION(packet) : 0;
    // Overwritten on every packet, so it ends as the duration of the last one read.
    stream.lastPacketNs = int64_t(length);
    guint64 from = 0, to = 0;
    auto running = [&](guint64 t) { return int64_t(gst_segment_to_running_time(&segment, GST_FORMAT_TIME, t)); };
    // Only the part inside the segment counts, and a packet wholly outside it is counted but adds
    // no time: with a segment from 1 s, rate 1 and base 0, a packet at 980 ms lasting 40 ms clips
    // to 1000-1020 ms, running time 0-20 ms.
    if (segment.format == GST_FORMAT_TIME && gst_segment_clip(&segment, GST_FORMAT_TIME, start, start + length, &from, &to)) {
        stream.startNs = std::min(stream.startNs, running(from));
        stream.endNs = std::max(stream.endNs, running(to));
    }
    if (GST_CLOCK_TIME_IS_VALID(segment.stop)) stream.segmentEndNs = running(segment.stop);
    // Dropped here, the packet never reaches the fakesink; only events, the end of stream among
    // them, go on.
    return GST_PAD_PROBE_DROP;
}

} // namespace

ReadBack::ReadBack(const std::string& path, const VideoFormat& format)
{
    GstElement* pipeline = gst_pipeline_new("velmo-read-back");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* demuxer = gst_element_factory_make(format.demuxer.c_str(), nullptr);
    // No pads will appear, so streams stays empty and differences reports this error first.
    if (!demuxer) {
        gst_object_unref(source);
        gst_object_unref(pipeline);
        error = "GStreamer's " + format.demuxer + " is missing";
        return;
    }
    g_object_set(source, "location", path.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, demuxer, nullptr);
    // The demuxer has no source pads yet; each stream is linked in pad-added as the demuxer finds
    // it.
    gst_element_link(source, demuxer);

    // Each stream with its segment, counted on the streaming thread, read here once it stopped.
    // The packets are dropped where they are counted; a sink for each stream ends the reading.
    std::deque<std::pair<Stream, GstSegment>> found;
    struct Context {
        GstElement* pipeline;
        std::deque<std::pair<Stream, GstSegment>>* found;
    } context{pipeline, &found};
    g_signal_connect(demuxer, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
        auto& c = *static_cast<Context*>(data);
        // A deque keeps the addresses of earlier records when it grows, and the probes below hold
        // them; a vector could move them.
        c.found->emplace_back();
        auto& stream = c.found->back();
        gst_segment_init(&stream.second, GST_FORMAT_UNDEFINED);
        gchar* name = gst_pad_get_name(pad);
        stream.first.picture = g_str_has_prefix(name, "video");
        g_free(name);
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onEvent, &stream, nullptr);
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onPacket, &stream, nullptr);
        GstElement* end = gst_element_factory_make("fakesink", nullptr);
        // Without sync the file is read as fast as the sink takes it, not in real time.
        g_object_set(end, "sync", FALSE, nullptr);
        gst_bin_add(GST_BIN(c.pipeline), end);
        gst_element_sync_state_with_parent(end);
        GstPad* in = gst_element_get_static_pad(end, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }), &context);

    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (;;) {
        // The 50 ms timeout lets a signal be noticed between messages; end of stream comes once
        // every sink has its end.
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message) {
            if ((stopped = interruptSignal() != 0)) break;
            continue;
        }
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* e = nullptr;
            gst_message_parse_error(message, &e, nullptr);
            error = e ? e->message : "unknown error";
            g_clear_error(&e);
        }
        gst_message_unref(message);
        break;
    }
    // Stopping the pipeline stops the streaming threads, so found is read below without the probes
    // writing to it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    for (auto& [stream, segment] : found) {
        streams.push_back(stream);
        // The longest duration any stream states; it stays -1 when none states one.
        durationNs = std::max(durationNs, stream.statedNs);
    }
}

std::string ReadBack::differences(const Asked& asked) const
{
    if (!error.empty()) return "it cannot be read to its end (" + error + ")";
    const Stream* picture = nullptr;
    const Stream* sound = nullptr;
    int pictures = 0, sounds = 0;
    // Once the counts pass the check below, each pointer names the only stream of its kind.
    for (const Stream& s : streams) {
        (s.picture ? pictures : sounds) += 1;
        (s.picture ? picture : sound) = &s;
    }
    auto count = [](int n, const char* what) {
        return (n == 0 ? std::string("no ") : std::to_string(n) + " ") + what + (n == 1 ? " stream" : " streams");
    };
    // A zero asked value means the stream must be absent; otherwise exactly one is expected.
    const int picturesAsked = asked.frames ? 1 : 0, soundsAsked = asked.soundNs ? 1 : 0;
    if (pictures != picturesAsked || sounds != soundsAsked)
        return "it holds " + count(pictures, "picture") + " and " + count(sounds, "sound") + ", not " +
               count(picturesAsked, "picture") + " and " + count(soundsAsked, "sound");

    auto near = [](int64_t a, int64_t b) { return a - b <= SLACK_NS && b - a <= SLACK_NS; };
    int64_t start = 0, end = 0;
    if (picture) {
        if (picture->packets != asked.frames)
            return "it holds " + std::to_string(picture->packets) + " frames, not " + std::to_string(asked.frames);
        // The span from the first frame's start to the last one's end is checked, not each frame:
        // 100 frames must span 4 s.
        const int64_t length = int64_t(asked.frames) * 40 * GST_MSECOND;
        if (!near(picture->endNs - picture->startNs, length))
            return "its frames last " + seconds(picture->endNs - picture->startNs) + ", not " + seconds(length);
        start = picture->startNs;
        end = picture->endNs;
    }
    if (sound) {
        if (sound->packets == 0) return "its sound stream is empty";
        int64_t soundEnd = sound->endNs;
        // qtdemux (1.22) leaves out a last packet that runs past the end of the edit list, as
        // it does in ffmpeg's files: the sound goes on to that end.
        if (sound->segmentEndNs > soundEnd && sound->segmentEndNs - soundEnd <= sound->lastPacketNs)
            soundEnd = sound->segmentEndNs;
        if (picture && !near(sound->startNs, start))
            return "its sound starts at " + seconds(sound->startNs) + ", its picture at " + seconds(start);
        // Measured from the sound's own start, which the check above has already held to the
        // picture's.
        if (!near(soundEnd - sound->startNs, asked.soundNs))
            return "its sound lasts " + seconds(soundEnd - sound->startNs) + ", not " + seconds(asked.soundNs);
        if (!picture) start = sound->startNs;
        end = std::max(end, soundEnd);
    }
    // Compared with the span from the picture's start (the sound's, without a picture) to the
    // latest end; skipped when the file states no duration.
    if (durationNs >= 0 && !near(durationNs, end - start))
        return "it says it lasts " + seconds(durationNs) + ", but its streams last " + seconds(end - start);
    return "";
}
