// Builds header tree pages: one node per header-list entry, its fields as child lines.
#include "present/tree_page.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/header_kinds.h"
#include "analysis/records.h"
#include "text/value_tables.h"

namespace velmora {
namespace {

// Keeps the sink's drawing locked for the build, also when adding a node throws.
class TUpdateLock {
  public:
    // The constructor begins the update and the destructor ends it, so the pair stays balanced on
    // exceptions; copying is deleted so EndUpdate runs once per BeginUpdate.
    explicit TUpdateLock(ITreeSink& tree) : FTree(tree) { FTree.BeginUpdate(); }
    ~TUpdateLock() { FTree.EndUpdate(); }
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

  private:
    ITreeSink& FTree;
};

// uint8_t and other small field types promote to int in std::to_string, so they print as digits
// rather than characters.
template <class T>
std::string Num(T value) {
    return std::to_string(value);
}

// A code followed by its text: "3  ( 16 : 9 )" with gap "  ", "1 ( 4:2:0 )" with gap " ".
std::string CodeAndText(uint32_t code, const std::string& gap, const std::string& text) {
    return Num(code) + gap + "( " + text + " )";
}

bool IsStreamIdKind(int32_t kind) {
    // Non-video start codes whose value is none of the record kinds. 0xCA is no record kind
    // either, so it is shown like its audio stream neighbours rather than dropped.
    return (kind >= 0xB9 && kind <= 0xC1) || kind == 0xCA || (kind >= 0xCC && kind <= 0xD0) ||
           (kind >= 0xD2 && kind <= 0xFF);
}

std::string StreamIdCaption(int32_t kind) {
    // Three bytes hold two hex digits and the terminator; masking to the low byte keeps the number
    // at two digits, e.g. 0xBD gives "Stream ID: BD - " followed by StreamIdName's text.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(kind) & 0xFF);
    return "Stream ID: " + std::string(hex) + " - " + StreamIdName(kind);
}

class TPageBuilder {
  public:
    // lastPictureNode refers to the caller's variable, so the page's last picture node remains
    // known after the builder is gone.
    TPageBuilder(ITreeSink& tree, IProgressSink* progress, TTreeNodeId& lastPictureNode)
        : FTree(tree), FProgress(progress), FLastPictureNode(lastPictureNode) {}

    // Each entry adds at most one node under the root or a picture, plus its field lines;
    // firstOfPage only changes the picture coding extension case.
    void AddEntry(const THeaderRecord& entry, bool firstOfPage) {
        switch (entry.Kind) {
            case kind::SequenceHeader:
                AddSequenceHeader(entry);
                break;
            case kind::SequenceExtension:
                AddSequenceExtension(entry);
                break;
            case kind::SequenceDisplayExtension:
                AddSequenceDisplayExtension(entry);
                break;
            case kind::SequenceScalableExtension:
                // These extensions are shown by caption only, with no field lines.
                Top(entry, "Sequence scalable extension", treeimage::Extension);
                break;
            case kind::QuantMatrixExtension:
                Top(entry, "Quant matrix extension", treeimage::Extension);
                break;
            case kind::PictureDisplayExtension:
                Top(entry, "Picture display extension", treeimage::Extension);
                break;
            case kind::PictureSpatialScalableExtension:
                Top(entry, "Spatial scalable extension", treeimage::Extension);
                break;
            case kind::PictureTemporalScalableExtension:
                Top(entry, "Picture temporal scalable extension", treeimage::Extension);
                break;
            case kind::GopHeader:
                AddGopHeader(entry);
                break;
            case kind::PictureHeader:
                AddPictureHeader(entry);
                break;
            case kind::PictureCodingExtension:
                // At the top of a page the entry belongs to the picture that ends the page before.
                if (!firstOfPage) {
                    AddCodingExtension(entry);
                }
                break;
            case kind::SequenceEnd:
                // A sequence end's record is read as one int32_t and shown in the caption.
                Top(entry, "Sequence END ( " + Num(entry.As<int32_t>()) + " )", treeimage::Line);
                break;
            case kind::FileEnd:
                Top(entry, "FILE END", treeimage::Line);
                break;
            case kind::UserData:
                Top(entry, "User Data", treeimage::UserData);
                break;
            case kind::PictureData:
                // Picture data entries use the IFrame image whatever the picture's type.
                Top(entry, "Picture data", treeimage::IFrame);
                break;
            // A kind that is neither a record kind nor a stream id adds no node, so a page can
            // show fewer nodes than entries.
            default:
                if (IsStreamIdKind(entry.Kind)) {
                    // Stream id entries get a caption with the two-digit hex code and no field
                    // lines.
                    Top(entry, StreamIdCaption(entry.Kind), treeimage::StreamId);
                }
                break;
        }
    }

