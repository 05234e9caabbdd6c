/*
 * Checks how a bin attribute groups the values of an input attribute into date or number ranges:
 * which bins exist, which bin a record gets, how the bins are named and which settings end in an
 * error. The fixture puts the input and a bin that refers to it into one table; a test then
 * changes the settings, lets the bin initialize and reads its unique values, one per bin. Bins are
 * numbered from 0 by ascending start, so a rest bin below the range has index 0 and one above it
 * the last index. Two case tables cover the settings that succeed and those that fail; single
 * tests cover setters, resolving, copying, saving and the cache.
 */
#include "attributes/UAttributeBin.h"

#include "UDateTime.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UChunkedMemoryStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AttributeFixture;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

class BinFixture : public AttributeFixture {
 protected:
  // A plain attribute shown without the plus sign that the item defaults put before positive numbers.
  TAttributePlain* Input(TAttributeDataType type, std::vector<std::string> values) {
    TAttributePlain* input = Plain(type, std::move(values));
    input->SetDisplaySettings(TDisplaySettings());
    return input;
  }
  // The table takes ownership of the new bin, so the returned pointer is borrowed and must not be
  // deleted. The cast back is valid because the object handed over was made here as a
  // TAttributeBin.
  TAttributeBin* Bin(const TTableItem* input, const std::string& name = "Bin") {
    auto bin = std::make_unique<TAttributeBin>(nullptr);
    bin->SetName(name);
    bin->SetDisplayName(name);
    auto* added = static_cast<TAttributeBin*>(Table->AddAttribute(std::move(bin), false, false));
    // The bin refers to its input by UID and name, not by pointer. A null input leaves the
    // reference as the constructor made it.
    if (input) {
      TTableItemRef ref;
      ref.UID = input->UID();
      ref.Name = input->Name();
      added->SetInputAttribute(ref);
    }
    return added;
  }

  // The start of each bin as text, in index order. A rest bin below the range is listed with the
  // start one bin size before the first regular bin, for example -10 before 0, however far down
  // the data reach.
  static std::vector<std::string> Starts(TAttributeBin& bin) {
    std::vector<std::string> texts;
    for (int32_t v = 0; v < bin.UniqueValueCount(); ++v) texts.push_back(bin.ValueToString(v, StandardFormatSettings));
    return texts;
  }
  static std::vector<std::string> Texts(TAttributeBin& bin) {
    std::vector<std::string> texts;
    for (int32_t v = 0; v < bin.UniqueValueCount(); ++v) texts.push_back(bin.BinDisplayText(v));
    return texts;
  }
};

// One scenario: input values, the settings, then the bins, each record's bin and the bins' texts.
struct TBinCase {
  const char* Name;
  TAttributeDataType InputType;
  std::vector<std::string> Values;
  // May be null, which keeps the settings of a new bin: months with a size of 1.
  std::function<void(TAttributeBin&)> Setup;
  std::vector<std::string> Starts;
  // One bin index per entry of Values, in the order of the records and not of the bins. Empty and
  // unreadable values have their own special indexes instead of a bin.
  std::vector<int32_t> Records;
  // Left empty when a scenario does not check the display texts.
  std::vector<std::string> Texts;
};

class BinScenarios : public BinFixture, public testing::WithParamInterface<TBinCase> {};

TEST_P(BinScenarios, MakeTheseBins) {
  const TBinCase& c = GetParam();
  TAttributePlain* input = Input(c.InputType, c.Values);
  TAttributeBin* bin = Bin(input);
  // The settings must be in place before the initialization below computes the bins from them.
  // Calling an empty std::function would throw, hence the test for null.
  if (c.Setup) c.Setup(*bin);
  bin->EnsureInitialized();
  // Stops here on an error, since the comparisons below would then just report follow-up
  // differences.
  ASSERT_THAT(bin->ErrorText(), ElementsAre());
  EXPECT_THAT(Starts(*bin), ElementsAreArray(c.Starts));
  EXPECT_THAT(bin->UniqueValueOfDataRecords(), ElementsAreArray(c.Records));
  if (!c.Texts.empty()) {
    EXPECT_THAT(Texts(*bin), ElementsAreArray(c.Texts));
  }
}

// Makes a Setup function for number bins of the given size. The size is captured by value because
// the returned function runs long after this call has ended.
const auto Interval = [](double size) { return [size](TAttributeBin& b) { b.SetBinning(dbInterval, size); }; };

