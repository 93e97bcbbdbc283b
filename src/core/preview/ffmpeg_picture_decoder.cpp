// The preview's decoder on FFmpeg's libavcodec: the pictures a decode plan feeds, one packet per
// frame, each tagged with its frame's list index so the wanted one is known when it comes out.
#include <algorithm>
#include <string>
#include <vector>

#include "preview/decode_plan.h"
#include "preview/ffmpeg_handles.h"
#include "preview/picture_decoder.h"
#include "preview/picture_units.h"
#include "preview/preview_error.h"
#include "preview/rgb_convert.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace velmora {
namespace {

// Turns a negative libav error code into the library's message text. The buffer starts zeroed and
// av_strerror writes into at most its size, so a string is returned even when no message is found.
std::string ErrorText(int Code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(Code, text, sizeof text);
    return text;
}

// Returns an opened MPEG-2 decoder context, or throws EPreviewError naming the failing step.
// Setting the log level affects all of libav in this process, not just this context.
TCodecContext OpenDecoder() {
    // The decoder's own log lines would clutter a terminal; its failures come back as messages.
    av_log_set_level(AV_LOG_QUIET);
    // The MPEG-2 decoder reads MPEG-1 video as well.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    if (codec == nullptr) {
        throw EPreviewError("This build of libavcodec has no MPEG-2 video decoder.");
    }
    TCodecContext context(avcodec_alloc_context3(codec));
    if (!context) {
        throw EPreviewError("Can not start the video decoder: out of memory.");
    }
    context->thread_type = FF_THREAD_SLICE;
    // A thread count of 0 lets libavcodec choose how many threads decode the slices of a picture.
    context->thread_count = 0;
    if (const int error = avcodec_open2(context.get(), codec, nullptr); error < 0) {
        throw EPreviewError("Can not start the video decoder: " + ErrorText(error));
    }
    return context;
}

// Decodes a single picture per DecodePicture call. It finds the frame units of the picture and its
// references in FStream, feeds them to a new decoder, and returns the output frame whose tag
// matches the wanted entry.
class TFfmpegPictureDecoder : public IPictureDecoder {
  public:
    explicit TFfmpegPictureDecoder(IElementaryStreamReader& Stream) : FStream(Stream) {}

    // Each call opens its own decoder, so no state carries over from an earlier picture. The plan
    // decides which frames are fed and which tag is kept.
    TRgbImage DecodePicture(const THeaderList& Headers, int64_t Index) override {
        const TDecodePlan plan = PlanPictureDecode(Headers, Index);
        const std::vector<TFrameUnit> units = FindFrameUnits(FStream, plan);
        TCodecContext context = OpenDecoder();
        const TPacket packet(av_packet_alloc());
        TFrame frame(av_frame_alloc());
        if (!packet || !frame) {
            throw EPreviewError("Can not decode the picture: out of memory.");
        }
        // The tag of the frame to keep, no frame yet, and -1 while no damage has been seen.
        TDecoded decoded{plan.FrameEntry, {}, -1};
        for (const TFrameUnit& unit : units) {
            const std::vector<uint8_t> bytes = ReadFrameUnit(FStream, unit);
            // av_new_packet allocates the payload together with libavcodec's input padding, and
            // the unit's bytes are copied into it afterwards.
            if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
                throw EPreviewError("Can not decode the picture: out of memory.");
            }
            std::copy(bytes.begin(), bytes.end(), packet->data);
            // The pts travels with the picture through the decoder's reordering. A frame that
            // comes out later, such as a reference held back behind B frames, still carries its
            // own frame entry.
            packet->pts = unit.FrameEntry;
            const int error = avcodec_send_packet(context.get(), packet.get());
            // The buffer is released right after sending, so the same packet can be refilled for
            // the next unit.
            av_packet_unref(packet.get());
            if (error < 0) {
                throw EPreviewError(Which(unit, plan) + " can not be decoded: " + ErrorText(error) + ".");
            }
            // Draining after each send keeps the decoder able to accept the next packet.
            Receive(*context, frame, decoded);
        }
        // A null packet starts the flush: the decoder releases the frames it still holds, and the
        // following Receive collects them until EOF.
        if (const int error = avcodec_send_packet(context.get(), nullptr); error < 0) {
            throw EPreviewError("Can not decode the picture: " + ErrorText(error) + ".");
        }
        Receive(*context, frame, decoded);
        // Every fed picture is the wanted one or a reference it depends on.
        for (const TFrameUnit& unit : units) {
            // Only the first damaged tag is recorded, and it counts only when it belongs to a fed
            // unit.
            if (unit.FrameEntry == decoded.FirstDamaged) {
                throw EPreviewError(Which(unit, plan) +
                                    " is damaged: the decoder could only conceal its errors.");
            }
        }
        if (!decoded.Wanted) {
            throw EPreviewError("The decoder gave no picture for it: a picture it depends on is missing.");
        }
        return FrameToRgb(*decoded.Wanted);
    }

  private:
    // Output state shared by all calls to Receive within one DecodePicture.
    struct TDecoded {
        int64_t WantedEntry;
        TFrame Wanted;
        int64_t FirstDamaged;  // tag of the first frame that came out with concealed errors, or -1
    };

    // Builds the subject of an error message from the unit's position. Any picture other than the
    // wanted one is marked as a reference.
    static std::string Which(const TFrameUnit& Unit, const TDecodePlan& Plan) {
        const std::string picture = "The picture at position " + std::to_string(Unit.Position);
        return Unit.FrameEntry == Plan.FrameEntry ? picture : picture + ", which this one depends on,";
    }

    // Takes every frame the decoder has ready, keeping the wanted one and noting damage.
    static void Receive(AVCodecContext& Context, TFrame& Frame, TDecoded& Decoded) {
        // Loops until the decoder wants more input (EAGAIN) or is fully flushed (EOF). Any other
        // negative code throws.
        for (;;) {
            const int error = avcodec_receive_frame(&Context, Frame.get());
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
                return;
            }
            if (error < 0) {
                throw EPreviewError("Can not decode the picture: " + ErrorText(error) + ".");
            }
            // Either the decode error flags or the corrupt flag marks a frame whose errors were
            // concealed.
            if (Decoded.FirstDamaged < 0 &&
                (Frame->decode_error_flags != 0 || (Frame->flags & AV_FRAME_FLAG_CORRUPT) != 0)) {
                Decoded.FirstDamaged = Frame->pts;
            }
            // The kept frame is moved out, and Frame gets a newly allocated frame so the next
            // receive has a target. Any other frame is unreferenced so its buffers can be reused.
            if (Frame->pts == Decoded.WantedEntry) {
                Decoded.Wanted = std::move(Frame);
                Frame.reset(av_frame_alloc());
                if (!Frame) {
                    throw EPreviewError("Can not decode the picture: out of memory.");
                }
            } else {
                av_frame_unref(Frame.get());
            }
        }
    }

    // Held by reference, so the stream must outlive the decoder.
    IElementaryStreamReader& FStream;
};

}  // namespace

// The returned decoder refers to Stream, which must outlive it.
std::unique_ptr<IPictureDecoder> MakePictureDecoder(IElementaryStreamReader& Stream) {
    return std::make_unique<TFfmpegPictureDecoder>(Stream);
}

}  // namespace velmora