  private:
    // Top-level nodes carry the entry's list index, narrowed to int32_t, as data while field lines
    // carry none; only these nodes and coding extensions are tied to a list entry.
    TTreeNodeId Top(const THeaderRecord& entry, const std::string& caption, int image) {
        return FTree.AddNode(kTreeRoot, caption, image, static_cast<int32_t>(entry.Index));
    }
    // Field lines default to the plain line image; the time code lines of a GOP pass their own.
    void Line(TTreeNodeId parent, const std::string& text, int image = treeimage::Line) {
        FTree.AddNode(parent, text, image, std::nullopt);
    }

    void AddSequenceHeader(const THeaderRecord& entry) {
        const auto r = entry.As<TSequenceHeaderRecord>();
        const TTreeNodeId node =
            Top(entry, "Sequence header ( " + Num(r.Ordinal) + " )", treeimage::SequenceHeader);
        // Each Line call adds a child in call order, so the order of these calls is the order
        // shown.
        Line(node, "Sequence Header Code: " + Num(r.StartCode));
        Line(node, "Horizontal Size: " + Num(r.horizontal_size_value));
        Line(node, "Vertical Size: " + Num(r.vertical_size_value));
        // Codes with a table text use CodeAndText with two blanks here and one blank in the
        // extension nodes.
        Line(node, "Aspect Ratio Code: " + CodeAndText(r.aspect_ratio_information, "  ",
                                                       AspectRatioText(r.aspect_ratio_information)));
        Line(node,
             "Frame Rate Code: " + CodeAndText(r.frame_rate_code, "  ", FrameRateText(r.frame_rate_code)));
        Line(node, "Bit Rate Value: " + Num(r.bit_rate_value));
        Line(node, "Marker Bit: " + Num(r.marker_bit));
        Line(node, "\"Video Buffering Verifier\" Buffer Size Value: " + Num(r.vbv_buffer_size_value));
        Line(node, "Constrained Parameters Flag: " + Num(r.constrained_parameters_flag));
        // The two load flags are shown as yes/no text through YesNoText, unlike the numeric flags
        // above.
        Line(node, "Load Intra Quantiser Matrix: " + YesNoText(r.load_intra_quantiser_matrix != 0));
        Line(node, "Load Non Intra Quantiser Matrix: " + YesNoText(r.load_non_intra_quantiser_matrix != 0));
    }

    void AddSequenceExtension(const THeaderRecord& entry) {
        const auto r = entry.As<TSequenceExtensionRecord>();
        // Sequence extension lines print raw values, except the chroma format, which adds its
        // table text.
        const TTreeNodeId node = Top(entry, "Sequence extension", treeimage::Extension);
        Line(node, "Extension Start Code Identifier: " + Num(r.extension_start_code_identifier));
        Line(node, "Profile and Level Indication: " + Num(r.profile_and_level_indication));
        Line(node, "Progressive Sequence: " + Num(r.progressive_sequence));
        Line(node,
             "Chroma Format: " + CodeAndText(r.chroma_format, " ", ChromaFormatText(r.chroma_format)) + " ");
        Line(node, "Horizontal Size Extension: " + Num(r.horizontal_size_extension));
        Line(node, "Vertical Size Extension: " + Num(r.vertical_size_extension));
        Line(node, "Bit Rate Extension: " + Num(r.bit_rate_extension));
        Line(node, "Marker Bit: " + Num(r.marker_bit));
        Line(node, "Vbv Buffer Size Extension: " + Num(r.vbv_buffer_size_extension));
        Line(node, "Low Delay: " + Num(r.low_delay));
        Line(node, "Frame Rate Extension N: " + Num(r.frame_rate_extension_n));
        Line(node, "Frame Rate Extension D: " + Num(r.frame_rate_extension_d));
    }

