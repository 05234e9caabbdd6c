/*
 * Follows regional format choices from the settings manager, which holds them as enum values and
 * patterns, to the format record with the finished texts. GetFormatSettings uses the user's or the
 * detected choices depending on AutoDetect, and CopySettingsFrom and ResetToStandard change which
 * choices the manager holds. The storage tests save and load both types, and also load them under
 * older major versions, where separators, placeholders and backslashes are converted on the way
 * in.
 */
#include "model/UFormatSettingsManager.h"

#include "UEnumTables.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using lu_test::MessageOf;

TEST(FormatSettingsManager, UserChoicesBecomeTheFormatRecord) {
  TFormatSettingsManager m;
  m.UserDecimalSeparator = decSepComma;
  m.UserThousandSeparator = tsDot;
  m.CurrencyString = csYen;
  m.UserShortDateFormat = "YYYY-M-D";
  m.UserLocale = "nl";
  const TFormatSettings f = m.GetFormatSettings();
  EXPECT_EQ(f.DecimalSeparator(), ",");
  EXPECT_EQ(f.ThousandSeparator, ".");
  // The yen sign as its two UTF-8 bytes.
  EXPECT_EQ(f.CurrencyString, "\xC2\xA5");
  EXPECT_EQ(f.CurrencyFormat, cfStringSpaceMinusVal);
  EXPECT_EQ(f.CurrencyDecimals, 2);
  EXPECT_EQ(f.DateFormat, "YYYY-M-D");
  // No time format was chosen above, so this is the manager's own starting pattern.
  EXPECT_EQ(f.TimeFormat, "h:nn[:ss[[.zzz]]]");
  EXPECT_EQ(f.LocaleString, "nl");
  EXPECT_EQ(f.DurationFormat(), "");
}

// With AutoDetect on, the Detected fields feed the record and the User fields are passed over.
// DecimalSeparatorChoice follows the same switch, so it has to agree with the record.
TEST(FormatSettingsManager, AutoDetectUsesTheDetectedChoices) {
  TFormatSettingsManager m;
  m.AutoDetect = true;
  m.DetectedDecimalSeparator = decSepComma;
  m.DetectedThousandSeparator = tsNone;
  m.DetectedCurrencyString = csPound;
  m.DetectedShortDateFormat = "D.M.YYYY";
  m.DetectedDateTimeSeparator = "T";
  const TFormatSettings f = m.GetFormatSettings();
  EXPECT_EQ(f.DecimalSeparator(), ",");
  EXPECT_EQ(f.ThousandSeparator, "");
  EXPECT_EQ(f.CurrencyString, "\xC2\xA3");
  EXPECT_EQ(f.DateFormat, "D.M.YYYY");
  EXPECT_EQ(f.DateTimeSeparator, "T");
  EXPECT_EQ(m.DecimalSeparatorChoice(), decSepComma);
}

TEST(FormatSettingsManager, AChoiceOutsideItsTableIsRefused) {
  TFormatSettingsManager m;
  // The cast makes a value for which the separator table has no entry. The lookup must throw
  // instead of reading beyond the table.
  m.UserThousandSeparator = static_cast<TThousandSeparatorDef>(4);
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
          // exception. If nothing is thrown, the outer macro reports it.
          m.GetFormatSettings();
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "Invalid enum value.");
          throw;
        }
      },
      std::exception);
}

