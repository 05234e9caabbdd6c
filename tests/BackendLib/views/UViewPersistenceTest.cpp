/*
 * Tests how a view with its settings, levels and overlays is stored and read back, as document
 * nodes and as a binary stream. The round trips fill a view with values away from the defaults,
 * store it, load it into a new view and compare texts that describe both. Other tests change the
 * stored nodes or bytes between saving and loading, to check version fix-ups, the refusal of
 * damaged input, and the checks on owner and application. A new member has to be added both to the
 * helpers that set values and to those that describe them, or its loss in a round trip can go
 * unnoticed.
 */
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/views/ViewSettingsTesting.h"
#include "model/ULoadSaveContext.h"
#include "model/UNodeTree.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UOverlay.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using testing::HasSubstr;

// Which members a stored form carries: references travel by UID in both, and the document form leaves
// out what the render computes (internal and layout attribute, special empty nodes, transformation).
enum class Form { Document, Binary };

// Flags become single digits that are printed without separators, so in a failed comparison a run
// such as 101 has to be read by position against the code that builds it.
std::string B(bool v) { return v ? "1" : "0"; }
std::string N(int32_t v) { return std::to_string(v); }

// The type name is part of the text, so an overlay that comes back as another type is noticed. The
// extra state is described for the binary form only, which keeps the document comparison from
// depending on it.
std::string DescribeOverlay(const TOverlay& o, Form form) {
  std::string text = OverlayRegistry().TypeTags.TypeNameOf(&o) + " " + o.FUID.ToString();
  text += " vis=" + N(o.Visibility.ToInt()) + ":" + o.VisibilityExpression.Text();
  text += " click=" + o.OnClickActionList.UID.ToString() + " name=" + o.Name;
  text += " bg=" + B(o.RenderInBackground) + " export=" + N(o.ExportState.ToInt());
  if (form == Form::Binary) text += " extra=" + N(o.FExtraState);
  return text;
}

// Attributes are described by UID and expressions by their text, so a name that was set next to a
// UID plays no part in the comparison. Members that only the binary form carries must stay inside
// the check of form, or the document round trip would fail on them.
std::string DescribeLevel(const TViewLevel& l, Form form) {
  std::string t = "level " + l.FUID.ToString() + " depth=" + N(l.Depth);
  t += "\n attr=" + l.GUIAttribute.UID.ToString() + " divide=" + N(l.DivideMethod.ToInt());
  t += " direction=" + N(l.DirectionMethod.ToInt());
  if (form == Form::Binary) {
    t += " internal=" + l.InternalAttribute.UID.ToString() + " layout=" + l.LayoutAttribute.UID.ToString();
    t += " special=" + B(l.AddSpecialEmptyNodes) + " transform=" + N(l.TransformationMethod.ToInt());
  }
  t += "\n size=" + N(l.SizeMethod.ToInt()) + ":" + l.SizeExpression.Text();
  t += " empty=" + B(l.AddEmptyNodes) + B(l.AddOnlyEmptyNodesOfParent) + B(l.AddOnlyEmptyNodesinView) +
       B(l.AddEmptyToEmpty) + B(l.ShowOuterEmptyNodes) + B(l.BaseOuterOnWholeView) + B(l.HideChildren);
  t += "\n sort=" + N(l.SortMethod.ToInt()) + ":" + N(l.SortDirection.ToInt()) + ":" + l.SortExpression.Text();
  t += "\n background=" + N(l.BackgroundColorType.ToInt()) + ":" + l.BackgroundColorAttribute.UID.ToString() + ":" +
       l.BackgroundColorExpression.Text() + ":" + l.BackgroundColor.UID.ToString() + ":" +
       std::to_string(l.BackgroundColor.Color) + ":" + N(l.BackgroundColor.Type.ToInt());
  t += "\n margins=" + N(l.ChildrenMarginLeftSizeType.ToInt()) + N(l.ChildrenMarginRightSizeType.ToInt()) +
       N(l.ChildrenMarginTopSizeType.ToInt()) + N(l.ChildrenMarginBottomSizeType.ToInt());
  // The bottom margin goes by two names: its size type is called Bottom, its values are called
  // Down.
  for (float f : {l.ChildrenMarginLeft, l.ChildrenMarginLeftMax, l.ChildrenMarginRight, l.ChildrenMarginRightMax,
                  l.ChildrenMarginTop, l.ChildrenMarginTopMax, l.ChildrenMarginDown, l.ChildrenMarginDownMax})
    t += " " + StoredFloatText(f);
  t += " " + B(l.ChildrenMarginLeftFixed) + B(l.ChildrenMarginRightFixed) + B(l.ChildrenMarginTopFixed) +
       B(l.ChildrenMarginDownFixed) + B(l.ChildrenMarginLeftAuto) + B(l.ChildrenMarginRightAuto) +
       B(l.ChildrenMarginTopAuto) + B(l.ChildrenMarginDownAuto);
  t += "\n node=" + StoredDoubleText(l.HeightOfNode) + "x" + StoredDoubleText(l.WidthOfNode) + " fill=" +
       B(l.FillScreenHorz) + B(l.FillScreenVert) + B(l.FillParentHorz) + B(l.FillParentVert) + B(l.AutoWidth) +
       B(l.AutoHeight);
  t += "\n gui=" + B(l.GUIVisible) + B(l.GUISizeVisible) + B(l.GUIUpdatesDivisionAttribute) +
       B(l.GUIDuplicableLevel) + B(l.GUIHideOnNextNone) + B(l.MustHaveAttribute) +
       B(l.GUIOnlyKeepMarginsOnDeepestDuplicateableLevel) + B(l.GUIDoNotRenderOnNone) + B(l.GUIDoNotAllowScale);
  t += " caption=" + l.GUICaption + " updates=" + l.GUIUpdatesAttributeName;
  t += "\n types=" + std::to_string(l.AcceptsDataTypes.Bits()) + " bin=" + B(l.MustBin) +
       B(l.SetMapAttributeTypeAutomatically) + B(l.ShowRestOnTopXBinning) + ":" +
       N(l.PreferredMapAttributeType.ToInt()) + ":" + N(l.MapAttributeType.ToInt()) + ":" + N(l.CustomBinCount);
  t += "\n filter=" + B(l.UseVisibilityFilterExpression) + ":" + l.VisibilityFilterExpression.Text();
  // Overlays are listed in their stored order, so a lost, added or swapped overlay changes the
  // text.
  for (const auto& overlay : l.Overlays) t += "\n overlay " + DescribeOverlay(*overlay, form);
  return t;
}