    void AddSequenceDisplayExtension(const THeaderRecord& entry) {
        const auto r = entry.As<TSequenceDisplayExtensionRecord>();
        const TTreeNodeId node = Top(entry, "Sequence display extension", treeimage::Extension);
        Line(node, "Extension Start Code Identifier: " + Num(r.extension_start_code_identifier));
        Line(node, "Video Format: " + Num(r.video_format));
        // The three colour lines appear only when colour_description is set, so the node has 4 or
        // 7 child lines.
        if (r.colour_description != 0) {
            Line(node, "Colour primaries: " + Num(r.colour_primaries));
            Line(node, "Transfer characteristics: " + Num(r.transfer_characteristics));
            Line(node, "Matrix coefficients: " + Num(r.matrix_coefficients));
        }
        Line(node, "Display horizontal size: " + Num(r.display_horizontal_size));
        Line(node, "Display vertical size: " + Num(r.display_vertical_size));
    }

    void AddGopHeader(const THeaderRecord& entry) {
        const auto r = entry.As<TGopHeaderRecord>();
        const TTreeNodeId node =
            Top(entry, "Group of pictures header ( " + Num(r.gop_number) + " )", treeimage::GopHeader);
        Line(node, "Group Start Code: " + Num(r.start_code));
        // The drop frame flag is shown as text; closed_gop and broken_link below stay numeric.
        Line(node, "Drop Frame Flag: " + YesNoText(r.drop_frame_flag != 0));
        Line(node, "Time Code Hours: " + Num(r.time_code_hours), treeimage::TimeCode);
        Line(node, "Time Code Minutes: " + Num(r.time_code_minutes), treeimage::TimeCode);
        Line(node, "Marker Bit: " + Num(r.marker_bit));
        Line(node, "Time Code Seconds: " + Num(r.time_code_seconds), treeimage::TimeCode);
        Line(node, "Time Code Pictures: " + Num(r.time_code_pictures), treeimage::TimeCode);
        Line(node, "Closed Gop: " + Num(r.closed_gop));
        Line(node, "Broken Link: " + Num(r.broken_link));
        // The progress bar, whose maximum BuildTreePage set to GopCount, moves to this GOP's
        // number, so it advances only on GOP headers.
        if (FProgress != nullptr) {
            FProgress->SetPosition(r.gop_number);
        }
    }

    // Coding types 1, 2 and 3 get the I, P and B images; any other value still gets a node, with
    // the None image.
    static int PictureImage(int32_t picture_coding_type) {
        switch (picture_coding_type) {
            case 1:
                return treeimage::IFrame;
            case 2:
                return treeimage::PFrame;
            case 3:
                return treeimage::BFrame;
            default:
                return treeimage::None;
        }
    }

    void AddPictureHeader(const THeaderRecord& entry) {
        const auto r = entry.As<TPictureHeaderRecord>();
        // The caption is the picture type caption, the same text the picture facts show.
        const TTreeNodeId node = Top(entry, PictureTypeCaption(static_cast<uint32_t>(r.picture_coding_type)),
                                     PictureImage(r.picture_coding_type));
        // Remembered before the field lines so later coding extensions of the page hang under this
        // picture.
        FLastPictureNode = node;
        Line(node, "Temporal Reference: " + Num(r.temporal_reference));
        Line(node, "VBV Delay: " + Num(r.vbv_delay));
        Line(node, "Full Pel Forward Vector: " + Num(r.full_pel_forward_vector));
        Line(node, "Forward F Code: " + Num(r.forward_f_code));
        Line(node, "Full Pel Backward Vector: " + Num(r.full_pel_backward_vector));
        Line(node, "Backward F Code: " + Num(r.backward_f_code));
        Line(node, "Extra Bit Picture: " + Num(r.extra_bit_picture));
        Line(node, "Extra Information Picture: " + Num(r.extra_information_picture));
        Line(node, "Display Order: " + Num(r.display_index));
        Line(node, "File position: " + Num(r.file_position));
    }