INSTANTIATE_TEST_SUITE_P(
    Cases, BinScenarios,
    testing::Values(
        TBinCase{"Monthly",
                 adtDate,
                 {"2021-03-02", "2021-01-15", "2021-02-10", "2021-01-31"},
                 nullptr,
                 {"2021-01-01", "2021-02-01", "2021-03-01"},
                 {2, 0, 1, 0},
                 {"Jan 2021", "Feb 2021", "Mar 2021"}},
        TBinCase{"ThreeMonthsStartOnQuarters",
                 adtDate,
                 {"2021-02-15", "2021-05-01", "2021-08-20", "2021-12-31", "2021-03-31"},
                 [](TAttributeBin& b) { b.SetBinning(dbMonth, 3); },
                 {"2021-01-01", "2021-04-01", "2021-07-01", "2021-10-01"},
                 {0, 1, 2, 3, 0},
                 {"Q1 2021", "Q2 2021", "Q3 2021", "Q4 2021"}},
        // 2021-03-01 and 2021-03-08 are Mondays; the Sunday 2021-03-07 belongs to the week before it.
        TBinCase{"WeeksStartOnMonday",
                 adtDate,
                 {"2021-03-07", "2021-03-08", "2021-03-03", "2021-03-14"},
                 [](TAttributeBin& b) { b.SetBinning(dbWeek, 1); },
                 {"2021-03-01", "2021-03-08"},
                 {0, 1, 0, 1},
                 {}},
        TBinCase{"LargestValueOnABinStartGetsItsOwnBin",
                 adtDate,
                 {"2021-01-15", "2021-03-01"},
                 nullptr,
                 {"2021-01-01", "2021-02-01", "2021-03-01"},
                 {0, 2},
                 {}},
        TBinCase{"Years",
                 adtDateTime,
                 {"2019-06-30 10:00", "2021-01-01 00:00", "2020-12-31 23:59"},
                 [](TAttributeBin& b) { b.SetBinning(dbYear, 1); },
                 {"2019-01-01", "2020-01-01", "2021-01-01"},
                 {0, 2, 1},
                 {"2019", "2020", "2021"}},
        TBinCase{"IntervalOfTenOverIntegers",
                 adtInteger,
                 {"3", "15", "26", "47", "40", "39"},
                 Interval(10),
                 {"0", "10", "20", "30", "40"},
                 {0, 1, 2, 4, 4, 3},
                 {"0 ... 9", "10 ... 19", "20 ... 29", "30 ... 39", "40 ... 49"}},
        TBinCase{"IntervalOfOneHasNoRanges",
                 adtInteger,
                 {"1", "3", "2"},
                 Interval(1),
                 {"1", "2", "3"},
                 {0, 2, 1},
                 {"1", "2", "3"}},
        TBinCase{"IntervalOverDoublesKeepsTheEnd",
                 adtDouble,
                 {"0.2", "0.7", "1.1"},
                 Interval(0.5),
                 {"0", "0.5", "1"},
                 {0, 1, 2},
                 {"0 ... 0.5", "0.5 ... 1", "1 ... 1.5"}},
        TBinCase{"SpecialValuesStayAsTheyAre",
                 adtInteger,
                 {"5", "", "x", "12"},
                 Interval(10),
                 {"0", "10"},
                 {0, EmptyValueIndex, ErrorValueIndex, 1},
                 {}},
        TBinCase{"BinLimitThreeWithoutRestBins",
                 adtInteger,
                 {"0", "15", "25", "55", "99"},
                 [](TAttributeBin& b) {
                   // Three bins from 0 end at 30. With no rest bin to take them, 55 and 99 are
                   // counted in the last bin, index 2, together with 25.
                   b.SetBinning(dbInterval, 10);
                   b.SetBinLimit(3);
                 },
                 {"0", "10", "20"},
                 {0, 1, 2, 2, 2},
                 {}},
        TBinCase{"BinLimitZeroIsNoLimit",
                 adtInteger,
                 {"0", "15", "25", "55"},
                 [](TAttributeBin& b) {
                   // The values 0 to 55 need six bins of ten. All six are made, including those
                   // starting at 30 and 40 that hold no record, so 55 gets index 5.
                   b.SetBinning(dbInterval, 10);
                   b.SetBinLimit(0);
                 },
                 {"0", "10", "20", "30", "40", "50"},
                 {0, 1, 2, 5},
                 {}},
        // Regular bins over the custom range 0 to 30, data from -25 to 75: a bin below and one above.
        TBinCase{"BothRestBins",
                 adtInteger,
                 {"-25", "3", "15", "26", "47", "75", "30"},
                 [](TAttributeBin& b) {
                   // The regular bins start at 0, 10, 20 and 30, so the upper rest bin begins at
                   // 40. The value 30 therefore has the regular index 4, while 47 and 75 share the
                   // rest index 5 and -25 gets index 0.
                   b.SetBinning(dbInterval, 10);
                   b.SetStartBin(true, 0, 30, false, false);
                   b.SetHasRestMaxCategories(true, true, -25, 75);
                 },
                 {"-10", "0", "10", "20", "30", "40"},
                 {0, 1, 2, 3, 5, 5, 4},
                 {"< 0", "0 ... 9", "10 ... 19", "20 ... 29", "30 ... 39", "\xE2\x89\xA5 40"}},
        // The data reach only one bin beyond the range: the rest bins become regular bins.
        TBinCase{"RestBinsOfOneBinBecomeRegular",
                 adtInteger,
                 {"5", "15", "35"},
                 [](TAttributeBin& b) {
                   // The range gives the bins starting at 10 and 20. Below them 5 needs just the
                   // bin 0 to 9, and above them 35 needs just the bin 30 to 39, so both can show
                   // their real bounds instead of an open end.
                   b.SetBinning(dbInterval, 10);
                   b.SetStartBin(true, 10, 20, false, false);
                   b.SetHasRestMaxCategories(true, true, 5, 35);
                 },
                 {"0", "10", "20", "30"},
                 {0, 1, 3},
                 {"0 ... 9", "10 ... 19", "20 ... 29", "30 ... 39"}},
        // Bins step back from the value by whole months, keeping its day.
        TBinCase{"BinsAlignedToAValue",
                 adtDate,
                 {"2021-01-10", "2021-02-20"},
                 [](TAttributeBin& b) { b.MutableTypedSettings().StartABinAtValue = 44270; /* 2021-03-15 */ },
                 {"2020-12-15", "2021-01-15", "2021-02-15"},
                 {0, 2},
                 {}},
        // The expression of a new bin attribute names days; the other names are a comment.
        TBinCase{"CustomUnitByDefaultIsDay",
                 adtDate,
                 {"2021-03-08", "2021-03-06"},
                 [](TAttributeBin& b) { b.SetBinning(dbCustom, 1); },
                 {"2021-03-06", "2021-03-07", "2021-03-08"},
                 {2, 0},
                 {}},
        TBinCase{"CustomUnitFromExpression",
                 adtDate,
                 {"2021-03-07", "2021-03-08"},
                 [](TAttributeBin& b) {
                   b.SetBinning(dbCustom, 1);
                   // The setting holds an expression, so the unit is a string literal with its own
                   // quotes. The result matches dbWeek: Sunday 2021-03-07 falls into the bin that
                   // starts on Monday 2021-03-01.
                   b.MutableTypedSettings().ExpressionString.SetText("'week'");
                 },
                 {"2021-03-01", "2021-03-08"},
                 {0, 1},
                 {}}),
    [](const testing::TestParamInfo<TBinCase>& row) { return std::string(row.param.Name); });

