/*
 * Checks how an application's settings and module list are stored, loaded, validated and merged.
 * tofromXML works in both directions, chosen by the mode of the load/save object, so a test
 * typically saves one object into a node and loads that node into another, sometimes under an
 * older major version. For modules the source decides the rules: editor JSON has its codes checked
 * and gets new UIDs, while project documents keep the stored UID or derive one from the code. The
 * merge tests start from three copies of one saved application and change them separately.
 */
#include "application/document/UApplicationSettings.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/merge/UApplicationMerge.h"
#include "application/merge/UApplicationModulesMerge.h"
#include "core/UCore.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/DesignerCore.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;
using lu_test::ErrorText;
using lu_test::VersionLoadSave;

// Lists direct children only, in document order, so comparing the result checks the sequence of
// the keys as well as their presence.
std::vector<std::string> ChildNames(const TBXMLNodePtr& node) {
  std::vector<std::string> names;
  for (const TBXMLNodePtr& child : node->FChildNodes) names.push_back(child->FName);
  return names;
}

// The flags where a new application and a document without the key differ, and the ones where they agree.
TEST(ApplicationSettings, NewValuesAndMissingKeyDefaults) {
  const TApplicationSettings made;
  TApplicationSettings loaded;
  // The odd values show that a load overwrites a field even when its key is absent. An untouched
  // field would otherwise still hold its constructor value and pass: the count 5, for example, has
  // to become 20000.
  loaded.Version = "stale";
  loaded.NoTilesMessage = "stale";
  loaded.MaxFilterUVCount = 5;
  loaded.SelectionColor.Color = 0xFF00FF00u;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("LumoraProjectSettings"));
  // Each getter turns its field into text so that flags, numbers and strings fit one table;
  // std::to_string gives "1" or "0" for a bool. The colour 4278190335 is 0xFF0000FF, which differs
  // from the 0xFF00FF00 set above.
  const struct {
    const char* name;
    std::function<std::string(const TApplicationSettings&)> value;
    std::string made;
    std::string missing;
  } rows[] = {
      {"ShowExpressionError", [](auto& s) { return std::to_string(s.ShowExpressionError); }, "1", "0"},
      {"FloatingSelectionButtons", [](auto& s) { return std::to_string(s.FloatingSelectionButtons); }, "1", "0"},
      {"SelectUsingFilters", [](auto& s) { return std::to_string(s.SelectUsingFilters); }, "1", "0"},
      {"UserFilterEnableRangeSlider", [](auto& s) { return std::to_string(s.UserFilterEnableRangeSlider); }, "1", "1"},
      {"AddNewAttributesAsPrivate", [](auto& s) { return std::to_string(s.AddNewAttributesAsPrivate); }, "0", "1"},
      {"DisplayShadows", [](auto& s) { return std::to_string(s.DisplayShadows); }, "0", "1"},
      {"DisplayGradients", [](auto& s) { return std::to_string(s.DisplayGradients); }, "0", "1"},
      {"MaxFilterUVCount", [](auto& s) { return std::to_string(s.MaxFilterUVCount); }, "20000", "20000"},
      {"NoTilesMessage", [](auto& s) { return s.NoTilesMessage; }, "No visible data", "No visible data"},
      {"Version", [](auto& s) { return s.Version; }, "", ""},
      {"SelectionColor", [](auto& s) { return std::to_string(s.SelectionColor.Color); }, "4278190335", "4278190335"},
      {"ExtraInfoAttr",
       [](auto& s) { return s.ExtraInfoAttr.UID.empty() && s.ExtraInfoAttr.Name.empty() ? "none" : "set"; }, "none",
       "none"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value(made), row.made);
    EXPECT_EQ(row.value(loaded), row.missing);
  }
}

