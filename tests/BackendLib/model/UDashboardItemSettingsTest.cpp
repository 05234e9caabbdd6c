/*
 * Pins how dashboard item settings are stored, copied, compared and turned into the list of
 * filters that apply to an item. Most tests start from the same filled object, send it through the
 * binary stream or an XML or JSON element, and compare UIDs, because names are not part of what
 * the stream keeps. The user filters get special attention: streams, Assign and listing passes
 * carry them, while plain documents and Clone leave them out. The last tests build the context
 * object that takes its filters from such settings and requires the table to match.
 */
#include "model/UDashboardItemSettings.h"

#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The values differ from one another, so a list of UIDs shows which controls are present and in
// what order.
constexpr TUID FilterA{0x11, 0x1};
constexpr TUID FilterB{0x11, 0x2};
constexpr TUID UserFilter{0x11, 0x3};
constexpr TUID SalesTable{0x22, 0x1};
constexpr TUID Amount{0x33, 0x1};

// The switch, the period type and the period count are set away from their defaults (true, pfpNone
// and "10"), so that a field lost on the way through a stream or document shows up as a changed
// value.
TDashboardItemSettingsWithPreviousPeriods Filled() {
  TDashboardItemSettingsWithPreviousPeriods s;
  s.ActiveFiltersList = {{FilterA, "Region"}, {FilterB, "Year"}};
  s.UserFiltersList = {{UserFilter, "Mine"}};
  s.RootFilter.SetText("Amount > 3");
  s.TableName = {SalesTable, "Sales"};
  s.AlwaysShowComplete = {Amount, "Amount"};
  s.AllowUserFilters = false;
  s.PeriodPreviousType = pfpXPrevious;
  s.NumPeriodPreviousExpression.SetText("4");
  return s;
}

// The settings are not const because tofromStream serves both directions; the load-save argument
// decides whether it writes the fields or overwrites them.
std::string Streamed(TDashboardItemSettings& settings) {
  TStringStream out;
  settings.tofromStream(lu_test::CurrentSave(), out);
  return out.Data();
}

// Reduces references to their UIDs so that lists can be compared in order without regard to the
// names.
std::vector<TUID> UIDs(const std::vector<TControlRef>& list) {
  std::vector<TUID> result;
  for (const TControlRef& ref : list) result.push_back(ref.UID);
  return result;
}

