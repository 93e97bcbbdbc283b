// Parsers of the sequence header, the sequence extension and the extensions handed over by the
// extension dispatcher. Each overwrites only the fields the stream carries this time.
#include "analysis/header_kinds.h"
#include "analysis/m2v_stream.h"

namespace velmora {

namespace {

// Fills all 64 entries from 8-bit reads, in array order. The caller reads the load flag first and
// calls this only when that flag is 1.
void ReadMatrix(TFileBitStream& reader, uint8_t (&matrix)[64]) {
    for (uint8_t& value : matrix) {
        value = static_cast<uint8_t>(reader.ReadBits(8));
    }
}

}  // namespace

void TM2VStream::ParseSequenceHeader() {
    TFileBitStream& r = *FReader;
    TSequenceHeaderRecord& h = FSequenceHeader;
    ++FSummary.FSequenceHeaderCount;
    // The reader has passed the start-code prefix but not the code byte read next, so stepping
    // three back marks where the header starts.
    FSequenceHeaderPos = r.Position() - 3;
    h.StartCode = r.ReadBits(8);
    FLastStartCode = static_cast<int32_t>(h.StartCode);
    h.horizontal_size_value = r.ReadBits(12);
    h.vertical_size_value = r.ReadBits(12);
    // The reference width follows the coded width only until a sequence display extension has been
    // seen. Headers after that leave it alone.
    if (!FDisplayExtSeen) {
        FRefWidth = static_cast<int32_t>(h.horizontal_size_value);
    }
    // Width and height are taken while FFirstSequencePending holds. That flag clears only after a
    // header with nonzero sizes, so after a zero-size header the next header still sets them.
    if (FFirstSequencePending) {
        FSummary.FWidth = static_cast<int32_t>(h.horizontal_size_value);
        FSummary.FHeight = static_cast<int32_t>(h.vertical_size_value);
    }
    h.aspect_ratio_information = r.ReadBits(4);
    h.frame_rate_code = r.ReadBits(4);
    h.bit_rate_value = r.ReadBits(18);
    // Only headers with nonzero width and height feed the bit-rate statistics. The first such
    // header starts both the minimum and the maximum at its value. FBitRate is set in units of 400
    // only while it is still zero; for example, a value of 20000 gives 8,000,000. The sum adds
    // value / 100 in integer division, so a value of 99 adds nothing.
    const bool sized = h.horizontal_size_value != 0 && h.vertical_size_value != 0;
    if (sized) {
        const int64_t value = h.bit_rate_value;
        if (FFirstSequencePending) {
            FSummary.FMaxBitRate = value;
            FSummary.FMinBitRate = value;
        }
        if (FSummary.FBitRate == 0) {
            FSummary.FBitRate = h.bit_rate_value * 400u;
        }
        if (value > FSummary.FMaxBitRate) {
            FSummary.FMaxBitRate = value;
        }
        if (value < FSummary.FMinBitRate) {
            FSummary.FMinBitRate = value;
        }
        if (value != 0) {
            FSummary.FBitRateSum += value / 100;
        }
    }
    h.marker_bit = r.ReadBits(1);
    h.vbv_buffer_size_value = r.ReadBits(10);
    h.constrained_parameters_flag = r.ReadBits(1);
    h.load_intra_quantiser_matrix = r.ReadBits(1);
    if (h.load_intra_quantiser_matrix == 1) {
        ReadMatrix(r, h.intra_quantiser_matrix);
    }
    h.load_non_intra_quantiser_matrix = r.ReadBits(1);
    if (h.load_non_intra_quantiser_matrix == 1) {
        ReadMatrix(r, h.non_intra_quantiser_matrix);
    }
    // Only codes 1 to 9 replace the summary's frame-rate code. Codes 0 and 10 to 15 keep the
    // previous code, which FinishStatistics then reads.
    if (h.frame_rate_code > 0 && h.frame_rate_code < 10) {
        FSummary.FFrameRateCode = static_cast<int32_t>(h.frame_rate_code);
    }
    // Aspect codes 0 to 8 and 12 are accepted; any other code keeps the previous one.
    if (h.aspect_ratio_information <= 8 || h.aspect_ratio_information == 12) {
        FSummary.FAspectRatio = static_cast<int32_t>(h.aspect_ratio_information);
    }
    // Ordinal starts as the running header count. The cache loader's BackFillOrdinal later writes
    // a GOP number over it.
    h.Ordinal = FSummary.FSequenceHeaderCount;
    // The search for the next start code runs before the record is stored, so the reader already
    // sits on the next code when Store runs.
    NextStartCode();
    Store(kind::SequenceHeader, h);
    if (sized && FFirstSequencePending) {
        FFirstSequencePending = false;
    }
}

void TM2VStream::ParseSequenceExtension() {
    TFileBitStream& r = *FReader;
    // Without the extension start code next, nothing is consumed and FMpegVersion keeps its
    // earlier value. Seeing it sets the version to 2.
    if (r.PeekBits(8) != kind::ExtensionStart) {
        return;
    }
    FSummary.FMpegVersion = 2;
    TSequenceExtensionRecord& e = FSequenceExtension;
    e.StartCode = r.ReadBits(8);
    FLastStartCode = static_cast<int32_t>(e.StartCode);
    e.extension_start_code_identifier = r.ReadBits(4);
    e.profile_and_level_indication = r.ReadBits(8);
    e.progressive_sequence = r.ReadBits(1);
    e.chroma_format = r.ReadBits(2);
    e.horizontal_size_extension = r.ReadBits(2);
    e.vertical_size_extension = r.ReadBits(2);
    e.bit_rate_extension = r.ReadBits(12);
    e.marker_bit = r.ReadBits(1);
    e.vbv_buffer_size_extension = r.ReadBits(8);
    e.low_delay = r.ReadBits(1);
    e.frame_rate_extension_n = r.ReadBits(2);
    e.frame_rate_extension_d = r.ReadBits(5);
    NextStartCode();
    Store(kind::SequenceExtension, e);
}

void TM2VStream::ParseSequenceDisplayExtension() {
    TFileBitStream& r = *FReader;
    TSequenceDisplayExtensionRecord& e = FSequenceDisplayExtension;
    e.extension_start_code_identifier = r.ReadBits(4);
    e.video_format = r.ReadBits(3);
    e.colour_description = r.ReadBits(1);
    // The three colour fields are read only when colour_description is 1, so their bits are never
    // taken as the display sizes.
    if (e.colour_description == 1) {
        e.colour_primaries = r.ReadBits(8);
        e.transfer_characteristics = r.ReadBits(8);
        e.matrix_coefficients = r.ReadBits(8);
    }
    e.display_horizontal_size = r.ReadBits(14);
    e.marker_bit = r.ReadBits(1);
    e.display_vertical_size = r.ReadBits(14);
    // Only the first display extension sets the display size and the pan-scan flag. Later ones are
    // read and stored but change neither.
    if (!FDisplayExtSeen) {
        FDisplayWidth = static_cast<int32_t>(e.display_horizontal_size);
        FDisplayHeight = static_cast<int32_t>(e.display_vertical_size);
        FDisplayExtSeen = true;
        FSummary.FPanScan = IsPanScan();
    }
    NextStartCode();
    Store(kind::SequenceDisplayExtension, e);
}

void TM2VStream::ParseSequenceScalableExtension() {
    TFileBitStream& r = *FReader;
    TSequenceScalableExtensionRecord& e = FSequenceScalableExtension;
    e.extension_start_code_identifier = r.ReadBits(4);
    e.scalable_mode = r.ReadBits(2);
    e.layer_id = r.ReadBits(4);
    // Mode 1 carries the lower-layer size and subsampling fields, and mode 3 carries the
    // picture-mux fields. Any other mode reads only the mode and the layer id.
    if (e.scalable_mode == 1) {
        e.lower_layer_prediction_horizontal_size = r.ReadBits(14);
        e.marker_bit = r.ReadBits(1);
        e.lower_layer_prediction_vertical_size = r.ReadBits(14);
        e.horizontal_subsampling_factor_m = r.ReadBits(5);
        e.horizontal_subsampling_factor_n = r.ReadBits(5);
        e.vertical_subsampling_factor_m = r.ReadBits(5);
        e.vertical_subsampling_factor_n = r.ReadBits(5);
    }
    if (e.scalable_mode == 3) {
        e.picture_mux_enable = r.ReadBits(1);
        // mux_to_progressive_sequence is present only when picture_mux_enable is 1;
        // picture_mux_order and picture_mux_factor follow either way.
        if (e.picture_mux_enable == 1) {
            e.mux_to_progressive_sequence = r.ReadBits(1);
        }
        e.picture_mux_order = r.ReadBits(3);
        e.picture_mux_factor = r.ReadBits(3);
    }
    NextStartCode();
    Store(kind::SequenceScalableExtension, e);
}

void TM2VStream::ParseQuantMatrixExtension() {
    TFileBitStream& r = *FReader;
    TQuantMatrixExtensionRecord& e = FQuantMatrixExtension;
    e.extension_start_code_identifier = r.ReadBits(4);
    e.load_intra_quantiser_matrix = r.ReadBits(1);
    if (e.load_intra_quantiser_matrix == 1) {
        ReadMatrix(r, e.intra_quantiser_matrix);
    }
    e.load_non_intra_quantiser_matrix = r.ReadBits(1);
    if (e.load_non_intra_quantiser_matrix == 1) {
        ReadMatrix(r, e.non_intra_quantiser_matrix);
    }
    e.load_chroma_intra_quantiser_matrix = r.ReadBits(1);
    if (e.load_chroma_intra_quantiser_matrix == 1) {
        ReadMatrix(r, e.chroma_intra_quantiser_matrix);
    }
    e.load_chroma_non_intra_quantiser_matrix = r.ReadBits(1);
    if (e.load_chroma_non_intra_quantiser_matrix == 1) {
        ReadMatrix(r, e.chroma_non_intra_quantiser_matrix);
    }
    // This one stores before the search; the stored record is the same either way.
    Store(kind::QuantMatrixExtension, e);
    NextStartCode();
}

void TM2VStream::ParsePictureDisplayExtension() {
    TFileBitStream& r = *FReader;
    TPictureDisplayExtensionRecord& e = FPictureDisplayExtension;
    e.extension_start_code_identifier = r.ReadBits(4);
    const TPictureCodingExtensionRecord& pce = FPictureCodingExtension;
    // The offset count depends on the picture coding extension parsed earlier for this picture. In
    // a progressive sequence: 3 with repeat_first_field and top_field_first both set, 2 with
    // repeat_first_field alone, else 1. Otherwise a field picture gives 1, and a frame picture
    // gives 3 with repeat_first_field set, else 2. For example, an interlaced frame picture with
    // repeat_first_field set reads 3 offsets of 34 bits each, 102 bits in all.
    int count = 0;
    if (FSequenceExtension.progressive_sequence == 1) {
        if (pce.repeat_first_field == 1) {
            count = pce.top_field_first == 1 ? 3 : 2;
        } else {
            count = 1;
        }
    } else if (pce.picture_structure == 1 || pce.picture_structure == 2) {
        count = 1;
    } else {
        count = pce.repeat_first_field == 1 ? 3 : 2;
    }
    // Entries past count are not touched and keep what an earlier extension left in them.
    for (int i = 0; i < count; ++i) {
        TFrameCentreOffset& o = e.offsets[i];
        o.frame_centre_horizontal_offset = r.ReadBits(16);
        o.marker_bit1 = r.ReadBits(1);
        o.frame_centre_vertical_offset = r.ReadBits(16);
        o.marker_bit2 = r.ReadBits(1);
    }
    NextStartCode();
    Store(kind::PictureDisplayExtension, e);
}

void TM2VStream::ParsePictureSpatialScalableExtension() {
    TFileBitStream& r = *FReader;
    TPictureSpatialScalableExtensionRecord& e = FPictureSpatialScalableExtension;
    e.extension_start_code_identifier = r.ReadBits(4);
    e.lower_layer_temporal_reference = r.ReadBits(10);
    e.marker_bit1 = r.ReadBits(1);
    e.lower_layer_horizontal_offset = r.ReadBits(15);
    e.marker_bit2 = r.ReadBits(1);
    e.lower_layer_vertical_offset = r.ReadBits(15);
    e.spatial_temporal_weight_code_table_index = r.ReadBits(2);
    e.lower_layer_progressive_frame = r.ReadBits(1);
    e.lower_layer_deinterlaced_field_select = r.ReadBits(1);
    NextStartCode();
    Store(kind::PictureSpatialScalableExtension, e);
}

void TM2VStream::ParsePictureTemporalScalableExtension() {
    TFileBitStream& r = *FReader;
    TPictureTemporalScalableExtensionRecord& e = FPictureTemporalScalableExtension;
    e.extension_start_code_identifier = r.ReadBits(4);
    e.reference_select_code = r.ReadBits(2);
    e.forward_temporal_reference = r.ReadBits(10);
    e.marker_bit = r.ReadBits(1);
    e.backward_temporal_reference = r.ReadBits(10);
    NextStartCode();
    Store(kind::PictureTemporalScalableExtension, e);
}

}  // namespace velmora
