/*
 * Checks the settings object of a view by sending it through each path that copies, stores, loads
 * or compares it. Several tests first move the settings away from their defaults with SetAllAway,
 * run one path, and then compare the Describe text of the result with that of an expected object.
 * That expected object is a copy of the source from which the parts the path leaves out have been
 * removed, so these tests record what each path drops as well as what it keeps. Other tests build
 * documents or byte strings that the current save would not produce, to check loading of older
 * versions and refusal of bad values.
 */
#include "views/UViewSettings.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/views/ViewSettingsTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using lu_test::VersionLoadSave;
using lu_test::ClearReferenceNames;
using lu_test::Describe;
using lu_test::SetAllAway;

namespace {

// The settings parameter is not const because tofromXML both reads and writes: the mode inside the
// load/save object decides the direction. Tests pass lseSaveForHash to get the form used for
// hashing.
TBXMLDocumentPtr SaveDocument(TViewSettings& s, TLoadSaveEnum mode = lseSaveXML) {
  auto document = NewBXMLDocument();
  s.tofromXML(CurrentLoadSave(mode), document->DocumentElementByName("root"));
  return document;
}

// Saves with the same tofromStream that LoadBinary uses for reading, so the order of fields is the
// same in both directions.
std::string SaveBinary(TViewSettings& s) {
  TStringStream stream;
  s.tofromStream(lu_test::CurrentSave(), stream);
  return stream.Data();
}

void LoadBinary(TViewSettings& s, std::string bytes) {
  TStringStream stream(std::move(bytes));
  s.tofromStream(lu_test::CurrentLoad(), stream);
}

}  // namespace

TEST(ViewSettings, ConstructorDefaults) {
  const TViewSettings s(nullptr);
  struct Row {
    const char* name;
    bool holds;
  };
  // Each condition is evaluated while the table is built, and the loop only reports it under its
  // row name, so one wrong default does not hide the others. Bits() gives the scope set as a mask:
  // 63 has the six lowest bits set, while the 31 of UserSizeExpression lacks the bit of value 32.
  const Row rows[] = {
      {"View", s.View == nullptr},
      {"Name", s.Name.empty() && s.InternalName.empty() && s.ViewCategory.empty()},
      {"ColorMethod", s.ColorMethod == cmColoredStacks},
      {"ColorAttribute", s.ColorAttribute == TTableItemRef{} && s.ColorAttributeItem == nullptr},
      {"ColorExpression", s.ColorExpression.Text().empty() && s.ColorExpression.Settings().FReturnType == ertAny &&
                              s.ColorExpression.Settings().AllowedScopes.Bits() == 63},
      {"Color", s.Color == TLUColor{TUID(), "", 0xFFFFFFFF, cmCustom}},
      {"UserSizeMethod", s.UserSizeMethod == usersizeSum},
      {"UserSizeAttribute", s.UserSizeAttribute == TTableItemRef{} && s.UserSizeAttributeItem == nullptr},
      {"UserSizeExpression", s.UserSizeExpression.Text().empty() &&
                                 s.UserSizeExpression.Settings().FReturnType == ertFloatLike &&
                                 s.UserSizeExpression.Settings().AllowedScopes.Bits() == 31},
      {"UserSizeBounds", !s.UserSizeUseMaxExpression && !s.UserSizeUseMinExpression &&
                             s.UserSizeMaxExpression.Text().empty() && s.UserSizeMinExpression.Text().empty() &&
                             s.UserSizeMaxExpression.Settings().AllowedScopes.Bits() == 63 &&
                             s.UserSizeMinExpression.Settings().AllowedScopes.Bits() == 63},
      {"UserSizeNormalize", !s.UserSizeNormalize},
      {"Sort", s.SortOverlayName.empty() && !s.SortOverlayDirIsAsc && !s.DefaultSortOverlayDirisAsc &&
                   s.DefaultSortOverlayName.Text().empty() &&
                   s.DefaultSortOverlayName.Settings().FReturnType == ertString &&
                   s.DefaultSortOverlayName.Settings().AllowedScopes.Bits() == 1},
      {"ExportOnlyFullRows", !s.ExportOnlyFullRows},
      {"AllowSelections", s.AllowSelections},
      {"base filters", s.TableName == TTableRef{} && s.ActiveFiltersList.empty() && s.UserFiltersList.empty() &&
                           s.AllowUserFilters && s.RootFilter.Text().empty() &&
                           s.RootFilter.Settings().AllowedScopes.Bits() == 285},
      {"previous periods", s.GetPeriodPreviousType() == pfpNone && s.GetNumPeriodPreviousExpression().Text() == "10"},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.holds) << row.name;
}

