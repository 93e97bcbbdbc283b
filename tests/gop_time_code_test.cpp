// GOP time codes: the text the cuts take, their order, and stepping by pictures with drop-frame numbers.
#include "tools/gop_time_code.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Each field needs exactly two digits. Hours stay below 24, and minutes, seconds and pictures
// below 60. A ':' or '.' before the pictures gives a non-drop code, and ';' gives a drop-frame
// one.
TEST(GopTimeCode, ParsesOnlyWhatAGopHeaderCanCode) {
    EXPECT_EQ(ParseGopTimeCode("01:02:03:04"), (TGopTimeCode{1, 2, 3, 4, false}));
    EXPECT_EQ(ParseGopTimeCode("23:59:59;29"), (TGopTimeCode{23, 59, 59, 29, true}));
    EXPECT_EQ(ParseGopTimeCode("00:00:01.10"), (TGopTimeCode{0, 0, 1, 10, false}));
    for (const char* bad : {"", "1:02:03:04", "24:00:00:00", "00:60:00:00", "00:00:60:00", "00:00:00:60",
                            "00:00:00:0x", "00-00-00-00", "00:00:00:000", "+0:00:00:00"}) {
        EXPECT_FALSE(ParseGopTimeCode(bad)) << bad;
    }
    EXPECT_EQ(GopTimeCodeText({10, 0, 59, 29, true}), "10:00:59;29");
    // Codes order by their time fields first, so one picture later compares greater even with a
    // different drop flag.
    EXPECT_LT((TGopTimeCode{0, 0, 1, 0, false}), (TGopTimeCode{0, 0, 1, 1, true}));
}

TEST(GopTimeCode, AddsPicturesSkippingTheDroppedNumbers) {
    struct TCase {
        const char* From;
        int64_t Count;
        double Rate;
        const char* To;
    };
    // At 29.97, pictures 00 and 01 are skipped at each minute except every tenth; at 59.94,
    // pictures 00 to 03 are skipped. Ten drop-frame minutes are 18000 − 9×2 = 17982 pictures. A
    // count of -1 steps back over the skipped numbers, 23:59:59:24 wraps to midnight, and rate 0
    // leaves the code unchanged.
    const TCase cases[] = {
        {"00:00:00:24", 1, 25.0, "00:00:01:00"},   {"00:00:00:20", 2, 25.0, "00:00:00:22"},
        {"23:59:59:24", 1, 25.0, "00:00:00:00"},   {"00:00:59:29", 1, 30.0, "00:01:00:00"},
        {"00:00:59;29", 1, 29.97, "00:01:00;02"},  {"00:09:59;29", 1, 29.97, "00:10:00;00"},
        {"00:01:00;02", -1, 29.97, "00:00:59;29"}, {"00:00:00;00", 17982, 29.97, "00:10:00;00"},
        {"00:00:59;58", 3, 59.94, "00:01:00;05"},  {"00:00:00:00", 5, 0.0, "00:00:00:00"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(GopTimeCodeText(AddPictures(*ParseGopTimeCode(c.From), c.Count, c.Rate)), c.To)
            << c.From << " + " << c.Count;
    }
}

}  // namespace
}  // namespace velmora