std::string DescribeView(const TView& v, Form form) {
  std::string t = "view " + v.FUID.ToString() + " selection=" + v.SelectionAttribute.ToString();
  t += " export=" + B(v.AllowExportTable) + " autosort=" + B(v.AllowAutoSort) + " notiles=" + v.NoTilesMessage;
  t += " qs=" + N(v.QSViewType.ToInt()) + ":" + N(v.LastAppliedQS.ToInt()) + "\n";
  t += lu_test::Describe(v.Settings);
  for (const auto& level : v.LevelList) {
    // Pointers cannot be compared as text between two views, so the links back to the view, its
    // settings and the level are checked while describing. A wrong link fails the calling test
    // without ending it.
    EXPECT_EQ(level->View, &v);
    EXPECT_EQ(level->ViewSettings, &v.Settings);
    for (const auto& overlay : level->Overlays) EXPECT_EQ(overlay->FLevel, level.get());
    t += "\n" + DescribeLevel(*level, form);
  }
  return t;
}

TExpressionString& Text(TExpressionString& e, const std::string& text) {
  e.SetText(text);
  return e;
}

// Every member of the level away from its default; salt makes the levels of one view differ.
void SetLevelAway(TViewLevel& l, int32_t salt) {
  // Each salt has its own block of 0x1000 values: kind 1 gives 0x1001 for salt 0 and 0x2001 for
  // salt 1. The UIDs of two levels stay apart as long as kind is below 0x1000; the largest one
  // used here is 0x21.
  const auto uid = [&](uint64_t kind) { return TUID(0x1000 * (static_cast<uint64_t>(salt) + 1) + kind, 0xC0FFEE); };
  l.FUID = uid(1);
  // The records level divides by the settings' size attribute.
  if (l.NextLevel != nullptr) l.GUIAttribute = {{uid(2), "Attr"}};
  l.DivideMethod = divPie;
  l.InternalAttribute = {{uid(3), "Internal"}};
  l.LayoutAttribute = {{uid(4), "Layout"}};
  l.DirectionMethod = dirmVertical;
  l.SizeMethod = smExpression;
  Text(l.SizeExpression, "count() + " + N(salt));
  l.AddEmptyNodes = true;
  l.AddSpecialEmptyNodes = false;
  l.AddOnlyEmptyNodesOfParent = true;
  l.AddOnlyEmptyNodesinView = false;
  l.AddEmptyToEmpty = true;
  l.ShowOuterEmptyNodes = false;
  l.BaseOuterOnWholeView = false;
  l.HideChildren = true;
  l.SortMethod = soExpression;
  l.SortDirection = stDescending;
  Text(l.SortExpression, "sum(" + N(salt) + ")");
  l.BackgroundColorType = bgcExpression;
  l.BackgroundColorAttribute = {{uid(5), "Background"}};
  Text(l.BackgroundColorExpression, "\"blue\"");
  // Adding the salt changes only the lowest byte, from 0x30 for the first level to 0x39 for the
  // tenth.
  l.BackgroundColor = {TUID(), "", 0x80102030u + static_cast<uint32_t>(salt), cmCustom};
  l.ChildrenMarginBottomSizeType = stRelativeToCushion;
  l.ChildrenMarginTopSizeType = stDeprecatedRelativeToCompleteBitmap;
  l.ChildrenMarginRightSizeType = stRelativeToCushion;
  l.ChildrenMarginLeftSizeType = stDeprecatedRelativeToCompleteBitmap;
  l.ChildrenMarginLeft = 1.5f;
  l.ChildrenMarginLeftMax = 10.25f;
  l.ChildrenMarginRight = 2.5f;
  l.ChildrenMarginRightMax = 20.125f;
  l.ChildrenMarginTop = 3.5f;
  l.ChildrenMarginTopMax = 30.5f;
  // Unlike the other margins set here, 0.1 has no exact binary value, so it shows whether a float
  // survives being stored. WidthOfNode does the same for a double.
  l.ChildrenMarginDown = 0.1f;
  l.ChildrenMarginDownMax = 40.75f;
  l.ChildrenMarginLeftFixed = false;
  l.ChildrenMarginRightFixed = false;
  l.ChildrenMarginTopFixed = false;
  l.ChildrenMarginDownFixed = false;
  l.ChildrenMarginLeftAuto = true;
  l.ChildrenMarginRightAuto = true;
  l.ChildrenMarginTopAuto = true;
  l.ChildrenMarginDownAuto = true;
  l.HeightOfNode = 12.5 + salt;
  l.WidthOfNode = 0.1 * (salt + 1);
  l.FillScreenHorz = true;
  l.FillScreenVert = true;
  l.FillParentHorz = true;
  l.FillParentVert = true;
  l.AutoWidth = true;
  l.AutoHeight = true;
  l.TransformationMethod = trPolarYtoR;
  l.GUIVisible = false;
  l.GUISizeVisible = true;
  l.GUIUpdatesDivisionAttribute = false;
  l.GUIDuplicableLevel = true;
  l.GUIHideOnNextNone = true;
  l.GUICaption = "Caption " + N(salt);
  l.GUIUpdatesAttributeName = "Level" + N(salt);
  l.AcceptsDataTypes = TAttributeDataTypeSet::FromBits(0x0106);
  l.MustHaveAttribute = true;
  l.GUIOnlyKeepMarginsOnDeepestDuplicateableLevel = true;
  l.GUIDoNotRenderOnNone = true;
  l.GUIDoNotAllowScale = true;
  l.MustBin = true;
  l.SetMapAttributeTypeAutomatically = true;
  l.ShowRestOnTopXBinning = true;
  l.PreferredMapAttributeType = maYearMonth;
  l.MapAttributeType = maTop10;
  l.CustomBinCount = 7 + salt;
  l.UseVisibilityFilterExpression = true;
  Text(l.VisibilityFilterExpression, "true");
  // Two overlays per level let the comparison notice a changed order. Their names combine salt and
  // index, as in "Hint 3.1", and each overlay is filled before its ownership passes to the level.
  for (uint64_t i = 0; i < 2; ++i) {
    auto overlay = std::make_unique<TOverlayHint>(&l);
    overlay->FUID = uid(0x10 + i);
    overlay->Visibility = vbSelect;
    Text(overlay->VisibilityExpression, "1 = " + N(salt));
    overlay->OnClickActionList = {{uid(0x20 + i), "Action"}};
    overlay->Name = "Hint " + N(salt) + "." + std::to_string(i);
    overlay->RenderInBackground = true;
    overlay->ExportState = esDoNotExport;
    overlay->FExtraState = 2;
    l.AddOverlay(std::move(overlay));
  }
}

