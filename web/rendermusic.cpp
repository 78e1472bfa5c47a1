// Renders the demo's music as the window plays it: the module decoded by GStreamer's modplug with
// the player's own settings (timeline/modplug.h), into a WAV file of its samples. The browser
// tests compare the page's music, which the page makes itself, with it sample for sample.
//
//   rendermusic MODULE OUTPUT.wav
#include <gst/gst.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "timeline/modplug.h"

namespace {

// Builds and runs filesrc ! modplug ! audioconvert ! wavenc ! filesink; returns "" or why not.
std::string render(const std::string& module, const std::string& output)
{
    GstElement* pipeline = gst_pipeline_new("rendermusic");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* modplug = gst_element_factory_make("modplug", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* encoder = gst_element_factory_make("wavenc", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    if (!pipeline || !source || !modplug || !convert || !encoder || !sink)
        return "a GStreamer element is missing (filesrc, modplug, audioconvert, wavenc, filesink)";
    g_object_set(source, "location", module.c_str(), nullptr);
    configureModplug(modplug);
    g_object_set(sink, "location", output.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, modplug, convert, encoder, sink, nullptr);
    std::string problem;
    if (!gst_element_link_many(source, modplug, convert, encoder, sink, nullptr)) problem = "the elements do not link";

    if (problem.empty() && gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        problem = "the pipeline does not start";
    if (problem.empty()) {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            problem = error->message;
            g_clear_error(&error);
        }
        gst_message_unref(message);
        gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return problem;
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: rendermusic MODULE OUTPUT.wav\n");
        return 2;
    }
    const std::string module = argv[1], output = argv[2];
    if (!std::filesystem::is_regular_file(module)) {
        std::fprintf(stderr, "rendermusic: no music module %s\n", module.c_str());
        return 1;
    }
    // Written aside and renamed: an interrupted build leaves no half a file under the name.
    const std::string partial = output + ".partial";
    const std::string problem = render(module, partial);
    std::error_code error;
    if (problem.empty()) std::filesystem::rename(partial, output, error);
    if (!problem.empty() || error) {
        std::filesystem::remove(partial, error);
        std::fprintf(stderr, "rendermusic: cannot render %s into %s: %s\n", module.c_str(), output.c_str(),
                     problem.empty() ? error.message().c_str() : problem.c_str());
        return 1;
    }
    return 0;
}