// A bin counts as a rest value by its position: index 0 when the lower rest bin is in use and the
// last index when the upper one is. The regular bins 1 to 4 lie between them.
TEST_F(BinFixture, RestBinsAreRestValues) {
  TAttributeBin* bin = Bin(Input(adtInteger, {"-25", "3", "75"}));
  bin->SetBinning(dbInterval, 10);
  bin->SetStartBin(true, 0, 30, false, false);
  bin->SetHasRestMaxCategories(true, true, -25, 75);
  // No EnsureInitialized comes first, although the setters leave the bin uninitialized: asking for
  // the count has to compute the bins. The indexes below rely on there being six, hence the
  // assertion.
  ASSERT_EQ(bin->UniqueValueCount(), 6);
  EXPECT_TRUE(bin->IsRestValue(0));
  EXPECT_TRUE(bin->IsRestValue(5));
  // RestValueIndex is a special index outside the list of bins, yet it also counts as rest and has
  // a text of its own.
  EXPECT_TRUE(bin->IsRestValue(RestValueIndex));
  EXPECT_FALSE(bin->IsRestValue(1));
  EXPECT_FALSE(bin->IsRestValue(4));
  EXPECT_EQ(bin->BinDisplayText(RestValueIndex), "rest");
  // The custom range ends at 30, but the last regular bin starts there and runs on to 40. This end
  // is where the upper rest bin begins.
  EXPECT_EQ(bin->LastBinEnd, 40);
}

