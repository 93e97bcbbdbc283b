// Loading, showing and saving the user settings, against a settings store kept in memory.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "settings/processing_mode.h"

namespace velmora {
namespace {

// Values keep their type, so a value stored with the wrong type can be planted; every write is
// logged in order.
class TMemorySettingsStore : public ISettingsStore {
  public:
    using TValue = std::variant<int32_t, std::string>;

    // A store that was never written reports that it does not exist; Write turns this on.
    bool Exists() const override { return exists; }
    // A missing name and a value stored as a string both give nullopt, which is how the tests
    // plant mistyped values.
    std::optional<int32_t> ReadInt(const std::string& Name) const override {
        const auto it = values.find(Name);
        if (it == values.end() || !std::holds_alternative<int32_t>(it->second)) {
            return std::nullopt;
        }
        return std::get<int32_t>(it->second);
    }
    std::optional<std::string> ReadString(const std::string& Name) const override {
        const auto it = values.find(Name);
        if (it == values.end() || !std::holds_alternative<std::string>(it->second)) {
            return std::nullopt;
        }
        return std::get<std::string>(it->second);
    }
    void WriteInt(const std::string& Name, int32_t Value) override { Write(Name, Value); }
    void WriteString(const std::string& Name, const std::string& Value) override { Write(Name, Value); }

    bool exists = false;
    std::map<std::string, TValue> values;
    // Names in the order they were written, one entry per write, repeats included.
    std::vector<std::string> writes;