TEST(FormatSettingsManager, CopySettingsFromByMode) {
  TFormatSettingsManager source;
  source.AutoDetect = true;
  source.UserDecimalSeparator = decSepComma;
  source.UserLocale = "de";
  source.DetectedDecimalSeparator = decSepComma;
  source.DetectedThousandSeparator = tsComma;
  source.DetectedShortDateFormat = "M/D/YY";
  source.DetectedCurrencyString = csPound;
  source.DetectedLocale = "en-gb";

  // Mode 0 takes over AutoDetect, the user's choices and the detected ones, with the detected
  // locale as the exception.
  TFormatSettingsManager m0;
  m0.CopySettingsFrom(source, 0);
  EXPECT_TRUE(m0.AutoDetect);
  EXPECT_EQ(m0.UserDecimalSeparator, decSepComma);
  EXPECT_EQ(m0.UserLocale, "de");
  EXPECT_EQ(m0.DetectedShortDateFormat, "M/D/YY");
  EXPECT_EQ(m0.DetectedLocale, "") << "the detected locale is not copied";

  // Mode 1 brings in the detected choices. The source's AutoDetect and user locale must not come
  // along.
  TFormatSettingsManager m1;
  m1.CopySettingsFrom(source, 1);
  EXPECT_FALSE(m1.AutoDetect);
  EXPECT_EQ(m1.UserLocale, "");
  EXPECT_EQ(m1.DetectedThousandSeparator, tsComma);

  // Mode 2 turns the source's detected choices into this manager's user choices, including the
  // locale that mode 0 leaves behind. AutoDetect is switched on first to show that the copy
  // switches it off; otherwise the new user choices would not be used.
  TFormatSettingsManager m2;
  m2.AutoDetect = true;
  m2.CopySettingsFrom(source, 2);
  EXPECT_FALSE(m2.AutoDetect);
  EXPECT_EQ(m2.UserThousandSeparator, tsComma);
  EXPECT_EQ(m2.UserShortDateFormat, "M/D/YY");
  EXPECT_EQ(m2.UserLocale, "en-gb");
  EXPECT_EQ(m2.CurrencyString, csPound);
}

// The date-time separator keeps its "T", so a reset does not restore all user choices. The
// detected ones are left alone too, which lets AutoDetect be turned on again afterwards.
TEST(FormatSettingsManager, ResetToStandardKeepsDetectedChoices) {
  TFormatSettingsManager m;
  m.AutoDetect = true;
  m.UserDateTimeSeparator = "T";
  m.DetectedShortDateFormat = "D.M.YYYY";
  m.ResetToStandard();
  EXPECT_FALSE(m.AutoDetect);
  EXPECT_EQ(m.UserThousandSeparator, tsSpace);
  EXPECT_EQ(m.UserShortDateFormat, "YYYY-M-D");
  EXPECT_EQ(m.CurrencyString, csDollar);
  EXPECT_EQ(m.UserLocale, "en-us");
  EXPECT_EQ(m.UserDateTimeSeparator, "T");
  EXPECT_EQ(m.DetectedShortDateFormat, "D.M.YYYY");
}

// Each "?" in a pattern stands for the separator, which may be longer than one character: "h?mm"
// with ". " becomes "h. mm". A pattern without "?" comes back unchanged.
TEST(FormatSettingsManager, QuestionMarksTakeTheWholeSeparator) {
  EXPECT_EQ(ReplaceQuestionMarks(ShortDateFormatPatterns.Lookup(sdfYYYYsMMsDD), "."), "YYYY.M.D");
  EXPECT_EQ(ReplaceQuestionMarks("h?mm", ". "), "h. mm");
  EXPECT_EQ(ReplaceQuestionMarks("YYMMDD", "-"), "YYMMDD");
}

}  // namespace