constexpr int32_t LevelCount = 10;

// A view of ten levels with every member of the view, its settings and its levels away from its default.
std::unique_ptr<TView> MakeViewAway(TApplication* application = nullptr) {
  auto view = std::make_unique<TView>(nullptr, application);
  // The view starts with one level, so inserting at 1 to 9 makes ten. All levels must be in place
  // before any is filled, because SetLevelAway looks at the next level to recognise the last one.
  for (int32_t i = 1; i < LevelCount; ++i) view->InsertLevel(std::make_unique<TViewLevel>(view.get()), i);
  for (int32_t i = 0; i < LevelCount; ++i) SetLevelAway(*view->GetLevel(i), i);
  lu_test::SetAllAway(view->Settings);
  view->FUID = TUID(0xABCDEF, 0x123456);
  view->SelectionAttribute = TUID(0x5E1, 0x5E1);
  view->AllowExportTable = false;
  view->AllowAutoSort = false;
  view->NoTilesMessage = "Nothing to show";
  view->QSViewType = qsPie;
  view->LastAppliedQS = qsTreemap;
  return view;
}

// The owner's UID is written into the stream along with the view, and loading has to name the same
// owner. An empty UID stands for no owner.
std::string SaveBinary(TView& view, const TUID& owner = {}) {
  TStringStream stream;
  view.tofromStream(lu_test::CurrentSave(), stream, owner);
  return stream.Data();
}

// Takes the bytes by value and moves them into the stream, so a caller can go on using its own
// copy for further loads.
void LoadBinary(TView& view, std::string bytes, const TUID& owner = {}) {
  TStringStream stream(std::move(bytes));
  view.tofromStream(lu_test::CurrentLoad(), stream, owner);
}