TEST_F(BinFixture, DateRestBinsShowTheirBoundDay) {
  TAttributeBin* bin = Bin(Input(adtDate, {"2020-11-20", "2021-02-10", "2021-06-01"}));
  bin->SetStartBin(true, 44197 /* 2021-01-01 */, 44255 /* 2021-02-28 */, false, false);
  // 44155 and 44348 are the day numbers of 2020-11-20 and 2021-06-01, the first and last dates of
  // the data. Both lie more than one monthly bin outside the range, so the outer bins stay rest
  // bins.
  bin->SetHasRestMaxCategories(true, true, 44155, 44348);
  // The lower rest bin is listed one month before January although its earliest record is from
  // November, so its start is no lower bound for its records.
  EXPECT_THAT(Starts(*bin), ElementsAre("2020-12-01", "2021-01-01", "2021-02-01", "2021-03-01"));
  const std::vector<std::string> texts = Texts(*bin);
  // The lower rest bin names the start of the bin after it, the upper one its own start.
  EXPECT_THAT(texts, ElementsAre("< 1 Jan 2021", "Jan 2021", "Feb 2021", "\xE2\x89\xA5 1 Mar 2021"));
}

TEST_F(BinFixture, DataTypesAndDisplaySettingsFollowTheUnit) {
  TAttributePlain* dates = Input(adtDateTime, {"2021-01-15 10:20", "2021-01-15 12:05"});
  TAttributeBin* bin = Bin(dates);
  // Whole months need no time of day, so the bin's type is a date although its input holds date
  // and time.
  EXPECT_EQ(bin->DataType(), adtDate);
  TDisplaySettings settings = bin->ComputedDisplaySettings();
  EXPECT_TRUE(settings.UseDateFormat);
  EXPECT_EQ(settings.Format.DateFormat, "mmm yyyy");

  bin->SetBinning(dbHour, 1);
  EXPECT_EQ(bin->DataType(), adtDateTime);
  // The type changes back as hours need the time. The hour from 11:00 has no record but still gets
  // its bin, because the bins run without gaps from the first value to the last.
  EXPECT_THAT(Starts(*bin), ElementsAre("2021-01-15 10:00:00", "2021-01-15 11:00:00", "2021-01-15 12:00:00"));

  bin->SetBinning(dbWeek, 1);
  EXPECT_EQ(bin->ComputedDisplaySettings().Format.DateFormat, "\\w w-yyyy");
  bin->SetBinning(dbYear, 1);
  EXPECT_EQ(bin->ComputedDisplaySettings().Format.DateFormat, "yyyy");
}

TEST_F(BinFixture, AFractionalSizeSetsTheDecimals) {
  TAttributeBin* bin = Bin(Input(adtDouble, {"0.1", "0.9"}));
  bin->SetBinning(dbInterval, 0.25);
  EXPECT_EQ(bin->DataType(), adtDouble);
  // SetBinning stores the size as the text of an expression; BinSize gives the number computed
  // from it.
  EXPECT_EQ(bin->BinSize(), 0.25);
  const TDisplaySettings settings = bin->ComputedDisplaySettings();
  EXPECT_EQ(settings.MaxDecimals, 1);
  EXPECT_EQ(settings.Format.CurrencyDecimals, 1);
  EXPECT_FALSE(settings.AllowShortDurations);
}

TEST_F(BinFixture, FilterRangeClipsTheShownBounds) {
  TAttributeBin* bin = Bin(Input(adtDouble, {"3", "27"}));
  bin->SetBinning(dbInterval, 10);
  // The fourth argument marks the range as caused by filters, the fifth says whether its end is
  // included. The filter bounds below then narrow just the outer texts: 0 is shown as 2.5 and 30
  // as 27.5, while the inner bounds 10 and 20 stay.
  bin->SetStartBin(true, 0, 30, true, false);
  bin->FilterRangeMin = 2.5;
  bin->FilterRangeMax = 27.5;
  EXPECT_THAT(Texts(*bin), ElementsAre("2.5 ... 10", "10 ... 20", "20 ... 27.5"));
}