TEST(ViewSettings, CopyConstructorKeepsViewAndItems) {
  // The pointers here are made-up addresses that serve only as recognisable values. Copying,
  // SetAllAway and Describe must therefore never follow them; code that did would crash this test.
  TViewSettings s(reinterpret_cast<TView*>(0x10));
  SetAllAway(s);
  s.ColorAttributeItem = reinterpret_cast<TTableItem*>(0x20);
  s.UserSizeAttributeItem = reinterpret_cast<TTableItem*>(0x30);
  const TViewSettings copy(s);
  EXPECT_EQ(Describe(copy), Describe(s));
  // The view needs its own check, because Describe does not show it: in the clone test two objects
  // with different views have equal descriptions.
  EXPECT_EQ(copy.View, s.View);
  EXPECT_EQ(copy.ColorAttributeItem, s.ColorAttributeItem);
  EXPECT_EQ(copy.UserSizeAttributeItem, s.UserSizeAttributeItem);
}

TEST(ViewSettings, DocumentFormRoundTripsEverySetting) {
  TViewSettings saved(nullptr);
  SetAllAway(saved);
  auto document = SaveDocument(saved);
  TViewSettings loaded(nullptr);
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), document->DocumentElement());
  // The run-time sort choice is not stored: it keeps the defaults of the new object.
  TViewSettings expected(saved);
  // Start from a full copy and take away what the document leaves out. A setting newly added to
  // the class has to survive the round trip, or be cleared here on purpose.
  expected.SortOverlayName.clear();
  expected.SortOverlayDirIsAsc = false;
  // References come back by UID without the name stored beside it, so the names are blanked before
  // comparing.
  ClearReferenceNames(expected);
  // End users' filters are not in the project document.
  expected.UserFiltersList.clear();
  EXPECT_EQ(Describe(loaded), Describe(expected));
}

TEST(ViewSettings, MissingKeysLoadTheirDocumentDefaults) {
  auto document = NewBXMLDocument();
  TViewSettings loaded(nullptr);
  // The root element has no children, so every key falls back to its default. Loading does not
  // leave the constructor's value in place: ColorMethod starts as cmColoredStacks and ends as
  // cmAuto. Changing the document default would change how documents without the key load.
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), document->DocumentElementByName("root"));
  EXPECT_EQ(loaded.ColorMethod, cmAuto) << "the document default differs from the constructor's";
  EXPECT_TRUE(loaded.AllowSelections);
  EXPECT_EQ(loaded.Color.Color, 0xFFFFFFFF);
}

// A colour attribute left over from an earlier choice must not alter the hash while the colour
// method ignores it. With cmAuto the key is missing from the hash form but present in the plain
// save, so the user's choice is still stored. cmExpression counts as using the attribute too.
TEST(ViewSettings, HashSaveWritesTheColorAttributeOnlyWhenColouringUsesIt) {
  const struct {
    TColorMethod method;
    bool written;
  } rows[] = {{cmAuto, false}, {cmColoredStacks, false}, {cmAttribute, true}, {cmExpression, true}};
  for (const auto& row : rows) {
    TViewSettings s(nullptr);
    s.ColorMethod = row.method;
    // The attribute is filled in for every row, so a missing key can only come from the colour
    // method and not from an empty reference.
    s.ColorAttribute = {{TUID(1, 16), "Colour"}};
    auto hashed = SaveDocument(s, lseSaveForHash);
    EXPECT_EQ(hashed->DocumentElement()->FindChild("ColorAttributeName") != nullptr, row.written)
        << row.method.ToInt();
    auto plain = SaveDocument(s);
    EXPECT_NE(plain->DocumentElement()->FindChild("ColorAttributeName"), nullptr) << row.method.ToInt();
  }
}