class ViewPersistence : public testing::Test {
 protected:
  // Seeding again before each test makes the UIDs generated during it independent of the tests
  // that ran earlier.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

// Creates the document element and stores the view in it, so a load reads the same node through
// DocumentElement().
TBXMLDocumentPtr SaveDocument(TView& view, TLoadSaveEnum mode = lseSaveXML) {
  auto document = NewBXMLDocument();
  view.tofromXML(CurrentLoadSave(mode), document->DocumentElementByName("root"));
  return document;
}

TEST_F(ViewPersistence, DocumentFormRoundTripsEveryMember) {
  auto saved = MakeViewAway();
  // The document is written before the expected view is adjusted below. It is therefore made from
  // the values away from their defaults, and what it leaves out must come back as the default of
  // the loaded view.
  auto document = SaveDocument(*saved);
  TView loaded(nullptr, nullptr);
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), document->DocumentElement());
  // The run-time sort choice of the settings is not stored; the names of references go by UID.
  saved->Settings.SortOverlayName.clear();
  saved->Settings.SortOverlayDirIsAsc = false;
  lu_test::ClearReferenceNames(saved->Settings);
  // End users' filters are not in the project document.
  saved->Settings.UserFiltersList.clear();
  EXPECT_EQ(DescribeView(loaded, Form::Document), DescribeView(*saved, Form::Document));
  EXPECT_EQ(loaded.LevelCount(), LevelCount);
}

TEST_F(ViewPersistence, MissingKeysLoadTheirDefaultsAndKeepTheLevels) {
  auto view = MakeViewAway();
  // The binary description is used although a document is loaded, because it also covers the
  // members that the document form leaves out; those must stay untouched as well.
  const std::string levelsBefore = DescribeLevel(*view->GetLevel(0), Form::Binary);
  auto document = NewBXMLDocument();
  // The element is empty. Single values fall back to their defaults, while the levels already in
  // the view stay, since the element has no list that would replace them.
  view->tofromXML(CurrentLoadSave(lseLoadXML), document->DocumentElementByName("root"));
  EXPECT_TRUE(view->AllowExportTable);
  EXPECT_TRUE(view->AllowAutoSort);
  EXPECT_EQ(view->NoTilesMessage, "");
  EXPECT_EQ(view->QSViewType, qsNone);
  // The two quick-start members have different defaults: this one is not qsNone.
  EXPECT_EQ(view->LastAppliedQS, qsHBar);
  EXPECT_TRUE(view->SelectionAttribute.empty());
  EXPECT_EQ(view->Settings.Name, "");
  ASSERT_EQ(view->LevelCount(), LevelCount);
  EXPECT_EQ(DescribeLevel(*view->GetLevel(0), Form::Binary), levelsBefore);
  EXPECT_EQ(view->GetLevel(0)->Overlays.size(), 2u);
}

TEST_F(ViewPersistence, QuickStartTypesAreDescribedOnlyWhereSavesDescribeTypes) {
  // Lets the last row show that the switch in the context is enough to bring type descriptions
  // into plain XML, without a JSON mode.
  TLoadSaveContext describing;
  describing.WriteTypeInfo = true;
  const struct {
    const char* name;
    TLoadSave ToFrom;
    bool described;
  } rows[] = {
      {"plain XML", CurrentLoadSave(lseSaveXML), false},
      {"JSON", CurrentLoadSave(lseSaveJson), true},
      {"front-end JSON", CurrentLoadSave(lseSaveFrontEndJson), true},
      {"XML for a context that asks", CurrentLoadSave(lseSaveXML, &describing), true},
  };
  for (const auto& row : rows) {
    TView view(nullptr, nullptr);
    // JSON saves list the view under its UID.
    view.FUID = TUID(0x71, 0x72);
    view.QSViewType = qsRose;
    auto document = NewBXMLDocument();
    const TBXMLNodePtr node = document->DocumentElementByName("root");
    view.tofromXML(row.ToFrom, node);
    // The value itself is stored as a number in each row, whether or not a description stands
    // beside it.
    EXPECT_EQ(node->FindChild("QSViewType")->Value(), N(qsRose)) << row.name;
    for (const char* key : {"QSViewType-$type", "LastAppliedQS-$type"}) {
      const TBXMLNodePtr description = node->FindChild(key);
      // Stops the test if a description is missing where one is expected. Where none is expected,
      // the null pointer passes here and the next line skips the checks that would use it.
      ASSERT_EQ(description != nullptr, row.described) << row.name << " " << key;
      if (!description) continue;
      EXPECT_EQ(description->FindChild("type")->Value(), "EnumValue");
      // The size is one above the highest value: the binary load further down refuses 29 for the
      // same member.
      EXPECT_EQ(description->FindChild("size")->Value(), "29");
      EXPECT_EQ(description->FindChild("name")->Value(), "TQuickStartViewType");
      EXPECT_EQ(description->FMergeType, mtDontMerge);
    }
  }
}