// Settings that cannot give bins end as fatal errors of the attribute, with these texts.
struct TBinErrorCase {
  const char* Name;
  TAttributeDataType InputType;
  std::vector<std::string> Values;
  // Must be set: unlike in TBinCase, it is called without a test for null.
  std::function<void(TAttributeBin&)> Setup;
  // Part of the expected message, so a case can give just the beginning of a text whose rest
  // varies.
  std::string Error;
};

class BinErrors : public BinFixture, public testing::WithParamInterface<TBinErrorCase> {};

TEST_P(BinErrors, EndTheInitialization) {
  const TBinErrorCase& c = GetParam();
  TAttributeBin* bin = Bin(Input(c.InputType, c.Values));
  c.Setup(*bin);
  // Bad settings do not throw here. The attribute collects exactly one message and marks its
  // records with the error index.
  bin->EnsureInitialized();
  EXPECT_THAT(bin->ErrorText(), ElementsAre(HasSubstr(c.Error)));
  EXPECT_THAT(bin->UniqueValueOfDataRecords(), testing::Each(ErrorValueIndex));
  // Asking about a bin must also work when the failed initialization has left no bins to look at.
  EXPECT_FALSE(bin->IsRestValue(0));
}

// A calendar step moves by every month it names, however far; only months beyond the 32 bits of the
// month step are refused.
TEST(BinShift, CalendarStepsMoveByEveryMonthTheyName) {
  const double a = EncodeDate(2021, 1, 1).Val();
  // Twenty million years are 50000 cycles of 400 years of 146097 days each.
  EXPECT_EQ(BinShift(a, dbYear, 2.0e7), a + 50000 * 146097.0);
  // The same distance backwards, counted in months: 400 years are 4800 months, and 240 million
  // months are 50000 such cycles.
  EXPECT_EQ(BinShift(a, dbMonth, -2.4e8), a - 50000 * 146097.0);
  // 200 million years are 2.4 billion months, above the largest signed 32-bit number of about
  // 2.147 billion, so the shift throws instead of wrapping around.
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([&] { BinShift(a, dbYear, 2.0e8); }),
            "IncMonth: the number of months lies outside 32 bits.");
}

const std::string WholeNumber = "For non-intervals, bin size needs to be a whole number.";
// The cases that expect this text split a range of about a million into steps of 0.5, which needs
// roughly twice the permitted number of bins.
const std::string TooMany =
    "Too many bins: at most 1000000 bins can be made; choose a larger bin size, a bin limit or a custom range.";

INSTANTIATE_TEST_SUITE_P(
    Cases, BinErrors,
    testing::Values(
        TBinErrorCase{"NoInput", adtDate, {"2021-01-01"},
                      [](TAttributeBin& b) { b.SetInputAttribute(TTableItemRef()); },
                      "Input attribute for attribute bin is not optional."},
        TBinErrorCase{"NegativeSizeIsZero", adtDate, {"2021-01-01"},
                      [](TAttributeBin& b) { b.MutableTypedSettings().NumExpression.SetText("-2"); }, WholeNumber},
        TBinErrorCase{"SizeExpressionWithErrors", adtDate, {"2021-01-01"},
                      [](TAttributeBin& b) { b.MutableTypedSettings().NumExpression.SetText("1 +"); },
                      "Invalid bin size: "},
        TBinErrorCase{"CustomUnitWithCapital", adtDate, {"2021-01-01"},
                      [](TAttributeBin& b) {
                        // Unit names are case sensitive: 'week' is accepted in the scenarios
                        // above, 'Week' is refused.
                        b.SetBinning(dbCustom, 1);
                        b.MutableTypedSettings().ExpressionString.SetText("'Week'");
                      },
                      "Bin expression not valid."},
        // A calendar step below one unit does not move: refused instead of walking forever.
        TBinErrorCase{"HalfAMonth", adtDate, {"2021-01-05", "2021-03-01"},
                      [](TAttributeBin& b) { b.SetBinning(dbMonth, 0.5); }, WholeNumber},
        TBinErrorCase{"HalfAnHourWithRestBins", adtDateTime, {"2021-01-05 10:15", "2021-01-05 18:00"},
                      [](TAttributeBin& b) {
                        // The rest limits 44200 and 44202 are the days before and after the data
                        // of 2021-01-05. Rest bins do not excuse a fractional size for a calendar
                        // or clock unit.
                        b.SetBinning(dbHour, 0.5);
                        b.SetHasRestMaxCategories(true, true, 44200, 44202);
                      },
                      WholeNumber},
        // No limit of its own still has the ceiling.
        TBinErrorCase{"TinyIntervalsWithoutLimit", adtDouble, {"0", "1000000"}, Interval(0.5), TooMany},
        TBinErrorCase{"ALimitAboveTheCeiling", adtDouble, {"0", "1000000"},
                      [](TAttributeBin& b) {
                        // A limit above the ceiling does not raise it, so this fails just like
                        // having no limit.
                        b.SetBinning(dbInterval, 0.5);
                        b.SetBinLimit(2000000000);
                      },
                      TooMany},
        TBinErrorCase{"TinyIntervalsBetweenRestBins", adtDouble, {"0", "1000000"},
                      [](TAttributeBin& b) {
                        // Rest bins take the values outside the range but do not reduce the
                        // regular bins inside it: 1 to 900000 in steps of 0.5 still needs about
                        // 1.8 million.
                        b.SetBinning(dbInterval, 0.5);
                        b.SetStartBin(true, 1, 900000, false, false);
                        b.SetHasRestMaxCategories(true, true, -10, 2000000);
                      },
                      TooMany}),
    [](const testing::TestParamInfo<TBinErrorCase>& row) { return std::string(row.param.Name); });

