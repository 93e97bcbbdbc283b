// The picture a header-list entry stands for, and the facts the preview shows about a picture.
#include "present/picture_facts.h"

#include <gtest/gtest.h>

#include "analysis/header_kinds.h"
#include "analysis/records.h"

namespace velmora {
namespace {

// Appends a picture header record and an empty coding extension right after it, so each picture
// takes two list entries. It returns the index of the header, which is what PictureOfEntry and
// PictureFactsAt take.
int64_t AddPicture(THeaderList& List, int32_t Type, int32_t TemporalReference, int32_t DisplayIndex) {
    TPictureHeaderRecord picture{};
    picture.picture_coding_type = Type;
    picture.temporal_reference = TemporalReference;
    picture.display_index = DisplayIndex;
    const int64_t index = List.Append(kind::PictureHeader, picture);
    List.Append(kind::PictureCodingExtension, TPictureCodingExtensionRecord{});
    return index;
}

// The GOP's time code is the base for its pictures. A picture's temporal_reference is counted on
// top of time_code_pictures.
void AddGop(THeaderList& List, int32_t Hours, int32_t Minutes, int32_t Seconds, int32_t Pictures) {
    TGopHeaderRecord gop{};
    gop.time_code_hours = Hours;
    gop.time_code_minutes = Minutes;
    gop.time_code_seconds = Seconds;
    gop.time_code_pictures = Pictures;
    List.Append(kind::GopHeader, gop);
}

// 0 sequence header (25 frames/s), 1 sequence extension, 2 GOP 10:00:00:05, 3 I (tr 2), 4 its coding
// extension, 5 user data, 6 B (tr 0), 7 coding extension, 8 B (tr 1), 9 coding extension, 10 a foreign
// 0xCB start code (no record), 11 sequence end, 12 file end.
THeaderList OneGop() {
    THeaderList list;
    TSequenceHeaderRecord sequence{};
    sequence.frame_rate_code = 3;
    list.Append(kind::SequenceHeader, sequence);
    list.Append(kind::SequenceExtension, TSequenceExtensionRecord{});
    AddGop(list, 10, 0, 0, 5);
    AddPicture(list, 1, 2, 2);
    list.AppendEmpty(kind::UserData);
    AddPicture(list, 3, 0, 0);
    AddPicture(list, 3, 1, 1);
    // This entry has the picture header's kind but no record, so it must not count as a picture.
    list.AppendEmpty(kind::PictureHeader);
    list.AppendEmpty(kind::SequenceEnd);
    list.AppendEmpty(kind::FileEnd);
    return list;
}

TEST(PictureOfEntry, EachEntryStandsForItsPictureOrTheNextOne) {
    const THeaderList list = OneGop();
    // Entries before the first picture point forward to it. Entries after a picture point back to
    // the latest picture at or before them. Indices outside 0 to 12 give nullopt.
    const struct {
        int64_t Entry;
        std::optional<int64_t> Picture;
        const char* What;
    } cases[] = {
        {0, 3, "a sequence header: the picture it starts"},
        {1, 3, "its extension"},
        {2, 3, "a GOP header: its first picture"},
        {3, 3, "a picture"},
        {4, 3, "a picture's coding extension"},
        {5, 3, "user data after a picture"},
        {7, 6, "the coding extension of a B picture"},
        {8, 8, "the last picture"},
        {10, 8, "a foreign start code with the picture header's value"},
        {11, 8, "the sequence end"},
        {12, 8, "the file end"},
        {-1, std::nullopt, "before the list"},
        {13, std::nullopt, "beyond the list"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureOfEntry(list, c.Entry), c.Picture) << c.What;
    }

    // With no picture header in the list, no entry has a picture to stand for.
    THeaderList noPictures;
    noPictures.Append(kind::SequenceHeader, TSequenceHeaderRecord{});
    noPictures.AppendEmpty(kind::FileEnd);
    EXPECT_EQ(PictureOfEntry(noPictures, 0), std::nullopt);
    EXPECT_EQ(PictureOfEntry(noPictures, 1), std::nullopt);
    // Entry 10 has the picture header's kind but no data, so it is not a picture entry.
    EXPECT_FALSE(IsPictureEntry(list, 10));
}

TEST(PictureFacts, TimeCodeIsTheGopsAdvancedByTheTemporalReference) {
    THeaderList list = OneGop();
    const TPictureFacts i = PictureFactsAt(list, 3);
    EXPECT_EQ(i.TypeCaption, "I - Frame");
    EXPECT_EQ(i.DisplayIndex, 2);
    EXPECT_EQ(i.TemporalReference, 2);
    // The GOP's 5 frames plus temporal_reference 2 give frame 7, at the GOP's 10:00:00.
    EXPECT_EQ(i.TimeCode, "10:00:00.07 (25 fps)");
    const TPictureFacts b = PictureFactsAt(list, 6);
    EXPECT_EQ(b.TypeCaption, "B - Frame");
    // temporal_reference 0 leaves the GOP's 5 frames unchanged.
    EXPECT_EQ(b.TimeCode, "10:00:00.05 (25 fps)");

    // Across a second: the frames carry into the seconds.
    AddGop(list, 0, 0, 59, 24);
    // 59 s and 24 frames plus temporal_reference 3 make 27 frames. At 25 fps that is 1 s and 2
    // frames, and 60 s carry into a minute, giving 00:01:00.02.
    const int64_t late = AddPicture(list, 2, 3, 3);
    EXPECT_EQ(PictureFactsAt(list, late).TimeCode, "00:01:00.02 (25 fps)");

    // No GOP header, or no usable frame rate: no time code.
    THeaderList bare;
    bare.Append(kind::SequenceHeader, TSequenceHeaderRecord{});  // frame_rate_code 0 is forbidden
    AddGop(bare, 1, 0, 0, 0);
    // A GOP header is present here, so the empty time code comes from the frame rate alone.
    const int64_t unrated = AddPicture(bare, 1, 0, 0);
    EXPECT_EQ(PictureFactsAt(bare, unrated).TimeCode, "");
    THeaderList noGop;
    TSequenceHeaderRecord sequence{};
    sequence.frame_rate_code = 3;
    noGop.Append(kind::SequenceHeader, sequence);
    // A usable frame rate with no GOP header before the picture gives no time code either.
    EXPECT_EQ(PictureFactsAt(noGop, AddPicture(noGop, 1, 0, 0)).TimeCode, "");
}

}  // namespace
}  // namespace velmora
