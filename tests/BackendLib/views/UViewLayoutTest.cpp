/*
 * Checks how a view layout is stored, searched, built from a view and applied back to one. The
 * record tests send TViewLayout through tofromXML in both directions and compare the resulting
 * trees as JSON text. The view tests build a TView with MakeView, read a layout off it with
 * GetViewLayout, edit that layout, pass it to ApplyViewLayout and compare the view as short texts.
 * Layouts come in two forms: the complete form lists the inner levels in one group and the records
 * level in a second, while the designer form groups levels by caption.
 */
#include "views/UViewLayout.h"

#include "UAssert.h"
#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

// Flattens a saved tree to one string, so that two saves can be compared in a single check and a
// failure prints both texts in full.
std::string JsonOf(const TBXMLNodePtr& node) {
  TStringStream text;
  WriteBXMLJSON(text, node);
  return text.Data();
}

// Takes the layout by non-const reference because tofromXML serves loading as well as saving. Each
// call writes into a new root node, so two saves never mix their keys.
TBXMLNodePtr Saved(TViewLayout& layout, TLoadSaveEnum mode = lseSaveXML) {
  TBXMLNodePtr node = MakeBXMLNode("root");
  layout.tofromXML(CurrentLoadSave(mode), node);
  return node;
}

// FullLayout has to be set before tofromXML runs: the flag decides whether the colouring keys are
// read, and setting it afterwards would leave colours from the node in the layout.
TViewLayout Loaded(const TBXMLNodePtr& node, const TLoadSave& ToFrom, bool fullLayout = false) {
  TViewLayout layout;
  layout.FullLayout = fullLayout;
  layout.tofromXML(ToFrom, node);
  return layout;
}

// Sets the level identity alone; the other fields keep their start values, so two elements made
// here differ only by their level.
TViewlayoutElem ElemFor(const TUID& level) {
  TViewlayoutElem elem;
  elem.ViewlevelID = level;
  return elem;
}

// A fresh layout and one loaded from an empty node are not the same: the period expression starts
// as "10" but loads as "" when its key is missing. Code that reads a stored layout therefore can't
// count on the start values for absent keys.
TEST(ViewLayoutRecords, MissingKeysTakeTheLoadDefaultsNotTheStartValues) {
  const TViewLayout loaded = Loaded(MakeBXMLNode("root"), CurrentLoadSave(lseLoadXML));
  const TViewLayout start;
  EXPECT_EQ(start.NumPeriodPreviousExpression.Text(), "10");
  EXPECT_EQ(loaded.NumPeriodPreviousExpression.Text(), "");
  EXPECT_EQ(loaded.LastAppliedQS, qsHBar);
  EXPECT_TRUE(loaded.EnableMinSize && loaded.EnableMaxSize && loaded.Normalize && loaded.EnableSize);
  EXPECT_EQ(loaded.SizeAcceptDatatypes.Bits(), 0x39FFu);
  EXPECT_EQ(loaded.Color.Color, 0xFFFFFFFFu);
  EXPECT_TRUE(loaded.Groups.empty());

  TBXMLNodePtr node = MakeBXMLNode("root");
  // Array entries are children with an empty name. This chain makes one group holding one element,
  // and as DisplayName is the only key set below, the other values checked on the element are load
  // defaults.
  TBXMLNodePtr elemNode = node->AddChild("Groups", lutArray)->AddChild("")->AddChild("Elems", lutArray)->AddChild("");
  elemNode->AddChild("DisplayName")->SetValue("X");
  const TViewLayout withElem = Loaded(node, CurrentLoadSave(lseLoadXML));
  ASSERT_EQ(withElem.Groups.size(), 1u);
  EXPECT_TRUE(withElem.Groups[0].HasDuplicateable);
  ASSERT_EQ(withElem.Groups[0].Elems.size(), 1u);
  const TViewlayoutElem& elem = withElem.Groups[0].Elems[0];
  EXPECT_EQ(elem.DisplayName, "X");
  EXPECT_EQ(elem.sortMethod, soDoNotSort);
  EXPECT_TRUE(elem.automap);
  EXPECT_TRUE(elem.IsDuplicateable);
  EXPECT_FALSE(elem.ShowRestOnTopXBinning);
  EXPECT_EQ(elem.AcceptsDataTypes.Bits(), 0x39FFu);
}

// The loaded layout is saved again and compared with the first save, which catches a value altered
// or lost by the load. A field absent from both texts would not show there, so several fields are
// also read directly.
TEST(ViewLayoutRecords, SaveAndLoadKeepEveryStoredField) {
  TViewLayout layout;
  layout.TableName.UID = TUID(7, 7);
  layout.ViewUID = TUID(8, 8);
  layout.RootFilter.SetText("true");
  layout.ColorMethod = cmExpression;
  layout.ColorExpression.SetText("1");
  layout.SizeMethod = usersizeAvg;
  layout.SizeAcceptNoAttribute = true;
  layout.ActiveFiltersList.push_back(TControlRef{{TUID(9, 9), ""}});
  TViewLayoutGroup group{{}, "Activity", true};
  TViewlayoutElem elem = ElemFor(TUID(5, 5));
  elem.sortMethod = soExpression;
  elem.SortExpression.SetText("count()");
  elem.MapAttributeType = maMonth;
  elem.automap = false;
  elem.IsDuplicateable = false;
  group.Elems.push_back(elem);
  layout.Groups.push_back(group);
  // A group without elements has to come back as a group with an empty list; if it were dropped,
  // the later groups would move to other indexes.
  layout.Groups.push_back(TViewLayoutGroup{});

  TViewLayout loaded = Loaded(Saved(layout), CurrentLoadSave(lseLoadXML));
  EXPECT_EQ(JsonOf(Saved(loaded)), JsonOf(Saved(layout)));
  EXPECT_EQ(loaded.NumPeriodPreviousExpression.Text(), "10");
  ASSERT_EQ(loaded.Groups.size(), 2u);
  EXPECT_EQ(loaded.Groups[0].Elems[0].ViewlevelID, TUID(5, 5));
  EXPECT_EQ(loaded.Groups[0].Elems[0].MapAttributeType, maMonth);
  EXPECT_FALSE(loaded.Groups[0].Elems[0].automap);
  EXPECT_TRUE(loaded.Groups[1].Elems.empty());
}