namespace {

using namespace DudizezAzevoz;
using lu_test::AtMajor;
using lu_test::BeforeMajor;

// Builds a node with one child per pair. An empty list stands for a file in which no element is
// present.
TBXMLNodePtr Element(std::initializer_list<std::pair<std::string, std::string>> children) {
  auto node = MakeBXMLNode("Format");
  for (const auto& [name, value] : children) node->AddChild(name)->SetValue(value);
  return node;
}

TEST(FormatSettingsStorage, RoundTripsEveryStoredField) {
  for (TLoadSaveEnum save : {lseSaveXML, lseSaveJson}) {
    TFormatSettings f;
    f.CurrencyFormat = cfBracketsValSpaceString;
    f.CurrencyDecimals = 3;
    f.ThousandSeparator = ".";
    f.DecimalSeparator() = ",";
    f.CurrencyString = "EUR";
    // Holds a single backslash. Under the current version it must come back as it is, without the
    // doubling that old files get.
    f.DateFormat = "dd\\mm";
    f.TimeFormat = "hh:nn";
    f.DurationFormat() = "d h";
    f.DurationElements = 2;
    f.DateTimeSeparator = "T";
    // An empty locale that was stored must stay empty. It differs from a missing element, which
    // loads as "en-us".
    f.LocaleString = "";
    f.ArgSeparator = ";";
    auto node = MakeBXMLNode("Format");
    // Saving goes through a non-const method, so a copy is saved and then compared with f to show
    // that the call changed nothing.
    TFormatSettings saved = f;
    saved.tofromXML(CurrentLoadSave(save), node);
    EXPECT_EQ(saved, f) << "saving leaves the record alone";
    TFormatSettings loaded;
    // Relies on the enum order, in which the load mode directly follows its save mode.
    loaded.tofromXML(CurrentLoadSave(static_cast<TLoadSaveEnumDef>(save.ToInt() + 1)), node);
    // The argument separator is not stored and loads as empty. It is cleared here, after the
    // comparison with the saved copy, which still has ";".
    f.ArgSeparator = "";
    EXPECT_EQ(loaded, f) << "mode " << save.ToInt();
  }
}

TEST(FormatSettingsStorage, MissingElementsLoadTheDefaults) {
  TFormatSettings f;
  // Filled in beforehand to show that a missing element overwrites the old value with an empty
  // text.
  f.DateFormat = "x";
  f.tofromXML(CurrentLoadSave(lseLoadXML), Element({}));
  EXPECT_EQ(f.LocaleString, "en-us");
  EXPECT_EQ(f.CurrencyFormat, cfMinusValString);
  EXPECT_EQ(f.DecimalSeparator(), ".");
  EXPECT_EQ(f.DateTimeSeparator, " ");
  EXPECT_EQ(f.DateFormat, "");
}

// The elements of an old file, the major version it was written under, and a field they load into.
struct OldFormatCase {
  const char* name;
  int32_t major;
  std::vector<std::pair<std::string, std::string>> stored;
  // Picks the field to compare, so that one test body serves cases about different fields.
  std::string (*field)(const TFormatSettings&);
  std::string expected;
};

std::string ThousandSeparatorOf(const TFormatSettings& f) { return f.ThousandSeparator; }
std::string DateFormatOf(const TFormatSettings& f) { return f.DateFormat; }
std::string TimeFormatOf(const TFormatSettings& f) { return f.TimeFormat; }
std::string DecimalSeparatorOf(const TFormatSettings& f) { return f.DecimalSeparator(); }

class OldFormatFiles : public testing::TestWithParam<OldFormatCase> {};

TEST_P(OldFormatFiles, AreConverted) {
  const OldFormatCase& c = GetParam();
  auto node = MakeBXMLNode("Format");
  for (const auto& [name, value] : c.stored) node->AddChild(name)->SetValue(value);
  TFormatSettings f;
  // The major version varies per case while the minor one stays current, so the major version
  // alone decides about conversion.
  f.tofromXML(lu_test::VersionLoadSave(lseLoadXML, c.major, CurrentMinorFormatVersion), node);
  EXPECT_EQ(c.field(f), c.expected);
}

// One NUL character, built by count because a "\0" literal would turn into an empty string. The
// stored "/" fills both placeholders, so "d?m?yyyy" becomes "d/m/yyyy".
const std::vector<std::pair<std::string, std::string>> SeparatorElements = {
    {"ThousandSeparator", std::string(1, '\0')}, {"DateFormat", "d?m?yyyy"}, {"DateSeparator", "/"}};
// No separator is stored here, so dates fall back to "-" and times to ":".
const std::vector<std::pair<std::string, std::string>> Placeholders = {{"DateFormat", "d?m?yyyy"},
                                                                       {"TimeFormat", "hh?nn"}};

// Conversions are tested one major version below the limit where they stop. The backslash is
// tested on both sides: below MajorPatternEscapes "hh\h" gets a second backslash, and from that
// version on it stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Versions, OldFormatFiles,
    testing::Values(
        OldFormatCase{"NulThousandSeparatorBecomesEmpty", MajorNoSeparatorElements - 1, SeparatorElements,
                      ThousandSeparatorOf, ""},
        OldFormatCase{"PlaceholdersTakeTheStoredSeparator", MajorNoSeparatorElements - 1, SeparatorElements,
                      DateFormatOf, "d/m/yyyy"},
        OldFormatCase{"DatePlaceholdersDefaultToDashes", MajorNoSeparatorElements - 1, Placeholders, DateFormatOf,
                      "d-m-yyyy"},
        OldFormatCase{"TimePlaceholdersDefaultToColons", MajorNoSeparatorElements - 1, Placeholders, TimeFormatOf,
                      "hh:nn"},
        OldFormatCase{"LiteralBackslashesAreDoubled",
                      MajorPatternEscapes - 1,
                      {{"TimeFormat", "hh\\h"}},
                      TimeFormatOf,
                      "hh\\\\h"},
        OldFormatCase{"EscapingBackslashesStay", MajorPatternEscapes, {{"TimeFormat", "hh\\h"}}, TimeFormatOf, "hh\\h"},
        OldFormatCase{"EmptyDecimalSeparatorBecomesAPoint",
                      MajorThousandSeparatorNone - 1,
                      {{"DecimalSeparator", ""}},
                      DecimalSeparatorOf,
                      "."}),
    [](const testing::TestParamInfo<OldFormatCase>& row) { return std::string(row.param.name); });