TEST_F(ViewPersistence, JsonSavesCarryTheDesignerList) {
  const struct {
    const char* name;
    TLoadSaveEnum mode;
    bool listed;
  } rows[] = {
      {"plain XML", lseSaveXML, false},
      {"JSON", lseSaveJson, true},
      {"front-end JSON", lseSaveFrontEndJson, true},
  };
  for (const auto& row : rows) {
    TView view(nullptr, nullptr);
    view.FUID = TUID(0x71, 0x72);
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
    auto document = SaveDocument(view, row.mode);
    const TBXMLNodePtr list = document->DocumentElement()->FindChild("LevelsList");
    ASSERT_EQ(list != nullptr, row.listed) << row.name;
    if (!list) continue;
    EXPECT_EQ(list->FType, lutJSON) << row.name;
    // The list must equal what the view writes on request without a data set, so a change to
    // WriteJSON changes these saves too.
    EXPECT_EQ(list->Value(), view.WriteJSON(static_cast<TMultiDataSet*>(nullptr))) << row.name;
  }
}

// Two levels "A" and "B" with the overlays "X" and "Y"; the records level accepts texts.
std::unique_ptr<TView> MakeSmallView() {
  auto view = std::make_unique<TView>(nullptr, nullptr);
  // Inserting at 0 puts the new level in front of the one the view started with. The new level
  // becomes A, and the original one stays last as B, the records level.
  view->InsertLevel(std::make_unique<TViewLevel>(view.get()), 0);
  const char* names[] = {"A", "B"};
  const char* overlays[] = {"X", "Y"};
  for (int32_t i = 0; i < 2; ++i) {
    TViewLevel& level = *view->GetLevel(i);
    level.FUID = TUID(0xA0 + static_cast<uint64_t>(i), 0xA0);
    level.GUIUpdatesAttributeName = names[i];
    auto overlay = std::make_unique<TOverlayHint>(&level);
    overlay->FUID = TUID(0xB0 + static_cast<uint64_t>(i), 0xB0);
    overlay->Name = overlays[i];
    level.AddOverlay(std::move(overlay));
  }
  view->Settings.Name = "Nested";
  return view;
}

// The level order with each level's overlays, and the members the version fix-ups touch.
std::string Summary(const TView& view) {
  std::string text;
  // A level without a name appears as "[]", which tells a newly made level from A and B.
  for (const auto& level : view.LevelList) {
    text += level->GUIUpdatesAttributeName + "[";
    for (const auto& overlay : level->Overlays) text += overlay->Name;
    text += "] ";
  }
  const TViewSettings& s = view.Settings;
  // The last flag describes the level that is last after loading. In the row where the tree
  // applies from its version on, the fix-up takes texts from B, but the tree then puts A last, so
  // the summary still shows 1.
  return text + "| name=" + s.Name + " table=" + s.TableName.UID.ToString() + " userfilters=" +
         B(s.AllowUserFilters) + " recordstexts=" + B(view.LevelList.back()->AcceptsDataTypes.Contains(adtString));
}