// Covers both directions separately: a complete layout saves none of the four colour keys, and a
// layout loaded as complete keeps its start colours even if the node was saved from a coloured
// designer layout.
TEST(ViewLayoutRecords, CompleteLayoutNeitherWritesNorReadsTheColouring) {
  TViewLayout layout;
  layout.FullLayout = true;
  layout.ColorMethod = cmSingle;
  const TBXMLNodePtr node = Saved(layout);
  for (const char* key : {"ColorMethod", "ColorAttributeName", "ColorExpression", "Color"})
    EXPECT_FALSE(node->FindChild(key)) << key;

  TViewLayout designer;
  designer.ColorMethod = cmSingle;
  designer.Color.Color = 0xFF123456u;
  // The last argument makes the receiving layout complete, so cmSingle and the colour set above
  // must not arrive: the result is cmAuto and the colour of a fresh layout.
  const TViewLayout loaded = Loaded(Saved(designer), CurrentLoadSave(lseLoadXML), true);
  EXPECT_EQ(loaded.ColorMethod, cmAuto);
  EXPECT_EQ(loaded.Color, TViewLayout().Color);
}

TEST(ViewLayoutRecords, OldRootFilterSwitchEmptiesTheFilterBeforeItsVersionOnly) {
  TBXMLNodePtr node = MakeBXMLNode("root");
  TViewLayout layout;
  layout.RootFilter.SetText("true");
  layout.tofromXML(CurrentLoadSave(lseSaveXML), node);
  // Saving no longer writes this key, as the last check of the test shows, so it is added by hand
  // to imitate an older document. Read as a version before the major, "False" empties the filter;
  // from that major on the key has no effect and "true" stays.
  node->AddChild("UseRootFilter")->SetValue("False");
  EXPECT_EQ(Loaded(node, lu_test::BeforeMajor(lseLoadXML, MajorRootFilterAlwaysUsed)).RootFilter.Text(), "");
  EXPECT_EQ(Loaded(node, lu_test::AtMajor(lseLoadXML, MajorRootFilterAlwaysUsed)).RootFilter.Text(), "true");
  EXPECT_FALSE(Saved(layout)->FindChild("UseRootFilter"));
}

// Layouts a and b differ in the colour attribute and in the level identity. For cmAuto and
// cmColoredStacks the hash texts must still be equal, which shows that both differences are left
// out; for cmAttribute and cmSingle the colour attribute makes them differ.
TEST(ViewLayoutRecords, HashLeavesOutUnusedColourAttributeAndLevelIdentities) {
  struct Case {
    TColorMethod method;
    bool attributeCounts;
  };
  for (const Case c : {Case{cmAuto, false}, Case{cmColoredStacks, false}, Case{cmAttribute, true},
                       Case{cmSingle, true}}) {
    TViewLayout a;
    a.ColorMethod = c.method;
    a.Groups.push_back(TViewLayoutGroup{{ElemFor(TUID(1, 2))}, "G", false});
    TViewLayout b = a;
    b.ColorAttributeName.UID = TUID(3, 3);
    b.Groups[0].Elems[0].ViewlevelID = TUID(4, 4);
    // Comparing the inequality with the flag tests both outcomes in one line: the texts must
    // differ where the attribute counts and must match where it doesn't.
    EXPECT_EQ(JsonOf(Saved(a, lseSaveForHash)) != JsonOf(Saved(b, lseSaveForHash)), c.attributeCounts)
        << c.method.ToInt();
  }
}

// A JSON save puts a sibling node named after the key plus "-$type" next to an enumeration,
// holding its size and type name as text. Readers look these nodes up by name, so the suffix and
// the type names are part of the format.
TEST(ViewLayoutRecords, TypeDescriptionsNameTheEnumerations) {
  TViewLayout layout;
  const TBXMLNodePtr node = Saved(layout, lseSaveJson);
  const TBXMLNodePtr color = node->FindChild("ColorMethod-$type");
  ASSERT_TRUE(color);
  EXPECT_EQ(color->FindChild("size")->Value(), "6");
  EXPECT_EQ(color->FindChild("name")->Value(), "TColorMethod");
  ASSERT_TRUE(node->FindChild("SizeMethod-$type"));
  EXPECT_EQ(node->FindChild("SizeMethod-$type")->FindChild("name")->Value(), "TUserSizeMethod");
}