// Writes the low byte first: 2 becomes the bytes 02 00 00 00. The cast to unsigned keeps the
// shifts free of sign extension, and -1 comes out as four FF bytes.
void AppendInt32(std::string& bytes, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

// A string is its length in bytes as a 32-bit number followed by the text without a terminator, so
// an empty one takes four zero bytes.
void AppendString(std::string& bytes, const std::string& text) {
  AppendInt32(bytes, static_cast<int32_t>(text.size()));
  bytes += text;
}

TEST(DashboardItemSettingsStream, RoundTripKeepsEverythingButTheNames) {
  TDashboardItemSettingsWithPreviousPeriods settings = Filled();
  const std::string saved = Streamed(settings);
  TStringStream in(saved);
  TDashboardItemSettingsWithPreviousPeriods read;
  read.tofromStream(lu_test::CurrentLoad(), in);
  EXPECT_EQ(UIDs(read.ActiveFiltersList), (std::vector<TUID>{FilterA, FilterB}));
  EXPECT_EQ(UIDs(read.UserFiltersList), (std::vector<TUID>{UserFilter}));
  EXPECT_EQ(read.RootFilter.Text(), "Amount > 3");
  EXPECT_EQ(read.TableName.UID, SalesTable);
  EXPECT_EQ(read.AlwaysShowComplete.UID, Amount);
  EXPECT_FALSE(read.AllowUserFilters);
  EXPECT_EQ(read.PeriodPreviousType, pfpXPrevious);
  EXPECT_EQ(read.NumPeriodPreviousExpression.Text(), "4");
  // The names were filled in before saving, so finding them empty shows that the stream holds UIDs
  // alone.
  for (const TControlRef& ref : read.ActiveFiltersList) EXPECT_EQ(ref.Name, "");
  EXPECT_EQ(read.UserFiltersList[0].Name, "");
  EXPECT_EQ(read.TableName.Name, "");
  EXPECT_EQ(read.AlwaysShowComplete.Name, "");
  // Saving the loaded object again must give the same bytes, which also covers what the checks
  // above do not compare.
  EXPECT_EQ(Streamed(read), saved);
}

// The layout that readers of other builds rely on: the lists first, the flag byte after the UIDs.
TEST(DashboardItemSettingsStream, FieldsAreInTheirOrder) {
  TDashboardItemSettingsWithPreviousPeriods settings = Filled();
  std::string expected;
  // Each list is its count followed by that many UIDs in text form.
  AppendInt32(expected, 2);
  AppendString(expected, FilterA.ToString());
  AppendString(expected, FilterB.ToString());
  AppendInt32(expected, 1);
  AppendString(expected, UserFilter.ToString());
  AppendString(expected, "Amount > 3");
  AppendString(expected, SalesTable.ToString());
  AppendString(expected, Amount.ToString());
  // AllowUserFilters is false in the filled settings and takes a single byte.
  expected.push_back('\0');
  // The period type travels as its number in 32 bits; pfpXPrevious is 2.
  AppendInt32(expected, 2);
  AppendString(expected, "4");
  EXPECT_EQ(Streamed(settings), expected);
}

TEST(DashboardItemSettingsStream, DamagedStreamsAreRefused) {
  // A good stream of empty settings, cut or with one field replaced.
  const auto tail = [](int32_t periodType) {
    // Builds what follows the two lists: root filter, table, always-show-complete UID, switch,
    // period type and period count. The period type is the one part a row can vary.
    std::string bytes;
    AppendString(bytes, "");
    AppendString(bytes, TUID().ToString());
    AppendString(bytes, TUID().ToString());
    bytes.push_back('\1');
    AppendInt32(bytes, periodType);
    AppendString(bytes, "10");
    return bytes;
  };
  // Writes the two counts without entries, so anything but 0 promises more than the stream goes on
  // to deliver.
  const auto lists = [](int32_t active, int32_t user) {
    std::string bytes;
    AppendInt32(bytes, active);
    AppendInt32(bytes, user);
    return bytes;
  };
  // The stream ends with the text "10", which is four length bytes and two characters. Cutting six
  // bytes therefore removes exactly the last field, while keeping two bytes stops halfway through
  // the first count.
  const std::string good = lists(0, 0) + tail(1);
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } rows[] = {
      {"cut inside the first count", good.substr(0, 2), "Stream Read Error"},
      {"cut before the period number", good.substr(0, good.size() - 6), "Stream Read Error"},
      {"period type 3", lists(0, 0) + tail(3), "Invalid enum value: 3"},
      {"period type -1", lists(0, 0) + tail(-1), "Invalid enum value: -1"},
      {"negative active count", lists(-1, 0) + tail(1), "Invalid list length: -1"},
      {"active count beyond the stream", lists(0x7FFFFFFF, 0) + tail(1), "Invalid list length: 2147483647"},
      {"user count beyond the stream", lists(0, 100) + tail(1), "Invalid list length: 100"},
  };
  {
    // The undamaged stream has to load first; otherwise the rows below could fail for a reason
    // other than their damage.
    TStringStream in(good);
    TDashboardItemSettingsWithPreviousPeriods read;
    read.tofromStream(lu_test::CurrentLoad(), in);
    EXPECT_EQ(read.PeriodPreviousType, pfpCompare);
  }
  // Counts that are too large must be reported as an invalid length and not as a read error, so
  // the count has to be checked against the rest of the stream before entries are read.
  for (const auto& row : rows) {
    TStringStream in(row.bytes);
    TDashboardItemSettingsWithPreviousPeriods read;
    // An entry placed beforehand reveals whether a refused load has already touched the list.
    read.ActiveFiltersList = {{FilterA, "kept"}};
    try {
      read.tofromStream(lu_test::CurrentLoad(), in);
      ADD_FAILURE() << row.name << ": loaded";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), row.message) << row.name;
    }
    // A negative count has to be refused before the old list is cleared or resized.
    if (std::string(row.name) == "negative active count") {
      EXPECT_EQ(UIDs(read.ActiveFiltersList), std::vector<TUID>{FilterA}) << row.name;
    }
  }
}

