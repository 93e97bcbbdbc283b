// Fuzz target: the bit reader's operations in an order chosen by the input, over a file also taken
// from the input, each checked against a plain bit-by-bit model over memory: every value, Position
// and FEof must agree after every step. Small buffer sizes put refills everywhere.
#include <fuzzer/FuzzedDataProvider.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_file.h"
#include "io/file_bit_stream.h"

namespace {

// The reader as the header describes it, with no buffer at all.
class TBitModel {
  public:
    // The model holds only a reference to the data, so the vector must outlive the model and every
    // copy that PeekBits makes; bit_ counts bits from the first byte's highest bit.
    explicit TBitModel(const std::vector<uint8_t>& data) : data_(data) {}

    // End is reached once the byte index passes the data: for 2 bytes, bit_ 16 gives 16/8 = 2,
    // which is not below 2, so the result is true. Position rounds a part-read byte down.
    bool Eof() const { return bit_ / 8 >= data_.size(); }
    int64_t Position() const { return static_cast<int64_t>(bit_ / 8); }

    uint32_t ReadBit() {
        // Past the end it gives 0 and does not advance, so further reads return zeros and Position
        // stays at the file size.
        if (Eof()) {
            return 0;
        }
        // Bits are taken highest first: bit_ 10 reads byte 1 shifted right by 7 - 2 = 5.
        const uint32_t value = (data_[bit_ / 8] >> (7 - bit_ % 8)) & 1u;
        ++bit_;
        return value;
    }
    // The first bit read ends up highest; a count of 0 returns 0, and a count of 32 fills the
    // whole word.
    uint32_t ReadBits(uint32_t count) {
        uint32_t value = 0;
        for (uint32_t n = 0; n < count; ++n) {
            value = (value << 1) | ReadBit();
        }
        return value;
    }
    uint32_t PeekBits(int32_t count) const {
        // Reading from a copy leaves this position unchanged; a count of zero or below gives 0,
        // and counts above 32 are cut to 32.
        TBitModel copy = *this;
        return count <= 0 ? 0 : copy.ReadBits(static_cast<uint32_t>(std::min(count, 32)));
    }
    bool FindPattern(uint32_t pattern, uint32_t width) {
        // A width of 32 needs an explicit all-ones mask because shifting 1u by 32 is undefined; a
        // width of 0 gives mask 0, which matches only pattern 0.
        const uint32_t mask = width >= 32 ? ~0u : (1u << width) - 1;
        // The search starts at the next byte boundary.
        while (bit_ % 8 != 0 && !Eof()) {
            ReadBit();
        }
        uint32_t value = ReadBits(width);
        // Only the low width bits are compared, so on success the position sits just past the
        // pattern. A pattern with bits above the mask never matches and runs to the end, where the
        // result is false.
        while ((value & mask) != pattern) {
            if (Eof()) {
                return false;
            }
            value = (value << 8) | ReadBits(8);
        }
        return true;
    }
    bool FindStartCodeOutside(uint8_t first, uint8_t last) {
        for (;;) {
            // The search looks for the 00 00 01 prefix, then peeks at the following byte without
            // consuming it. If that byte lies inside [first, last], the search resumes after the
            // prefix. When first > last, every byte lies outside the range.
            if (!FindPattern(1, 24)) {
                return false;
            }
            const uint32_t value = PeekBits(8);
            if (value < first || value > last) {
                return true;
            }
        }
    }

  private:
    const std::vector<uint8_t>& data_;
    size_t bit_ = 0;
};

// Aborting makes the fuzzer record the input as a crash; step -1 marks the check made before any
// step.
[[noreturn]] void Mismatch(const char* what, int step, uint64_t got, uint64_t expected) {
    std::fprintf(stderr, "step %d: %s gave %" PRIu64 ", the model %" PRIu64 "\n", step, what, got, expected);
    std::abort();
}

// Both sides are widened to uint64_t, so bool and uint32_t results compare directly.
void Expect(const char* what, int step, uint64_t got, uint64_t expected) {
    if (got != expected) {
        Mismatch(what, step, got, expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    using namespace velmora;
    FuzzedDataProvider in(input, size);
    // Mostly tiny buffers, so that refills fall inside fields, peeks and patterns.
    const int32_t bufferSize = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(1, 16)
                                                : in.ConsumeIntegralInRange<int32_t>(1, 70000);
    // ConsumeBytes may return fewer bytes than asked when the input runs short, and none when it
    // is exhausted.
    const size_t fileSize = in.ConsumeIntegralInRange<size_t>(1, 4096);
    const std::vector<uint8_t> data = in.ConsumeBytes<uint8_t>(fileSize);
    if (data.empty()) {
        return 0;  // an empty file cannot be opened for reading
    }
    // The same scratch file is rewritten for each input before the reader opens it.
    const std::string path = (fuzz::ScratchFolder() / "bits.bin").string();
    fuzz::WriteFile(path, data.data(), data.size());

    TFileBitStream reader(path, bufferSize);
    TBitModel model(data);
    Expect("FileSize", -1, reader.FileSize(), data.size());
    for (int step = 0; step < 512 && in.remaining_bytes() > 0; ++step) {
        // Values 0 to 4 pick the cases below, and 5 falls to the default.
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0:
                Expect("ReadBit", step, reader.ReadBit(), model.ReadBit());
                break;
            case 1: {
                const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 32);
                Expect("ReadBits", step, reader.ReadBits(count), model.ReadBits(count));
                break;
            }
            case 2: {
                // The range -2..40 reaches the zero, negative and over-32 cases of PeekBits.
                const int32_t count = in.ConsumeIntegralInRange<int32_t>(-2, 40);
                Expect("PeekBits", step, reader.PeekBits(count), model.PeekBits(count));
                break;
            }
            case 3: {
                // Whole bytes on a boundary, the analyser's usual read.
                const uint32_t count = 8 * in.ConsumeIntegralInRange<uint32_t>(1, 4);
                Expect("ReadBits (bytes)", step, reader.ReadBits(count), model.ReadBits(count));
                break;
            }
            case 4: {
                // By default the search uses the 24-bit start code prefix, 00 00 01.
                uint32_t pattern = 1;
                uint32_t width = 24;
                if (in.ConsumeBool()) {
                    width = in.ConsumeIntegralInRange<uint32_t>(0, 32);
                    pattern = in.ConsumeIntegral<uint32_t>();
                    if (in.ConsumeBool() && width < 32) {
                        pattern &= (1u << width) - 1;  // a pattern that can be found
                    }
                }
                Expect("FindPattern", step, reader.FindPattern(pattern, width),
                       model.FindPattern(pattern, width));
                break;
            }
            default: {
                const uint8_t first = in.ConsumeIntegral<uint8_t>();
                const uint8_t last = in.ConsumeIntegral<uint8_t>();
                Expect("FindStartCodeOutside", step, reader.FindStartCodeOutside(first, last),
                       model.FindStartCodeOutside(first, last));
                break;
            }
        }
        // Checking after every step catches a drift at the step that caused it.
        Expect("Position", step, static_cast<uint64_t>(reader.Position()),
               static_cast<uint64_t>(model.Position()));
        Expect("FEof", step, reader.FEof, model.Eof());
    }
    return 0;
}