// Uses EXPECT because the fatal assertions of GoogleTest need a function that returns void. A
// missing child is reported by name and null is returned.
TBXMLNodePtr Child(const TBXMLNodePtr& node, const char* name) {
  const TBXMLNodePtr child = node->FindChild(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The overlay needs a level to be constructed, so a throwaway view supplies one. It is never added
// to that level; only its stored form in the array outlives the call.
void WriteOverlayInto(const TBXMLNodePtr& array, const std::string& name) {
  TView owner(nullptr, nullptr);
  TOverlayHint overlay(owner.GetLevel(0));
  overlay.FUID = TUID(0xB9, 0xB9);
  overlay.Name = name;
  overlay.tofromXML(CurrentLoadSave(lseSaveXML), array->AddChild(""));
}

// Each row saves the small view in the current form, edits the nodes and loads them as a document
// of the row's version. Only the load is told the old version, so the edit has to supply what such
// a document would hold.
TEST_F(ViewPersistence, DocumentLoadFollowsTheLevelTreeAndTheVersionFixUps) {
  using Mutation = std::function<void(const TBXMLNodePtr& view)>;
  const Mutation none = [](const TBXMLNodePtr&) {};
  // The tree is stored in pre-order: A, X, B, Y.
  const Mutation treeBA = [](const TBXMLNodePtr& view) {
    // Rotating by two turns A, X, B, Y into B, Y, A, X. Level and overlay move together, so each
    // overlay node still directly follows its level.
    auto& nodes = Child(view, "LevelAndOverlayList")->FChildNodes;
    std::rotate(nodes.begin(), nodes.begin() + 2, nodes.end());
  };
  // Erases nodes of the tree only; the levels and overlays themselves stay stored in their own
  // lists. With (2, 2) B and Y go, with (1, 1) only X, and with (0, 4) the tree is left empty. The
  // arguments are captured by value because the returned function runs after this call has ended.
  const auto eraseTreeNodes = [](size_t from, size_t count) {
    return [=](const TBXMLNodePtr& view) {
      auto& nodes = Child(view, "LevelAndOverlayList")->FChildNodes;
      nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(from),
                  nodes.begin() + static_cast<std::ptrdiff_t>(from + count));
    };
  };
  // Puts two contradicting sources into one document: a tree with the order B, A and an overlay Z
  // stored inside level A. The result tells which one was read: A[Z] B[] means the levels' own
  // overlays, B[Y] A[X] means the tree.
  const Mutation levelOwnOverlay = [&](const TBXMLNodePtr& view) {
    treeBA(view);
    const TBXMLNodePtr levelA = Child(view, "ViewLevel")->FChildNodes.front();
    WriteOverlayInto(levelA->AddChild("Overlays", lutArray), "Z");
  };
  // The saved settings element already holds the name "Nested", so the name after loading shows
  // which of the two places was read.
  const Mutation settingsKeysInView = [](const TBXMLNodePtr& view) {
    view->AddChild("Name")->SetValue("Direct");
  };
  // Writes the keys directly into the view's element through the regular save functions. The flag
  // is false because the default passed with it is true; a key that was not read would show up as
  // userfilters=1.
  const Mutation oldTableKeys = [](const TBXMLNodePtr& view) {
    const TLoadSave save = CurrentLoadSave(lseSaveXML);
    TTableRef table{{TUID(0x7AB, 0x7AB), "Cases"}};
    save.tofromTableRefNode(view, table, "TableName");
    bool allow = false;
    save.tofromBool(view, allow, "AllowUserFilters", true);
  };
  const int32_t current = CurrentMajorFormatVersion;
  const std::string empty = TUID().ToString();
  // Three version limits are tested on both sides with the same edit: the constant minus 1 is the
  // last version with the old behaviour, the constant itself the first with the new one. The name
  // is empty in those rows below the settings-element limit whose edit adds no name to the view,
  // because settings are then read from the view's element and not from the one that holds
  // "Nested".
  const struct {
    const char* name;
    int32_t major;
    Mutation mutate;
    std::string expected;
  } rows[] = {
      {"as saved", current, none, "A[X] B[Y] | name=Nested table=" + empty + " userfilters=1 recordstexts=1"},
      {"the tree gives the level order", current, treeBA,
       "B[Y] A[X] | name=Nested table=" + empty + " userfilters=1 recordstexts=1"},
      {"a level the tree leaves out is dropped", current, eraseTreeNodes(2, 2),
       "A[X] | name=Nested table=" + empty + " userfilters=1 recordstexts=1"},
      {"an overlay the tree leaves out is dropped", current, eraseTreeNodes(1, 1),
       "A[] B[Y] | name=Nested table=" + empty + " userfilters=1 recordstexts=1"},
      {"a tree that places no level gives a new one", current, eraseTreeNodes(0, 4),
       "[] | name=Nested table=" + empty + " userfilters=1 recordstexts=1"},
      {"levels kept their overlays before the tree", MajorOverlaysInView - 1, levelOwnOverlay,
       "A[Z] B[] | name= table=" + empty + " userfilters=1 recordstexts=0"},
      // The records-level fix-up runs on the last level of "ViewLevel", before the tree reorders.
      {"the tree from its version on", MajorOverlaysInView, levelOwnOverlay,
       "B[Y] A[X] | name= table=" + empty + " userfilters=1 recordstexts=1"},
      {"settings in the view's element before their own", MajorViewSettingsElement - 1, settingsKeysInView,
       "A[X] B[Y] | name=Direct table=" + empty + " userfilters=1 recordstexts=0"},
      {"settings in their own element", MajorViewSettingsElement, settingsKeysInView,
       "A[X] B[Y] | name=Nested table=" + empty + " userfilters=1 recordstexts=0"},
      {"table and user filters in the view before the settings held them", MajorViewTableInSettings - 1,
       oldTableKeys, "A[X] B[Y] | name= table=" + TUID(0x7AB, 0x7AB).ToString() + " userfilters=0 recordstexts=0"},
      {"records level accepted texts before", MajorRecordsLevelStoredDataTypes - 1, none,
       "A[X] B[Y] | name=Nested table=" + empty + " userfilters=1 recordstexts=0"},
      {"records level keeps its stored types", MajorRecordsLevelStoredDataTypes, none,
       "A[X] B[Y] | name=Nested table=" + empty + " userfilters=1 recordstexts=1"},
  };
  for (const auto& row : rows) {
    auto saved = MakeSmallView();
    auto document = SaveDocument(*saved);
    const TBXMLNodePtr node = document->DocumentElement();
    row.mutate(node);
    TView loaded(nullptr, nullptr);
    loaded.tofromXML(lu_test::VersionLoadSave(lseLoadXML, row.major, CurrentMinorFormatVersion), node);
    EXPECT_EQ(Summary(loaded), row.expected) << row.name;
  }
}

TEST_F(ViewPersistence, DocumentLoadRefusesAViewLevelThatIsNoArray) {
  auto view = MakeSmallView();
  auto document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root");
  // One child without an array type makes the node neither empty nor an array, which are the two
  // states the load accepts.
  node->AddChild("ViewLevel")->AddChild("level");
  // The test looks for the source text of the assertion, so rewording the condition in the loading
  // code means changing it here too.
  EXPECT_THAT(lu_test::AssertionLine([&] { view->tofromXML(CurrentLoadSave(lseLoadXML), node); }),
              HasSubstr("Node->empty() || Node->isArray()"));
}

TEST_F(ViewPersistence, BinaryFormRoundTripsEveryMember) {
  auto saved = MakeViewAway();
  // Kept for the end of the test, where the loaded view must write exactly these bytes again.
  const std::string bytes = SaveBinary(*saved);
  TView loaded(nullptr, nullptr);
  LoadBinary(loaded, bytes);
  // The settings' binary form leaves out whether selections are allowed; the names of references go by UID.
  saved->Settings.AllowSelections = true;
  lu_test::ClearReferenceNames(saved->Settings);
  EXPECT_EQ(DescribeView(loaded, Form::Binary), DescribeView(*saved, Form::Binary));
  EXPECT_EQ(loaded.LevelCount(), LevelCount);
  // This also catches what the descriptions leave out: a member that is stored but read back
  // wrongly changes the second stream.
  EXPECT_EQ(SaveBinary(loaded), bytes) << "a loaded view writes the same stream";
}

TEST_F(ViewPersistence, BinaryLoadReplacesEveryLevel) {
  // The small view has a single level, so loading it into the view of ten must shrink the list and
  // not just overwrite its first entries.
  TView small(nullptr, nullptr);
  const std::string bytes = SaveBinary(small);
  auto loaded = MakeViewAway();
  LoadBinary(*loaded, bytes);
  ASSERT_EQ(loaded->LevelCount(), 1);
  EXPECT_EQ(loaded->GetLevel(0)->FUID, small.GetLevel(0)->FUID);
  EXPECT_TRUE(loaded->GetLevel(0)->Overlays.empty());
  // The remaining level is also the last one, so it must not keep a link to one of the replaced
  // levels.
  EXPECT_EQ(loaded->GetLevel(0)->NextLevel, nullptr);
}

// Offsets from the end of a view's stream: the two quick-start types are its last two int32 values.
TEST_F(ViewPersistence, BinaryLoadRefusesDamagedNumbers) {
  TView view(nullptr, nullptr);
  const std::string bytes = SaveBinary(view);
  // Overwrites four bytes of a copy, counted from its end: 8 reaches QSViewType and 4 reaches
  // LastAppliedQS. The original bytes stay intact for the other rows.
  const auto patched = [&](size_t fromEnd, int32_t value) {
    std::string copy = bytes;
    std::memcpy(copy.data() + copy.size() - fromEnd, &value, sizeof value);
    return copy;
  };
  // Valid values run from 0 to 28, so 29 and -1 are the nearest ones outside on either side. The
  // last row drops two bytes, which leaves only half of the final int32 to read.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } rows[] = {
      {"QSViewType one past the last", patched(8, 29), "Invalid enum value: 29"},
      {"QSViewType negative", patched(8, -1), "Invalid enum value: -1"},
      {"LastAppliedQS one past the last", patched(4, 29), "Invalid enum value: 29"},
      {"cut short", bytes.substr(0, bytes.size() - 2), "Stream Read Error"},
  };
  for (const auto& row : rows) {
    // A new view per row keeps a refused load from influencing the next row.
    TView loaded(nullptr, nullptr);
    EXPECT_EQ(lu_test::ErrorText([&] { LoadBinary(loaded, row.bytes); }), row.message) << row.name;
  }
}

