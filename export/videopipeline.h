#pragma once
// The GStreamer pipeline that encodes and muxes one video. Frames arrive as RGB to be encoded,
// the music is decoded beside them by modplug with the player's settings:
//
//   appsrc (RGB, rows bottom-up) → videoconvert → videoflip → I420 → queue → video encoder [→ parser] ┐
//   filesrc → modplug → audioconvert → audioresample → 48 kHz stereo → audio encoder ──────────────── muxer → filesink
//
// or already encoded (the join of a chunked render), to be muxed as they are, with the sound
// encoded too (the render's music piece):
//
//   appsrc (encoded) [→ parser] ┐
//   appsrc (encoded sound) ─────── muxer → filesink
//
// or the music alone (a chunked render's music piece): the lower row of the first picture.
//
// Conversion runs on appsrc's thread, encoding on the queue's, the music and its encoder on
// modplug's. The music has no queue of its own: the muxer holds it back to the video, which
// keeps memory bounded and lets the end cut it where the video ends.
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "export/piece.h"
#include "export/videoformat.h"

class MusicStretch;
class PieceChecksum;
class PipelineWatch;

// What to write.
struct VideoSetup {
    std::string fileName;
    VideoFormat format;              // VideoFormat::forFile of the video the user named
    uint32_t width = 0, height = 0;
    int64_t lengthNs = 0;            // of the video: progress counts towards it
    std::string musicFile;           // empty: a video without sound
    int64_t musicStartNs = 0;        // where in the music the video starts
    // A piece of a chunked render, read by the join only: its record, completed with the
    // checksum of what goes into the file, is the file's comment tag; an .mp4 piece keeps its
    // index behind the data and leaves the encoder's priming to the video it is joined into.
    std::optional<Piece> piece;
    // Frames arrive already encoded with these caps (GStreamer's text form), to be muxed as
    // they are. Empty: RGB frames, encoded here.
    std::string encodedCaps;
    // The sound arrives encoded with these caps, to be muxed as it is, instead of the music.
    std::string encodedSoundCaps;
    // No picture: the file holds the music alone.
    bool soundOnly = false;
    // RGB frames encoded, then dropped, before the first kept one: a piece's first key
    // frame then gets the quality the same frame has in a whole export, whose encoder
    // has settled on the frames before it. A whole number of key-frame intervals.
    uint32_t leadInFrames = 0;
    std::string progressVerb = "Rendering";
    // The element that writes the file: a file sink (tests bring a slow or failing one).
    std::string fileSink = "filesink";
    // How long the pipeline may take neither a frame nor a byte before the writer gives up.
    std::chrono::seconds stallLimit{300};

    // An MP4 video (not a piece) has its index in front, for players on the web; its data waits
    // in a file beside it until the end.
    bool needsDataFile() const { return format.muxer == "mp4mux" && !piece; }
    bool hasSound() const { return !musicFile.empty() || !encodedSoundCaps.empty(); }
    // Whether the container must be told of the encoder's priming once the file is closed.
    bool signalsPriming() const { return format.soundPriming > 0 && !piece && hasSound(); }
};

class VideoPipeline {
public:
    // Builds the pipeline of `setup` writing into `location` (and an MP4's data into
    // `dataLocation`), its flow counted by `watch`. Throws FatalError naming the video when an
    // element is missing or two cannot be linked.
    VideoPipeline(const VideoSetup& setup, const std::string& location, const std::string& dataLocation,
                  PipelineWatch& watch);
    // Stops the pipeline.
    ~VideoPipeline();
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    // Starts it; returns why it did not, or an empty text.
    std::string start();
    // Stops it: the file sink closes the file on the way.
    void stop();

    // Frames handed over that the encoder has not taken yet.
    uint64_t framesWaiting();
    // Hands a frame (stamped by the caller) over; the pipeline takes the buffer.
    GstFlowReturn push(GstBuffer* frame);
    // Makes the raw frame stamped `pts`, handed over next, a key frame.
    void forceKeyFrame(GstClockTime pts);
    // Hands a piece of encoded sound (stamped by the caller) over; the pipeline takes the buffer.
    GstFlowReturn pushSound(GstBuffer* sound);
    // Tags for the encoded sound, ahead of the next piece of it; the pipeline takes the list.
    void tagSound(GstTagList* tags);
    // No frame nor sound after those handed over; the music is cut at `videoEndNs` when it
    // would go on.
    void endStream(int64_t videoEndNs);
    // When the music ended before the video did (a module cut short or damaged, which modplug
    // plays without a word): how far it came, in ns of the video.
    std::optional<int64_t> musicEndedEarly() const;
    // The first error on the bus as text, or empty; waits up to `timeout` for one.
    std::string pendingError(GstClockTime timeout);
    // Waits up to `timeout` for the end of the file or an error. Returns whether the file is
    // complete; `error` holds the error, if one came.
    bool waitForEnd(GstClockTime timeout, std::string& error);

    // Where an encoded frame's times start: decoding times may lie before their pictures.
    static constexpr GstClockTime ENCODED_START = 3600 * GST_SECOND;

private:
    void build(const VideoSetup& setup, const std::string& location, const std::string& dataLocation,
               PipelineWatch& watch);
    GstElement* videoFromRaw(const VideoSetup& setup);
    GstElement* videoFromEncoded(const VideoSetup& setup, GstElement* muxer);
    // Caps in text as the muxer's `pads` take them. Throws FatalError for unreadable ones.
    GstCaps* encodedCaps(const std::string& text, GstElement* muxer, const char* pads);
    // The music encoded here; returns the encoder.
    GstElement* addMusic(const VideoSetup& setup, GstElement* muxer);
    void addEncodedSound(const VideoSetup& setup, GstElement* muxer);
    // Watches what `out` hands the muxer: the sound ends where the picture does (its priming
    // aside), and a piece's one stream goes into its checksum.
    void watchMuxerInput(const VideoSetup& setup, GstElement* out, bool sound);
    GstElement* add(const std::string& factory, const char* name);
    void link(GstElement* a, GstElement* b);

    std::string fileName;   // for messages
    GstElement* pipeline = nullptr;
    GstElement* frameSource = nullptr;   // none for the music alone
    GstElement* soundSource = nullptr;   // with encoded sound
    GstBus* bus = nullptr;
    std::unique_ptr<MusicStretch> music;   // its address is a probe's user data
    GstClockTime leadInEnd = 0;            // a probe's user data
    // Where the sound's packets end, in their own time (an encoder's priming comes first).
    std::atomic<int64_t> soundEndNs{0};
    int64_t primingNs = 0;
    // A piece's record and the checksum of what goes into it, completed at its end.
    std::optional<Piece> piece;
    std::unique_ptr<PieceChecksum> checksum;
    GstElement* muxer = nullptr;
    bool ended = false;                    // the end of the file came
};