// Saves the settings into the root element of a new document and returns that element. ToFrom
// selects the format and can carry a context, so one helper serves plain XML, JSON and listing
// passes.
TBXMLNodePtr SavedElement(TDashboardItemSettings& settings, TLoadSave ToFrom) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("Settings");
  settings.tofromXML(ToFrom, root);
  return root;
}

TEST(DashboardItemSettingsDocument, UserFiltersAreOnlyInAListingPass) {
  TDashboardItemSettingsWithPreviousPeriods settings = Filled();
  EXPECT_EQ(SavedElement(settings, lu_test::CurrentLoadSave(lseSaveXML))->FindChild("UserFiltersList"), nullptr);

  // Same settings and same format as above; the rtListUsed context is the sole difference. Its
  // callback ignores what it is told, since the test looks just at the element written.
  TLoadSaveContext listing;
  listing.Kind = rtListUsed;
  listing.OnUse = [](const TUID&, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {};
  TLoadSave ToFrom = lu_test::CurrentLoadSave(lseSaveXML);
  ToFrom.SetContext(&listing);
  EXPECT_NE(SavedElement(settings, ToFrom)->FindChild("UserFiltersList"), nullptr);

  // A plain document leaves the user filters of the object it is read into as they were.
  const TBXMLNodePtr plain = SavedElement(settings, lu_test::CurrentLoadSave(lseSaveXML));
  TDashboardItemSettingsWithPreviousPeriods read;
  read.AllowUserFilters = false;  // as in the document: turning the switch off would empty the list
  // FilterB is not among the user filters of the saved object, so finding it afterwards proves
  // that the list was neither replaced nor emptied.
  read.UserFiltersList = {{FilterB, "session"}};
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), plain);
  EXPECT_EQ(UIDs(read.UserFiltersList), std::vector<TUID>{FilterB});
  EXPECT_EQ(UIDs(read.ActiveFiltersList), (std::vector<TUID>{FilterA, FilterB}));
  EXPECT_EQ(read.TableName.UID, SalesTable);
  EXPECT_EQ(read.NumPeriodPreviousExpression.Text(), "4");
}

// The root filter and the period count generate no HTML, as their JSON forms tell the designer.
TEST(DashboardItemSettingsDocument, TheFilterAndThePeriodCountGenerateNoHTML) {
  TDashboardItemSettingsWithPreviousPeriods settings;
  const TBXMLNodePtr saved = SavedElement(settings, lu_test::CurrentLoadSave(lseSaveFrontEndJson));
  // The period count is stored under NumPeriodPrevious, not under the name of its field.
  for (const char* name : {"RootFilter", "NumPeriodPrevious"}) {
    const TBXMLNodePtr expression = saved->FindChild(name);
    // Stops the test here, because the next line goes through this node.
    ASSERT_NE(expression, nullptr) << name;
    const TBXMLNodePtr html = expression->FindChild("Settings")->FindChild("GenHTML");
    ASSERT_NE(html, nullptr) << name;
    // The saved "1" is the number of genNoHTML, the value checked on the objects themselves below.
    EXPECT_EQ(html->FValue, "1") << name;
  }
  EXPECT_EQ(settings.RootFilter.Settings().GenHTML, genNoHTML);
  EXPECT_EQ(settings.GetNumPeriodPreviousExpression().Settings().GenHTML, genNoHTML);
}

TEST(DashboardItemSettingsDocument, AnEmptyElementLoadsTheDocumentDefaults) {
  // Starting from filled settings shows that missing children reset the fields; a fresh object
  // would hold the defaults anyway.
  TDashboardItemSettingsWithPreviousPeriods read = Filled();
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), NewBXMLDocument()->DocumentElementByName("Settings"));
  EXPECT_TRUE(read.ActiveFiltersList.empty());
  EXPECT_TRUE(read.AllowUserFilters);
  EXPECT_EQ(read.RootFilter.Text(), "");
  EXPECT_EQ(read.TableName.UID, TUID());
  EXPECT_EQ(read.PeriodPreviousType, pfpNone);
  EXPECT_EQ(read.NumPeriodPreviousExpression.Text(), "10");

  // A newly constructed object has to agree with the document defaults, or settings saved without
  // these children would change on loading.
  const TDashboardItemSettingsWithPreviousPeriods constructed;
  EXPECT_TRUE(constructed.AllowUserFilters);
  EXPECT_EQ(constructed.NumPeriodPreviousExpression.Text(), "10");
}

