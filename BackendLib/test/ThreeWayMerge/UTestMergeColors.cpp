// Merges of the colour catalogue: colours and groups added, edited, deleted, reordered and nested on one
// side or both, and a colour deleted on one side while the other starts to use it in a view.
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/merge/UItemConflictKinds.h"
#include "json/UParseJson.h"
#include "merge/UMergeConflict.h"
#include "model/ULUColor.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <rapidjson/document.h>

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeColors {

// Plays rows of edits and expected colour lists through a merge. Static factories such as Add and
// Drag return functions that take the tester, so ColorRows and GroupRows build their tables
// without an instance, and nothing changes until RunOn applies a function to one version.
// TestMergeColors starts a row from an empty catalogue, edits base and copies it, edits mine and
// theirs, checks these inputs, merges, and then compares the outcome. The two text functions carry
// base's catalogue into theirs for the row that also adds a view.
void RunTests(TTestRunner& runner);

namespace {

using Lines = std::vector<std::string>;
using Kinds = std::vector<std::type_index>;
using Edit = std::function<void(class MyTester&)>;

// The catalogue as the JSON text of a document with a version header.
std::string ColorManagerToText(TColorManager& manager, TLoadSaveEnum mode) {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  manager.tofromXML(WriteVersionInfo(document, mode), root);
  return root->WriteJSONText();
}

// Text without a version header reads as written by this program.
void ColorManagerFromText(TColorManager& manager, const std::string& text, TLoadSaveEnum mode) {
  rapidjson::Document json;
  ParseJson(json, text, JsonExpectObject, false);
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  JSONToBXML(json, root);
  // Both versions start as the empty set, so that the test below can tell whether FromVersionInfo
  // found a header.
  TLoadSave load(mode, TVersionSet(0, {}), TVersionSet(0, {}));
  load.FromVersionInfo(document);
  // Still empty means no header was read. The current versions are then filled in, as otherwise
  // the text would be loaded as version 0.
  if (load.isExactly(TVersionSet(0, {}), TVersionSet(0, {}))) {
    load.SetMajorVersion(ApplicationCurrentMajorVersion);
    load.SetMinorVersion(ApplicationCurrentMinorVersion);
  }
  // Set again after the version information was read, so the catalogue is loaded in the caller's
  // mode in either case.
  load.SetMode(mode);
  manager.tofromXML(load, root);
}

// One sub-test: the edits of base, mine and theirs (empty: none), the colour lists of the four
// versions, the conflicts (none: not compared) and, where given, the lists after resolving all for
// mine and for theirs.
struct TColorRow {
  // Rows are filled by position, and the three edits share one type and the four lists another, so
  // a swap among them compiles. In the lists "color1:11" is a colour's name and value, and
  // "+group1" and "-group1" enclose what the group holds.
  const char* Name;
  Edit Base;
  Edit Mine;
  Edit Theirs;
  Lines BaseList;
  Lines MineList;
  Lines ThrsList;
  Lines Merged;
  // std::nullopt skips the comparison, while an empty Kinds is compared and expects no conflict.
  // The constant called none in the tables is the empty Kinds, not std::nullopt.
  std::optional<Kinds> Conflicts;
  std::optional<std::pair<Lines, Lines>> Resolved;
};

class MyTester : public MergeTester {
 public:
  // Every reference to a catalogue colour becomes the plain colour it shows; then the catalogue is
  // emptied.
  void RemoveAllColorRefs(TApplication* application) {
    TColorManager& manager = application->ColorManager();
    TColorManager::VisitColorReferences(*application, [&manager](TLUColor& color) {
      if (color.Type != cmNormal) return;
      color.UID = TUID();
      color.Name.clear();
      color.Type = cmCustom;
      color.Color = manager.ResolveColor(color);
    });
    manager.ColorTree.Clear();
    manager.Colors.clear();
    manager.ColorGroups.clear();
  }

  void SetupWithoutColors(const Lines& attributes, const Lines& dashboards) {
    SetupBaseMineTheirs(attributes, dashboards);
    RemoveAllColorRefs(PBase.get());
    // The set-up's copies were made before base lost its colours. Copying again gives the three
    // versions the same empty catalogue, which the rows' lists assume.
    CopyBaseToMineTheirs();
  }

  // The returned function keeps copies of its arguments, as it outlives this call, and touches the
  // tester only when run, so one Edit can serve several rows and versions.
  static Edit Add(std::vector<std::pair<std::string, std::string>> colors) {
    return [colors](MyTester& t) {
      for (const auto& [name, value] : colors) t.AddColor(name, value);
    };
  }
  static Edit EditTo(const std::string& name, const std::string& value) {
    return [name, value](MyTester& t) { t.EditColor(name, value); };
  }
  static Edit Delete(Lines names) {
    return [names](MyTester& t) {
      for (const std::string& name : names) t.DeleteColor(name);
    };
  }
  static Edit AddGroup(const std::string& name) {
    return [name](MyTester& t) { t.AddColorGroup(name); };
  }
  static Edit DeleteGroup(const std::string& name) {
    return [name](MyTester& t) { t.DeleteColorGroup(name); };
  }
  // Each drag "source onto target" with the one kind.
  static Edit Drag(std::vector<std::pair<std::string, std::string>> drags, const std::string& kind) {
    // "Before" puts the source ahead of the target, "Over" puts it into the target group, behind
    // what is already there: color1 and then color2 over group1 give color1, color2 inside it.
    return [drags, kind](MyTester& t) {
      for (const auto& [source, target] : drags) t.DragColor(source, target, kind);
    };
  }
  // Neither part is tested for being empty, and calling an empty one would throw, so both must be
  // real edits. Nested calls run from the inside out: color1, group1, group2.
  static Edit Then(Edit first, Edit second) {
    return [first, second](MyTester& t) {
      first(t);
      second(t);
    };
  }
  // A new view in theirs that shows color1, with the catalogue as base had it.
  static void UseColor1(MyTester& t) {
    const auto [item, view] = t.CreateDashboardWithView(t.FApplication, "colorview", "", TUID());
    t.RemoveAllColorRefs(t.FApplication);
    // Saving and loading use the matching front-end JSON modes. Base must already hold its colours
    // here, which the order of the runs in TestMergeColors ensures.
    ColorManagerFromText(t.FApplication->ColorManager(),
                         ColorManagerToText(t.PBase->ColorManager(), lseSaveFrontEndJson), lseLoadFrontEndJson);
    view->Settings.ColorMethod = cmSingle;
    // Looks color1 up after the reload, so the UID is the one in the catalogue now in place. The
    // reference carries that UID with an empty name, and it is what keeps color1 in the merged
    // catalogue although mine deletes it.
    view->Settings.Color = TLUColor{t.FindColor("color1").FUID, "", 0, cmNormal};
  }

  void RunOn(TApplication* application, const Edit& edit) {
    // An empty edit is skipped, as calling it would throw. The edit receives the tester and not
    // the version it changes, so it has to run inside RunWithApplication.
    if (edit) RunWithApplication(application, [&](TApplication*) { edit(*this); });
  }

  // The rows on single colours: added, edited, deleted and dragged.
  static std::vector<TColorRow> ColorRows() {
    const Lines c1 = {"color1:1"};
    const Lines c12 = {"color1:1", "color2:2"};
    const Lines c123 = {"color1:1", "color2:2", "color3:3"};
    const Edit addColor1 = Add({{"color1", "1"}});
    const Edit addThree = Add({{"color1", "1"}, {"color2", "2"}, {"color3", "3"}});
    const Kinds none;
    // Position and value merge apart: theirs drags color3 to the front, mine sets it to 33, and
    // the result starts with color3:33. A deletion beats a drag without a conflict, but an edit
    // beats a deletion with a TColorConflict, and resolving for theirs then removes the colour.
    // Two different edits of color1 give mine's 11 until resolving for theirs gives 12.
    return {
        {"Add Color in mine", {}, addColor1, {}, {}, c1, {}, c1, none, std::nullopt},
        {"Add Color in both", {}, addColor1, Add({{"color2", "2"}}), {}, c1, {"color2:2"}, c12, none, std::nullopt},
        {"Edit Color in mine",
         addColor1,
         EditTo("color1", "11"),
         {},
         c1,
         {"color1:11"},
         c1,
         {"color1:11"},
         none,
         std::nullopt},
        {"Edit Color in both",
         addColor1,
         EditTo("color1", "11"),
         EditTo("color1", "12"),
         c1,
         {"color1:11"},
         {"color1:12"},
         {"color1:11"},
         Kinds{typeid(TBasicXMLMergeConflict)},
         std::pair<Lines, Lines>{{"color1:11"}, {"color1:12"}}},
        {"Delete Color in mine", addColor1, Delete({"color1"}), {}, c1, {}, c1, {}, std::nullopt, std::nullopt},
        {"Delete Color in theirs", addColor1, {}, Delete({"color1"}), c1, c1, {}, {}, std::nullopt, std::nullopt},
        {"Delete Color in both",
         addColor1,
         Delete({"color1"}),
         Delete({"color1"}),
         c1,
         {},
         {},
         {},
         std::nullopt,
         std::nullopt},
        {"Edit Color in mine, delete in theirs",
         addColor1,
         EditTo("color1", "11"),
         Delete({"color1"}),
         c1,
         {"color1:11"},
         {},
         {"color1:11"},
         Kinds{typeid(TColorConflict)},
         std::pair<Lines, Lines>{{"color1:11"}, {}}},
        {"Drag Color in theirs, edit in mine",
         addThree,
         EditTo("color3", "33"),
         Drag({{"color3", "color1"}}, "Before"),
         c123,
         {"color1:1", "color2:2", "color3:33"},
         {"color3:3", "color1:1", "color2:2"},
         {"color3:33", "color1:1", "color2:2"},
         none,
         std::nullopt},
        {"Drag Color in theirs, delete in mine",
         addThree,
         Delete({"color3"}),
         Drag({{"color3", "color1"}}, "Before"),
         c123,
         c12,
         {"color3:3", "color1:1", "color2:2"},
         c12,
         none,
         std::nullopt},
    };
  }

  // The rows on colour groups, and on a colour that a view refers to.
  static std::vector<TColorRow> GroupRows() {
    // The names spell the order of the entries. c1g1g2 has two empty groups side by side, whereas
    // c1g2g1 has group1 nested inside group2 and c2g1c1 has color1 inside group1.
    const Lines c12 = {"color1:1", "color2:2"};
    const Lines c123 = {"color1:1", "color2:2", "color3:3"};
    const Lines c12g1 = {"color1:1", "color2:2", "+group1", "-group1"};
    const Lines c2g1c1 = {"color2:2", "+group1", "color1:1", "-group1"};
    const Lines c1g1g2 = {"color1:1", "+group1", "-group1", "+group2", "-group2"};
    const Lines c1g2g1 = {"color1:1", "+group2", "+group1", "-group1", "-group2"};
    const Edit addColor1 = Add({{"color1", "1"}});
    const Edit addThree = Add({{"color1", "1"}, {"color2", "2"}, {"color3", "3"}});
    const Edit addTwo = Add({{"color1", "1"}, {"color2", "2"}});
    const Edit addTwoAndGroup1 = Then(addTwo, AddGroup("group1"));
    const Edit addColor1AndTwoGroups = Then(Then(addColor1, AddGroup("group1")), AddGroup("group2"));
    const Edit color1IntoGroup1 = Drag({{"color1", "group1"}}, "Over");
    const Kinds none;
    // A group that theirs deletes survives when mine moves color1 into it, and no conflict is
    // reported. Groups dragged into each other would form a cycle, so mine's nesting stays, with
    // one warning. In the last row mine deletes color1 and color2, but only color2 goes, as
    // theirs' new view refers to color1. That row must remain last, because TestMergeColors finds
    // it by its position.
    return {
        {"Add color group in mine", addTwo, AddGroup("group1"), {}, c12, c12g1, c12, c12g1, none, std::nullopt},
        {"Add color group in both",
         addTwo,
         AddGroup("group1"),
         AddGroup("group2"),
         c12,
         c12g1,
         {"color1:1", "color2:2", "+group2", "-group2"},
         {"color1:1", "color2:2", "+group1", "-group1", "+group2", "-group2"},
         none,
         std::nullopt},
        // Named for theirs, while mine deletes the group.
        {"Delete color group in theirs",
         addTwoAndGroup1,
         DeleteGroup("group1"),
         {},
         c12g1,
         c12,
         c12g1,
         c12,
         none,
         std::nullopt},
        {"Delete color group in both", addTwoAndGroup1, DeleteGroup("group1"), DeleteGroup("group1"), c12g1, c12, c12,
         c12, none, std::nullopt},
        {"Move color to group in mine",
         addTwoAndGroup1,
         color1IntoGroup1,
         {},
         c12g1,
         c2g1c1,
         c12g1,
         c2g1c1,
         none,
         std::nullopt},
        {"Move color to group in both",
         addTwoAndGroup1,
         color1IntoGroup1,
         Drag({{"color1", "group1"}, {"color2", "group1"}}, "Over"),
         c12g1,
         c2g1c1,
         {"+group1", "color1:1", "color2:2", "-group1"},
         {"+group1", "color1:1", "color2:2", "-group1"},
         none,
         std::nullopt},
        {"Move color to group in mine, delete in theirs", addTwoAndGroup1, color1IntoGroup1, DeleteGroup("group1"),
         c12g1, c2g1c1, c12, c2g1c1, none, std::nullopt},
        {"Move group to group in mine",
         addColor1AndTwoGroups,
         Drag({{"group1", "group2"}}, "Over"),
         {},
         c1g1g2,
         c1g2g1,
         c1g1g2,
         c1g2g1,
         none,
         std::nullopt},
        {"Move group to group in both conflicting",
         addColor1AndTwoGroups,
         Drag({{"group1", "group2"}}, "Over"),
         Drag({{"group2", "group1"}}, "Over"),
         c1g1g2,
         c1g2g1,
         {"color1:1", "+group1", "+group2", "-group2", "-group1"},
         c1g2g1,
         Kinds{typeid(TMergeWarning)},
         std::nullopt},
        {"Delete color in mine, add reference in theirs",
         addThree,
         Delete({"color1", "color2"}),
         UseColor1,
         c123,
         {"color3:3"},
         c123,
         {"color1:1", "color3:3"},
         none,
         std::nullopt},
    };
  }

  void TestMergeColors() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Merging colors");
    std::vector<TColorRow> rows = ColorRows();
    for (TColorRow& row : GroupRows()) rows.push_back(std::move(row));
    // Index of the last row of GroupRows, which gets the extra dashboard checks; a row added
    // behind it would shift them to the wrong one.
    const size_t withReference = rows.size() - 1;
    const Lines navigation = {"+Menu1", "+Tab1", "D1", "-Tab1", "-Menu1"};
    const Lines withColorView = {"+Menu1",    "+Tab1",    "D1",        "-Tab1",    "-Menu1",
                                 "+New menu", "+New tab", "colorview", "-New tab", "-New menu"};
    for (size_t index = 0; index < rows.size(); ++index) {
      const TColorRow& row = rows[index];
      StartSubTest(row.Name);
      SetupWithoutColors({}, {"D1"});
      if (row.Base) {
        RunOn(PBase.get(), row.Base);
        CopyBaseToMineTheirs();
      }
      RunOn(PMine.get(), row.Mine);
      RunOn(PThrs.get(), row.Theirs);
      CheckColorList(PBase.get(), row.BaseList);
      CheckColorList(PMine.get(), row.MineList);
      CheckColorList(PThrs.get(), row.ThrsList);
      if (index == withReference) {
        CheckDashboardList(PBase.get(), navigation);
        CheckDashboardList(PMine.get(), navigation);
        CheckDashboardList(PThrs.get(), withColorView);
      }
      Merge();
      CheckColorList(PMerged.get(), row.Merged);
      if (index == withReference) CheckDashboardList(PMerged.get(), withColorView);
      if (row.Conflicts) CheckConflicts(PMerged.get(), *row.Conflicts);
      if (row.Resolved) {
        // 0 resolves for mine, 1 for theirs. Both checks act on this row's PMerged, so they must
        // run before the next row's set-up.
        CheckResolveAll(0, [&] { CheckColorList(PMerged.get(), row.Resolved->first); });
        CheckResolveAll(1, [&] { CheckColorList(PMerged.get(), row.Resolved->second); });
      }
    }
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMergeColors});
}

}  // namespace DudizezAzevoz::UTestMergeColors