// The same empty element loads as "." one major version earlier. From this version on it is an
// error.
TEST(FormatSettingsStorage, EmptyDecimalSeparatorOfNewerFilesIsRefused) {
  TFormatSettings f;
  const auto node = Element({{"DecimalSeparator", ""}});
  EXPECT_EQ(MessageOf([&] { f.tofromXML(AtMajor(lseLoadXML, MajorThousandSeparatorNone), node); }),
            "Decimal separator cannot be empty.");
}

TEST(FormatSettingsStorage, SavingUnderAnOldVersionLeavesTheRecordAlone) {
  TFormatSettings f;
  f.TimeFormat = "hh\\h";
  f.DateFormat = "d\\m";
  const TFormatSettings before = f;
  // Three saves make a conversion that leaks into the record add up, since each one would change
  // the backslashes again. A new node per save keeps the runs apart.
  for (int i = 0; i < 3; ++i) f.tofromXML(BeforeMajor(lseSaveXML, MajorPatternEscapes), MakeBXMLNode("Format"));
  EXPECT_EQ(f, before);
}

TEST(FormatSettingsStorage, HashFormCoversTheStoredFieldsOnly) {
  auto write = [](const TFormatSettings& f) {
    TStringStream s;
    f.WriteForHash(CurrentLoadSave(lseSaveBinary), s);
    return s.Data();
  };
  TFormatSettings f;
  // The size pins the layout for a default record: a text takes four bytes plus its characters,
  // and the total is 40 bytes. An added or dropped field shows up here even if its value is empty.
  const std::string base = write(f);
  // int32 layout, byte decimals, six texts, byte elements, two texts.
  EXPECT_EQ(base.size(), 4u + 1 + (4 + 0) + (4 + 1) + 4 + 4 + 4 + 4 + 1 + (4 + 1) + 4);
  // Matches the round trip above: what is not stored does not count in the hash form either.
  TFormatSettings arg = f;
  arg.ArgSeparator = ";";
  EXPECT_EQ(write(arg), base);
  TFormatSettings locale = f;
  locale.LocaleString = "nl";
  EXPECT_NE(write(locale), base);
}