TEST_F(ViewPersistence, BinaryLoadRefusesALevelCountBelowOne) {
  TView view(nullptr, nullptr);
  std::string bytes = SaveBinary(view);
  // Owner UID, the application byte, the view's UID and the selection attribute come before the count.
  TLoadSave save = lu_test::CurrentSave();
  TUID empty;
  TStringStream prefix;
  save.tofromBinaryUID(prefix, empty);
  uint8_t noApplication = 0;
  save.tofromBinary8(prefix, noApplication);
  save.tofromBinaryUID(prefix, view.FUID);
  save.tofromBinaryUID(prefix, view.SelectionAttribute);
  const size_t at = prefix.Data().size();
  // Confirms that the rebuilt prefix really is the start of the stream. If the layout changed, the
  // patch below would hit some other member and the test would prove nothing about the count.
  ASSERT_EQ(bytes.compare(0, at, prefix.Data()), 0);
  for (const int32_t count : {0, -5}) {
    // Both rounds patch the same four bytes, so the second count simply replaces the first.
    std::memcpy(bytes.data() + at, &count, sizeof count);
    TView loaded(nullptr, nullptr);
    EXPECT_EQ(lu_test::ErrorText([&] { LoadBinary(loaded, bytes); }), "Invalid level count: " + N(count));
    // A view keeps at least one level even when its load was refused.
    EXPECT_GE(loaded.LevelCount(), 1);
  }
}

