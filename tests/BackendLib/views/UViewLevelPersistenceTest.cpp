/*
 * Tests what a TViewLevel keeps when it is written out and read back, both as a node tree through
 * tofromXML and as bytes through tofromStream. The usual path is to fill a level with SetAllAway,
 * save it with SaveDocument or SaveBinary, load the result into a second level and compare the two
 * Describe texts. Saving and loading go through the same tofrom methods, so the load-save object
 * passed in decides the direction, the format and the data version. Further tests edit the saved
 * node or load it as older data to reach the conversions, and others pin the key order, the
 * refusal of bad values and the calls made to a TLoadSaveContext. The fixture seeds the UID
 * generator before each test, so the UIDs are the same on every run.
 */
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UOverlay.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;

namespace {

// The numbers differ so that a reference stored under another field changes the text: SetAllAway
// gives the GUI, internal and layout attributes the UIDs of A, B and C.
const TUID AttributeA{11, 1};
const TUID AttributeB{22, 2};
const TUID AttributeC{33, 3};
const TUID ColorUID{44, 4};
const TUID ActionUID{55, 5};

// Which fields a stored form carries: the document form leaves out the run-time fields and the overlays.
enum class TForm { Document, Binary };

// Names of references are left out: documents resolve them through tables, which these tests have none of,
// and the binary form does not carry them.
std::string RefText(const TUIDAndName& ref) { return ref.UID.ToString(); }

// Every stored field as one text, so that a failing comparison names the field.
std::string Describe(const TViewLevel& l, TForm form) {
  // Builds one "name=value" line per field in a fixed order. Two levels compare equal only if each
  // listed field matches, and a mismatch shows as a differing line in the test output.
  std::string text;
  auto add = [&text](const char* name, const std::string& value) { text += std::string(name) + "=" + value + "\n"; };
  // Accepts integers and flags alike: a bool is promoted to int, so true becomes "1". Enumerations
  // have to go through ToInt first.
  auto num = [](auto value) { return std::to_string(value); };
  add("FUID", l.FUID.ToString());
  add("GUIAttribute", RefText(l.GUIAttribute));
  add("DivideMethod", num(l.DivideMethod.ToInt()));
  add("DirectionMethod", num(l.DirectionMethod.ToInt()));
  add("SizeMethod", num(l.SizeMethod.ToInt()));
  add("SizeExpression", l.SizeExpression.Text());
  add("SortMethod", num(l.SortMethod.ToInt()));
  add("SortDirection", num(l.SortDirection.ToInt()));
  add("SortExpression", l.SortExpression.Text());
  add("BackgroundColorType", num(l.BackgroundColorType.ToInt()));
  add("BackgroundColorAttribute", RefText(l.BackgroundColorAttribute));
  add("BackgroundColorExpression", l.BackgroundColorExpression.Text());
  // Joins the UID, the colour value and the kind with colons, so the colour 0x11223344 appears as
  // 287454020 between the other two. The colour's name is left out, as for the other references.
  add("BackgroundColor", l.BackgroundColor.UID.ToString() + ":" + num(l.BackgroundColor.Color) + ":" +
                             num(l.BackgroundColor.Type.ToInt()));
  // A flag missing from this table can be lost in storage without a test failing. A new flag
  // therefore belongs both here and in one of the two lists in SetAllAway. AddSpecialEmptyNodes is
  // kept out because documents do not store it; it is added further down for the binary form.
  const std::pair<const char*, bool> flags[] = {
      {"AddEmptyNodes", l.AddEmptyNodes},
      {"AddOnlyEmptyNodesOfParent", l.AddOnlyEmptyNodesOfParent},
      {"AddOnlyEmptyNodesinView", l.AddOnlyEmptyNodesinView},
      {"AddEmptyToEmpty", l.AddEmptyToEmpty},
      {"ShowOuterEmptyNodes", l.ShowOuterEmptyNodes},
      {"BaseOuterOnWholeView", l.BaseOuterOnWholeView},
      {"HideChildren", l.HideChildren},
      {"ChildrenMarginLeftFixed", l.ChildrenMarginLeftFixed},
      {"ChildrenMarginRightFixed", l.ChildrenMarginRightFixed},
      {"ChildrenMarginTopFixed", l.ChildrenMarginTopFixed},
      {"ChildrenMarginDownFixed", l.ChildrenMarginDownFixed},
      {"ChildrenMarginLeftAuto", l.ChildrenMarginLeftAuto},
      {"ChildrenMarginRightAuto", l.ChildrenMarginRightAuto},
      {"ChildrenMarginTopAuto", l.ChildrenMarginTopAuto},
      {"ChildrenMarginDownAuto", l.ChildrenMarginDownAuto},
      {"FillScreenHorz", l.FillScreenHorz},
      {"FillScreenVert", l.FillScreenVert},
      {"FillParentHorz", l.FillParentHorz},
      {"FillParentVert", l.FillParentVert},
      {"AutoWidth", l.AutoWidth},
      {"AutoHeight", l.AutoHeight},
      {"GUIVisible", l.GUIVisible},
      {"GUISizeVisible", l.GUISizeVisible},
      {"GUIUpdatesDivisionAttribute", l.GUIUpdatesDivisionAttribute},
      {"GUIDuplicableLevel", l.GUIDuplicableLevel},
      {"GUIHideOnNextNone", l.GUIHideOnNextNone},
      {"MustHaveAttribute", l.MustHaveAttribute},
      {"GUIOnlyKeepMarginsOnDeepestDuplicateableLevel", l.GUIOnlyKeepMarginsOnDeepestDuplicateableLevel},
      {"GUIDoNotRenderOnNone", l.GUIDoNotRenderOnNone},
      {"GUIDoNotAllowScale", l.GUIDoNotAllowScale},
      {"MustBin", l.MustBin},
      {"SetMapAttributeTypeAutomatically", l.SetMapAttributeTypeAutomatically},
      {"ShowRestOnTopXBinning", l.ShowRestOnTopXBinning},
      {"UseVisibilityFilterExpression", l.UseVisibilityFilterExpression},
  };
  for (const auto& [name, value] : flags) add(name, value ? "1" : "0");
  const std::pair<const char*, TMarginSizeType> sizeTypes[] = {
      {"ChildrenMarginBottomSizeType", l.ChildrenMarginBottomSizeType},
      {"ChildrenMarginTopSizeType", l.ChildrenMarginTopSizeType},
      {"ChildrenMarginRightSizeType", l.ChildrenMarginRightSizeType},
      {"ChildrenMarginLeftSizeType", l.ChildrenMarginLeftSizeType}};
  for (const auto& [name, value] : sizeTypes) add(name, num(value.ToInt()));
  // The float margins are widened to double here, so one table and one text conversion serve the
  // margins and the node sizes.
  const std::pair<const char*, double> sizes[] = {
      {"ChildrenMarginLeft", l.ChildrenMarginLeft},       {"ChildrenMarginLeftMax", l.ChildrenMarginLeftMax},
      {"ChildrenMarginRight", l.ChildrenMarginRight},     {"ChildrenMarginRightMax", l.ChildrenMarginRightMax},
      {"ChildrenMarginTop", l.ChildrenMarginTop},         {"ChildrenMarginTopMax", l.ChildrenMarginTopMax},
      {"ChildrenMarginDown", l.ChildrenMarginDown},       {"ChildrenMarginDownMax", l.ChildrenMarginDownMax},
      {"HeightOfNode", l.HeightOfNode},                   {"WidthOfNode", l.WidthOfNode}};
  for (const auto& [name, value] : sizes) add(name, StoredDoubleText(value));
  add("GUICaption", l.GUICaption);
  add("GUIUpdatesAttributeName", l.GUIUpdatesAttributeName);
  add("AcceptsDataTypes", num(l.AcceptsDataTypes.Bits()));
  add("PreferredMapAttributeType", num(l.PreferredMapAttributeType.ToInt()));
  add("MapAttributeType", num(l.MapAttributeType.ToInt()));
  add("CustomBinCount", num(l.CustomBinCount));
  add("VisibilityFilterExpression", l.VisibilityFilterExpression.Text());
  // What follows is compared for the binary form only. Moving a field above this line demands that
  // documents store it too.
  if (form == TForm::Document) return text;
  add("Depth", num(l.Depth));
  add("InternalAttribute", RefText(l.InternalAttribute));
  add("LayoutAttribute", RefText(l.LayoutAttribute));
  add("AddSpecialEmptyNodes", l.AddSpecialEmptyNodes ? "1" : "0");
  add("TransformationMethod", num(l.TransformationMethod.ToInt()));
  // Each overlay adds its own line in list order, so a lost, extra or reordered overlay changes
  // the text.
  for (const auto& o : l.Overlays) {
    // The owner is written as a yes or no against the level being described, not as an address.
    // Two different levels can thus give the same text, while an overlay that still points to
    // another level shows "level 0".
    add("Overlay", OverlayRegistry().TypeTags.TypeNameOf(o.get()) + " " + o->FUID.ToString() + " " + o->Name + " " +
                       num(o->Visibility.ToInt()) + " " + num(o->ExportState.ToInt()) + " " +
                       num(o->RenderInBackground) + " " + o->OnClickActionList.UID.ToString() + " " +
                       o->VisibilityExpression.Text() + " " + num(o->FExtraState) + " level " +
                       num(o->FLevel == &l));
  }
  return text;
}

// Every setting away from the document defaults and the constructor's; flipped inverts every flag, so that
// the flags whose two defaults differ are tested against both.
void SetAllAway(TViewLevel& l, bool flipped) {
  // The first flag list below receives this value and the second its opposite. With flipped false,
  // AddEmptyNodes becomes true and GUIVisible false; with flipped true it is the other way round.
  const bool on = !flipped;
  l.GUIAttribute = {{AttributeA, "A"}};
  l.DivideMethod = divBar;
  // Depth and the internal and layout attributes are run-time fields. They are set here as well,
  // so that the document test can show that they stay behind and the binary test that they travel.
  l.Depth = 3;
  l.InternalAttribute = {{AttributeB, "Internal"}};
  l.LayoutAttribute = {{AttributeC, "Layout"}};
  l.DirectionMethod = dirmVertical;
  l.SizeMethod = smExpression;
  l.SizeExpression.SetText("sum(x)");
  l.SortMethod = soExpression;
  l.SortDirection = stDescending;
  l.SortExpression.SetText("count()");
  l.BackgroundColorType = bgcExpression;
  l.BackgroundColorAttribute = {{AttributeB, "Colour"}};
  l.BackgroundColorExpression.SetText("\"red\"");
  l.BackgroundColor = {ColorUID, "Named", 0x11223344u, cmNormal};
  // None of the sides keeps the constructor's stAbsolute, and opposite sides get different units,
  // so swapping top with bottom or left with right would be noticed.
  l.ChildrenMarginBottomSizeType = stRelativeToCushion;
  l.ChildrenMarginTopSizeType = stDeprecatedRelativeToCompleteBitmap;
  l.ChildrenMarginRightSizeType = stRelativeToCushion;
  l.ChildrenMarginLeftSizeType = stDeprecatedRelativeToCompleteBitmap;
  // The eight margins receive 1.25, 2.25 and so on up to 8.25. No two are equal, so a value stored
  // under the wrong key cannot pass, and each has an exact binary value.
  float margin = 1.25f;
  for (float* m : {&l.ChildrenMarginLeft, &l.ChildrenMarginLeftMax, &l.ChildrenMarginRight, &l.ChildrenMarginRightMax,
                   &l.ChildrenMarginTop, &l.ChildrenMarginTopMax, &l.ChildrenMarginDown, &l.ChildrenMarginDownMax})
    *m = margin++;
  l.HeightOfNode = 12.5;
  // 0.1 has no exact binary value, so the comparison also depends on how exactly the stored form
  // keeps a fraction.
  l.WidthOfNode = 0.1;
  // For some flags no single value is away from both defaults. FillScreenHorz is false in a new
  // level but loads as true when its key is missing: setting it to true would not expose a lost
  // key, and only the flipped run with false does.
  for (bool* flag : {&l.AddEmptyNodes, &l.AddEmptyToEmpty, &l.HideChildren, &l.ChildrenMarginLeftAuto,
                     &l.ChildrenMarginRightAuto, &l.ChildrenMarginTopAuto, &l.ChildrenMarginDownAuto, &l.FillParentHorz,
                     &l.FillParentVert, &l.AutoWidth, &l.AutoHeight, &l.GUIDuplicableLevel, &l.GUIHideOnNextNone,
                     &l.MustHaveAttribute, &l.GUIOnlyKeepMarginsOnDeepestDuplicateableLevel, &l.GUIDoNotRenderOnNone,
                     &l.GUIDoNotAllowScale, &l.MustBin, &l.SetMapAttributeTypeAutomatically,
                     &l.UseVisibilityFilterExpression, &l.AddOnlyEmptyNodesinView, &l.BaseOuterOnWholeView,
                     &l.ShowRestOnTopXBinning, &l.FillScreenHorz, &l.FillScreenVert})
    *flag = on;
  for (bool* flag : {&l.AddSpecialEmptyNodes, &l.ShowOuterEmptyNodes, &l.ChildrenMarginLeftFixed,
                     &l.ChildrenMarginRightFixed, &l.ChildrenMarginTopFixed, &l.ChildrenMarginDownFixed, &l.GUIVisible,
                     &l.GUIUpdatesDivisionAttribute, &l.AddOnlyEmptyNodesOfParent, &l.GUISizeVisible})
    *flag = !on;
  l.TransformationMethod = trPolarYtoR;
  l.GUICaption = "Bars";
  l.GUIUpdatesAttributeName = "StackedBars";
  l.AcceptsDataTypes = TAttributeDataTypeSet::FromBits(0x5);
  l.PreferredMapAttributeType = maMonth;
  l.MapAttributeType = maTop10;
  l.CustomBinCount = 12;
  l.VisibilityFilterExpression.SetText("x > 1");
}

// Creates the overlay through the registry and hands it to the level, which owns it from then on.
// The returned pointer is only borrowed: it must not be deleted, and it is valid only as long as
// the level keeps the overlay.
TOverlay* AddHint(TViewLevel& level, const std::string& name) {
  TOverlay* overlay = level.AddOverlay(CreateOverlayByTypeName("OverlayHint", &level));
  overlay->Name = name;
  return overlay;
}

// Two hints, the second with every base setting away from its default.
void AddOverlays(TViewLevel& level) {
  // The first hint differs from a new one by its name alone, so default and changed overlay
  // settings are both stored in one run.
  AddHint(level, "first");
  TOverlay* second = AddHint(level, "second");
  second->Visibility = vbSelect;
  second->ExportState = esDoNotExport;
  second->RenderInBackground = true;
  second->OnClickActionList = {{ActionUID, "Act"}};
  second->VisibilityExpression.SetText("true");
  // The binary load refuses 3 for this field, as the test of out-of-range values shows, so 2 is
  // the largest value next to that limit.
  second->FExtraState = 2;
}

// Writes the level into a fresh node named "Level" and returns that node, which callers may edit
// before loading it again. The level is not const because tofromXML is also the method that loads.
TBXMLNodePtr SaveDocument(TViewLevel& level, TLoadSaveEnum mode = lseSaveXML) {
  const TBXMLNodePtr node = NewBXMLDocument()->DocumentElementByName("root")->AddChild("Level");
  level.tofromXML(CurrentLoadSave(mode), node);
  return node;
}

// The bytes hold the level alone, at the current version, and are what LoadBinary expects.
std::string SaveBinary(TViewLevel& level) {
  TStringStream stream;
  level.tofromStream(lu_test::CurrentSave(), stream);
  return stream.Data();
}

// Loads over whatever the level already holds, which lets tests check what is replaced and what
// stays. The bytes are taken by value so that a temporary from SaveBinary can be moved into the
// stream.
void LoadBinary(TViewLevel& level, std::string bytes) {
  TStringStream stream(std::move(bytes));
  level.tofromStream(lu_test::CurrentLoad(), stream);
}

// Levels and overlays draw UIDs from the seeded generator.
class ViewLevelPersistence : public testing::Test {
 protected:
  // Must run before the first level is created, since the constructor already draws a UID. Levels
  // created later in the same test still get different UIDs, because each draw moves the generator
  // on.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

}  // namespace

// Runs each text format twice, once per flag setting. Load and save modes are paired in the table
// because a node written in one format has to be read in the same one.
TEST_F(ViewLevelPersistence, DocumentFormRoundTripsEverySetting) {
  const struct {
    const char* name;
    TLoadSaveEnum save;
    TLoadSaveEnum load;
    bool flipped;
  } rows[] = {{"XML", lseSaveXML, lseLoadXML, false},
              {"XML, flags flipped", lseSaveXML, lseLoadXML, true},
              {"JSON", lseSaveJson, lseLoadJson, false},
              {"JSON, flags flipped", lseSaveJson, lseLoadJson, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TViewLevel saved(nullptr);
    SetAllAway(saved, row.flipped);
    // A named colour keeps only its reference in documents; its value comes from the colour catalogue.
    saved.BackgroundColor = {TUID(), "", 0x11223344u, cmCustom};
    // The overlays are there to be left out: the loaded level has to stay empty although the saved
    // one holds two.
    AddOverlays(saved);
    const TBXMLNodePtr node = SaveDocument(saved, row.save);
    TViewLevel loaded(nullptr);
    loaded.tofromXML(CurrentLoadSave(row.load), node);
    EXPECT_EQ(Describe(loaded, TForm::Document), Describe(saved, TForm::Document));
    // The view stores the overlays; the run-time fields are never stored.
    EXPECT_TRUE(loaded.Overlays.empty());
    // The saved level had Depth 3, so 0 here is the new level's own value and not a stored one.
    // The same holds for the fields checked below.
    EXPECT_EQ(loaded.Depth, 0);
    EXPECT_TRUE(loaded.InternalAttribute.UID.empty());
    EXPECT_TRUE(loaded.LayoutAttribute.UID.empty());
    // Only the rows without flipped flags prove this: there the saved level holds false. In the
    // flipped rows it holds true, which is also the value of a new level.
    EXPECT_TRUE(loaded.AddSpecialEmptyNodes);
    EXPECT_EQ(loaded.TransformationMethod, trIdentity);
  }
}

// Loads a node without children over a level whose settings were all changed. A field that the
// load merely leaves alone when its key is missing would keep the changed value and fail the
// comparison.
TEST_F(ViewLevelPersistence, MissingKeysLoadTheDocumentDefaults) {
  TViewLevel loaded(nullptr);
  SetAllAway(loaded, false);
  const TUID ownUID = loaded.FUID;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), NewBXMLDocument()->DocumentElementByName("root"));
  TViewLevel expected(nullptr);
  // The fresh UID cannot be predicted here, so it is copied to take it out of the comparison; the
  // last check covers it separately.
  expected.FUID = loaded.FUID;
  expected.BackgroundColor = {TUID(), "", 0xFFFFFFFFu, cmCustom};
  // Where the document defaults differ from a new level's.
  expected.AddOnlyEmptyNodesOfParent = true;
  // The opposite of the constructor's value, like the other flags in this group. Changing a
  // default on one side only, in the constructor or in the load, has to be reflected here.
  expected.AddOnlyEmptyNodesinView = false;
  expected.BaseOuterOnWholeView = false;
  expected.GUISizeVisible = true;
  expected.ShowRestOnTopXBinning = false;
  expected.FillScreenHorz = true;
  expected.FillScreenVert = true;
  // The document form is compared because the run-time fields, which SetAllAway also changed, are
  // no part of what a document load sets.
  EXPECT_EQ(Describe(loaded, TForm::Document), Describe(expected, TForm::Document));
  EXPECT_NE(loaded.FUID, ownUID) << "a level without a stored UID gets a fresh one";
}