TEST_F(BinFixture, ALimitBelowTheCeilingNeedsNoCeiling) {
  TAttributeBin* bin = Bin(Input(adtDouble, {"0", "1000000"}));
  bin->SetBinning(dbInterval, 0.5);
  // The same data and size fail without a limit. Here the bins stop after four, so the ceiling is
  // not reached, and the value 1000000 is counted in the last one, index 3.
  bin->SetBinLimit(4);
  EXPECT_THAT(Starts(*bin), ElementsAre("0", "0.5", "1", "1.5"));
  EXPECT_THAT(bin->UniqueValueOfDataRecords(), ElementsAre(0, 3));
}

TEST_F(BinFixture, ANewBinHasItsDefaults) {
  TAttributeBin bin(nullptr);
  const TAttributeBin::TSettings& s = bin.TypedSettings();
  EXPECT_EQ(s.Binning, dbMonth);
  EXPECT_EQ(s.NumExpression.Text(), "1");
  EXPECT_EQ(s.ExpressionString.Text(), "'day'//month/year/quarter/week");
  // -1 means no limit, as 0 does.
  EXPECT_EQ(s.BinLimit, -1);
  EXPECT_TRUE(s.InputAttribute.UID.empty());
  // The field's value before any initialization. With an input and the default months, DataType()
  // gives adtDate instead.
  EXPECT_EQ(bin.FDataType, adtDateTime);
}

// A setter returns true when it changed something, and a change drops the computed bins. Setting
// equal values returns false and keeps them, which saves a needless recalculation.
TEST_F(BinFixture, SettersChangeOnlyWhatDiffers) {
  TAttributeBin* bin = Bin(Input(adtInteger, {"1", "7"}));
  EXPECT_TRUE(bin->SetBinning(dbInterval, 2.5));
  EXPECT_EQ(bin->TypedSettings().NumExpression.Text(), "2.5");
  // Initialized here so that the check after the next calls can tell whether one of them dropped
  // the bins.
  bin->EnsureInitialized();
  EXPECT_FALSE(bin->SetBinning(dbInterval, 2.5));
  EXPECT_FALSE(bin->SetBinLimit(-1));
  EXPECT_FALSE(bin->SetHasRestMaxCategories(false, false, 0, 0));
  // Without a custom range the range's numbers do not matter.
  EXPECT_FALSE(bin->SetStartBin(false, 5, 6, true, true));
  EXPECT_FALSE(bin->SetInputAttribute(bin->InputAttributeRef()));
  EXPECT_TRUE(bin->Initialized());

  EXPECT_TRUE(bin->SetBinLimit(2));
  EXPECT_FALSE(bin->Initialized());
  bin->EnsureInitialized();
  EXPECT_TRUE(bin->SetStartBin(true, 0, 5, false, false));
  EXPECT_FALSE(bin->SetStartBin(true, 0, 5, false, false));
  // Differs from the call before just in whether the end is included, which is enough to count as
  // a change.
  EXPECT_TRUE(bin->SetStartBin(true, 0, 5, false, true));
  EXPECT_TRUE(bin->SetHasRestMaxCategories(false, true, 0, 9));
  EXPECT_FALSE(bin->Initialized());
}