TEST(DashboardItemSettingsCopies, CloneIsIndependentAndDropsTheUserFilters) {
  const TDashboardItemSettingsWithPreviousPeriods settings = Filled();
  const auto clone = settings.Clone();
  EXPECT_EQ(UIDs(clone->ActiveFiltersList), UIDs(settings.ActiveFiltersList));
  // Clone differs from Assign here: Assign takes the user filters along.
  EXPECT_TRUE(clone->UserFiltersList.empty());
  EXPECT_EQ(clone->RootFilter.Text(), "Amount > 3");
  EXPECT_EQ(clone->AlwaysShowComplete.UID, Amount);
  EXPECT_FALSE(clone->AllowUserFilters);
  EXPECT_EQ(clone->PeriodPreviousType, pfpXPrevious);
  EXPECT_EQ(clone->NumPeriodPreviousExpression.Text(), "4");
  // Changing the clone's expression must not reach the original, so the two may not share it.
  clone->RootFilter.SetText("changed");
  EXPECT_EQ(settings.RootFilter.Text(), "Amount > 3");
}

TEST(DashboardItemSettingsCopies, AssignTakesThePeriodsOnlyFromSettingsThatHaveThem) {
  TDashboardItemSettingsWithPreviousPeriods target;
  // The base type has no period fields, so Assign has nothing to take them from and must leave the
  // target's own.
  TDashboardItemSettings bare;
  bare.TableName = {SalesTable, "Sales"};
  target.PeriodPreviousType = pfpCompare;
  target.Assign(bare);
  EXPECT_EQ(target.TableName.UID, SalesTable);
  EXPECT_EQ(target.PeriodPreviousType, pfpCompare);
  target.Assign(Filled());
  EXPECT_EQ(target.PeriodPreviousType, pfpXPrevious);
  EXPECT_EQ(UIDs(target.UserFiltersList), std::vector<TUID>{UserFilter});
  // Assigning an object to itself must keep the lists, which clearing the target before copying
  // would lose.
  target.Assign(target);
  EXPECT_EQ(UIDs(target.ActiveFiltersList), (std::vector<TUID>{FilterA, FilterB}));
}

TEST(DashboardItemSettingsDifferences, EachMemberRaisesItsFlags) {
  using Diff = TDashboardItemDifferencesSet;
  // Two results are possible for a real change: the root filter and the table raise both flags,
  // the other members just diRecords.
  const Diff records{diRecords};
  const Diff constraints{diRecords, diOverallGraphConstraints};
  const struct {
    const char* name;
    std::function<void(TDashboardItemSettingsWithPreviousPeriods&)> change;
    Diff out;
  } rows[] = {
      {"active filters reordered",
       [](auto& s) { std::swap(s.ActiveFiltersList[0], s.ActiveFiltersList[1]); }, records},
      {"active filter dropped", [](auto& s) { s.ActiveFiltersList.pop_back(); }, records},
      {"user filter added", [](auto& s) { s.UserFiltersList.push_back({FilterA, ""}); }, records},
      {"root filter", [](auto& s) { s.RootFilter.SetText("true"); }, constraints},
      {"table", [](auto& s) { s.TableName.UID = TUID(); }, constraints},
      {"always show complete", [](auto& s) { s.AlwaysShowComplete.UID = TUID(); }, records},
      {"user filters allowed", [](auto& s) { s.AllowUserFilters = true; }, records},
      {"period type", [](auto& s) { s.PeriodPreviousType = pfpCompare; }, records},
      {"number of periods", [](auto& s) { s.NumPeriodPreviousExpression.SetText("5"); }, records},
      {"names only",
       [](auto& s) {
         // References are compared by UID, so renaming a control or a table counts as no
         // difference.
         s.ActiveFiltersList[0].Name = "other";
         s.TableName.Name = "other";
         s.AlwaysShowComplete.Name = "other";
       },
       {}},
  };
  for (const auto& row : rows) {
    // Each row gets a fresh pair of equal objects, so the flags found come from that row's change
    // alone.
    const TDashboardItemSettingsWithPreviousPeriods before = Filled();
    TDashboardItemSettingsWithPreviousPeriods after = Filled();
    row.change(after);
    // The sets are compared in text form, which lets a failure print the flags by name.
    EXPECT_EQ(DashboardItemDifferencesText(after.GetDifferences(before)), DashboardItemDifferencesText(row.out))
        << row.name;
  }
  // Bare settings have no previous periods: against pfpNone and an empty text only the table differs.
  TDashboardItemSettingsWithPreviousPeriods periods;
  // The constructor puts "10" here, which would count as a difference against settings without
  // periods. With the text emptied and both tables unset, no flag is left.
  periods.NumPeriodPreviousExpression.SetText("");
  const TDashboardItemSettings bare;
  EXPECT_EQ(DashboardItemDifferencesText(periods.GetDifferences(bare)), DashboardItemDifferencesText({}));
}