// The callback receives the name of the key that identifies an element, not its value. Two
// elements give the same text twice, and the group around them reports nothing.
TEST(ViewLayoutRecords, ElementsReportTheirIdentityKey) {
  TViewLayout layout;
  layout.Groups.push_back(TViewLayoutGroup{{ElemFor(TUID(1, 1)), ElemFor(TUID(2, 2))}, "G", false});
  TLoadSaveContext context;
  std::vector<std::string> keys;
  context.IdentityKeyCallback = [&](const std::string& key) { keys.push_back(key); };
  layout.tofromXML(CurrentLoadSave(lseSaveXML, &context), MakeBXMLNode("root"));
  EXPECT_EQ(keys, (std::vector<std::string>{"ViewlevelID", "ViewlevelID"}));
}

// The empty group sits in the middle on purpose of the index cases: index 1 must find a group that
// has no element, and a search by level must pass over it to reach the level in group 2.
class ViewLayoutLookups : public testing::Test {
 protected:
  TViewLayout Layout;
  void SetUp() override {
    Layout.Groups.push_back(TViewLayoutGroup{{ElemFor(TUID(1, 1)), ElemFor(TUID(2, 2))}, "A", false});
    Layout.Groups.push_back(TViewLayoutGroup{{}, "Empty", false});
    Layout.Groups.push_back(TViewLayoutGroup{{ElemFor(TUID(3, 3))}, "B", false});
  }
};

