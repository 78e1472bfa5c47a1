/*
 * Probes on the streaming threads update the atomic Flow, and the writer's thread polls it through
 * stalled and the getters.
 */
#include "export/pipelinewatch.h"

void PipelineWatch::watchFrames(GstPad* pad)
{
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      onFrame, &flow, nullptr);
}

void PipelineWatch::watchFile(GstPad* pad)
{
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      onBytes, &flow, nullptr);
}

GstPadProbeReturn PipelineWatch::onFrame(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    Flow& f = *static_cast<Flow*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) ++f.frames;
    else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) f.videoEnded = true;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn PipelineWatch::onBytes(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    Flow& f = *static_cast<Flow*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        const gsize size = gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
        f.bytes += size;
        // A byte segment moves the position, so a seek back to rewrite a size raises bytes but not
        // end: after 1000 bytes, a seek to 8 and 4 more bytes, end stays 1000.
        const uint64_t end = f.position += size;
        if (end > f.end) f.end = end;
    } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT) {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(GST_PAD_PROBE_INFO_EVENT(info), &segment);
        if (segment->format == GST_FORMAT_BYTES) f.position = segment->start;
    }
    return GST_PAD_PROBE_OK;
}

bool PipelineWatch::stalled(uint64_t elsewhere)
{
    // The three counters are summed, so growth in any of them counts as movement; startWaiting's
    // all-ones mark differs from the sums reached, so the first call after it restarts the timer.
    const uint64_t now = flow.frames + flow.bytes + elsewhere;
    const auto time = std::chrono::steady_clock::now();
    if (now != mark) {
        mark = now;
        since = time;
        return false;
    }
    // since is reset only when the sum changes.
    return time - since > limit;
}
