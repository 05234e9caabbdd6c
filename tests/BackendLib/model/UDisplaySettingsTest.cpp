/*
 * Pins down how display settings behave in memory, as input to the text formatters, and in
 * storage. The in-memory tests cover defaults, equality and merging, where the Use flags decide
 * which fields count. The formatting tests fill a record and compare the text that the ForDisplay
 * functions return for it. The storage tests send a record through a document node or a byte
 * stream and check that loading, usage listing and hashing agree with what was written.
 */
#include "model/UDisplaySettings.h"

#include "fixtures/storage/LoadSaveTesting.h"
#include "model/UFormatSettingsManager.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

TEST(DisplaySettings, Defaults) {
  const TDisplaySettings d;
  EXPECT_FALSE(d.UseTrueStr || d.UseCustomSort || d.UseDurationFormat || d.UseNumberPrefix);
  EXPECT_EQ(d.MinDecimals, 0);
  EXPECT_EQ(d.MaxDecimals, 6);
  EXPECT_EQ(d.TrueStr, "True");
  EXPECT_EQ(d.FalseStr, "False");
  EXPECT_TRUE(d.AllowShortDurations);
  EXPECT_EQ(d.SortExpressionValue.Text(), "Value");
  EXPECT_EQ(d.SortExpressionValue.Settings(),
            TExpressionStringSettings(eslScalar, ertAny, {ssAllRecords, ssTreePartial}, genNoHTML));
  EXPECT_TRUE(d.OwnerUID.empty());
}

// Starts from a copy that must compare equal, then changes one thing at a time, so a failure
// points at the member that the comparison leaves out.
TEST(DisplaySettings, EqualityCoversEveryFlagAndField) {
  const TDisplaySettings base;
  EXPECT_EQ(base, TDisplaySettings(base));
  TDisplaySettings all;
  all.SetAllUseFlags(true);
  EXPECT_FALSE(all == base);
  // Each flag on its own makes a difference.
  for (int i = 0; i < 21; ++i) {
    // A fresh record in each round keeps flag i as the sole difference from base. The pointers
    // below must be taken from this round's record, which is why the array is rebuilt inside the
    // loop.
    TDisplaySettings one;
    // The loop bound of 21 repeats the number of entries here. A new flag needs an entry and a
    // higher bound; with the entry alone it would go untested, and with the bound alone the index
    // would run past the array.
    bool* flags[] = {&one.UseTrueStr,
                     &one.UseFalseStr,
                     &one.UseMinDecimals,
                     &one.UseMaxDecimals,
                     &one.UseNullValueDisplayString,
                     &one.UseAddPlusToPositiveNumbers,
                     &one.UseNumberSuffix,
                     &one.UseNumberPrefix,
                     &one.UseAllowShortDurations,
                     &one.UseCurrencyFormat,
                     &one.UseCurrencyDecimals,
                     &one.UseThousandSeparator,
                     &one.UseDecimalSeparator,
                     &one.UseDateTimeSeparator,
                     &one.UseArgSeparator,
                     &one.UseCurrencyString,
                     &one.UseDateFormat,
                     &one.UseTimeFormat,
                     &one.UseDurationFormat,
                     &one.UseLocaleString,
                     &one.UseCustomSort};
    *flags[i] = true;
    EXPECT_FALSE(one == base) << "flag " << i;
  }
  TDisplaySettings owner;
  owner.OwnerUID = TUID(7, 7);
  EXPECT_FALSE(owner == base);
  // SetText stores the text the default already has, so the records must stay equal whatever else
  // the call changes in the expression.
  TDisplaySettings otherExpressionSettings;
  otherExpressionSettings.SortExpressionValue.SetText("Value");
  EXPECT_EQ(otherExpressionSettings, base) << "only the sort expression's text counts";
  TDisplaySettings format;
  format.Format.DateFormat = "yyyy";
  EXPECT_FALSE(format == base);
}