// Checks values that JSON saves add for their reader. Both JSON modes write them, while the XML
// save has neither the facts nor the "$type" descriptions.
TEST_F(ViewLevelPersistence, OnlyJsonSavesWriteTheFrontEndFactsAndTypeDescriptions) {
  TViewLevel outer(nullptr);
  TViewLevel records(nullptr);
  // The two levels are linked by plain pointers, as neighbours in a view. Only records has no next
  // level, and it is the one that reports IsTilesLevel as "True".
  outer.NextLevel = &records;
  records.PreviousLevel = &outer;
  records.MapAttributeType = maDateIncludingEmpty;
  const struct {
    const char* name;
    TViewLevel* level;
    TLoadSaveEnum mode;
    // A null pointer means that the key must be absent, which differs from a key with the text
    // "False".
    const char* isTilesLevel;
    const char* overrideAddAllNodes;
  } rows[] = {{"XML, outer", &outer, lseSaveXML, nullptr, nullptr},
              {"JSON, outer", &outer, lseSaveJson, "False", "False"},
              {"JSON, records", &records, lseSaveJson, "True", "True"},
              {"front-end JSON, records", &records, lseSaveFrontEndJson, "True", "True"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TBXMLNodePtr node = SaveDocument(*row.level, row.mode);
    for (const auto& [key, value] :
         {std::pair{"IsTilesLevel", row.isTilesLevel}, std::pair{"OverrideAddAllNodes", row.overrideAddAllNodes}}) {
      const TBXMLNodePtr child = node->FindChild(key);
      // Compares presence first: both must exist or both be missing. As an ASSERT it stops the
      // test, so the value check below can rely on a non-null expected text.
      ASSERT_EQ(child != nullptr, value != nullptr) << key;
      if (child) {
        EXPECT_EQ(child->Value(), value) << key;
      }
    }
    const TBXMLNodePtr description = node->FindChild("divideMethod-$type");
    // The type descriptions appear in the same rows as the facts, so the expected IsTilesLevel
    // text also serves as the sign that they are due.
    ASSERT_EQ(description != nullptr, row.isTilesLevel != nullptr);
    if (!description) continue;
    EXPECT_EQ(description->FindChild("type")->Value(), "EnumValue");
    // Agrees with the binary load, which refuses divide method 12. The 38 checked for the map
    // attribute type fits in the same way with the refusal of 38 there.
    EXPECT_EQ(description->FindChild("size")->Value(), "12");
    EXPECT_EQ(description->FindChild("name")->Value(), "TDivideMethod");
    EXPECT_EQ(node->FindChild("MapAttributeType-$type")->FindChild("size")->Value(), "38");
  }
  // The facts are recomputed, never read back.
  TViewLevel loaded(nullptr);
  // The saved node says "True" for both facts, yet the loaded level gains no neighbour and
  // AddEmptyNodes stays false.
  loaded.tofromXML(CurrentLoadSave(lseLoadJson), SaveDocument(records, lseSaveJson));
  EXPECT_EQ(loaded.NextLevel, nullptr);
  EXPECT_FALSE(loaded.AddEmptyNodes);
}

// Each row prepares a level, saves it in the current form, adjusts the node where older data
// looked different and then loads it as a chosen version. Rows come in pairs around a version
// step, such as BeforeMinor and AtMinor with the same constant, so that both the conversion and
// its end are pinned.
TEST_F(ViewLevelPersistence, OlderDataIsConvertedOnLoad) {
  using TEdit = std::function<void(TViewLevel&)>;
  using TEditNode = std::function<void(const TBXMLNodePtr&)>;
  using TCheck = std::function<void(const TViewLevel& saved, const TViewLevel& loaded)>;
  const auto sameUID = [](const TViewLevel& s, const TViewLevel& l) { EXPECT_EQ(l.FUID, s.FUID); };
  // These helpers return a checking function that is stored in the table and called much later.
  // They capture their parameters by value, because a reference would dangle once the helper has
  // returned.
  const auto restOnTop = [](bool expected) {
    return [expected](const TViewLevel&, const TViewLevel& l) { EXPECT_EQ(l.ShowRestOnTopXBinning, expected); };
  };
  const auto fillScreen = [](bool horz, bool vert) {
    return [horz, vert](const TViewLevel&, const TViewLevel& l) {
      EXPECT_EQ(l.FillScreenHorz, horz);
      EXPECT_EQ(l.FillScreenVert, vert);
    };
  };
  const auto background = [](TBackgroundColorType expected) {
    return [expected](const TViewLevel&, const TViewLevel& l) { EXPECT_EQ(l.BackgroundColorType, expected); };
  };
  // Besides names and order, this checks that each overlay belongs to the loaded level and can be
  // looked up by its UID, so the list and the lookup have to be filled together.
  const auto overlayNames = [](std::vector<std::string> expected) {
    return [expected](const TViewLevel&, const TViewLevel& l) {
      std::vector<std::string> names;
      for (const auto& o : l.Overlays) {
        names.push_back(o->Name);
        EXPECT_EQ(o->FLevel, &l);
        EXPECT_EQ(l.FindOverlay(o->FUID), o.get()) << "found by the UID it was read with";
      }
      EXPECT_EQ(names, expected);
    };
  };
  const TEdit top10 = [](TViewLevel& l) {
    l.MapAttributeType = maTop10;
    l.ShowRestOnTopXBinning = true;
  };
  // Differs from top10 in the map type alone, so the different results before the version step
  // must come from the kind of binning.
  const TEdit bins10 = [](TViewLevel& l) {
    l.MapAttributeType = ma10;
    l.ShowRestOnTopXBinning = true;
  };
  // Only the width is zero. Older data therefore loses the horizontal fill and keeps the vertical
  // one, giving false and true, while newer data keeps both.
  const TEdit noWidth = [](TViewLevel& l) {
    l.WidthOfNode = 0;
    l.HeightOfNode = 20;
    l.FillScreenHorz = l.FillScreenVert = true;
  };
  // The node then holds a stored type that contradicts the old flag "false". Getting bgcFixed
  // proves that the flag was used, and getting bgcExpression that the stored type was.
  const TEdit expressionBackground = [](TViewLevel& l) { l.BackgroundColorType = bgcExpression; };
  // Adds the old key by hand, since a save no longer writes it; the test of the key order lists
  // the keys that it does write.
  const auto useExpression = [](const char* value) {
    return [value](const TBXMLNodePtr& node) { node->AddChild("BackgroundColorUseExpression")->SetValue(value); };
  };
  // Builds an overlay list inside the level's node, which a save of the level does not do. The
  // owner exists because an overlay cannot be created without a level, and it can go once its
  // overlays are written to the list.
  const TEditNode levelOverlays = [](const TBXMLNodePtr& node) {
    const TBXMLNodePtr list = node->AddChild("Overlays", lutArray);
    TViewLevel owner(nullptr);
    for (const char* name : {"kept 1", "kept 2"}) {
      TOverlay* overlay = AddHint(owner, name);
      overlay->tofromXML(CurrentLoadSave(lseSaveXML), list->AddChild(""));
    }
  };
  // This and the next helper do nothing. They let the loop call both edits for each row without
  // checking for an empty function, which would throw when called.
  const TEdit none = [](TViewLevel&) {};
  const TEditNode keep = [](const TBXMLNodePtr&) {};
  const struct {
    const char* name;
    TEdit edit;
    TEditNode editNode;
    TLoadSave load;
    TCheck check;
  } rows[] = {
      {"level UIDs kept", none, keep, lu_test::AtMinor(lseLoadXML, MinorStoredLevelUIDs), sameUID},
      {"rest flag of a top kind kept", top10, keep,
       lu_test::BeforeMinor(lseLoadXML, MinorRestOnTopXBinningFlag), restOnTop(true)},
      {"rest flag of other binnings cleared", bins10, keep,
       lu_test::BeforeMinor(lseLoadXML, MinorRestOnTopXBinningFlag), restOnTop(false)},
      {"rest flag of other binnings kept", bins10, keep, lu_test::AtMinor(lseLoadXML, MinorRestOnTopXBinningFlag),
       restOnTop(true)},
      {"fill screen without node size cleared", noWidth, keep,
       lu_test::BeforeMinor(lseLoadXML, MinorFillScreenNeedsNodeSize), fillScreen(false, true)},
      {"fill screen without node size kept", noWidth, keep,
       lu_test::AtMinor(lseLoadXML, MinorFillScreenNeedsNodeSize), fillScreen(true, true)},
      {"old background flag true", expressionBackground, useExpression("true"),
       lu_test::BeforeMajor(lseLoadXML, MajorBackgroundColorType), background(bgcExpression)},
      {"old background flag false", expressionBackground, useExpression("false"),
       lu_test::BeforeMajor(lseLoadXML, MajorBackgroundColorType), background(bgcFixed)},
      {"background type read", expressionBackground, useExpression("false"),
       lu_test::AtMajor(lseLoadXML, MajorBackgroundColorType), background(bgcExpression)},
      {"overlays of the level read", none, levelOverlays, lu_test::BeforeMajor(lseLoadXML, MajorOverlaysInView),
       overlayNames({"kept 1", "kept 2"})},
      {"overlays of the level ignored", none, levelOverlays, lu_test::AtMajor(lseLoadXML, MajorOverlaysInView),
       overlayNames({"own"})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TViewLevel saved(nullptr);
    row.edit(saved);
    const TBXMLNodePtr node = SaveDocument(saved);
    row.editNode(node);
    TViewLevel loaded(nullptr);
    // Shows whether the load touched the overlays: reading a list from older data replaces "own"
    // with the two kept ones, and ignoring the list leaves "own" in place.
    AddHint(loaded, "own");
    loaded.tofromXML(row.load, node);
    row.check(saved, loaded);
  }
}

// One node is loaded twice as old data. It does contain the saved UID, but the old version makes
// the load pass over it and draw a new one each time, so all three UIDs differ.
TEST_F(ViewLevelPersistence, OldLevelsGetAFreshUIDOnEveryLoad) {
  TViewLevel saved(nullptr);
  const TBXMLNodePtr node = SaveDocument(saved);
  const TLoadSave old = lu_test::BeforeMinor(lseLoadXML, MinorStoredLevelUIDs);
  TViewLevel first(nullptr);
  TViewLevel second(nullptr);
  first.tofromXML(old, node);
  second.tofromXML(old, node);
  EXPECT_NE(first.FUID, saved.FUID);
  EXPECT_NE(second.FUID, saved.FUID);
  EXPECT_NE(first.FUID, second.FUID);
}

// The context keeps a path of the objects being loaded and reports the key that identifies the
// level. Both rows expect the same report, so a refusal must not lose it.
TEST_F(ViewLevelPersistence, ContextHearsTheLevelAndItsIdentityKeyOnEveryExit) {
  const struct {
    const char* name;
    bool mapAttribute;
    const char* error;
  } rows[] = {{"plain load", false, "(no exception)"}, {"refused level", true, "View level uses 'Map attribute'"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TViewLevel saved(nullptr);
    const TBXMLNodePtr node = SaveDocument(saved);
    // The presence of this key, even without a value, is enough for the load to refuse the level.
    if (row.mapAttribute) node->AddChild("MapAttribute");
    TLoadSaveContext context;
    std::vector<std::string> heard;
    TViewLevel loaded(nullptr);
    // Taken before the load, because the load replaces the UID. The path names the level by the
    // UID it had when loading began, not by the stored one.
    const std::string announced = loaded.FUID.ToString();
    context.IdentityKeyCallback = [&](const std::string& key) {
      // Guards the calls to back() below, which need a non-empty path. ASSERT returns from this
      // callback only, not from the test.
      ASSERT_EQ(context.ObjectPath.size(), 1u);
      heard.push_back(key + " " + context.ObjectPath.back().first + " " + context.ObjectPath.back().second);
    };
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { loaded.tofromXML(CurrentLoadSave(lseLoadXML, &context), node); }),
              row.error);
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(heard, std::vector<std::string>{"FUID level " + announced});
    // The entry must be removed on the way out through an exception too, or a context used again
    // would report a wrong path.
    EXPECT_TRUE(context.ObjectPath.empty());
  }
}

TEST_F(ViewLevelPersistence, BinaryFormRoundTripsEverySettingAndTheOverlays) {
  TViewLevel saved(nullptr);
  SetAllAway(saved, false);
  AddOverlays(saved);
  TViewLevel loaded(nullptr);
  // This overlay must be gone after the load, which replaces the list rather than adding to it.
  AddHint(loaded, "replaced");
  LoadBinary(loaded, SaveBinary(saved));
  EXPECT_EQ(Describe(loaded, TForm::Binary), Describe(saved, TForm::Binary));
  ASSERT_EQ(loaded.Overlays.size(), 2u);
  // The lookup by UID has to be rebuilt along with the list, since the loaded overlays carry the
  // saved UIDs and not those they were created with.
  EXPECT_EQ(loaded.FindOverlay(saved.Overlays[1]->FUID), loaded.Overlays[1]);

  // Loads a second time into the same level, now from one without overlays. The load must
  // overwrite flags that were set before and must also empty a list that held two.
  TViewLevel flipped(nullptr);
  SetAllAway(flipped, true);
  LoadBinary(loaded, SaveBinary(flipped));
  EXPECT_EQ(Describe(loaded, TForm::Binary), Describe(flipped, TForm::Binary));
  EXPECT_TRUE(loaded.Overlays.empty());
}

// The stream carries the UIDs alone. GUIAttribute thus changes its UID to A but keeps the name
// "Kept" that was there before, and LayoutAttribute gets its UID while its name stays empty
// although the saved level had one.
TEST_F(ViewLevelPersistence, BinaryLoadKeepsTheNamesOfReferences) {
  TViewLevel saved(nullptr);
  SetAllAway(saved, false);
  TViewLevel loaded(nullptr);
  loaded.GUIAttribute = {{AttributeC, "Kept"}};
  LoadBinary(loaded, SaveBinary(saved));
  EXPECT_EQ(loaded.GUIAttribute.UID, AttributeA);
  EXPECT_EQ(loaded.GUIAttribute.Name, "Kept");
  EXPECT_EQ(loaded.InternalAttribute.UID, AttributeB);
  EXPECT_EQ(loaded.LayoutAttribute.UID, AttributeC);
  EXPECT_TRUE(loaded.LayoutAttribute.Name.empty());
}

TEST_F(ViewLevelPersistence, BinaryLoadRefusesEnumerationsOutOfRange) {
  // Saving never checks, so a level holding the value writes the stream that must be refused.
  using TEdit = std::function<void(TViewLevel&)>;
  // Turns an edit of an overlay into an edit of a level by adding a hint first, so that one table
  // can cover the fields of both. The inner edit is captured by value because the wrapper outlives
  // this call.
  auto overlay = [](std::function<void(TOverlay&)> edit) {
    return [edit](TViewLevel& l) { edit(*AddHint(l, "bad")); };
  };
  // Each row spoils a single field, so the message, which repeats the bad number, can only come
  // from that field. Both ends of the ranges appear, with values too large as well as negative
  // ones.
  const struct {
    const char* name;
    TEdit edit;
    const char* message;
  } rows[] = {
      {"divide method 12", [](TViewLevel& l) { l.DivideMethod = static_cast<TDivideMethodDef>(12); },
       "Invalid enum value: 12"},
      {"direction method 3", [](TViewLevel& l) { l.DirectionMethod = static_cast<TDirectionMethodDef>(3); },
       "Invalid enum value: 3"},
      {"size method 9", [](TViewLevel& l) { l.SizeMethod = static_cast<TSizeMethodDef>(9); }, "Invalid enum value: 9"},
      {"sort method -1", [](TViewLevel& l) { l.SortMethod = static_cast<TSortMethodDef>(-1); },
       "Invalid enum value: -1"},
      {"sort direction 2", [](TViewLevel& l) { l.SortDirection = static_cast<TSortDirectionDef>(2); },
       "Invalid enum value: 2"},
      {"background type 3", [](TViewLevel& l) { l.BackgroundColorType = static_cast<TBackgroundColorTypeDef>(3); },
       "Invalid enum value: 3"},
      {"colour kind 3", [](TViewLevel& l) { l.BackgroundColor.Type = static_cast<TLUColorTypeDef>(3); },
       "Invalid enum value: 3"},
      {"left margin size type 3",
       [](TViewLevel& l) { l.ChildrenMarginLeftSizeType = static_cast<TMarginSizeTypeDef>(3); },
       "Invalid enum value: 3"},
      {"transformation 5", [](TViewLevel& l) { l.TransformationMethod = static_cast<TTransformationMethodDef>(5); },
       "Invalid enum value: 5"},
      {"preferred map type 38",
       [](TViewLevel& l) { l.PreferredMapAttributeType = static_cast<TMapAttributeTypeDef>(38); },
       "Invalid enum value: 38"},
      {"map type -2", [](TViewLevel& l) { l.MapAttributeType = static_cast<TMapAttributeTypeDef>(-2); },
       "Invalid enum value: -2"},
      {"overlay visibility 5", overlay([](TOverlay& o) { o.Visibility = static_cast<TVisibilityDef>(5); }),
       "Invalid enum value: 5"},
      {"overlay export state -1", overlay([](TOverlay& o) { o.ExportState = static_cast<TExportStateDef>(-1); }),
       "Invalid enum value: -1"},
      {"overlay extra state 3", overlay([](TOverlay& o) { o.FExtraState = 3; }), "Invalid enum value: 3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TViewLevel saved(nullptr);
    row.edit(saved);
    const std::string bytes = SaveBinary(saved);
    TViewLevel loaded(nullptr);
    // Each row loads into a new level, because a refused load stops partway and what it leaves
    // behind should not reach the next row.
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { LoadBinary(loaded, bytes); }), row.message);
  }
}