TEST_F(BinFixture, ResolvingBinningGivesTheInput) {
  TAttributePlain* input = Input(adtInteger, {"1"});
  TAttributeBin* bin = Bin(input);
  // With this option the bin steps aside for the attribute it groups; without it the bin resolves
  // to itself.
  EXPECT_EQ(bin->ResolveForTable(boResolveBinning, nullptr), input);
  EXPECT_EQ(bin->ResolveForTable(0, nullptr), bin);
  EXPECT_EQ(bin->ResolveForTable(0, Table), bin);
  TTable* other = AddTestTable("Other", TUID::CreateUnique());
  // The other table has no join to the bin's table here, so there is nothing to resolve to.
  EXPECT_EQ(bin->ResolveForTable(0, other), nullptr);
}

TEST_F(BinFixture, ResolvingBinsWhoseInputsFormACycleEnds) {
  TAttributeBin* a = Bin(Input(adtInteger, {"1"}), "A");
  TAttributeBin* b = Bin(a, "B");
  TTableItemRef ref;
  ref.UID = b->UID();
  ref.Name = b->Name();
  // Closes the circle: B reads A and A now reads B. It can be set only after B exists, because the
  // reference needs B's UID.
  a->SetInputAttribute(ref);
  // Following the inputs would lead round without end. The search gives up and returns the bin it
  // started from.
  EXPECT_EQ(a->ResolveForTable(boResolveBinning, nullptr), a);
  EXPECT_EQ(b->ResolveForTable(boResolveBinning, nullptr), b);
}

TEST_F(BinFixture, AssignCopiesTheSettingsButNotTheExpandLimits) {
  TAttributePlain* input = Input(adtInteger, {"1"});
  TAttributeBin* source = Bin(input);
  source->SetBinning(dbInterval, 5);
  source->SetBinLimit(7);
  source->SetStartBin(true, 1, 9, true, true);
  source->SetHasRestMaxCategories(true, true, -3, 30);
  source->MutableTypedSettings().StartABinAtValue = 2;
  // The copy is constructed with the table but not added to it, so it stays a local object that
  // this function destroys.
  TAttributeBin copy(Table);
  copy.Assign(*source, false);
  const TAttributeBin::TSettings& s = copy.TypedSettings();
  EXPECT_EQ(s.Binning, dbInterval);
  EXPECT_EQ(s.NumExpression.Text(), "5");
  EXPECT_EQ(s.InputAttribute.UID, input->UID());
  EXPECT_EQ(s.BinLimit, 7);
  EXPECT_TRUE(s.CustomStartEnd && s.CustomRangeCausedByFilters && s.CustomEndIncluding);
  EXPECT_EQ(s.StartBin, 1);
  EXPECT_EQ(s.EndBin, 9);
  EXPECT_TRUE(s.HasRestMinCategory && s.HasRestCategory);
  EXPECT_EQ(s.StartABinAtValue, 2);
  // The source had -3 and 30 here. The copy keeps its initial zeros, although the flags for the
  // rest bins were copied.
  EXPECT_EQ(s.ExpandMinValue, 0);
  EXPECT_EQ(s.ExpandMaxValue, 0);
}