TEST(ViewSettings, OldFilterKeysAreReadBeforeTheirChange) {
  // A document of the old form: the filters under their former keys.
  auto makeOldDocument = [](bool useFilterExpression) {
    auto document = NewBXMLDocument();
    const auto root = document->DocumentElementByName("root");
    // The save object is the current one; only the key names are old. Writing them one by one is
    // what produces the old form, since the version that matters is the one given to the load
    // below.
    const TLoadSave save = CurrentLoadSave(lseSaveXML);
    std::vector<TControlRef> controls = {{{TUID(1, 12), "Region"}}};
    save.tofromUIDNameList(root, controls, "VisibleControls");
    TExpressionString filter({eslScalar, ertBoolean, TKivAvailableScopesSet{ssAllRecords}, genHTML}, "x > 1");
    save.tofromExpressionString(root, filter, "FilterExpression", "");
    save.tofromBool(root, useFilterExpression, "UseFilterExpression", false);
    return document;
  };
  // The load version decides whether the former keys are read. Before the change, VisibleControls
  // becomes ActiveFiltersList, and FilterExpression becomes RootFilter only if UseFilterExpression
  // is true: the second row stores "x > 1" yet ends with an empty root filter. From the change on,
  // the same document yields neither.
  const struct {
    const char* name;
    TLoadSave load;
    bool useFilterExpression;
    size_t filters;
    const char* rootFilter;
  } rows[] = {
      {"before, filter used", lu_test::BeforeMajor(lseLoadXML, MajorDashboardItemFilterKeys), true, 1, "x > 1"},
      {"before, filter unused", lu_test::BeforeMajor(lseLoadXML, MajorDashboardItemFilterKeys), false, 1, ""},
      {"at the change", lu_test::AtMajor(lseLoadXML, MajorDashboardItemFilterKeys), true, 0, ""},
  };
  for (const auto& row : rows) {
    auto document = makeOldDocument(row.useFilterExpression);
    TViewSettings loaded(nullptr);
    loaded.tofromXML(row.load, document->DocumentElement());
    // This has to be an ASSERT, because the element access below would read past the end of a list
    // that came back empty.
    ASSERT_EQ(loaded.ActiveFiltersList.size(), row.filters) << row.name;
    if (row.filters > 0) {
      EXPECT_EQ(loaded.ActiveFiltersList[0].UID, TUID(1, 12)) << row.name;
    }
    EXPECT_EQ(loaded.RootFilter.Text(), row.rootFilter) << row.name;
  }
}

// The stored value is the same kind of number in every row and only the load version differs.
// Documents from before the change have min and max turned into sum with one warning; avg passes
// untouched. At the change itself the conversion no longer runs, so a stored min stays as it is
// and nothing is logged.
TEST(ViewSettings, DeprecatedSizeMethodsBecomeSumBeforeTheirRemoval) {
  const struct {
    const char* name;
    TUserSizeMethod stored;
    TLoadSave load;
    TUserSizeMethod loaded;
    bool warns;
  } rows[] = {
      {"min before", usersizeDeprecatedMin, lu_test::BeforeMinor(lseLoadXML, MinorNoMinMaxSizeMethods),
       usersizeSum, true},
      {"max before", usersizeDeprecatedMax, lu_test::BeforeMinor(lseLoadXML, MinorNoMinMaxSizeMethods),
       usersizeSum, true},
      {"avg before", usersizeAvg, lu_test::BeforeMinor(lseLoadXML, MinorNoMinMaxSizeMethods), usersizeAvg, false},
      {"min at the change", usersizeDeprecatedMin, lu_test::AtMinor(lseLoadXML, MinorNoMinMaxSizeMethods),
       usersizeDeprecatedMin, false},
  };
  for (const auto& row : rows) {
    TViewSettings saved(nullptr);
    saved.Name = "Sales";
    saved.UserSizeMethod = row.stored;
    auto document = SaveDocument(saved);
    // Empties the log collected so far, including anything the save wrote, so that the comparison
    // below sees only messages of the load.
    TakeCollectedLogMessages();
    // A view without application has no path: the warning names the view instead of failing.
    TViewSettings loaded(nullptr);
    // The captured text is thrown away; capturing just keeps the expected warning out of the test
    // output. GoogleTest allows one stderr capture at a time, so each row must end its own before
    // the next begins. EXPECT_NO_THROW lets the code reach that point even when the load throws.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(loaded.tofromXML(row.load, document->DocumentElement())) << row.name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded.UserSizeMethod, row.loaded) << row.name;
    // The loading object starts without a name, so "Sales" can only come from the document. Name
    // must therefore be read before the size method is converted and the warning written.
    const std::vector<std::string> warning = {
        "Warning: Size methods 'min' and 'max' are no longer available on Sales."};
    EXPECT_EQ(TakeCollectedLogMessages(), row.warns ? warning : std::vector<std::string>{}) << row.name;
  }
}