// Pins the exact names and order of the stored keys. Some differ from the field names, such as
// "SortMethod4" for SortMethod or "GUIDuplicateableLevel" for GUIDuplicableLevel, and have to stay
// as they are for stored data to be found again.
TEST_F(ViewLevelPersistence, SavingWritesTheKeysInTheirOrder) {
  TViewLevel level(nullptr);
  // A level with nothing but constructor values still writes the complete list, so keys are not
  // dropped for holding a default. There is no key for the overlays or for Depth.
  const TBXMLNodePtr node = SaveDocument(level);
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : node->FChildNodes) keys.push_back(child->Name());
  const std::vector<std::string> expected = {
      "FUID", "divideMethod", "SortDirection3", "SortMethod4", "SortExpression", "SizeMethod", "SizeExpression",
      "DirectionMethod", "AddEmptyNodes", "AddOnlyEmptyNodesOfParent", "AddOnlyEmptyNodesinView", "AddEmptyToEmpty",
      "ShowOuterEmptyNodes", "BaseOuterOnWholeView", "HideChildren", "ChildrenMarginLeft2", "ChildrenMarginLeftMax",
      "ChildrenMarginRight2", "ChildrenMarginRightMax", "ChildrenMarginTop2", "ChildrenMarginTopMax",
      "ChildrenMarginDown2", "ChildrenMarginDownMax", "ChildrenMarginLeftSizeType", "ChildrenMarginRightSizeType",
      "ChildrenMarginTopSizeType", "ChildrenMarginBottomSizeType", "ChildrenMarginLeftFixed",
      "ChildrenMarginRightFixed", "ChildrenMarginTopFixed", "ChildrenMarginDownFixed", "ChildrenMarginLeftAuto",
      "ChildrenMarginRightAuto", "ChildrenMarginTopAuto", "ChildrenMarginDownAuto", "BackgroundColorAttributeName",
      "BackgroundColorExpression", "BackgroundColor", "BackgroundColorType", "UseVisibilityFilterExpression",
      "VisibilityFilterExpression", "GUIVisible", "GUISizeVisible", "GUICaption", "GUIUpdatesDivisionAttribute",
      "GUIAttributeName", "GUIOnlyKeepMarginsOnDeepestDuplicateableLevel", "AcceptsDataTypes", "MustHaveAttribute",
      "GUIDoNotRenderOnNone", "GUIDoNotAllowScale", "GUIUpdatesAttributeName", "GUIDuplicateableLevel",
      "GUIHideOnNextNone", "PreferredMapAttributeType", "MustBin", "MapAttributeType", "CustomBinCount",
      "ShowRestOnTopXBinning", "SetMapAttributeTypeAutomatically", "HeightOfNode", "WidthOfNode", "FillScreenHorz",
      "FillScreenVert", "FillParentHorz", "FillParentVert", "AutoWidth", "AutoHeight"};
  EXPECT_EQ(keys, expected);
}

