// Pieces that play alone, checked byte for byte against streams built with the edits already made: the
// copied sequence header, broken_link or the dropped leading B pictures, the sequence end code.
#include "tools/playable_piece.h"

#include <gtest/gtest.h>

#include "settings/processing_mode.h"
#include "support/analyser_run.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"
#include "tools/cut_positions.h"
#include "tools/gop_cut.h"
#include "tools/picture_entries.h"
#include "tools/playable_cut.h"

namespace velmora::test {
namespace {

TGopHeaderFields GopFields(uint32_t pictures, bool closed, bool brokenLink = false) {
    TGopHeaderFields gop;
    gop.time_code_pictures = pictures;
    gop.closed_gop = closed ? 1 : 0;
    gop.broken_link = brokenLink ? 1 : 0;
    return gop;
}

struct TPictureShape {
    uint32_t Type;
    uint32_t TemporalReference;
    uint32_t Structure = 3;  // 1 top field, 2 bottom field, 3 frame
};

void AddGop(TStreamBuilder& b, const TGopHeaderFields& gop, const std::vector<TPictureShape>& pictures) {
    b.Gop(gop);
    for (const TPictureShape& p : pictures) {
        TPictureHeaderFields header;
        header.picture_coding_type = p.Type;
        header.temporal_reference = p.TemporalReference;
        TPictureCodingExtensionFields coding;
        coding.picture_structure = p.Structure;
        b.CodedPicture(header, coding);
    }
}

TStreamBuilder& SequenceRun(TStreamBuilder& b) {
    return b.SequenceHeader().SequenceExtension().SequenceDisplayExtension();
}

// Coded order I P B B: a closed GOP of 4 frames.
const std::vector<TPictureShape> kClosedGop = {{1, 0}, {2, 3}, {3, 1}, {3, 2}};
// Coded order I B B P B B: the two B pictures after the I picture are shown before it.
const std::vector<TPictureShape> kOpenGop = {{1, 2}, {3, 0}, {3, 1}, {2, 5}, {3, 3}, {3, 4}};
// kOpenGop without its leading B pictures, temporal_reference counted from the I picture.
const std::vector<TPictureShape> kOpenGopDropped = {{1, 0}, {2, 3}, {3, 1}, {3, 2}};

// One sequence header for three GOPs (time codes 0, 4 and 10 pictures), and a sequence end code.
TStreamBuilder OneSequenceStream() {
    TStreamBuilder b;
    SequenceRun(b);
    AddGop(b, GopFields(0, true), kClosedGop);
    AddGop(b, GopFields(4, false), kOpenGop);
    AddGop(b, GopFields(10, false), kOpenGop);
    b.SequenceEnd();
    return b;
}

std::vector<uint8_t> WithEnd(TStreamBuilder b) {
    b.SequenceEnd();
    return b.Bytes();
}

class PlayablePiece : public ::testing::Test {
  protected:
    TAnalysed Analysed(const TStreamBuilder& b) { return Analyse(b, dir_.File("one.m2v"), kShowTreeMode); }
    std::vector<uint8_t> Piece(int number) {
        return ReadFileBytes(GopPieceName(dir_.File("one.m2v"), number));
    }
    TGopCutResult Split(TAnalysed& a, bool dropLeadingB) {
        TGopCutOptions options;
        options.Playable = {true, dropLeadingB};
        return CutAllGops(a.Stream->FileName(), a.Stream->Summary().FFileSize, a.Stream->Headers(), THooks{},
                          options);
    }