// A field of the overriding record wins when its flag is set there; otherwise the base value
// stays. The flags themselves add up: the result has UseTrueStr from base next to the two flags
// from over.
TEST(DisplaySettings, OverrideTakesOnlyFlaggedFields) {
  TDisplaySettings base;
  base.UseTrueStr = true;
  base.TrueStr = "yes";
  // UseMaxDecimals is off in base too, yet 3 survives the merge: base values are kept without
  // needing a flag of their own.
  base.MaxDecimals = 3;
  TDisplaySettings over;
  // One flag carries a whole group: with UseCustomSort set, the direction, compare method, sort
  // expression and owner are all taken over together.
  over.UseCustomSort = true;
  over.SortDirection = stDescending;
  over.SortCompareMethod = asNatILess;
  over.SortExpressionValue.SetText("Value * 2");
  over.OwnerUID = TUID(1, 2);
  // These two have no flag set in over, so the result must keep "yes" and 3 from base.
  over.TrueStr = "ignored";
  over.MaxDecimals = 9;
  // This flag likewise covers two fields, the duration format and the number of duration elements.
  // DateFormat below is not among them, so the result keeps the empty one of base.
  over.UseDurationFormat = true;
  over.Format.DurationFormat() = "d";
  over.Format.DurationElements = 2;
  over.Format.DateFormat = "ignored too";
  const TDisplaySettings r = base.OverrideWith(over);
  EXPECT_TRUE(r.UseTrueStr);
  EXPECT_TRUE(r.UseCustomSort);
  EXPECT_TRUE(r.UseDurationFormat);
  EXPECT_EQ(r.TrueStr, "yes");
  EXPECT_EQ(r.MaxDecimals, 3);
  EXPECT_EQ(r.SortDirection, stDescending);
  EXPECT_EQ(r.SortCompareMethod, asNatILess);
  EXPECT_EQ(r.SortExpressionValue.Text(), "Value * 2");
  EXPECT_EQ(r.OwnerUID, TUID(1, 2));
  EXPECT_EQ(r.Format.DurationFormat(), "d");
  EXPECT_EQ(r.Format.DurationElements, 2);
  EXPECT_EQ(r.Format.DateFormat, "");
}

// One row of input and the exact text expected for it. GoogleTest uses name as the test's suffix,
// so it must be unique in the suite and hold just letters, digits and underscores.
struct IntegerCase {
  const char* name;
  int64_t value;
  std::string separator;
  bool plus;
  std::string prefix, suffix, expected;
};

class IntegerDisplay : public testing::TestWithParam<IntegerCase> {};