// Active filters come first, then user filters, then the selection. Here B, A is followed by the
// user filter; the second B is dropped, as is the selection's A, and Amount closes the list.
// Without the selection filters the result ends after the user filter.
TEST(DashboardItemSettingsFilters, ARepeatedControlCountsAtItsFirstPlace) {
  TDashboardItemSettings settings;
  settings.ActiveFiltersList = {{FilterB, ""}, {FilterA, ""}};
  settings.UserFiltersList = {{UserFilter, ""}, {FilterB, ""}};
  const std::vector<TControlRef> selection = {{FilterA, ""}, {Amount, ""}};
  EXPECT_EQ(UIDs(settings.GetActiveFilters(fsfFilteredBySelectionFilters, selection)),
            (std::vector<TUID>{FilterB, FilterA, UserFilter, Amount}));
  EXPECT_EQ(UIDs(settings.GetActiveFilters(fsfNotFilteredBySelectionFilters, selection)),
            (std::vector<TUID>{FilterB, FilterA, UserFilter}));
}

// The user filters count whatever the switch says; turning the switch off through a settings change
// empties the list, so that the item is not filtered by filters it no longer offers.
TEST(DashboardItemSettingsFilters, UserFiltersCountUntilASettingsChangeDisallowsThem) {
  TDashboardItemSettings settings;
  settings.ActiveFiltersList = {{FilterA, ""}};
  settings.UserFiltersList = {{UserFilter, ""}};
  settings.AllowUserFilters = false;
  EXPECT_EQ(UIDs(settings.GetActiveFilters(fsfNotFilteredBySelectionFilters, {})),
            (std::vector<TUID>{FilterA, UserFilter}));

  // This document has the switch off and no active filters, so loading it clears the active list
  // as well.
  TDashboardItemSettings changed;
  changed.AllowUserFilters = false;
  const TBXMLNodePtr disallowing = SavedElement(changed, lu_test::CurrentLoadSave(lseSaveXML));
  // The copy differs from the original in the switch alone: it goes from on to off when the
  // document is loaded, while the original is off already.
  TDashboardItemSettings allowing = settings;
  allowing.AllowUserFilters = true;
  allowing.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), disallowing);
  // The result is empty for two reasons: the document brought no active filters, and the change of
  // the switch removed the user filter.
  EXPECT_TRUE(allowing.GetActiveFilters(fsfNotFilteredBySelectionFilters, {}).empty());
  // A document that leaves the switch off keeps the list: only the change empties it.
  settings.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), disallowing);
  EXPECT_EQ(UIDs(settings.UserFiltersList), std::vector<TUID>{UserFilter});
}

// Stands in for a table: the context needs only its UID.
struct FakeTable {
  TUID Id;
  const TUID& UID() const { return Id; }
};