// The type decides how the id is read: "levelgrouping" takes a group index counted from 0, "level"
// takes a level UID as text. With three groups, index 2 is the last valid one, so "3" and "-1" are
// both not found, as is an unknown type.
TEST_F(ViewLayoutLookups, FindGroupAndElemByGroupIndexOrLevel) {
  struct Case {
    const char* name;
    const char* type;
    std::string id;
    int group;  // -1: not found
    int elem;   // -1: null element
  };
  const Case cases[] = {
      {"FirstGroup", "levelgrouping", "0", 0, 0},
      {"EmptyGroupHasNoElement", "levelgrouping", "1", 1, -1},
      {"IndexEqualToCount", "levelgrouping", "3", -1, -1},
      {"NegativeIndex", "levelgrouping", "-1", -1, -1},
      {"LevelInFirstGroup", "level", TUID(2, 2).ToString(), 0, 1},
      {"LevelInLastGroup", "level", TUID(3, 3).ToString(), 2, 0},
      {"UnknownLevel", "level", TUID(4, 4).ToString(), -1, -1},
      {"UnknownType", "overlay", "0", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both pointers start at an address that is neither null nor a group or element, and they are
    // not dereferenced in that state. This tells "left untouched" apart from "set to null", which
    // a null start value could not.
    TViewLayoutGroup* group = reinterpret_cast<TViewLayoutGroup*>(&Layout);
    TViewlayoutElem* elem = reinterpret_cast<TViewlayoutElem*>(&Layout);
    const bool found = Layout.FindGroupAndElem(c.type, c.id, group, elem);
    EXPECT_EQ(found, c.group >= 0);
    if (!found) {
      EXPECT_EQ(static_cast<void*>(group), static_cast<void*>(&Layout)) << "left untouched";
      EXPECT_EQ(static_cast<void*>(elem), static_cast<void*>(&Layout)) << "left untouched";
      // Has to skip the checks below, since a group of -1 cast to size_t would index far outside
      // the vector.
      continue;
    }
    EXPECT_EQ(group, &Layout.Groups[static_cast<size_t>(c.group)]);
    // A found group may come with a null element: index 1 returns true for the empty group, so
    // callers must test the element pointer separately from the result.
    EXPECT_EQ(elem, c.elem < 0 ? nullptr : &group->Elems[static_cast<size_t>(c.elem)]);
  }
}

// An id that can't be converted throws, while a well-formed id that matches nothing returns false.
// Callers need to handle the two outcomes separately.
TEST_F(ViewLayoutLookups, MalformedIdsThrowTheirConversionErrors) {
  TViewLayoutGroup* group = nullptr;
  TViewlayoutElem* elem = nullptr;
  EXPECT_THROW(Layout.FindGroupAndElem("levelgrouping", "x1", group, elem), lu::exception);
  EXPECT_THROW(Layout.FindGroupAndElem("level", "not a uid", group, elem), lu::exception);
}

// IndexOfElem searches one group and returns -1 if the level isn't there; FindElem searches across
// the groups and returns null. UID (3, 3) shows the difference: it is missing from group 0 but
// found through the layout.
TEST_F(ViewLayoutLookups, IndexOfElemAndFindElem) {
  EXPECT_EQ(Layout.Groups[0].IndexOfElem(TUID(2, 2)), 1);
  EXPECT_EQ(Layout.Groups[0].IndexOfElem(TUID(3, 3)), -1);
  EXPECT_EQ(Layout.Groups[1].IndexOfElem(TUID()), -1);
  // Compares addresses, so the result must point at the layout's own element and not at a copy.
  // Such a pointer is valid only until the vectors holding the element are changed.
  EXPECT_EQ(Layout.FindElem(TUID(3, 3)), &Layout.Groups[2].Elems[0]);
  EXPECT_EQ(Layout.FindElem(TUID(9, 9)), nullptr);
}

// An attribute of a chosen data type.
struct TTypedItem : lu_test::tables::TTestItem {
  TAttributeDataType Type;
  TTypedItem(std::string name, TUID uid, TAttributeDataType type) : TTestItem(std::move(name), uid), Type(type) {}
  TAttributeDataType DataType() const override { return Type; }
};

// One inner level of a test view.
struct LevelSpec {
  std::string Caption;
  bool Duplicable;
  bool Visible;
  bool HideOnNextNone;
  // An empty UID means the level has no attribute, which AttributesText shows as "-".
  TUID Attribute;

  // The defaults describe a visible level that can't be duplicated and has no attribute, so a
  // table row can be as short as {"X"}. An empty caption makes the level continue the group above
  // it.
  LevelSpec(std::string caption, bool duplicable = false, bool visible = true, bool hideOnNextNone = false,
            TUID attribute = {})
      : Caption(std::move(caption)), Duplicable(duplicable), Visible(visible), HideOnNextNone(hideOnNextNone),
        Attribute(attribute) {}
};

// Views of table T1, with attributes A, B, C (strings) and D (a date) in it and F in table T2.
class ViewLayoutFixture : public lu_test::TableSetFixture {
 protected:
  // Plain pointers to tables handed over to DataSet as unique_ptr in SetUp; the fixture must not
  // delete them.
  TTable* T1 = nullptr;
  TTable* T2 = nullptr;
  const TUID A{0xA, 1}, B{0xB, 1}, C{0xC, 1}, D{0xD, 1}, F{0xF, 1};

  void SetUp() override {
    // The base fixture is set up first because the tables below are added to the DataSet it
    // provides.
    TableSetFixture::SetUp();
    T1 = DataSet.AddTable(std::make_unique<lu_test::tables::TTestTable>("T1", lu_test::uids::T1), TUID::TreeRootId(), 0);
    T2 = DataSet.AddTable(std::make_unique<lu_test::tables::TTestTable>("T2", lu_test::uids::T2), TUID::TreeRootId(), 0);
    for (const auto& [name, uid] : {std::pair{"A", A}, {"B", B}, {"C", C}})
      T1->AddAttribute(std::make_unique<TTypedItem>(name, uid, adtString), false, false);
    T1->AddAttribute(std::make_unique<TTypedItem>("D", D, adtDate), false, false);
    T2->AddAttribute(std::make_unique<TTypedItem>("F", F, adtInteger), false, false);
  }

  static TTableItemRef Ref(const TUID& uid) {
    TTableItemRef ref;
    ref.UID = uid;
    return ref;
  }

  // Root level (caption "R"), the inner levels, then the records level; level i has the UID (0x100 + i, 1).
  std::unique_ptr<TView> MakeView(const std::vector<LevelSpec>& inner) {
    // A new view already has its root level, so the next lines can use LevelList.front() without
    // inserting one.
    auto view = std::make_unique<TView>(nullptr, &App);
    view->FUID = TUID(0x77, 1);
    view->Settings.TableName.UID = lu_test::uids::T1;
    view->LevelList.front()->GUICaption = "R";
    for (const LevelSpec& spec : inner) {
      auto level = std::make_unique<TViewLevel>(view.get());
      level->GUICaption = spec.Caption;
      level->GUIDuplicableLevel = spec.Duplicable;
      level->GUIVisible = spec.Visible;
      level->GUIHideOnNextNone = spec.HideOnNextNone;
      level->GUIAttribute = Ref(spec.Attribute);
      // Inserting at LevelCount() appends, which keeps the levels in the order of the specs.
      view->InsertLevel(std::move(level), view->LevelCount());
    }
    // The records level must come last: the tests reach it through LevelList.back().
    view->InsertLevel(std::make_unique<TViewLevel>(view.get()), view->LevelCount());
    // Identities are given once all levels are in place, so they follow the position. Two inner
    // levels give 0x100 for the root, 0x101 and 0x102 for the inner levels and 0x103 for the
    // records level. Two views from this helper therefore share UIDs at equal positions.
    for (int32_t i = 0; i < view->LevelCount(); ++i) view->GetLevel(i)->FUID = TUID(0x100 + static_cast<uint64_t>(i), 1);
    return view;
  }

  // "name:indexes|name:indexes", a level by its index in the view.
  static std::string GroupsText(const TView& view, const TViewLayout& layout) {
    std::string text;
    for (const TViewLayoutGroup& group : layout.Groups) {
      if (!text.empty()) text += "|";
      text += group.Name + ":";
      for (size_t i = 0; i < group.Elems.size(); ++i) {
        const std::vector<TViewLevel*> levels = view.GetLevels();
        // Stays -1 if no level of the view has the element's identity, so a stray element shows up
        // in the text instead of being passed over.
        int32_t index = -1;
        for (size_t l = 0; l < levels.size(); ++l)
          if (levels[l]->FUID == group.Elems[i].ViewlevelID) index = static_cast<int32_t>(l);
        text += (i ? "," : "") + std::to_string(index);
      }
    }
    return text;
  }

  // The attribute names of the levels below the root, by the attribute's name ("-" for none).
  std::string AttributesText(const TView& view) const {
    std::string text;
    // Starts at 1 to leave out the root but includes the records level, which is why the expected
    // texts end in "-": levels with A and B followed by the records level give "AB-".
    for (int32_t i = 1; i < view.LevelCount(); ++i) {
      const TUID uid = view.GetLevel(i)->GUIAttribute.UID;
      TTableItem* item = uid.empty() ? nullptr : DataSet.GetAttributeByUIDNoCreate(uid);
      text += item ? item->FName : "-";
    }
    return text;
  }

  // Everything a layout can change in a view: the settings it takes and every level's choices.
  static std::string ViewState(const TView& view) {
    // Puts the state into one text so that a check before and after a refused apply needs a single
    // comparison. A setting that ApplyViewLayout newly changes has to be added here, or the
    // comparison won't notice it.
    const TViewSettings& s = view.Settings;
    std::ostringstream out;
    out << s.TableName.UID.ToString() << s.PeriodPreviousType.ToInt() << s.NumPeriodPreviousExpression.Text() << "|"
        << s.AlwaysShowComplete.UID.ToString() << s.RootFilter.Text() << "|" << s.UserSizeUseMinExpression
        << s.UserSizeUseMaxExpression << s.UserSizeMinExpression.Text() << "|" << s.UserSizeMaxExpression.Text()
        << "|" << s.ColorMethod.ToInt() << s.ColorAttribute.UID.ToString() << s.ColorExpression.Text() << "|"
        << s.Color.UID.ToString() << s.Color.Name << s.Color.Color << s.Color.Type.ToInt() << s.UserSizeMethod.ToInt()
        << s.UserSizeNormalize << s.UserSizeExpression.Text() << "|" << s.UserSizeAttribute.UID.ToString();
    for (const TControlRef& filter : s.ActiveFiltersList) out << " f" << filter.UID.ToString();
    // One line per level, identity first, so levels added, removed or reordered change the text as
    // well as edited ones.
    for (const TViewLevel* level : view.GetLevels()) {
      out << "\n"
          << level->FUID.ToString() << " " << level->GUIAttribute.UID.ToString() << " "
          << level->LayoutAttribute.UID.ToString() << " " << level->MapAttributeType.ToInt() << " "
          << level->SortMethod.ToInt() << level->SortDirection.ToInt() << level->SortExpression.Text() << " "
          << level->ShowRestOnTopXBinning << level->SetMapAttributeTypeAutomatically << level->GUIDuplicableLevel
          << " " << level->GUICaption << " " << level->GUIUpdatesAttributeName;
    }
    return out.str();
  }
};

TEST_F(ViewLayoutFixture, LayoutGroupsFollowCaptionsVisibilityAndForm) {
  struct Case {
    const char* name;
    std::vector<LevelSpec> inner;
    bool complete;
    const char* groups;
  };
  // In "X:1,2|Y:3" the uncaptioned level 2 joins X, and the records level 4 is not listed because
  // the layout isn't complete. An invisible level is left out, yet its caption Y still names the
  // group of level 3. The hidden-when-none level without attribute leaves its group behind without
  // elements. Complete layouts put the records level alone in the second group, as in "R:|R:1",
  // and list invisible inner levels too.
  const Case cases[] = {
      {"CaptionRuns", {{"X", false, true, false, A}, {"", false, true, false, B}, {"Y", false, true, false, C}},
       false, "X:1,2|Y:3"},
      {"InvisibleLevelStillSetsTheCaption", {{"X", false, true, false, A}, {"Y", false, false}, {""}},
       false, "X:1|Y:3"},
      {"HiddenWhenNoneWithoutAttributeKeepsItsGroup", {{"X", false, true, false, A}, {"Z", false, true, true}},
       false, "X:1|Z:"},
      {"CompleteOfTwoLevels", {}, true, "R:|R:1"},
      {"CompleteListsInvisibleLevels", {{"X", false, false, false, A}, {"Y", false, true, false, B}}, true,
       "Y:1,2|Y:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = MakeView(c.inner);
    const TViewLayout layout = GetViewLayout(*view, c.complete);
    EXPECT_EQ(layout.FullLayout, c.complete);
    EXPECT_EQ(GroupsText(*view, layout), c.groups);
  }
}

TEST_F(ViewLayoutFixture, CompleteLayoutOfOneLevelHasOnlyTheRootGroup) {
  // Built by hand because MakeView adds a records level in each case. With the root alone there is
  // no records level, hence no second group.
  auto view = std::make_unique<TView>(nullptr, &App);
  view->FUID = TUID(0x77, 1);
  view->LevelList.front()->GUICaption = "R";
  EXPECT_EQ(GroupsText(*view, GetViewLayout(*view, true)), "R:");
}

TEST_F(ViewLayoutFixture, LayoutCarriesTheViewWideSettings) {
  const auto view = MakeView({{"X", true, true, false, A}});
  // The size attribute is a setting of the view, not an attribute of a level, yet a complete
  // layout reports it twice: in SizeAttributeName and on the records element checked at the end.
  view->Settings.UserSizeAttribute = Ref(D);
  view->Settings.UserSizeMethod = usersizeAvg;
  view->Settings.RootFilter.SetText("true");
  view->Settings.ColorMethod = cmSingle;
  view->LevelList.back()->MustHaveAttribute = true;
  view->LastAppliedQS = qsPie;
  const TViewLayout layout = GetViewLayout(*view, true);
  EXPECT_EQ(layout.TableName.UID, lu_test::uids::T1);
  EXPECT_EQ(layout.ViewUID, TUID(0x77, 1));
  EXPECT_EQ(layout.ViewName, "");
  EXPECT_EQ(layout.LastAppliedQS, qsPie);
  EXPECT_EQ(layout.SizeAttributeName.UID, D);
  EXPECT_EQ(layout.SizeMethod, usersizeAvg);
  EXPECT_EQ(layout.RootFilter.Text(), "true");
  EXPECT_EQ(layout.ColorMethod, cmSingle);
  EXPECT_TRUE(layout.SizeAcceptNoAttribute);
  ASSERT_EQ(layout.Groups.size(), 2u);
  EXPECT_TRUE(layout.Groups[0].HasDuplicateable);
  EXPECT_EQ(layout.Groups[1].Elems.at(0).AttributeName.UID, D) << "the records element names the size attribute";
}

TEST_F(ViewLayoutFixture, CompleteLayoutRebuildsTheLevelsOfAnotherView) {
  const auto source = MakeView({{"X", true, true, false, A}, {"Y", false, true, false, B}});
  source->Settings.UserSizeAttribute = Ref(D);
  source->GetLevel(2)->SortMethod = soSize;
  TViewLayout layout = GetViewLayout(*source, true);
  // The target begins with five levels and other captions and must end with the source's four, so
  // applying a complete layout replaces the level list instead of filling the existing levels.
  const auto target = MakeView({{"Q", false, true, false, C}, {"Q"}, {"Q"}});
  ApplyViewLayout(*target, layout, false);
  ASSERT_EQ(target->LevelCount(), 4);
  EXPECT_EQ(target->LevelUIDs(), source->LevelUIDs());
  // The records level stays "-" although its layout element names D: that attribute goes to
  // Settings.UserSizeAttribute, checked below.
  EXPECT_EQ(AttributesText(*target), "AB-");
  EXPECT_TRUE(target->GetLevel(1)->GUIDuplicableLevel);
  EXPECT_EQ(target->GetLevel(2)->SortMethod, soSize);
  EXPECT_EQ(target->Settings.UserSizeAttribute.UID, D);
  // The apply marks elements in the layout it is given, so the layout is passed as a modifiable
  // object and is changed by the call.
  EXPECT_TRUE(layout.Groups[0].Elems[0].Applied && layout.Groups[0].Elems[1].Applied);
}

// The elements never carry a choice of automatic binning, so applying the layout back switches it off.
TEST_F(ViewLayoutFixture, AppliedBackUnchangedTheLevelsLoseAutomaticBinningAndLinks) {
  const auto view = MakeView({{"X", false, true, false, A}, {"Y", false, true, false, B}});
  // Levels 1 and 2 are the inner ones; the root at 0 and the records level at 3 are left alone.
  for (int32_t i = 1; i < 3; ++i) {
    view->GetLevel(i)->SetMapAttributeTypeAutomatically = true;
    view->GetLevel(i)->LayoutAttribute = Ref(C);
  }
  TViewLayout layout = GetViewLayout(*view, false);
  for (const TViewLayoutGroup& group : layout.Groups)
    for (const TViewlayoutElem& elem : group.Elems) EXPECT_FALSE(elem.automap);
  ApplyViewLayout(*view, layout, false);
  EXPECT_EQ(AttributesText(*view), "AB-");
  for (int32_t i = 1; i < 3; ++i) {
    EXPECT_FALSE(view->GetLevel(i)->SetMapAttributeTypeAutomatically);
    EXPECT_TRUE(view->GetLevel(i)->LayoutAttribute.UID.empty());
  }
}

// An edited designer layout: groups of attribute names.
TViewLayout DesignerLayout(const TView& view, const std::vector<std::pair<std::string, std::vector<TUID>>>& groups,
                           bool duplicable) {
  // Starting from the view's own layout keeps the table and the settings valid, since a layout
  // naming another table is refused. Only the groups are then replaced.
  TViewLayout layout = GetViewLayout(view, false);
  layout.Groups.clear();
  for (const auto& [name, attributes] : groups) {
    TViewLayoutGroup group{{}, name, duplicable};
    for (const TUID& uid : attributes) {
      // No ViewlevelID is set, so the apply has to place these elements by group and order rather
      // than by level identity.
      TViewlayoutElem elem;
      elem.AttributeName.UID = uid;
      elem.IsDuplicateable = duplicable;
      group.Elems.push_back(elem);
    }
    layout.Groups.push_back(group);
  }
  return layout;
}

TEST_F(ViewLayoutFixture, DesignerLayoutFillsGroupsAndDuplicatesLevelsInElementOrder) {
  struct Case {
    const char* name;
    std::vector<LevelSpec> inner;
    std::vector<std::pair<std::string, std::vector<TUID>>> groups;
    const char* attributes;  // of the levels below the root after applying
    size_t unapplied;        // layout groups left over
  };
  // One duplicable level given A, B and C grows to three levels, "ABC-", while a fixed level keeps
  // A and drops the rest. Names are matched first, so " y " finds Y. Without a match the last
  // layout group goes to the first level group: P with A and Q with B on X and Y give "BA-". With
  // X alone, Q takes it and P is left over.
  const Case cases[] = {
      {"FirstLevelDuplicableGrowsBeforeIt", {{"Act", true}}, {{"Act", {A, B, C}}}, "ABC-", 0},
      {"LastLevelDuplicableGrowsAfterIt", {{"Act"}, {"", true}}, {{"Act", {A, B, C}}}, "ABC-", 0},
      {"NameMatchesIgnoringCaseAndBlanks", {{"X"}, {"Y"}}, {{" y ", {B}}, {"x", {A}}}, "AB-", 0},
      {"FixedGroupDropsExtraElements", {{"X"}}, {{"X", {A, B}}}, "A-", 0},
      {"UnmatchedNamesGoByShapeLastGroupFirst", {{"X"}, {"Y"}}, {{"P", {A}}, {"Q", {B}}}, "BA-", 0},
      {"FirstLayoutGroupsStayUnappliedWhenLevelGroupsRunOut", {{"X"}}, {{"P", {A}}, {"Q", {B}}}, "B-", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = MakeView(c.inner);
    TViewLayout layout = DesignerLayout(*view, c.groups, c.inner.front().Duplicable || c.inner.back().Duplicable);
    ApplyViewLayout(*view, layout, false);
    EXPECT_EQ(AttributesText(*view), c.attributes);
    // Applied groups are removed from a designer layout, so what remains in Groups are those that
    // found no place in the view.
    EXPECT_EQ(layout.Groups.size(), c.unapplied);
  }
}

// A hidden level's caption is the effective caption of the duplicable level below it, while the designer
// groups that level under the empty caption: no duplicable level has the group's caption.
TEST_F(ViewLayoutFixture, AnElementPastTheLevelsWithNoLevelToCopyFailsTheApply) {
  // The designer group with the empty caption has one level but two elements, so B needs a copy of
  // a duplicable level. The lookup goes by effective caption, which here is "Hidden", and so finds
  // none.
  const auto view = MakeView({{"Hidden", false, false}, {"", true, true, false, C}});
  TViewLayout layout = DesignerLayout(*view, {{"", {A, B}}}, true);
  // Differs from the view's empty filter, so the last check can tell whether the settings were
  // taken over before the failure.
  layout.RootFilter.SetText("true");
  try {
    ApplyViewLayout(*view, layout, false);
    ADD_FAILURE() << "not refused";
  } catch (const lu::AssertionFailure& e) {
    // Handlers are tried from top to bottom, so the assertion type has to stay ahead of the
    // general one; behind it, an assertion derived from lu::exception would be accepted as the
    // expected error.
    ADD_FAILURE() << "a runtime error, not an assertion: " << e.what();
  } catch (const lu::exception& e) {
    EXPECT_STREQ(e.what(), "Object is nullptr");
  }
  // Refused before anything is taken over.
  EXPECT_EQ(view->LevelCount(), 4);
  EXPECT_EQ(view->GetLevel(2)->GUIAttribute.UID, C);
  EXPECT_EQ(view->Settings.RootFilter.Text(), "");
}

TEST_F(ViewLayoutFixture, LevelsLeftWithoutAttributeAreCleared) {
  // Five levels including root and records come down to three: the single element C fills one
  // "Act" level, and the two others, left without attribute, are removed.
  const auto view = MakeView({{"Act", true, true, false, A}, {"Act", true, true, false, B}, {"Act", true, true, false, C}});
  TViewLayout layout = DesignerLayout(*view, {{"Act", {C}}}, true);
  ApplyViewLayout(*view, layout, false);
  EXPECT_EQ(AttributesText(*view), "C-") << "the duplicated levels without attribute fold away";
}

TEST_F(ViewLayoutFixture, RefusedLayoutsLeaveTheViewAsItWas) {
  struct Case {
    const char* name;
    std::function<void(TViewLayout&)> edit;
    const char* message;
  };
  // Each edit breaks one rule of an otherwise valid complete layout. The records group must hold
  // exactly one element, so both none and two give the same message.
  const Case cases[] = {
      {"OtherTable", [](TViewLayout& l) { l.TableName.UID = lu_test::uids::T2; },
       "Table change must be handled via the attribute mapping form"},
      {"OneGroup", [](TViewLayout& l) { l.Groups.pop_back(); },
       "A complete view layout must hold exactly two level groups."},
      {"ThreeGroups", [](TViewLayout& l) { l.Groups.push_back(l.Groups.back()); },
       "A complete view layout must hold exactly two level groups."},
      {"NoRecordsElement", [](TViewLayout& l) { l.Groups[1].Elems.clear(); }, "no elem for records level"},
      {"TwoRecordsElements", [](TViewLayout& l) { l.Groups[1].Elems.push_back(l.Groups[0].Elems[0]); },
       "no elem for records level"},
      {"LevelTwice", [](TViewLayout& l) { l.Groups[0].Elems.push_back(l.Groups[0].Elems[0]); },
       "A view level occurs twice in the view layout: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = MakeView({{"X", true, true, false, A}, {"Y", false, true, false, B}});
    view->Settings.UserSizeAttribute = Ref(D);
    TViewLayout layout = GetViewLayout(*view, true);
    // These settings differ from the view's, so an apply that took over settings before finding
    // the defect would change the ViewState text and fail the comparison.
    layout.RootFilter.SetText("false");
    layout.SizeMethod = usersizeCount;
    layout.ColorMethod = cmNoColor;
    layout.ActiveFiltersList.push_back(TControlRef{{TUID(9, 9), ""}});
    c.edit(layout);
    const std::string before = ViewState(*view);
    try {
      ApplyViewLayout(*view, layout, true);
      ADD_FAILURE() << "not refused";
    } catch (const lu::exception& e) {
      // rfind with position 0 tests for a prefix. The expected text need only begin the message,
      // as for the repeated level, whose message ends in a colon and may continue with details.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_EQ(ViewState(*view), before);
  }
}

// A posted layout may name new levels and any attribute: the apply and the tree handle them as they do in a
// stored view. Refused are only a complete-form element without a level identity, since it would become a
// level without one, and more elements than the bound.
TEST_F(ViewLayoutFixture, ClientLayoutIsRefusedOnlyForALevelWithoutIdentityOrPastTheBound) {
  struct Case {
    const char* name;
    bool complete;
    std::function<void(TViewLayout&)> edit;
    bool accepted;
  };
  // The bound counts elements over all groups. The designer layout has groups X and Y with one
  // element each, so resizing X to MaxPostedLayoutElems - 1 gives exactly the maximum with Y's
  // element and passes; one more is refused.
  const Case cases[] = {
      {"AsBuilt", false, [](TViewLayout&) {}, true},
      {"BrokenReferencePasses", false,
       [](TViewLayout& l) { l.Groups[0].Elems[0].AttributeName.UID = TUID::BrokenReference(); }, true},
      {"ForeignLevel", false, [](TViewLayout& l) { l.Groups[0].Elems[0].ViewlevelID = TUID(0x999, 1); }, true},
      {"NewElementWithoutIdentity", false,
       [](TViewLayout& l) {
         l.Groups[0].Elems.push_back(l.Groups[0].Elems[0]);
         // back() is the copy just added, so the original element keeps its level identity and
         // only the new one lacks it.
         l.Groups[0].Elems.back().ViewlevelID = TUID();
       },
       true},
      {"SameLevelTwice", false, [](TViewLayout& l) { l.Groups[0].Elems.push_back(l.Groups[0].Elems[0]); }, true},
      {"AttributeOfAnotherTable", false, [this](TViewLayout& l) { l.Groups[0].Elems[0].AttributeName.UID = F; },
       true},
      {"UnknownAttribute", false, [](TViewLayout& l) { l.Groups[0].Elems[0].LevelLink.UID = TUID(0x55, 5); }, true},
      {"SizeAttributeOfAnotherTable", false, [this](TViewLayout& l) { l.SizeAttributeName.UID = F; }, true},
      {"CompleteAsBuilt", true, [](TViewLayout&) {}, true},
      {"CompleteNewLevel", true, [](TViewLayout& l) { l.Groups[0].Elems[0].ViewlevelID = TUID(0x999, 1); }, true},
      {"CompleteInnerLevelWithoutIdentity", true, [](TViewLayout& l) { l.Groups[0].Elems[0].ViewlevelID = TUID(); },
       false},
      {"CompleteRecordsLevelWithoutIdentity", true,
       [](TViewLayout& l) { l.Groups[1].Elems[0].ViewlevelID = TUID(); }, false},
      {"AsManyElementsAsAllowed", false,
       [](TViewLayout& l) { l.Groups[0].Elems.resize(MaxPostedLayoutElems - 1, l.Groups[0].Elems[0]); }, true},
      {"OneElementPastTheBound", false,
       [](TViewLayout& l) { l.Groups[0].Elems.resize(MaxPostedLayoutElems, l.Groups[0].Elems[0]); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = MakeView({{"X", false, true, false, A}, {"Y", false, true, false, B}});
    // The form matters for the same edit: a missing level identity passes in a designer layout but
    // is refused in a complete one.
    TViewLayout layout = GetViewLayout(*view, c.complete);
    c.edit(layout);
    if (c.accepted) {
      EXPECT_NO_THROW(CheckClientViewLayout(layout));
    } else {
      EXPECT_THROW(CheckClientViewLayout(layout), lu::exception);
    }
  }
}

TEST_F(ViewLayoutFixture, SizeAttributeMustFitTheRecordsLevel) {
  // The masks differ from the full set by what they exclude: 0x39FE clears the lowest bit, which
  // stands for strings here, and 0x39FF & ~0x38 gives 0x39C7, without the bits that include dates.
  const TAttributeDataTypeSet all = TAttributeDataTypeSet::FromBits(0x39FF);
  const TAttributeDataTypeSet noStrings = TAttributeDataTypeSet::FromBits(0x39FE);
  const TAttributeDataTypeSet noTimes = TAttributeDataTypeSet::FromBits(0x39FF & ~0x38u);
  struct Case {
    const char* name;
    TUserSizeMethod method;
    TUID attribute;
    TAttributeDataTypeSet accepted;
    bool mustHave;
    // An empty optional means nothing to report. Otherwise it holds the type found, the set of
    // types that would be accepted, and whether the attribute is missing.
    std::optional<TSizeAttributeProblem> problem;
  };
  // A sum narrows the accepted set: the records level takes all types, yet summing the date D
  // reports noTimes, while averaging it passes. F has an acceptable type but belongs to T2, so for
  // a view of T1 it counts as missing and is reported as adtUnknown. Counting needs no attribute,
  // so even a required one isn't asked for.
  const Case cases[] = {
      {"CountNeverReports", usersizeCount, TUID(), all, true, std::nullopt},
      {"SumOfDatesCannotAddUp", usersizeSum, D, all, false, TSizeAttributeProblem{adtDate, noTimes, false}},
      {"AverageOfDatesPasses", usersizeAvg, D, all, false, std::nullopt},
      {"TypeNotAccepted", usersizeSum, A, noStrings, false, TSizeAttributeProblem{adtString, noStrings, false}},
      {"MissingButRequired", usersizeSum, TUID(), all, true, TSizeAttributeProblem{adtUnknown, all, true}},
      {"MissingAndOptional", usersizeAvg, TUID(), all, false, std::nullopt},
      {"OtherTableCountsAsMissing", usersizeSum, F, all, true, TSizeAttributeProblem{adtUnknown, all, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = MakeView({{"X", false, true, false, A}});
    view->Settings.UserSizeMethod = c.method;
    view->Settings.UserSizeAttribute = Ref(c.attribute);
    // The limits sit on the records level, while the attribute and the size method they apply to
    // are view settings; CheckSizeAttribute brings the two together.
    view->LevelList.back()->AcceptsDataTypes = c.accepted;
    view->LevelList.back()->MustHaveAttribute = c.mustHave;
    EXPECT_EQ(CheckSizeAttribute(*view), c.problem);
  }
}

}  // namespace