// The values are set while their Use flags stay off, and they still take effect: the flags steer
// merging, whereas the formatter reads the plain fields. The sign goes between prefix and digits,
// so 7 with prefix "a" and suffix "b" gives "a+7b", and zero gets no plus.
TEST_P(IntegerDisplay, Formats) {
  TDisplaySettings d;
  d.Format.ThousandSeparator = GetParam().separator;
  d.AddPlusToPositiveNumbers = GetParam().plus;
  d.NumberPrefixString = GetParam().prefix;
  d.NumberSuffixString = GetParam().suffix;
  EXPECT_EQ(FormatIntegerForDisplay(GetParam().value, d), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerDisplay,
                         testing::Values(IntegerCase{"BelowGrouping", 999, ".", false, "", "", "999"},
                                         IntegerCase{"Grouped", 1000, ".", false, "", "", "1.000"},
                                         IntegerCase{"NegativeGrouped", -1000, ".", false, "", "", "-1.000"},
                                         IntegerCase{"NoSeparator", 1000, "", false, "", "", "1000"},
                                         IntegerCase{"ZeroHasNoSign", 0, ".", true, "", "", "0"},
                                         IntegerCase{"PrefixSignSuffix", 7, "", true, "a", "b", "a+7b"},
                                         IntegerCase{"NegativeNoPlus", -7, "", true, "", "", "-7"}),
                         [](const auto& row) { return std::string(row.param.name); });

// MinDecimals stays 0 throughout, so trailing zeros are dropped: 0.5 with at most two decimals
// reads "+0.5" and not "+0.50".
TEST(DisplaySettings, DoublesAndPercentages) {
  TDisplaySettings d;
  d.MaxDecimals = 2;
  d.AddPlusToPositiveNumbers = true;
  // Rounding comes before the sign. At two decimals 0.001 becomes 0, and a shown zero takes no
  // plus although the value itself is positive.
  EXPECT_EQ(FormatDoubleForDisplay(0.001, d), "0");
  EXPECT_EQ(FormatDoubleForDisplay(0.5, d), "+0.5");
  EXPECT_EQ(FormatDoubleForDisplay(-0.5, d), "-0.5");
  // 1.005 is stored just below itself; the nudge rounds it the way it reads.
  EXPECT_EQ(FormatDoubleForDisplay(1.005, d), "+1.01");
  d.AddPlusToPositiveNumbers = false;
  d.NumberPrefixString = "<";
  d.NumberSuffixString = ">";
  d.Format.ThousandSeparator = ",";
  EXPECT_EQ(FormatDoubleForDisplay(1234.5, d), "<1,234.5>");

  TDisplaySettings p;
  p.MinDecimals = 0;
  p.MaxDecimals = 1;
  // Percentages end in "%" and leave the number suffix out, so this text must not turn up in the
  // results. The value is not scaled either: 12.5 reads as "12.5%".
  p.NumberSuffixString = "never";
  EXPECT_EQ(FormatPercentageForDisplay(12.5, p), "12.5%");
  p.AddPlusToPositiveNumbers = true;
  EXPECT_EQ(FormatPercentageForDisplay(12.5, p), "+12.5%");
  EXPECT_EQ(FormatPercentageForDisplay(0.01, p), "0%");
}

TEST(DisplaySettings, CurrencyGetsThePlusSignThroughTheLayout) {
  TDisplaySettings d;
  d.Format.CurrencyString = "$";
  // Has to be formatted before the plus flag is switched on, because both calls share the same
  // record. Substrings are compared, which leaves the place of the sign and the currency string
  // open.
  const std::string plain = FormatCurrencyForDisplay(2.5, d);
  d.AddPlusToPositiveNumbers = true;
  const std::string signed_ = FormatCurrencyForDisplay(2.5, d);
  EXPECT_THAT(plain, HasSubstr("2.50"));
  EXPECT_THAT(signed_, HasSubstr("+"));
  EXPECT_THAT(plain, Not(HasSubstr("+")));
}

TEST(DisplaySettings, DurationsDatesAndTimes) {
  TDisplaySettings d;
  d.AddPlusToPositiveNumbers = true;
  // Durations put a space after the plus, unlike numbers. A negative duration must not start with
  // a plus.
  EXPECT_THAT(FormatDurationForDisplay(1.5, 24.0, d), StartsWith("+ "));
  EXPECT_THAT(FormatDurationForDisplay(-1.5, 24.0, d), Not(StartsWith("+")));
  d.Format.DateFormat = "yyyy-mm-dd";
  d.Format.TimeFormat = "hh:nn";
  // Values too far out to be a date, in either direction, and NaN give an empty text instead of an
  // error.
  EXPECT_EQ(FormatDateForDisplay(5e9, d), "");
  EXPECT_EQ(FormatDateTimeForDisplay(std::numeric_limits<double>::quiet_NaN(), d), "");
  EXPECT_EQ(FormatTimeForDisplay(-5e9, d), "");
  // The whole part counts days and the fraction is the time of day: 45000 is 2023-03-15 and 0.25
  // of 24 hours is 06:00. The date form drops the fraction.
  EXPECT_EQ(FormatDateForDisplay(45000.25, d), "2023-03-15");
  EXPECT_EQ(FormatDateTimeForDisplay(45000.25, d), "2023-03-15 06:00");
}

TEST(DisplaySettings, JsonForTheViewer) {
  TDisplaySettings d;
  d.Format.CurrencyString = "$";
  // Compares the complete text, so the order of the members matters as well. Use flags, sort
  // settings and date formats are not part of it, and the currency format goes out as a number.
  EXPECT_EQ(d.ToJSON().GetJSON(),
            "{\"DecimalSeparator\":\".\",\"MinDecimals\":0,\"MaxDecimals\":6,\"ThousandSeparator\":\"\","
            "\"NumberPrefixString\":\"\",\"NumberSuffixString\":\"\",\"AddPlusToPositiveNumbers\":false,"
            "\"AllowShortDurations\":true,\"CurrencyString\":\"$\",\"CurrencyDecimals\":2,\"CurrencyFormat\":1,"
            "\"NullValueDisplayString\":\"\",\"TrueStr\":\"True\",\"FalseStr\":\"False\"}");
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

TEST(DisplaySettingsStorage, RoundTripsInXmlAndJson) {
  // The same call saves or loads depending on the mode it is given, so each pair writes a node and
  // reads that node back.
  for (auto [save, load] : {std::pair{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}}) {
    TDisplaySettings d;
    d.SetAllUseFlags(true);
    d.UseArgSeparator = false;
    d.MinDecimals = 1;
    d.MaxDecimals = 3;
    d.TrueStr = "yes";
    d.NullValueDisplayString = "-";
    d.SortDirection = stDescending;
    d.SortCompareMethod = asILess;
    d.NumberPrefixString = "<";
    d.Format.DateFormat = "yyyy";
    auto node = MakeBXMLNode("DisplaySettings");
    d.tofromXML(CurrentLoadSave(save), node);
    TDisplaySettings loaded;
    // All flags start on here, while UseArgSeparator was saved as off. The records can only match
    // if loading also clears a flag.
    loaded.SetAllUseFlags(true);
    loaded.tofromXML(CurrentLoadSave(load), node);
    EXPECT_EQ(loaded, d);
  }
  TDisplaySettings plain;
  auto node = MakeBXMLNode("DisplaySettings");
  plain.tofromXML(CurrentLoadSave(lseSaveXML), node);
  TDisplaySettings again;
  again.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(again, plain);
}

TEST(DisplaySettingsStorage, MissingElementsAndNegativeDecimals) {
  auto node = MakeBXMLNode("DisplaySettings");
  // Decimals below zero are raised to 0 on loading, so both -2 and -1 end up as 0.
  node->AddChild("MinDecimals")->SetValue("-2");
  node->AddChild("MaxDecimals")->SetValue("-1");
  TDisplaySettings d;
  d.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(d.MinDecimals, 0);
  EXPECT_EQ(d.MaxDecimals, 0);
  // Absent elements do not leave the constructor's values in place: TrueStr becomes empty instead
  // of "True", and the sort expression becomes "value" in lower case. AllowShortDurations does
  // load as true.
  EXPECT_EQ(d.TrueStr, "");
  EXPECT_EQ(d.SortExpressionValue.Text(), "value");
  EXPECT_TRUE(d.AllowShortDurations);
}

// With a listing context, a save call reports what the settings use through callbacks. The sort
// expression is visited in both rounds, even when it is cleared and no Use flag is set, while
// setting names such as MinDecimals are reported when ListUsedStrings is on.
TEST(DisplaySettingsStorage, ListingVisitsOnlyTheSortExpressionWithoutUsedStrings) {
  for (bool alsoStrings : {false, true}) {
    TLoadSaveContext context;
    context.Kind = rtListUsed;
    context.ListSettings = true;
    context.ListUsedStrings = alsoStrings;
    int expressions = 0;
    std::vector<std::string> settings;
    context.OnExpression = [&](TExpressionString&, const std::string&, TLoadSaveContext*) { ++expressions; };
    context.OnUse = [&](const TUID&, std::string&, TListUsedType type, const std::string& name, TLoadSaveContext*) {
      if (type == ltSetting) settings.push_back(name);
    };
    TDisplaySettings d;
    d.SortExpressionValue.Clear();
    d.tofromXML(CurrentLoadSave(lseSaveXML, &context), MakeBXMLNode("DisplaySettings"));
    EXPECT_EQ(expressions, 1);
    const bool listedDecimals = std::find(settings.begin(), settings.end(), "MinDecimals") != settings.end();
    EXPECT_EQ(listedDecimals, alsoStrings);
  }
}

TEST(DisplaySettingsStorage, HashFormTracksOwnerAndFlags) {
  auto write = [](const TDisplaySettings& d) {
    TStringStream s;
    d.WriteForHash(CurrentLoadSave(lseSaveBinary), s);
    return s.Data();
  };
  const TDisplaySettings base;
  EXPECT_EQ(write(base), write(TDisplaySettings(base)));
  TDisplaySettings owner;
  owner.OwnerUID = TUID(5, 6);
  EXPECT_NE(write(owner), write(base));
  TDisplaySettings flag;
  flag.UseAllowShortDurations = true;
  EXPECT_NE(write(flag), write(base));
  // Checking the last byte fixes the end of the layout. Anything written after this flag would
  // change the hash of existing settings.
  EXPECT_EQ(write(flag).back(), '\1') << "UseAllowShortDurations comes last";
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

TEST(DisplaySettingsStorage, HashesFollowTheHashForm) {
  TDisplaySettings a;
  TDisplaySettings b;
  EXPECT_EQ(a.Hash(), b.Hash());
  EXPECT_EQ(a.Format.Hash(), b.Format.Hash());
  b.Format.ArgSeparator = ";";
  EXPECT_EQ(a.Hash(), b.Hash()) << "the argument separator is not hashed";
  // The argument separator from the step above is still different, but it was just shown not to
  // count, so the locale alone explains the new hashes. The change in the nested format also
  // reaches the outer hash.
  b.Format.LocaleString = "nl";
  EXPECT_NE(a.Format.Hash(), b.Format.Hash());
  EXPECT_NE(a.Hash(), b.Hash());
  // Ties Hash to WriteForHash: it must equal the hash of exactly those bytes, so a field left out
  // of the written form cannot influence it.
  TStringStream form;
  a.WriteForHash(CurrentLoadSave(lseSaveBinary), form);
  EXPECT_EQ(a.Hash(), HashBytes(form.Data().data(), static_cast<int32_t>(form.Data().size())));
}

}  // namespace