TEST(ApplicationSettings, SetDefaultsResetsTheTextsTheDisplayFlagsAndTheExtraAttribute) {
  TApplicationSettings settings;
  settings.Version = "3";
  settings.NoTilesMessage = "none";
  settings.ShowExpressionError = false;
  settings.DisplayShadows = true;
  settings.ExtraInfoAttr = TTableItemRef{TUID(5, 5), "Extra"};
  // This flag and the count below keep their values through SetDefaults. Calling it on a used
  // object therefore does not give the state of a new one, which has false and 20000 here.
  settings.AddNewAttributesAsPrivate = true;
  settings.MaxFilterUVCount = 7;
  settings.SetDefaults();
  EXPECT_EQ(settings.Version, "");
  EXPECT_EQ(settings.NoTilesMessage, "No visible data");
  EXPECT_TRUE(settings.ShowExpressionError);
  EXPECT_FALSE(settings.DisplayShadows);
  EXPECT_TRUE(settings.ExtraInfoAttr.UID.empty());
  EXPECT_TRUE(settings.AddNewAttributesAsPrivate) << "not among the defaults";
  EXPECT_EQ(settings.MaxFilterUVCount, 7);
}

TEST(ApplicationSettings, KeysAreWrittenInTheirOrderAndReadBack) {
  TApplicationSettings settings;
  // Set to a non-empty text so that its absence from the written keys cannot be explained by an
  // empty value being skipped.
  settings.NullValueDisplayString = "n/a";
  settings.Version = "2.1";
  settings.DisplayGradients = true;
  settings.MaxFilterUVCount = 123;
  settings.SelectionColor.Color = 0xFF112233u;
  settings.ExtraInfoAttr = TTableItemRef{TUID(0xE1, 1), "Extra"};
  const TBXMLNodePtr node = MakeBXMLNode("LumoraProjectSettings");
  settings.tofromXML(CurrentLoadSave(lseSaveXML), node);
  // Keys are written even when the value was never changed, as with DisplayShadows, which is false
  // here. That matters because a missing DisplayShadows loads as true: leaving out the false would
  // turn shadows on at the next load.
  EXPECT_EQ(ChildNames(node),
            (std::vector<std::string>{"NoTilesMessage", "Version", "ShowExpressionError", "DisplayShadows",
                                      "DisplayGradients", "ExtraInfoAttr", "SelectUsingFilters",
                                      "FloatingSelectionButtons", "AddNewAttributesAsPrivate", "MaxFilterUVCount",
                                      "SelectionColor", "UserFilterEnableRangeSlider"}))
      << "the null text is never written";
  TApplicationSettings loaded;
  // Starts opposite to the stored false, so a load that passed over the key would be noticed.
  loaded.DisplayShadows = true;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(loaded.Version, "2.1");
  EXPECT_TRUE(loaded.DisplayGradients);
  EXPECT_FALSE(loaded.DisplayShadows);
  EXPECT_EQ(loaded.MaxFilterUVCount, 123);
  EXPECT_EQ(loaded.SelectionColor.Color, 0xFF112233u);
  EXPECT_EQ(loaded.NullValueDisplayString, "");
  EXPECT_EQ(loaded.ExtraInfoAttr.UID, TUID(0xE1, 1)) << "the reference in an element of its own";
}