// The stream form refuses a repeated level UID as the document form does; a view of no item is named by
// its UID.
TEST_F(ViewPersistence, BinaryLoadRefusesTwoLevelsWithOneUID) {
  auto view = MakeSmallView();
  view->FUID = TUID(0xF1, 0xF1);
  // Takes the UID by value because tofromBinaryUID also serves loading and wants a variable it
  // could write to.
  const auto uidBytes = [](TUID uid) {
    TStringStream stream;
    lu_test::CurrentSave().tofromBinaryUID(stream, uid);
    return stream.Data();
  };
  std::string bytes = SaveBinary(*view);
  const std::string first = uidBytes(view->GetLevel(0)->FUID);
  const std::string second = uidBytes(view->GetLevel(1)->FUID);
  const size_t at = bytes.find(second);
  ASSERT_NE(at, std::string::npos);
  // The bytes of the second UID must occur exactly once, or the replacement might change something
  // other than the level's own UID.
  ASSERT_EQ(bytes.find(second, at + 1), std::string::npos);
  bytes.replace(at, second.size(), first);
  TView loaded(nullptr, nullptr);
  EXPECT_EQ(lu_test::ErrorText([&] { LoadBinary(loaded, bytes); }),
            "Unable to load view: " + view->FUID.ToString() + ". Two levels have the UID " +
                view->GetLevel(0)->FUID.ToString());
}

TEST_F(ViewPersistence, BinaryLoadChecksOwnerAndApplication) {
  const TUID owner(0xD1, 0xD1);
  TApplication application(nullptr);
  TView plain(nullptr, nullptr);
  TView withApplication(nullptr, &application);
  // The streams are written while this table is built, before any load runs, so the views can
  // serve as source and as target. In the owner rows a filled UID on the reading side is compared
  // with the stored one, while an empty one requires that the stored one is empty too.
  const struct {
    const char* name;
    std::string bytes;
    TUID readOwner;
    TView* target;
    const char* assertion;
  } rows[] = {
      {"another owner", SaveBinary(plain, owner), TUID(0xD2, 0xD2), &plain, "itemUID == loadedUID"},
      {"an owner where none was", SaveBinary(plain), owner, &plain, "itemUID == loadedUID"},
      {"no owner where one was", SaveBinary(plain, owner), TUID(), &plain, "emptyUID.empty()"},
      {"written without application", SaveBinary(plain), TUID(), &withApplication,
       "FApplication != nullptr == haveApplication"},
      {"written with application", SaveBinary(withApplication), TUID(), &plain,
       "FApplication != nullptr == haveApplication"},
  };
  for (const auto& row : rows) {
    EXPECT_THAT(lu_test::AssertionLine([&] { LoadBinary(*row.target, row.bytes, row.readOwner); }),
                HasSubstr(row.assertion))
        << row.name;
  }
  // The counterpart to the refusals: with the same owner on both sides the view loads.
  TView loaded(nullptr, nullptr);
  LoadBinary(loaded, SaveBinary(plain, owner), owner);
  EXPECT_EQ(loaded.FUID, plain.FUID);
}

TEST_F(ViewPersistence, LevelTreeHoldsLevelsThenTheirOverlays) {
  auto view = MakeViewAway();
  const auto tree = view->BuildLevelTree();
  const auto roots = tree->Children(TUID::TreeRootId());
  // All levels are roots of the tree, side by side. Their nesting is given by their order alone,
  // and only overlays have a parent node.
  ASSERT_EQ(roots.size(), static_cast<size_t>(LevelCount));
  for (int32_t i = 0; i < LevelCount; ++i) {
    const TViewLevel& level = *view->GetLevel(i);
    const TSmallGroupedListItem& node = *roots[static_cast<size_t>(i)];
    EXPECT_EQ(node.NodeId, TUID::Combine(level.FUID, TUID()));
    EXPECT_EQ(node.Item.UID, level.FUID);
    EXPECT_EQ(node.Type, glViewLevel);
    const auto overlays = tree->Children(node.NodeId);
    ASSERT_EQ(overlays.size(), level.Overlays.size());
    for (size_t k = 0; k < overlays.size(); ++k) {
      const TOverlay& overlay = *level.Overlays[k];
      // The node id of an overlay includes the UID of its level, so an overlay moved to another
      // level becomes a different node even though its own UID stays. A level has no such partner
      // and is combined with an empty UID.
      EXPECT_EQ(overlays[k]->NodeId, TUID::Combine(overlay.FUID, level.FUID));
      EXPECT_EQ(overlays[k]->Item.UID, overlay.FUID);
      EXPECT_EQ(overlays[k]->Type, glOverlay);
      // The tree carries UIDs without names, so renaming an overlay does not change it.
      EXPECT_TRUE(overlays[k]->Item.Name.empty() && overlays[k]->Parent.Name.empty());
    }
  }
  // Level nodes are followed by their own overlay nodes.
  EXPECT_EQ(tree->PreOrder()[1].first->Parent.UID, roots[0]->NodeId);
}

}  // namespace