TEST_F(BinFixture, SettingsSurviveTheDocument) {
  TAttributePlain* input = Input(adtInteger, {"1"});
  TAttributeBin* bin = Bin(input);
  bin->SetBinning(dbInterval, 2.5);
  bin->SetBinLimit(12);
  bin->SetStartBin(true, -1.5, 40, false, true);
  bin->SetHasRestMaxCategories(true, false, -7, 70);
  bin->MutableTypedSettings().StartABinAtValue = 0.5;
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  // One method both saves and loads; the object passed first decides the direction.
  bin->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  EXPECT_EQ(node->FindChild("$type")->Value(), "AttributeDateBin");
  // The stored type name differs from the class name and is what recreates the attribute, so
  // documents depend on it staying as it is. The cast below relies on this name giving a
  // TAttributeBin.
  std::unique_ptr<TTableItem> read = TTableItem::CreateByStoredTypeName("AttributeDateBin", Table);
  read->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  const auto& s = static_cast<TAttributeBin&>(*read).TypedSettings();
  EXPECT_EQ(s.Binning, dbInterval);
  EXPECT_EQ(s.NumExpression.Text(), "2.5");
  EXPECT_EQ(s.ExpressionString.Text(), "'day'//month/year/quarter/week");
  EXPECT_EQ(s.InputAttribute.UID, input->UID());
  EXPECT_EQ(s.BinLimit, 12);
  EXPECT_TRUE(s.CustomStartEnd);
  EXPECT_EQ(s.StartBin, -1.5);
  EXPECT_EQ(s.EndBin, 40);
  EXPECT_FALSE(s.CustomRangeCausedByFilters);
  EXPECT_TRUE(s.CustomEndIncluding);
  EXPECT_TRUE(s.HasRestMinCategory);
  EXPECT_FALSE(s.HasRestCategory);
  // Unlike Assign, the document does keep the expand limits.
  EXPECT_EQ(s.ExpandMinValue, -7);
  EXPECT_EQ(s.ExpandMaxValue, 70);
  EXPECT_EQ(s.StartABinAtValue, 0.5);
}

TEST_F(BinFixture, MissingKeysLoadTheirDefaults) {
  TAttributeBin* bin = Bin(Input(adtInteger, {"1"}));
  // Values other than the defaults, so that the defaults expected below cannot come from the saved
  // node.
  bin->SetBinning(dbYear, 3);
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  bin->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  for (const char* key : {"Binning", "ExpressionString", "NumExpression", "BinLimit"}) node->RemoveChild(node->FindChild(key));
  TAttributeBin read(Table);
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.TypedSettings().Binning, dbMonth);
  // A missing expression loads as empty text, not as the 'day' expression that a new bin starts
  // with.
  EXPECT_EQ(read.TypedSettings().ExpressionString.Text(), "");
  EXPECT_EQ(read.TypedSettings().NumExpression.Text(), "1");
  EXPECT_EQ(read.TypedSettings().BinLimit, -1);
}

TEST_F(BinFixture, JsonSavesDescribeTheBinning) {
  TAttributeBin* bin = Bin(Input(adtInteger, {"1"}));
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  bin->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), node);
  // A JSON save adds a description of the enumeration's type next to the Binning value. It is
  // asserted first because the lines below dereference it.
  const TBXMLNodePtr description = node->FindChild("Binning-$type");
  ASSERT_TRUE(description);
  EXPECT_EQ(description->FindChild("type")->Value(), "EnumValue");
  EXPECT_EQ(description->FindChild("size")->Value(), "9");
  EXPECT_EQ(description->FindChild("name")->Value(), "TDateBinning");
}

TEST_F(BinFixture, AttributeCacheKeepsTheComputedState) {
  TAttributeBin* bin = Bin(Input(adtInteger, {"-25", "3", "75"}));
  bin->SetBinning(dbInterval, 10);
  bin->SetStartBin(true, 0, 30, false, false);
  bin->SetHasRestMaxCategories(true, true, -25, 75);
  bin->EnsureInitialized();
  TChunkedMemoryStream stream;
  bin->tofromAttrCacheChecked(lu_test::CurrentSave(), &stream);
  TAttributeBin copy(Table);
  // Settings unlike the source's, so that the interval binning found below must come from the
  // stream.
  copy.SetBinning(dbDay, 1);
  // Writing left the position at the end; reading has to start at the beginning.
  stream.Seek(0, soBeginning);
  copy.tofromAttrCacheChecked(lu_test::CurrentLoad(), &stream);
  // The fields are compared directly, because a method that initializes on demand could replace
  // the loaded state.
  EXPECT_EQ(copy.CalculatedBinning, dbInterval);
  EXPECT_EQ(copy.FBinSize, 10);
  EXPECT_EQ(copy.LastBinEnd, 40);
  EXPECT_TRUE(copy.RestMinInUse);
  EXPECT_TRUE(copy.RestMaxInUse);
  EXPECT_EQ(copy.FUniqueValueCount, 6);
  EXPECT_EQ(copy.UniqueValuesInt64[0], -10);
  // Record 2 holds 75, which lies above the last regular end of 40 and so belongs to the upper
  // rest bin, index 5.
  EXPECT_EQ(copy.UniqueValueOfDataRecord.Get(2), 5);
}

}  // namespace