TEST(ApplicationSettings, UnparsableFlagsCountAsMissingAndOldDocumentsCarryTheNullText) {
  const TBXMLNodePtr node = MakeBXMLNode("LumoraProjectSettings");
  // The two texts separate a parsed value from a fallback. "yes" is not understood and gives the
  // missing-key value false, although a new object has true. "False" is understood despite its
  // capital: if it were not, DisplayShadows would fall back to true.
  node->AddChild("ShowExpressionError")->SetValue("yes");
  node->AddChild("DisplayShadows")->SetValue("False");
  node->AddChild("NullValueDisplayString")->SetValue("n/a");
  const struct {
    const char* name;
    int32_t major;
    const char* nullText;
  } rows[] = {{"major 58 reads the null text", 58, "n/a"},
              {"major 59 ignores it", 59, ""},
              {"the current major ignores it", ApplicationCurrentMajorVersion.FBase, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TApplicationSettings loaded;
    // The minor version is the current one in each row, so the major alone decides whether the
    // null text is read.
    loaded.tofromXML(VersionLoadSave(lseLoadXML, row.major, ApplicationCurrentMinorVersion.FBase), node);
    EXPECT_EQ(loaded.NullValueDisplayString, row.nullText);
    EXPECT_FALSE(loaded.ShowExpressionError) << "yes is no bool: the missing-key default";
    EXPECT_FALSE(loaded.DisplayShadows);
  }
}

// --- Modules ---

TModuleSettings Module(const std::string& code, const TUID& uid = TUID()) {
  // Without a second argument the UID stays empty, which AddModule refuses. The name follows from
  // the code: "sales" gives "sales name".
  TModuleSettings module;
  module.FUID = uid;
  module.Code = code;
  module.Name = code + " name";
  return module;
}

// The editor's JSON of the modules with these codes.
TBXMLNodePtr EditorJson(const std::vector<std::string>& codes) {
  TApplicationModules modules;
  // Pushes into the list directly because AddModule refuses a repeated UID, and these modules all
  // carry (9, 9). The fixed value also lets a test recognise whether the sent UID was taken over.
  for (const std::string& code : codes) modules.Modules.push_back(Module(code, TUID(9, 9)));
  const TBXMLNodePtr node = MakeBXMLNode("ModulesInfo");
  modules.tofromXML(CurrentLoadSave(lseSaveJson), node);
  return node;
}

std::vector<std::string> Codes(const TApplicationModules& modules) {
  std::vector<std::string> codes;
  for (const TModuleSettings& module : modules.Modules) codes.push_back(module.Code);
  return codes;
}

TEST(ApplicationModules, TheEditorsCodesAreCheckedAndABadListChangesNothing) {
  const lu_test::SeededUIDs seeded;
  // The position of the bad code matters: in {"sales", "hr", "a/b"} two good ones come first, so a
  // load that replaced the list while still checking would leave them behind. The duplicate check
  // ignores case, and its message quotes the later spelling: "Sales" passes, then "sales" is
  // reported.
  const struct {
    const char* name;
    std::vector<std::string> codes;
    const char* error;
  } rows[] = {
      {"an empty code", {"sales", ""}, "Empty code not allowed."},
      {"a slash", {"sales", "hr", "a/b"}, "Invalid code: a/b"},
      {"a backslash", {"sales\\eu"}, "Invalid code: sales\\eu"},
      {"a step up", {".."}, "Invalid code: .."},
      {"a colon", {"c:x"}, "Invalid code: c:x"},
      {"a line break", {"a\nb"}, "Invalid code: a\nb"},
      {"the same code in another case", {"Sales", "hr", "sales"}, "Duplicate code not allowed. (sales)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TApplicationModules modules;
    modules.Modules = {Module("before", TUID(1, 1))};
    const TBXMLNodePtr json = EditorJson(row.codes);
    EXPECT_EQ(ErrorText([&] { modules.tofromXML(CurrentLoadSave(lseLoadJson), json); }), row.error);
    EXPECT_EQ(Codes(modules), std::vector<std::string>{"before"}) << "the list is as before";
    EXPECT_EQ(modules.Modules[0].FUID, TUID(1, 1));
  }
  // The same checks from the front end; the project document checks nothing.
  TApplicationModules modules;
  EXPECT_EQ(ErrorText([&] { modules.tofromXML(CurrentLoadSave(lseLoadFrontEndJson), EditorJson({"x/y"})); }),
            "Invalid code: x/y");
  // Saving to and loading from a project document accepts both a slash and two codes that differ
  // only in case. Code working on a loaded list cannot rely on the editor's rules having been
  // applied.
  const TBXMLNodePtr document = MakeBXMLNode("ModulesInfo");
  TApplicationModules stored;
  stored.Modules = {Module("a/b", TUID(2, 1)), Module("A/B", TUID(2, 2))};
  stored.tofromXML(CurrentLoadSave(lseSaveXML), document);
  modules.tofromXML(CurrentLoadSave(lseLoadXML), document);
  EXPECT_EQ(Codes(modules), (std::vector<std::string>{"a/b", "A/B"}));
}

TEST(ApplicationModules, TheEditorsModulesGetNewUIDsOnEveryLoad) {
  const lu_test::SeededUIDs seeded;
  const TBXMLNodePtr json = EditorJson({"sales", "hr"});
  TApplicationModules first, second;
  // Both loads read the same node, so any difference between their UIDs arises during loading. A
  // UID from one load of the editor's JSON does not identify the module after the next.
  first.tofromXML(CurrentLoadSave(lseLoadJson), json);
  second.tofromXML(CurrentLoadSave(lseLoadJson), json);
  ASSERT_EQ(Codes(first), (std::vector<std::string>{"sales", "hr"}));
  EXPECT_EQ(first.Modules[0].Name, "sales name");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(first.Modules[i].FUID, TUID(9, 9)) << "the sent UID is not read";
    EXPECT_FALSE(first.Modules[i].FUID.empty());
    EXPECT_NE(first.Modules[i].FUID, second.Modules[i].FUID);
  }
  EXPECT_NE(first.Modules[0].FUID, first.Modules[1].FUID);
}

// Documents before major 145 held no module UID: it is derived from the code, the same on every load.
TEST(ApplicationModules, OldDocumentsDeriveTheUIDFromTheCode) {
  TApplicationModules stored;
  stored.Modules = {Module("sales", TUID(3, 1)), Module("hr", TUID(3, 2))};
  const TBXMLNodePtr document = MakeBXMLNode("ModulesInfo");
  stored.tofromXML(CurrentLoadSave(lseSaveXML), document);
  // Reads the one document under a chosen major version. It was saved in the current format with
  // UIDs (3, 1) and (3, 2), so load(144) also shows that a stored UID is passed over for the
  // derived one.
  const auto load = [&](int32_t major) {
    TApplicationModules modules;
    modules.tofromXML(VersionLoadSave(lseLoadXML, major, ApplicationCurrentMinorVersion.FBase), document);
    return modules;
  };
  const TApplicationModules old = load(144);
  // MD5 of the UIDs (0, 3) and (djb2 of "sales" without bit 31, plus 1000 = 0x10570FA5; 0), computed apart.
  EXPECT_EQ(old.Modules[0].FUID.ToString(), "9F4D4205B290E56A90710B8CB7554B9F");
  EXPECT_EQ(old.Modules[1].FUID.ToString(), "427C17EDA03B47EA07ADE2970F5E8094");
  EXPECT_NE(old.Modules[0].FUID, old.Modules[1].FUID);
  // A second load gives the same UID because the derivation depends on the code and not on a
  // generator.
  EXPECT_EQ(load(144).Modules[1].FUID, old.Modules[1].FUID);
  EXPECT_EQ(load(145).Modules[0].FUID, TUID(3, 1)) << "from 145 on the stored UID";

  // The number has 31 bits: "Ez" and "FY" hash alike, their modules share one UID and the load says nothing.
  stored.Modules = {Module("Ez", TUID(3, 3)), Module("FY", TUID(3, 4))};
  // djb2 multiplies by 33 before adding the next character. 'E' and 'z' give 69 * 33 + 122 = 2399,
  // and 'F' and 'Y' give 70 * 33 + 89 = 2399, so the two codes reach the same number.
  const TBXMLNodePtr clashing = MakeBXMLNode("ModulesInfo");
  stored.tofromXML(CurrentLoadSave(lseSaveXML), clashing);
  TApplicationModules shared;
  // Empties the collected messages first, so that the check at the end sees only what this load
  // logs.
  TakeCollectedLogMessages();
  shared.tofromXML(VersionLoadSave(lseLoadXML, 144, ApplicationCurrentMinorVersion.FBase), clashing);
  ASSERT_EQ(shared.Modules.size(), 2u);
  // Loading can thus produce a list with a repeated UID, a state that AddModule would refuse to
  // create.
  EXPECT_EQ(shared.Modules[0].FUID, shared.Modules[1].FUID);
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

TEST(ApplicationModules, AddAndRemoveKeepTheUIDsUnique) {
  TApplicationModules modules;
  modules.AddModule(Module("sales", TUID(4, 1)));
  modules.AddModule(Module("hr", TUID(4, 2)));
  modules.AddModule(Module("ops", TUID(4, 3)));
  EXPECT_EQ(modules.ModuleFromUID(TUID(4, 2))->Code, "hr");
  // An unknown UID gives a null pointer and no error, so callers have to test the result before
  // using it.
  EXPECT_EQ(modules.ModuleFromUID(TUID(4, 9)), nullptr);
  EXPECT_NE(
      lu_test::AssertionReport([&] { modules.AddModule(Module("again", TUID(4, 1))); }).find("Duplicate module uid"),
      std::string::npos);
  EXPECT_NE(lu_test::AssertionReport([&] { modules.AddModule(Module("none")); }).find("Empty module id."),
            std::string::npos);
  // The reports name the broken condition as the list states it.
  EXPECT_THAT(lu_test::AssertionReport([&] { modules.AddModule(Module("again", TUID(4, 1))); }),
              testing::HasSubstr("!ModuleFromUID(Module.UID())"));
  // These checks compare the source text of the conditions in AddModule. Renaming its parameter or
  // rewording a condition changes the report and fails them, even when the behaviour stays the
  // same.
  EXPECT_THAT(lu_test::AssertionReport([&] { modules.AddModule(Module("none")); }),
              testing::HasSubstr("!Module.UID().empty()"));
  EXPECT_EQ(Codes(modules), (std::vector<std::string>{"sales", "hr", "ops"})) << "refused additions change nothing";
  // Removing a UID that is not in the list leaves it unchanged.
  modules.RemoveModule(TUID(4, 9));
  EXPECT_EQ(Codes(modules), (std::vector<std::string>{"sales", "hr", "ops"}));
  modules.RemoveModule(TUID(4, 2));
  EXPECT_EQ(Codes(modules), (std::vector<std::string>{"sales", "ops"}));
}

// The predefined colour group of old documents is named the same way as old modules.
TEST(ApplicationModules, TheQuickStartColourGroupHasItsDerivedUID) {
  const lu_test::SeededUIDs seeded;
  // MD5 of the empty UID and (djb2 of "QS Colors" without bit 31, plus 1000 = 0x2A7B4F43; 0).
  EXPECT_EQ(UIDFromOldName(TUID(), "QS Colors").ToString(), "6721B53D57966C307700F8F58370F04D");
  TApplication application(nullptr);
  // The application starts without a colour group, and EnsureColors creates one for the given
  // colour. Its key in ColorGroups comes from the empty parent UID and the group name, not from
  // the colour's own UID (6, 1).
  application.EnsureColors({TUIDColor("Teal", 0xFF008080u, TUID(6, 1))});
  ASSERT_EQ(application.ColorManager().ColorGroups.size(), 1u);
  EXPECT_EQ(application.ColorManager().ColorGroups.begin()->first, UIDFromOldName(TUID(), "QS Colors"));
}

// Three versions of one application with the module "sales"; each test changes mine and theirs.
class ModuleMerge : public testing::Test {
 protected:
  void SetUp() override {
    // One application is saved once and loaded three times, which gives base, mine and thrs the
    // same contents and the same module UID. The differences the merge finds are then the ones a
    // test makes.
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(Designer.get());
    first.InitNewApplication();
    first.Modules.AddModule(Module("sales", Sales));
    const TBXMLNodePtr stored = lu_test::SavedApplication(first);
    for (TApplication* version : {&base, &mine, &thrs}) lu_test::LoadApplication(*version, stored);
  }
  // The module conflicts of the merge, as "message: UID".
  std::vector<std::string> ModuleConflicts(const TApplication& merged) const {
    // Walks the conflict tree depth first and keeps only module conflicts. A merge without
    // conflicts has a null MergeConflict and gives an empty list. The message is cut at its first
    // comma; without a comma find returns npos and substr keeps the whole text.
    std::vector<std::string> found;
    if (!merged.MergeConflict) return found;
    // A std::function rather than a plain auto lambda, because the body has to call itself by
    // name.
    std::function<void(const TMergeConflict&)> collect = [&](const TMergeConflict& conflict) {
      for (const auto& child : conflict.ChildConflicts) {
        // The insert on both sides adds the merge's own note to the name.
        if (dynamic_cast<const TApplicationModuleConflict*>(child.get()))
          found.push_back(child->FMessage.substr(0, child->FMessage.find(',')) + ": " + child->ItemUID().ToString());
        collect(*child);
      }
    };
    collect(*merged.MergeConflict);
    return found;
  }

  const TUID Sales{0x5A, 1}, Added{0x5A, 2};
  // Has to be declared before the applications: their initialisers take its pointer, and members
  // are destroyed in reverse order, so the core outlives all three.
  std::unique_ptr<TCore> Designer = lu_test::DesignerCore();
  TApplication base{Designer.get()}, mine{Designer.get()}, thrs{Designer.get()};
};

TEST_F(ModuleMerge, OneSidedChangesMergeWithoutConflict) {
  TModuleSettings added = Module("hr", Added);
  mine.Modules.AddModule(added);
  thrs.Modules.Modules[0].Description = "theirs' text";
  // The position in the list gives each version its role: the common ancestor first, then mine,
  // then theirs.
  const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
  EXPECT_TRUE(ModuleConflicts(*merged).empty());
  ASSERT_NE(merged->Modules.ModuleFromUID(Added), nullptr);
  EXPECT_EQ(merged->Modules.ModuleFromUID(Sales)->Description, "theirs' text");
}

TEST_F(ModuleMerge, BothSidesChangingOneModuleAreOneConflictNamedAfterMine) {
  mine.Modules.Modules[0].Name = "Sales (mine)";
  mine.Modules.Modules[0].Description = "mine";
  thrs.Modules.Modules[0].Name = "Sales (theirs)";
  thrs.Modules.Modules[0].Description = "theirs";
  // Both sides add a module with the same UID and name but different descriptions, which gives the
  // second conflict. The first comes from the edited "sales" module, whose message takes the name
  // from mine and not from theirs.
  TModuleSettings inserted = Module("hr", Added);
  inserted.Name = "People";
  mine.Modules.AddModule(inserted);
  inserted.Description = "other contents";
  thrs.Modules.AddModule(inserted);
  const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
  const std::vector<std::string> conflicts = ModuleConflicts(*merged);
  EXPECT_EQ(conflicts, (std::vector<std::string>{"Module 'Sales (mine)': " + Sales.ToString(),
                                                 "Module 'People': " + Added.ToString()}));
  // Both sit under the one list conflict of the section.
  std::function<const TMergeConflict*(const TMergeConflict&)> list =
      [&](const TMergeConflict& conflict) -> const TMergeConflict* {
    // Depth-first search that returns the first conflict with the message "Modules", or null when
    // a whole branch has none.
    for (const auto& child : conflict.ChildConflicts) {
      if (child->FMessage == "Modules") return child.get();
      if (const TMergeConflict* found = list(*child)) return found;
    }
    return nullptr;
  };
  const TMergeConflict* modules = list(*merged->MergeConflict);
  ASSERT_NE(modules, nullptr);
  EXPECT_EQ(modules->ChildConflicts.size(), 2u);
}

}  // namespace
}  // namespace DudizezAzevoz