TEST(FormatSettingsManagerStorage, RoundTripAndDefaults) {
  TFormatSettingsManager m;
  m.AutoDetect = true;
  m.UserDecimalSeparator = decSepComma;
  m.UserThousandSeparator = tsNone;
  m.UserTimeFormat = "hh.nn";
  m.UserShortDateFormat = "D.M.YYYY";
  m.UserLocale = "de";
  m.CurrencyString = csPound;
  // Set to show that the detected locale is left out of storage; the loaded manager has it empty.
  m.DetectedLocale = "not stored";
  auto node = MakeBXMLNode("Settings");
  m.tofromXML(CurrentLoadSave(lseSaveXML), node);
  TFormatSettingsManager loaded;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_TRUE(loaded.AutoDetect);
  EXPECT_EQ(loaded.UserDecimalSeparator, decSepComma);
  EXPECT_EQ(loaded.UserThousandSeparator, tsNone);
  EXPECT_EQ(loaded.UserTimeFormat, "hh.nn");
  EXPECT_EQ(loaded.UserShortDateFormat, "D.M.YYYY");
  EXPECT_EQ(loaded.UserLocale, "de");
  EXPECT_EQ(loaded.CurrencyString, csPound);
  EXPECT_EQ(loaded.DetectedLocale, "");

  // Loading defaults differ from ResetToStandard: missing elements give a comma and the euro,
  // where a reset gives a space and the dollar.
  TFormatSettingsManager empty;
  empty.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("Settings"));
  EXPECT_EQ(empty.UserDecimalSeparator, decSepComma);
  EXPECT_EQ(empty.UserThousandSeparator, tsComma);
  EXPECT_EQ(empty.UserShortDateFormat, "YYYY-M-D");
  EXPECT_EQ(empty.CurrencyString, csEuro);
}

TEST(FormatSettingsManagerStorage, OldFiles) {
  // Files that stored separator and layout choices instead of patterns.
  const TLoadSave choices = BeforeMajor(lseLoadXML, MajorDateTimePatterns);
  // Layout 1 is looked up as a pattern with placeholders, and date separator 2 fills them with a
  // dot, giving "YYYY.M.D". Time separator 0 does the same with a colon.
  TFormatSettingsManager a;
  a.tofromXML(choices, Element({{"UserShortDateFormat", "1"}, {"UserDateSeparator", "2"}, {"UserTimeSeparator", "0"}}));
  EXPECT_EQ(a.UserShortDateFormat, "YYYY.M.D");
  EXPECT_EQ(a.UserTimeFormat, "h:mm[:ss[[.zzz]]]");
  EXPECT_EQ(a.UserThousandSeparator, tsDot) << "no element, raised by one";

  // The stored numbers shifted when the choice for no separator was added, so 0 from an older file
  // is raised to 1, which is tsSpace.
  TFormatSettingsManager b;
  b.tofromXML(BeforeMajor(lseLoadXML, MajorThousandSeparatorNone), Element({{"UserThousandSeparator", "0"}}));
  EXPECT_EQ(b.UserThousandSeparator, tsSpace);

  // Choice 13 means a custom layout: the pattern is taken from its own element and used as
  // written, without filling in a separator.
  TFormatSettingsManager c;
  c.tofromXML(choices, Element({{"UserShortDateFormat", "13"}, {"UserCustomShortDateFormat", "DD|MM"}}));
  EXPECT_EQ(c.UserShortDateFormat, "DD|MM");

  struct BadChoice {
    const char* name;
    const char* value;
    const char* error;
  };
  // The date choices are tested just past values accepted above: 14 follows the custom layout 13,
  // and separator 3 follows the dot at 2. Each node holds one bad element, so the error can be
  // traced to it.
  for (const BadChoice& bad : {BadChoice{"UserShortDateFormat", "14", "Invalid short date format"},
                               BadChoice{"UserDateSeparator", "3", "Invalid enum value."},
                               BadChoice{"UserTimeSeparator", "2", "Invalid enum value."}}) {
    SCOPED_TRACE(bad.name);
    TFormatSettingsManager m;
    EXPECT_THAT(MessageOf([&] { m.tofromXML(choices, Element({{bad.name, bad.value}})); }), HasSubstr(bad.error));
  }
}

}  // namespace