TEST_F(ViewLevelPersistence, ReferenceScansSkipExpressionsTheLevelDoesNotUseOnlyWhenAsked) {
  const struct {
    const char* name;
    bool used;
    bool visitInactive;
    // Tells whether all four expressions are expected; otherwise only the background colour
    // expression is.
    bool all;
  } rows[] = {{"unused, inactive settings left out", false, false, false},
              {"unused, inactive settings visited", false, true, true},
              {"used", true, false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TViewLevel level(nullptr);
    // The row's flag switches three settings at once, and each decides whether its own expression
    // counts as used. The background type stays untouched, and its expression is visited in each
    // row.
    level.SortMethod = row.used ? soExpression : soValue;
    level.SizeMethod = row.used ? smExpression : smSumOfChildren;
    level.UseVisibilityFilterExpression = row.used;
    for (TExpressionString* e : {&level.SortExpression, &level.SizeExpression, &level.BackgroundColorExpression,
                                 &level.VisibilityFilterExpression})
      e->SetText("1");
    TLoadSaveContext context;
    EXPECT_TRUE(context.VisitInactiveSettings) << "on by default";
    // Turns the save into a scan for references: the run goes through tofromXML as usual, but what
    // matters is the calls to the context, and the node passed in is thrown away.
    context.Kind = rtListUsed;
    context.VisitInactiveSettings = row.visitInactive;
    // The reports of used items are not under test, so they are received and dropped.
    context.OnUse = [](const TUID&, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {};
    std::vector<std::string> visited;
    context.OnExpression = [&](TExpressionString&, const std::string& name, TLoadSaveContext*) {
      visited.push_back(name);
    };
    level.tofromXML(CurrentLoadSave(lseSaveXML, &context), MakeBXMLNode("Level"));
    const std::vector<std::string> all = {"SortExpression", "SizeExpression", "BackgroundColorExpression",
                                          "VisibilityFilterExpression"};
    // The order counts too. It follows the order in which the keys are written, with the sort
    // expression before the size expression.
    EXPECT_EQ(visited, row.all ? all : std::vector<std::string>{"BackgroundColorExpression"});
  }
}