TEST(DashboardItemContext, FromSettingsCopiesTheFilterPart) {
  TDashboardItemSettingsWithPreviousPeriods settings = Filled();
  settings.NumPeriodPreviousExpression.SetText("");
  // The UID has to equal that of the settings' table, or the constructor fails its assertion.
  const FakeTable sales{SalesTable};
  const TDashboardItemOrSettings context(&settings, &sales);
  EXPECT_EQ(context.Item, nullptr);
  EXPECT_TRUE(context.HasSettings);
  EXPECT_EQ(UIDs(context.Filters.ActiveFilterList), (std::vector<TUID>{FilterA, FilterB}));
  EXPECT_EQ(UIDs(context.Filters.UserFiltersList), std::vector<TUID>{UserFilter});
  EXPECT_EQ(context.Filters.PeriodPreviousType, pfpXPrevious);
  // No default number of periods is filled in here.
  EXPECT_EQ(context.Filters.NumPeriodPrevious.Text(), "");

  // The cast selects the constructor for settings. Null settings are accepted with any table,
  // since there is no table name to compare.
  const TDashboardItemOrSettings none(static_cast<const TDashboardItemSettings*>(nullptr), &sales);
  EXPECT_FALSE(none.HasSettings);
  EXPECT_TRUE(none.Filters.ActiveFilterList.empty());
  // A null item has no filters, whatever settings come with it.
  const TDashboardItemOrSettings fromNullItem(static_cast<TDashboardItem*>(nullptr), &settings, nullptr);
  EXPECT_EQ(fromNullItem.Item, nullptr);
  EXPECT_FALSE(fromNullItem.HasSettings);
  // The settings passed along hold pfpXPrevious, so pfpNone shows that they were not read.
  EXPECT_EQ(fromNullItem.Filters.PeriodPreviousType, pfpNone);
  EXPECT_EQ(fromNullItem.Filters.NumPeriodPrevious.Text(), "");
}

TEST(DashboardItemContext, SettingsOfAnotherTableAreABrokenInvariant) {
  const TDashboardItemSettingsWithPreviousPeriods settings = Filled();
  // Any UID other than that of the Sales table will do.
  const FakeTable other{Amount};
  EXPECT_THROW(TDashboardItemOrSettings(&settings, &other), lu::AssertionFailure);
  // Settings that name a table also need one to be given; a null table is refused just like a
  // wrong one.
  EXPECT_THROW(TDashboardItemOrSettings(&settings, static_cast<const FakeTable*>(nullptr)), lu::AssertionFailure);
}

TExpressionStringSettings NumberSettings() {
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genHTML};
}

TEST(DashboardItemContext, FiltersDescribeThePeriodTypeOnlyInJson) {
  // The user filter is passed in so that its absence from the saved elements below means
  // something.
  TDashboardItemFilters filters({{FilterA, "Region"}}, pfpCompare, TExpressionString(NumberSettings(), "3"), {{UserFilter, ""}});
  const struct {
    const char* name;
    TLoadSaveEnum mode;
    bool described;
  } rows[] = {{"XML", lseSaveXML, false}, {"JSON", lseSaveJson, true}};
  for (const auto& row : rows) {
    const TBXMLNodePtr node = NewBXMLDocument()->DocumentElementByName("Filters");
    filters.tofromXML(lu_test::CurrentLoadSave(row.mode), node);
    EXPECT_NE(node->FindChild("ActiveFilterList"), nullptr) << row.name;
    EXPECT_EQ(node->FindChild("UserFiltersList"), nullptr) << row.name;
    const TBXMLNodePtr type = node->FindChild("PeriodPreviousType-$type");
    // A fatal check on purpose: it compares presence with what the row expects before the node is
    // used.
    ASSERT_EQ(type != nullptr, row.described) << row.name;
    if (type) {
      EXPECT_EQ(type->FindChild("type")->Value(), "EnumValue");
      // The three values are 0 to 2, the same range that the stream accepts.
      EXPECT_EQ(type->FindChild("size")->Value(), "3");
      EXPECT_EQ(type->FindChild("name")->Value(), "TPeriodFilterPrevious");
    }
  }
  // The XML form has to load again without the type description. The user filter does not come
  // back, as it was not written.
  const TBXMLNodePtr node = NewBXMLDocument()->DocumentElementByName("Filters");
  filters.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  TDashboardItemFilters read;
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(UIDs(read.ActiveFilterList), std::vector<TUID>{FilterA});
  EXPECT_EQ(read.PeriodPreviousType, pfpCompare);
  EXPECT_EQ(read.NumPeriodPrevious.Text(), "3");
  EXPECT_TRUE(read.UserFiltersList.empty());
}

}  // namespace
}  // namespace DudizezAzevoz