    TempDir dir_;
};

TEST_F(PlayablePiece, GopPiecesGetTheSequenceHeaderBrokenLinkAndAnEndCode) {
    TAnalysed a = Analysed(OneSequenceStream());
    ASSERT_TRUE(Split(a, false).Ok());

    TStreamBuilder first;
    SequenceRun(first);
    AddGop(first, GopFields(0, true), kClosedGop);
    EXPECT_EQ(Piece(1), WithEnd(first));

    TStreamBuilder second;
    SequenceRun(second);
    AddGop(second, GopFields(4, false, true), kOpenGop);
    EXPECT_EQ(Piece(2), WithEnd(second));

    // The stream's own end code ends the last piece: none is added.
    TStreamBuilder third;
    SequenceRun(third);
    AddGop(third, GopFields(10, false, true), kOpenGop);
    EXPECT_EQ(Piece(3), WithEnd(third));
}

TEST_F(PlayablePiece, DroppedLeadingBPicturesCloseTheGopAndMoveItsTimeCodeAndReferences) {
    TAnalysed a = Analysed(OneSequenceStream());
    ASSERT_TRUE(Split(a, true).Ok());

    TStreamBuilder second;
    SequenceRun(second);
    AddGop(second, GopFields(6, true), kOpenGopDropped);
    EXPECT_EQ(Piece(2), WithEnd(second));
    // A closed GOP keeps its B pictures.
    TStreamBuilder first;
    SequenceRun(first);
    AddGop(first, GopFields(0, true), kClosedGop);
    EXPECT_EQ(Piece(1), WithEnd(first));
}

// Field pictures: the I picture's second field (a P field) stays, each B field pair goes.
TEST_F(PlayablePiece, DroppedLeadingBFieldPictures) {
    TStreamBuilder b;
    SequenceRun(b);
    AddGop(b, GopFields(0, true), kClosedGop);
    AddGop(b, GopFields(4, false),
           {{1, 2, 1}, {2, 2, 2}, {3, 0, 1}, {3, 0, 2}, {3, 1, 1}, {3, 1, 2}, {2, 5}});
    TAnalysed a = Analysed(b);
    ASSERT_TRUE(Split(a, true).Ok());
    TStreamBuilder second;
    SequenceRun(second);
    AddGop(second, GopFields(6, true), {{1, 0, 1}, {2, 0, 2}, {2, 3}});
    EXPECT_EQ(Piece(2), WithEnd(second));
}

// Leading B pictures that end the stream go up to its sequence end code, which stays.
TEST_F(PlayablePiece, LeadingBPicturesAtTheEndKeepTheEndCode) {
    TStreamBuilder b;
    SequenceRun(b);
    AddGop(b, GopFields(0, true), kClosedGop);
    AddGop(b, GopFields(4, false), {{1, 2}, {3, 0}, {3, 1}});
    b.SequenceEnd();
    TAnalysed a = Analysed(b);
    ASSERT_TRUE(Split(a, true).Ok());
    TStreamBuilder second;
    SequenceRun(second);
    AddGop(second, GopFields(6, true), {{1, 0}});
    EXPECT_EQ(Piece(2), WithEnd(second));
}

TEST_F(PlayablePiece, PiecesThatStartWithASequenceHeaderKeepIt) {
    TStreamBuilder b;
    for (uint32_t tc : {0u, 6u}) {
        SequenceRun(b);
        AddGop(b, GopFields(tc, false), kOpenGop);
    }
    TAnalysed a = Analysed(b);
    ASSERT_TRUE(Split(a, false).Ok());
    TStreamBuilder second;
    SequenceRun(second);
    AddGop(second, GopFields(6, false, true), kOpenGop);
    EXPECT_EQ(Piece(2), WithEnd(second));
}

// A range cut from a B picture starts at the I picture of its GOP, with the GOP header in front of it.
TEST_F(PlayablePiece, RangeCutFromAPictureInsideAGop) {
    TAnalysed a = Analysed(OneSequenceStream());
    const THeaderList& headers = a.Stream->Headers();
    const int64_t b = *PictureEntryIndex(headers, 6);  // the first B picture of GOP 2
    const std::optional<int64_t> intra = PlayableStartPicture(headers, b);
    ASSERT_EQ(intra, PictureEntryIndex(headers, 5));
    TCutPositions positions(a.Stream->FileName(), headers);
    const int64_t start = *positions.At(*intra);
    const int64_t finish = *positions.At(*PictureEntryIndex(headers, 11));

    TPlayableEdits edits;
    ASSERT_TRUE(
        CutPlayable(a.Stream->FileName(), dir_.File("cut.m2v"), headers, *intra, start, finish, true, edits));
    EXPECT_TRUE(edits.SequenceHeaderAdded && edits.ClosedGopSet && edits.SequenceEndAdded);
    EXPECT_EQ(edits.DroppedPictures, 2);
    TStreamBuilder expected;
    SequenceRun(expected);
    AddGop(expected, GopFields(6, true), kOpenGopDropped);
    EXPECT_EQ(ReadFileBytes(dir_.File("cut.m2v")), WithEnd(expected));
    EXPECT_EQ(PlayableEditsText(edits),
              "sequence header added, 2 leading B pictures dropped, closed_gop set, sequence end code added");
}

// GOPs that start with a P picture are cut at it, after their own sequence header: the one in force
// is found by reading from the picture before it, as no I picture points at it.
TEST_F(PlayablePiece, GopsOfPPicturesFindTheirSequenceHeaderByReading) {
    TStreamBuilder b;
    b.SequenceHeader();
    AddGop(b, GopFields(0, true), {{1, 0}});
    for (uint32_t tc : {1u, 2u}) {
        b.SequenceHeader();
        AddGop(b, GopFields(tc, true), {{2, 0}});
    }
    TAnalysed a = Analysed(b);
    ASSERT_TRUE(Split(a, false).Ok());
    TPictureHeaderFields p;
    p.picture_coding_type = 2;
    TStreamBuilder last;
    last.SequenceHeader().CodedPicture(p);
    EXPECT_EQ(Piece(3), WithEnd(last));
}

TEST_F(PlayablePiece, WithoutPlayableThePiecesStayExactCopies) {
    TAnalysed a = Analysed(OneSequenceStream());
    ASSERT_TRUE(CutAllGops(a.Stream->FileName(), a.Stream->Summary().FFileSize, a.Stream->Headers(), THooks{},
                           TGopCutOptions{})
                    .Ok());
    std::vector<uint8_t> joined;
    for (int g = 1; g <= 3; ++g) {
        const std::vector<uint8_t> piece = Piece(g);
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(joined, OneSequenceStream().Bytes());
}

}  // namespace
}  // namespace velmora::test