  private:
    // Every write goes through here, so Exists, the stored value and the write log stay in step.
    void Write(const std::string& Name, TValue Value) {
        exists = true;
        values[Name] = std::move(Value);
        writes.push_back(Name);
    }
};

// The store already exists and its write log starts empty, so any write seen later comes from the
// code under test.
TMemorySettingsStore StoreWith(std::map<std::string, TMemorySettingsStore::TValue> values) {
    TMemorySettingsStore store;
    store.exists = true;
    store.values = std::move(values);
    return store;
}

// A store that does not exist yet gets the defaults true, 150 and kQuickMode, written in this
// order, with the mode stored as 0.
TEST(Settings, FirstRunWritesTheDefaultsAtOnce) {
    TMemorySettingsStore store;
    EXPECT_EQ(LoadSettings(store), (TSettings{true, 150, kQuickMode}));
    EXPECT_TRUE(store.Exists());
    EXPECT_EQ(store.ReadString("Version"), "1.3");
    EXPECT_EQ(store.ReadInt("ProcessAfterOpen"), 1);
    EXPECT_EQ(store.ReadInt("BlocksPerPage"), 150);
    EXPECT_EQ(store.ReadInt("ProcessingMode"), 0);
    const std::vector<std::string> order = {"Version", "ProcessAfterOpen", "BlocksPerPage", "ProcessingMode"};
    EXPECT_EQ(store.writes, order);
}

// Save then Load returns the values unchanged, even a mode of -1 that the window would not show;
// ProcessAfterOpen is stored as 1 or 0.
TEST(Settings, SaveThenLoadGivesTheSameSettings) {
    TMemorySettingsStore store;
    for (const TSettings& settings :
         {TSettings{false, 1, 4}, TSettings{true, 2000, 2}, TSettings{false, 50, -1}}) {
        SaveSettings(store, settings);
        EXPECT_EQ(store.ReadInt("ProcessAfterOpen"), settings.ProcessAfterOpen ? 1 : 0);
        EXPECT_EQ(LoadSettings(store), settings);
    }
    EXPECT_EQ(store.ReadString("Version"), "1.3");
}

// Only zero reads as false; 7 reads as true.
TEST(Settings, AnyNonZeroProcessAfterOpenIsTrue) {
    auto store = StoreWith({{"ProcessAfterOpen", 7}, {"BlocksPerPage", 150}, {"ProcessingMode", 0}});
    EXPECT_TRUE(LoadSettings(store).ProcessAfterOpen);
    store.values["ProcessAfterOpen"] = 0;
    EXPECT_FALSE(LoadSettings(store).ProcessAfterOpen);
}

TEST(Settings, MissingOrMistypedValuesReadAsTheirDefaults) {
    // Present but empty: nothing is written back, each value takes its default.
    auto empty = StoreWith({});
    EXPECT_EQ(LoadSettings(empty), DefaultSettings());
    EXPECT_TRUE(empty.writes.empty());

    // A string under ProcessAfterOpen or BlocksPerPage falls back to true and 150, since the text
    // "300" is not parsed; the int 3 for the mode is kept.
    auto mistyped = StoreWith({{"ProcessAfterOpen", std::string("no")},
                               {"BlocksPerPage", std::string("300")},
                               {"ProcessingMode", 3}});
    EXPECT_EQ(LoadSettings(mistyped), (TSettings{true, 150, 3}));

    // A missing BlocksPerPage reads as 150, and a mode stored as a string reads as 0.
    auto partial = StoreWith({{"ProcessAfterOpen", 0}, {"ProcessingMode", std::string("2")}});
    EXPECT_EQ(LoadSettings(partial), (TSettings{false, 150, 0}));
}

// ShownSettings clamps BlocksPerPage into 1 to 2000, so 5000 shows 2000 and -30 shows 1. A mode
// outside 0 to 4 becomes -1 rather than being clamped: 7 and 5 show -1 while 4 stays 4.
TEST(Settings, ShownValuesAreClampedAndSavedBackSo) {
    struct Case {
        int32_t storedBlocks, storedMode, shownBlocks, shownMode;
    };
    const std::vector<Case> cases = {
        {5000, 7, 2000, -1}, {0, -1, 1, -1},      {-30, -5, 1, -1}, {1, 0, 1, 0},
        {2000, 4, 2000, 4},  {2001, 5, 2000, -1}, {150, 2, 150, 2}, {INT32_MAX, INT32_MIN, 2000, -1},
    };
    for (const Case& c : cases) {
        auto store = StoreWith(
            {{"ProcessAfterOpen", 1}, {"BlocksPerPage", c.storedBlocks}, {"ProcessingMode", c.storedMode}});
        const TSettings shown = ShownSettings(LoadSettings(store));
        EXPECT_EQ(shown.BlocksPerPage, c.shownBlocks) << c.storedBlocks;
        EXPECT_EQ(shown.ProcessingMode, c.shownMode) << c.storedMode;
        // The window saves what its controls hold.
        SaveSettings(store, shown);
        EXPECT_EQ(store.ReadInt("BlocksPerPage"), c.shownBlocks);
        EXPECT_EQ(store.ReadInt("ProcessingMode"), c.shownMode);
    }
}

// The position of a mode in the table, 0 to 4, is its index, and its CLI name maps back to that
// same index.
TEST(ProcessingMode, TableGivesNamesCliNamesAndOptions) {
    struct Row {
        const char* name;
        const char* cli;
        TListing listing;
        TCacheUse cache;
        bool firstGopOnly;
    };
    const std::vector<Row> expected = {
        {"Quick", "quick", TListing::None, TCacheUse::Off, false},
        {"Show first GOP", "first-gop", TListing::Headers, TCacheUse::Off, true},
        {"Show tree", "tree", TListing::Headers, TCacheUse::Use, false},
        {"Show extended tree", "extended-tree", TListing::Extended, TCacheUse::Off, false},
        {"Rewrite cache", "rewrite-cache", TListing::Headers, TCacheUse::Rewrite, false},
    };
    ASSERT_EQ(ProcessingModes().size(), expected.size());
    for (int32_t index = 0; index < static_cast<int32_t>(expected.size()); ++index) {
        const Row& row = expected[static_cast<size_t>(index)];
        const TProcessingMode* mode = FindProcessingMode(index);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->Name, row.name);
        EXPECT_EQ(mode->CliName, row.cli);
        EXPECT_EQ(mode->Options.Listing, row.listing) << row.name;
        EXPECT_EQ(mode->Options.Cache, row.cache) << row.name;
        EXPECT_EQ(mode->Options.FirstGopOnly, row.firstGopOnly) << row.name;
        EXPECT_EQ(AnalysisOptionsForMode(index).Cache, row.cache) << row.name;
        // The cache is written only by a full scan, so no mode asks for both.
        EXPECT_FALSE(mode->Options.Cache != TCacheUse::Off && mode->Options.FirstGopOnly) << row.name;
        EXPECT_EQ(ProcessingModeFromCliName(row.cli), index);
    }
}

// Indexes outside 0 to 4 find no mode and give options with no listing. CLI names match only
// exactly: the display name "Quick", a trailing space, a prefix and an underscore spelling are all
// rejected.
TEST(ProcessingMode, OutOfRangeIndexSetsNoOptionsAndUnknownNamesAreRejected) {
    for (int32_t index : {-1, 5, 7, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(FindProcessingMode(index), nullptr) << index;
        EXPECT_EQ(AnalysisOptionsForMode(index).Listing, TListing::None) << index;
    }
    for (const char* name : {"", "Quick", "tree ", "extended", "rewrite_cache"}) {
        EXPECT_EQ(ProcessingModeFromCliName(name), kNoProcessingMode) << name;
    }
}

}  // namespace
}  // namespace velmora