    // Hangs under the last picture of the page. Before any picture of the page (only a stray
    // non-video 0xC9 code of an extended list gets here) it becomes a top-level node, so that the
    // entry is still shown.
    void AddCodingExtension(const THeaderRecord& entry) {
        const auto r = entry.As<TPictureCodingExtensionRecord>();
        // Unlike field lines, this node keeps the entry's index as data.
        const TTreeNodeId node = FTree.AddNode(FLastPictureNode, "Coding extension",
                                               treeimage::CodingExtension, static_cast<int32_t>(entry.Index));
        Line(node, "Intra DC Precision: " + CodeAndText(static_cast<uint32_t>(r.intra_dc_precision), " ",
                                                        IntraDcPrecisionText(r.intra_dc_precision)));
        // Intra DC precision and picture structure add their table texts; the remaining flags
        // print as numbers.
        Line(node, "Picture Structure: " + CodeAndText(static_cast<uint32_t>(r.picture_structure), " ",
                                                       PictureStructureText(r.picture_structure)));
        Line(node, "Top Field First: " + Num(r.top_field_first));
        Line(node, "Frame Pred Frame DCT: " + Num(r.frame_pred_frame_dct));
        Line(node, "Concealment Motion Vectors: " + Num(r.concealment_motion_vectors));
        Line(node, "Q-Scale Type: " + Num(r.q_scale_type));
        Line(node, "Intra VLC Format: " + Num(r.intra_vlc_format));
        Line(node, "Alternate Scan: " + Num(r.alternate_scan));
        Line(node, "Repeat First Field: " + Num(r.repeat_first_field));
        Line(node, "Chroma 420 Type: " + Num(r.chroma_420_type));
        Line(node, "Progressive Frame: " + Num(r.progressive_frame));
        Line(node, "Composite Display Flag: " + Num(r.composite_display_flag));
        Line(node, "V-Axis: " + Num(r.v_axis));
        Line(node, "Field Sequence: " + Num(r.field_sequence));
        Line(node, "Sub Carrier: " + Num(r.sub_carrier));
        Line(node, "Burst Amplitude: " + Num(r.burst_amplitude));
        Line(node, "Sub Carrier Phase: " + Num(r.sub_carrier_phase));
    }

    ITreeSink& FTree;
    IProgressSink* FProgress;
    // A reference member, so the builder must not outlive the caller's TTreeNodeId.
    TTreeNodeId& FLastPictureNode;
};

}  // namespace

void BuildTreePage(const THeaderList& Headers, int64_t FirstEntry, int64_t EntryCount, ITreeSink& Tree,
                   IProgressSink* Progress, int64_t GopCount, TTreeNodeId& LastPictureNode) {
    // Locked first, so the progress reset and any early return also happen between BeginUpdate and
    // EndUpdate.
    TUpdateLock lock(Tree);
    // Reset for every page so a coding extension before the page's first picture cannot hang under
    // a node from an earlier page.
    LastPictureNode = kTreeRoot;
    if (Progress != nullptr) {
        Progress->SetMin(0);
        Progress->SetMax(GopCount);
        Progress->SetPosition(0);
    }
    // Entries are numbered from 1; the page is clipped to the list without overflowing.
    const int64_t first = std::max<int64_t>(FirstEntry, 1);
    // An empty or out-of-range page adds no nodes but still resets the progress to 0.
    if (EntryCount <= 0 || first > Headers.size()) {
        return;
    }
    // Comparing EntryCount with the room left avoids computing first + EntryCount; e.g. with 100
    // entries, first 91 and EntryCount 20, 20 > 9 so the page ends at 100, while first 1 and
    // EntryCount 50 end at 50.
    const int64_t pageEnd = EntryCount > Headers.size() - first ? Headers.size() : first - 1 + EntryCount;
    TPageBuilder builder(Tree, Progress, LastPictureNode);
    for (int64_t n = first; n <= pageEnd; ++n) {
        // n is 1-based and runs up to pageEnd inclusive, so the entry read is Headers[n - 1].
        builder.AddEntry(Headers[n - 1], n == first);
    }
}

}  // namespace velmora