// A clone loses the same things as a save followed by a load: the run-time sort choice, the
// reference names, the end users' filters and the view. Code that needs those has to use the copy
// constructor instead.
TEST(ViewSettings, CloneHoldsExactlyTheDocumentForm) {
  TViewSettings s(reinterpret_cast<TView*>(0x10));
  SetAllAway(s);
  const auto clone = s.Clone();
  EXPECT_EQ(clone->View, nullptr);
  TViewSettings expected(s);
  expected.SortOverlayName.clear();
  expected.SortOverlayDirIsAsc = false;
  ClearReferenceNames(expected);
  expected.UserFiltersList.clear();
  EXPECT_EQ(Describe(*clone), Describe(expected));
  // Unlike the bare "root" element of the helper above, SaveToDocument has to produce a project
  // file root with its version information.
  const auto [root, document] = s.SaveToDocument();
  EXPECT_EQ(root->Name(), "LumoraProjectFile");
  EXPECT_NE(root->FindChild("LumoraVersionInfo"), nullptr);
}

TEST(ViewSettings, BinaryFormRoundTripsAllButSelectionsAndNames) {
  TViewSettings saved(nullptr);
  SetAllAway(saved);
  TViewSettings loaded(nullptr);
  // The binary form does not carry AllowSelections, so the loading object keeps the value it had.
  // It is set explicitly here so that the test does not depend on the constructor. In contrast to
  // the document form, the sort choice and the end users' filters do survive, which is why they
  // are not cleared from the expected object.
  loaded.AllowSelections = true;
  LoadBinary(loaded, SaveBinary(saved));
  TViewSettings expected(saved);
  expected.AllowSelections = true;
  ClearReferenceNames(expected);
  EXPECT_EQ(Describe(loaded), Describe(expected));
  EXPECT_EQ(loaded.ColorAttributeItem, nullptr);
}

TEST(ViewSettings, BinaryLoadRefusesEnumerationsOutOfRange) {
  // With empty texts and UIDs every field before the enumerations has a known width.
  TViewSettings plain(nullptr);
  // The constructor puts "10" into this expression. Its text lies before the enumerations patched
  // below, so it has to be empty for the offsets to hold.
  plain.NumPeriodPreviousExpression.Clear();
  const std::string good = SaveBinary(plain);
  TStringStream probe;
  TDashboardItemSettings base;
  // The widths of the base part and of an empty UID are measured by saving them rather than
  // written as numbers, so the offsets follow when either of them changes.
  base.tofromStream(lu_test::CurrentSave(), probe);
  TStringStream uidProbe;
  TUID empty;
  lu_test::CurrentSave().tofromBinaryUID(uidProbe, empty);
  const size_t basePart = probe.Data().size();
  const size_t uid = uidProbe.Data().size();
  // The period type comes directly after the base part, and the colour method 20 bytes after its
  // start. The colour kind follows 12 bytes and three UIDs later, and the size method 4 bytes
  // after that. Adding or moving a field in the binary form before the size method means adjusting
  // these sums.
  const size_t colorMethod = basePart + 4 + 4 + 3 * 4;
  const size_t colorKind = colorMethod + 4 + uid + uid + 4 + uid + 4;
  const size_t userSizeMethod = colorKind + 4;
  const struct {
    const char* name;
    size_t offset;
    int32_t value;
    const char* message;
  } rows[] = {
      {"period type 3", basePart, 3, "Invalid enum value: 3"},
      {"colour method 6", colorMethod, 6, "Invalid enum value: 6"},
      {"colour method -1", colorMethod, -1, "Invalid enum value: -1"},
      {"colour kind 3", colorKind, 3, "Invalid enum value: 3"},
      {"size method 6", userSizeMethod, 6, "Invalid enum value: 6"},
  };
  for (const auto& row : rows) {
    std::string bytes = good;
    // Stops the copy below from writing past the end of the buffer if the form has become shorter
    // than the offsets assume.
    ASSERT_LE(row.offset + 4, bytes.size()) << row.name;
    // Overwrites one four-byte enumeration in a fresh copy of the good bytes, so each row has a
    // single bad value. The message must quote that very number, which also shows that the offset
    // hit the right field.
    std::memcpy(bytes.data() + row.offset, &row.value, 4);
    TViewSettings loaded(nullptr);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { LoadBinary(loaded, bytes); }), row.message) << row.name;
  }
  TViewSettings loaded(nullptr);
  // The unpatched bytes must load, otherwise the errors above could have come from something other
  // than the patched value.
  EXPECT_NO_THROW(LoadBinary(loaded, good));
}

TEST(ViewSettings, AssignWithModes) {
  TViewSettings source(reinterpret_cast<TView*>(0x10));
  SetAllAway(source);
  source.ColorAttributeItem = reinterpret_cast<TTableItem*>(0x20);

  TViewSettings full(nullptr);
  // Assign is narrower than the copy constructor: the view, the resolved colour item and both
  // names do not travel from the source.
  full.Assign(source);
  TViewSettings expected(source);
  expected.View = nullptr;
  expected.ColorAttributeItem = nullptr;
  expected.Name.clear();
  expected.InternalName.clear();
  EXPECT_EQ(Describe(full), Describe(expected)) << "mode 0";
  EXPECT_EQ(full.View, nullptr);
  EXPECT_EQ(full.ColorAttributeItem, nullptr);

  TViewSettings endUser(nullptr);
  // Mode 1 takes just two flags, UserSizeNormalize and ExportOnlyFullRows. The expected object is
  // a fresh one with those two set, so any further setting that slipped through would show.
  endUser.AssignWithMode(source, 1);
  TViewSettings onlyTwo(nullptr);
  onlyTwo.UserSizeNormalize = true;
  onlyTwo.ExportOnlyFullRows = true;
  EXPECT_EQ(Describe(endUser), Describe(onlyTwo)) << "mode 1";

  // A source of the base type has no settings of its own for the view. The target is moved away
  // from its defaults first, to tell apart what is overwritten and what stays: TableName becomes
  // empty like the source's, while ViewCategory keeps its value.
  TDashboardItemSettingsWithPreviousPeriods periods;
  periods.ActiveFiltersList = source.ActiveFiltersList;
  periods.PeriodPreviousType = pfpCompare;
  periods.NumPeriodPreviousExpression.SetText("4");
  TViewSettings fromBase(nullptr);
  SetAllAway(fromBase);
  fromBase.Assign(periods);
  EXPECT_EQ(fromBase.PeriodPreviousType, pfpCompare);
  EXPECT_EQ(fromBase.NumPeriodPreviousExpression.Text(), "4");
  EXPECT_EQ(fromBase.TableName, TTableRef{}) << "the base part is taken";
  EXPECT_EQ(fromBase.ViewCategory, "Finance") << "the view's own settings stay";

  TViewSettings self(nullptr);
  SetAllAway(self);
  const std::string before = Describe(self);
  // Assigning an object to itself must change nothing; an implementation that emptied a list
  // before copying it would lose the contents here.
  self.Assign(self);
  EXPECT_EQ(Describe(self), before);
}

TEST(ViewSettings, DifferencesNameWhatChanged) {
  using TChange = std::function<void(TViewSettings&)>;
  // Each row changes one setting to something other than its constructor default and names the
  // exact set expected, so an extra flag fails as well as a missing one. An empty set does not
  // mean equal objects: names, export and default sort settings differ without being reported. For
  // the colour attribute the UID counts and the name does not.
  const struct {
    const char* name;
    TChange change;
    TDashboardItemDifferencesSet expected;
  } rows[] = {
      {"ViewCategory", [](TViewSettings& s) { s.ViewCategory = "x"; }, {diRenderAlways}},
      {"ColorMethod", [](TViewSettings& s) { s.ColorMethod = cmSingle; }, {diColor, diDivision}},
      {"ColorAttribute", [](TViewSettings& s) { s.ColorAttribute.UID = TUID(1, 2); }, {diColor}},
      {"ColorExpression", [](TViewSettings& s) { s.ColorExpression.SetText("1"); }, {diColor}},
      {"Color ARGB", [](TViewSettings& s) { s.Color.Color = 1; }, {diColor}},
      {"Color kind", [](TViewSettings& s) { s.Color.Type = cmNormal; }, {diColor}},
      {"Color UID", [](TViewSettings& s) { s.Color.UID = TUID(1, 2); }, {diColor}},
      {"UserSizeMethod", [](TViewSettings& s) { s.UserSizeMethod = usersizeCount; }, {diSize}},
      {"UserSizeAttribute", [](TViewSettings& s) { s.UserSizeAttribute.UID = TUID(1, 2); }, {diSize}},
      {"UserSizeExpression", [](TViewSettings& s) { s.UserSizeExpression.SetText("1"); }, {diSize}},
      {"UserSizeUseMax", [](TViewSettings& s) { s.UserSizeUseMaxExpression = true; }, {diSize}},
      {"UserSizeUseMin", [](TViewSettings& s) { s.UserSizeUseMinExpression = true; }, {diSize}},
      {"UserSizeMax", [](TViewSettings& s) { s.UserSizeMaxExpression.SetText("1"); }, {diSize}},
      {"UserSizeMin", [](TViewSettings& s) { s.UserSizeMinExpression.SetText("1"); }, {diSize}},
      {"UserSizeNormalize", [](TViewSettings& s) { s.UserSizeNormalize = true; }, {diSize}},
      {"SortOverlayName", [](TViewSettings& s) { s.SortOverlayName = "x"; }, {diSort}},
      {"SortOverlayDirIsAsc", [](TViewSettings& s) { s.SortOverlayDirIsAsc = true; }, {diSort}},
      {"AllowSelections", [](TViewSettings& s) { s.AllowSelections = false; }, {diRenderSelection}},
      {"Name", [](TViewSettings& s) { s.Name = "x"; }, {}},
      {"InternalName", [](TViewSettings& s) { s.InternalName = "x"; }, {}},
      {"ExportOnlyFullRows", [](TViewSettings& s) { s.ExportOnlyFullRows = true; }, {}},
      {"DefaultSortOverlayDirisAsc", [](TViewSettings& s) { s.DefaultSortOverlayDirisAsc = true; }, {}},
      {"DefaultSortOverlayName", [](TViewSettings& s) { s.DefaultSortOverlayName.SetText("\"x\""); }, {}},
      {"attribute name only", [](TViewSettings& s) { s.ColorAttribute.Name = "x"; }, {}},
      {"TableName", [](TViewSettings& s) { s.TableName.UID = TUID(1, 2); }, {diRecords, diOverallGraphConstraints}},
      {"RootFilter", [](TViewSettings& s) { s.RootFilter.SetText("false"); }, {diRecords, diOverallGraphConstraints}},
      {"ActiveFiltersList", [](TViewSettings& s) { s.ActiveFiltersList.push_back({{TUID(1, 2), ""}}); }, {diRecords}},
      {"PeriodPreviousType", [](TViewSettings& s) { s.PeriodPreviousType = pfpCompare; }, {diRecords}},
  };
  for (const auto& row : rows) {
    const TViewSettings original(nullptr);
    TViewSettings changed(nullptr);
    row.change(changed);
    // Compared in both directions, because the answer must not depend on which object is the older
    // one.
    EXPECT_EQ(changed.GetDifferences(original), row.expected) << row.name;
    EXPECT_EQ(original.GetDifferences(changed), row.expected) << row.name;
  }
}

// The key is built from the method and the postfix, so usersizeAvg with usmpfRecords ends in
// "avg-records". usersizeCustom has no postfix part and accepts only usmpfNone.
TEST(ViewSettings, UserSizeMethodKeys) {
  const struct {
    TUserSizeMethod method;
    TUserSizeMethodPostFix postfix;
    const char* text;
  } rows[] = {
      {usersizeSum, usmpfNone, "!!UserSizeMethodString-sum-none"},
      {usersizeSum, usmpfRecords, "!!UserSizeMethodString-sum-records"},
      {usersizeCount, usmpfAttribute, "!!UserSizeMethodString-count-attribute"},
      {usersizeAvg, usmpfRecords, "!!UserSizeMethodString-avg-records"},
      {usersizeCustom, usmpfNone, "!!UserSizeMethodString-custom"},
  };
  for (const auto& row : rows) EXPECT_EQ(UserSizeMethodText(row.method, row.postfix), row.text);
  // The deprecated methods have no text, so asking for one must trigger an assertion, as must a
  // custom method with a postfix. Only a fragment of the report is searched for, which leaves the
  // rest of its wording free to change.
  EXPECT_NE(lu_test::AssertionReport([] { UserSizeMethodText(usersizeDeprecatedMin, usmpfNone); }).find("Unreachable."),
            std::string::npos);
  EXPECT_NE(lu_test::AssertionReport([] { UserSizeMethodText(usersizeCustom, usmpfRecords); }).find("postfix"),
            std::string::npos);
}
