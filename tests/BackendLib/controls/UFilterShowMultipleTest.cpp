#include "controls/UFilterShowMultiple.h"

#include "UStreams.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "controls/UUserFilterSettings.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/GrayFilterTesting.h"
#include "fixtures/controls/ListBoxTesting.h"
#include "fixtures/storage/DocumentFormsTesting.h"
#include "model/UDashboardItemSettings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TSelectingControl;
using testing::HasSubstr;
using testing::Not;

constexpr const char* Empty = ControlEmptyValueText;

// Events whose activities are b, a, c, empty, a, d (four values and the empty one) with a rank per
// record; a list box shows every value as available.
class ShowMultiple : public lu_test::ListBoxFixture {
 protected:
  TTable* Events = nullptr;
  TFilterListBox* Box = nullptr;

  void SetUp() override {
    ListBoxFixture::SetUp();
    Events = AddKivTable("Events", {{"Activity", adtString, {"b", "a", "c", "", "a", "d"}},
                                    {"Rank", adtInteger, {"4", "9", "1", "5", "2", "3"}}});
    Box = AddBox(Events, AttributeOf(Events, "Activity"));
    Box->FUnavailableHidden = uhShowAll;
  }
};

TEST_F(ShowMultiple, ValuesSetFollowsOptionsAndSelection) {
  struct Row {
    const char* Name;
    std::function<void(TFilterListBox&)> Setup;
    std::vector<std::string> Expected;
  };
  const Row rows[] = {
      {"the attribute's order, the empty value after the values", [](TFilterListBox&) {}, {"a", "b", "c", "d", Empty}},
      {"HideNULL drops the empty value", [](TFilterListBox& box) { box.FHideNULL = true; }, {"a", "b", "c", "d"}},
      {"HideNULL keeps a selected empty value",
       [](TFilterListBox& box) {
         box.FHideNULL = true;
         box.FShowSelectedonTop = false;
         box.SetSelectedValues({Empty}, StandardFormatSettings);
       },
       {"a", "b", "c", "d", Empty}},
      {"selected values first, in sort order",
       [](TFilterListBox& box) {
         box.SetSelectedValues({"d", "b"}, StandardFormatSettings);
       },
       {"b", "d", "a", "c", Empty}},
      {"no selection on top when switched off",
       [](TFilterListBox& box) {
         box.FShowSelectedonTop = false;
         box.SetSelectedValues({"d"}, StandardFormatSettings);
       },
       {"a", "b", "c", "d", Empty}},
      {"InvertSort reverses the whole order",
       [](TFilterListBox& box) { box.FInvertSort = true; },
       {Empty, "d", "c", "b", "a"}},
      // The key of a value is the rank of its last record: a 2, b 4, c 1, d 3, empty 5.
      {"a sort attribute orders by the rank of the last record",
       [this](TFilterListBox& box) {
         box.FUseSortExpression = true;
         box.FSortExpression = TTableItemRef{{AttributeOf(Events, "Rank")->UID(), "Rank"}};
       },
       {"c", "a", "d", "b", Empty}},
      {"a values expression lists its values in order, whatever the options",
       [](TFilterListBox& box) {
         box.FInvertSort = true;
         box.FValuesExpression.SetText("['z', 'x', 'y']");
       },
       {"z", "x", "y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFilterListBox* box = AddBox(Events, AttributeOf(Events, "Activity"), row.Name);
    box->FUnavailableHidden = uhShowAll;
    row.Setup(*box);
    EXPECT_EQ(ValuesSetTexts(*box), row.Expected);
    EXPECT_EQ(box->ValuesSetCount(), static_cast<int32_t>(row.Expected.size()));
  }
}

TEST_F(ShowMultiple, WithoutFilterAttributeTheValuesSetIsEmpty) {
  TFilterListBox* box = AddBox(Events, nullptr, "Unbound");
  EXPECT_TRUE(ValuesSetTexts(*box).empty());
  EXPECT_EQ(box->ValueIndexAtPosition(0), ControlEmptyValueIndex);
  EXPECT_EQ(box->ValueIndexAtPosition(-1), ControlEmptyValueIndex);
}

// While a request changes the control its list keeps its order; a list with an index the attribute
// no longer has is computed again.
TEST_F(ShowMultiple, TheChangedControlKeepsItsList) {
  EXPECT_EQ(ValuesSetTexts(*Box), (std::vector<std::string>{"a", "b", "c", "d", Empty}));
  DataSet.ChangedControl = Box;
  Box->SetSelectedValues({"d"}, StandardFormatSettings);
  EXPECT_EQ(ValuesSetTexts(*Box), (std::vector<std::string>{"a", "b", "c", "d", Empty}));

  // A copy of a list box over eight values holds indexes that the four activities do not have.
  TTable* wide = AddKivTable("Wide", {{"Code", adtString, NumberedTexts(8)}});
  TFilterListBox* other = AddBox(wide, AttributeOf(wide, "Code"), "Other");
  other->FUnavailableHidden = uhShowAll;
  other->UpdateValuesSet();
  auto owned = std::make_unique<TFilterListBox>(nullptr);
  owned->Assign(*other, false);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName("Copy");
  owned->FAttributeName = TTableItemRef{{AttributeOf(Events, "Activity")->UID(), "Activity"}};
  auto* copy = static_cast<TFilterListBox*>(Events->AddAttribute(std::move(owned), false, false));
  ASSERT_EQ(copy->ValuesSetCount(), 8);
  DataSet.ChangedControl = copy;
  EXPECT_EQ(ValuesSetTexts(*copy), (std::vector<std::string>{"a", "b", "c", "d", Empty}));
  DataSet.ChangedControl = nullptr;
}

// The level filter: a category whose first text names an attribute of the table is shown only while
// that attribute has values.
TEST_F(ShowMultiple, TheLevelFilterHidesCategoriesOfAttributesWithoutValues) {
  TTable* table = AddKivTable("Levels", {{"Level", adtString, {"Region", "Country", "Elsewhere", "Secret"}},
                                         {"Region", adtString, {"n", "s", "n", "e"}},
                                         {"Country", adtString, {"", "", "", ""}},
                                         {"Secret", adtString, {"x", "y", "", ""}}});
  AttributeOf(table, "Secret")->SetAvailability(aaHidden);
  auto owned = std::make_unique<TAttributeMap>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName("Levels");
  auto* map = static_cast<TAttributeMap*>(table->AddAttribute(std::move(owned), false, false));
  map->ClusterEngine().SetInputAttribute(AttributeOf(table, "Level"));
  for (const char* first : {"Region", "Country", "Elsewhere", "Secret", ""}) {
    auto category = std::make_unique<TStringsTypeCluster>();
    category->FUniqueStringsInCluster.Add(first);
    map->ClusterEngine().AddCluster(std::move(category));
  }
  TFilterListBox* box = AddBox(table, map, "Levels box");
  box->FLevelFilter = true;
  // Region has values; Country has none; Elsewhere names no attribute; Secret is hidden; the last
  // category's first text is empty.
  const std::vector<bool> expected{true, false, true, true, true};
  for (TValueIndex v = 0; v < 5; ++v) EXPECT_EQ(box->IsValueIndexShown(v, NoDependencyTracking), expected[v]) << v;
  EXPECT_TRUE(box->IsValueIndexShown(ControlEmptyValueIndex, NoDependencyTracking));
  box->FLevelFilter = false;
  EXPECT_TRUE(box->IsValueIndexShown(1, NoDependencyTracking));
  // A box on an attribute that is no map shows every value.
  TFilterListBox* plain = AddBox(table, AttributeOf(table, "Level"), "Plain box");
  plain->FLevelFilter = true;
  EXPECT_TRUE(plain->IsValueIndexShown(1, NoDependencyTracking));
}

// The viewer's positions on a values set of ten values v0 ... v9.
TEST_F(ShowMultiple, PositionsFromTheClient) {
  TTable* table = AddKivTable("Ten", {{"Code", adtString, NumberedTexts(10)}});
  TFilterListBox* box = AddBox(table, AttributeOf(table, "Code"), "Ten");
  box->FUnavailableHidden = uhShowAll;
  box->UpdateValuesSet();
  ASSERT_EQ(box->ValuesSetCount(), 10);
  struct Row {
    const char* Text;
    std::vector<std::string> Expected;
  };
  const Row rows[] = {
      {"x,3,0-1", {"v3", "v0", "v1"}},
      {"3", {}},
      {"x,99", {}},
      {",,x,3", {"v3"}},
      {"x,8-12", {"v8", "v9"}},
      // However wide the range, only the positions of the values set are visited.
      {"x,0-2147483647", NumberedTexts(10)},
      {"x,5-2", {}},
      {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Text);
    EXPECT_EQ(box->HandleValueArrayFromClient(row.Text, NoDependencyTracking), row.Expected);
  }
  for (const char* bad : {"x,a", "x,-1", "x,3,2147483648", "x,1-b"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { box->HandleValueArrayFromClient(bad, NoDependencyTracking); }),
                HasSubstr("to int32"));
  }
}

TEST_F(ShowMultiple, SearchListsMatchingValuesOfTheValuesSet) {
  TTable* table = AddKivTable("Many", {{"Code", adtString, NumberedTexts(150, "Item")}});
  TFilterListBox* box = AddBox(table, AttributeOf(table, "Code"), "Many");
  box->FUnavailableHidden = uhShowAll;
  box->FHideNULL = true;
  box->UpdateValuesSet();
  const std::string all = box->SearchValuesJSON("");
  EXPECT_EQ(std::count(all.begin(), all.end(), '{'), 100);
  EXPECT_THAT(all, HasSubstr(R"({"id":0,"label":"Item000","selected":false,"filteredbyothers":true})"));
  EXPECT_THAT(all, Not(HasSubstr("Item100")));
  // Letters compare without their case; the values set is read as it is.
  const std::string some = box->SearchValuesJSON("EM14");
  EXPECT_EQ(std::count(some.begin(), some.end(), '{'), 10);
  EXPECT_THAT(some, HasSubstr(R"("label":"Item149")"));
  EXPECT_EQ(box->SearchValuesJSON("nothing"), "[]");

  TTable* quoted = AddKivTable("Quoted", {{"Code", adtString, {"say \"hi\""}}});
  TFilterListBox* quotes = AddBox(quoted, AttributeOf(quoted, "Code"), "Quotes");
  quotes->FUnavailableHidden = uhShowAll;
  quotes->UpdateValuesSet();
  EXPECT_THAT(quotes->SearchValuesJSON("hi"), HasSubstr(R"("label":"say \"hi\"")"));
}

TEST_F(ShowMultiple, AvailableValuesCompanion) {
  TAvailableValuesShowMultiple* item = Box->GetAvailableValuesShowMultiple(NoDependencyTracking);
  EXPECT_EQ(Box->GetAvailableValuesShowMultiple(NoDependencyTracking), item);
  EXPECT_EQ(item->DisplayName(), "AvailableValuesShowMultiple");
  EXPECT_EQ(item->TempAttributeFor, taAvailableValues);
  EXPECT_EQ(item->Availability(), aaPrivate);
  const auto indexes = [&] {
    item->DeInitialize("test");
    const TMemoryMappedFileArray<int32_t>& array = item->TypedInitializedOutput()->ValueIndexes;
    return std::vector<int32_t>(array.data(), array.data() + array.size());
  };
  EXPECT_EQ(indexes(), (std::vector<int32_t>{0, 1, 2, 3, ControlEmptyValueIndex}));
  Box->FHideNULL = true;
  // As a change of its settings does: the companion's stored states are those of the old settings.
  Box->DeInitialize("hide NULL");
  EXPECT_EQ(indexes(), (std::vector<int32_t>{0, 1, 2, 3}));
  Box->SetValuesExpression("['p', 'q']");
  EXPECT_EQ(indexes(), (std::vector<int32_t>{0, 1}));

  // The stream form is the array's: it comes back as it was.
  TStringStream saved;
  item->TypedInitializedOutput()->tofromStream(
      TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  TAvailableValuesShowMultiple::TOutput loaded;
  TStringStream in(saved.Data());
  loaded.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(std::vector<int32_t>(loaded.ValueIndexes.data(), loaded.ValueIndexes.data() + loaded.ValueIndexes.size()),
            (std::vector<int32_t>{0, 1}));
}

TEST_F(ShowMultiple, CompanionsOfAnItemThatIsNoShowMultipleControlFail) {
  TTableItem* activity = AttributeOf(Events, "Activity");
  TAvailableValuesShowMultiple* available = AddCacheableTemporaryBasedOnItem<TAvailableValuesShowMultiple>(
      *Events, "AvailableValuesShowMultiple", taAvailableValues, aaPrivate, *activity);
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { available->InitializedOutput(); }),
              HasSubstr("based-on table item not found or of wrong type"));
}

// A chart coloured by an attribute filters through a clone of the control that shows its colour
// attribute: a control of the same kind on that attribute, in its table, shared by equal requests
// and remembered by the control; other filters, and requests without a colour attribute, stay.
TEST_F(ShowMultiple, AControlOnTheColourAttributeGivesWayToItsClone) {
  TTable* products = AddKivTable("Products", {{"Colour", adtString, {"red", "blue"}}});
  TTableItem* colour = AttributeOf(products, "Colour");
  colour->SetDisplayName("Shade");
  Box->FViewColorAttribute = true;
  TFilterListBox* other = AddBox(Events, AttributeOf(Events, "Rank"), "Other");
  TDashboardItemSettings settings;
  settings.ActiveFiltersList = {{Box->UID(), ""}, {other->UID(), ""}};
  const auto filters = [&](const TUID& colourAttribute) {
    return settings.GetActiveFilters(App, App, fsfNotFilteredBySelectionFilters, true, NoDependencyTracking,
                                     colourAttribute);
  };

  EXPECT_EQ(filters(TUID()), (std::vector<TTableItem*>{Box, other})) << "no colour attribute";
  EXPECT_EQ(filters(TUID::CreateUnique()), (std::vector<TTableItem*>{Box, other})) << "one that names nothing";
  EXPECT_TRUE(Box->FColorFilterControl.UID.empty());

  const std::vector<TTableItem*> coloured = filters(colour->UID());
  ASSERT_EQ(coloured.size(), 2u);
  auto* clone = dynamic_cast<TFilterListBox*>(coloured[0]);
  ASSERT_NE(clone, nullptr) << "a control of the same kind";
  EXPECT_NE(clone, Box);
  EXPECT_EQ(coloured[1], other);
  EXPECT_EQ(clone->Table(), products);
  EXPECT_EQ(clone->TempAttributeFor, taColorFilter);
  EXPECT_EQ(clone->FAttributeName.UID, colour->UID());
  EXPECT_NE(clone->UID(), TUID::TempId()) << "cached under the UID of its settings";
  EXPECT_EQ(clone->DisplayName(), "Shade");
  EXPECT_EQ(Box->FColorFilterControl.UID, clone->UID());
  EXPECT_EQ(filters(colour->UID()), coloured) << "the cached clone serves the next request";

  Box->FViewColorAttribute = false;
  EXPECT_EQ(filters(colour->UID()), (std::vector<TTableItem*>{Box, other})) << "a control of its own attribute";
}

// The clone that stands for the control is run-time state: a client's edit of the control drops it.
TEST_F(ShowMultiple, AClientsEditForgetsTheColourClone) {
  TTable* products = AddKivTable("Products", {{"Colour", adtString, {"red", "blue"}}});
  Box->FViewColorAttribute = true;
  ASSERT_NE(Box->ColorFilterFor(*AttributeOf(products, "Colour")), nullptr);
  ASSERT_FALSE(Box->FColorFilterControl.UID.empty());
  const TBXMLDocumentPtr saved = NewBXMLDocument();
  ISerializableToFromTypedAttributeTI(Box).tofrom(
      TLoadSave(lseSaveJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
      saved->DocumentElementByName("root"));
  ISerializableToFromTypedAttributeTI edit(Box);
  edit.tofrom(TLoadSave(lseLoadJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
              lu_test::CarriedOver(saved, true)->DocumentElement());
  EXPECT_EQ(edit.Item(), Box);
  EXPECT_TRUE(Box->FColorFilterControl.UID.empty());
}

// The linked filter is the remembered clone, found by its UID among the application's items: none
// before a clone is made, and none once the reference names nothing or no control.
TEST_F(ShowMultiple, TheLinkedFilterIsTheRememberedCloneWhileItExists) {
  TTable* products = AddKivTable("Products", {{"Colour", adtString, {"red", "blue"}}});
  TTableItem* colour = AttributeOf(products, "Colour");
  Box->FViewColorAttribute = true;
  EXPECT_EQ(Box->GetLinkedFilter(), nullptr) << "no clone yet";
  TTableItemControl* clone = Box->ColorFilterFor(*colour);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(Box->GetLinkedFilter(), clone);
  const TUID cloneUid = clone->UID();
  Box->FColorFilterControl = TControlRef{colour->UID(), ""};
  EXPECT_EQ(Box->GetLinkedFilter(), nullptr) << "an attribute that is no control";
  Box->FColorFilterControl = TControlRef{TUID::CreateUnique(), ""};
  EXPECT_EQ(Box->GetLinkedFilter(), nullptr) << "a UID that names nothing";
  Box->FColorFilterControl = TControlRef{cloneUid, ""};
  products->RemoveAttributeNoGhost(cloneUid);
  EXPECT_EQ(Box->GetLinkedFilter(), nullptr) << "a clone its table has dropped";
}

// The options copy as the two assigns divide them.
TEST_F(ShowMultiple, AssignAndAssignPropertiesCopyTheirMembers) {
  Box->FHideNULL = true;
  Box->FShowSelectedonTop = false;
  Box->FColorValues = true;
  Box->FCustomAllValue = "Everything";
  Box->FViewColorAttribute = true;
  Box->FReadOnly = true;
  Box->FUnavailableHidden = uhInvisibleUnavailable;
  Box->UpdateValuesSet();

  // A copy takes everything, the values set included.
  TFilterListBox assigned(nullptr);
  assigned.Assign(*Box, false);
  EXPECT_TRUE(assigned.FViewColorAttribute);
  EXPECT_TRUE(assigned.FReadOnly);
  EXPECT_EQ(assigned.FUnavailableHidden, uhInvisibleUnavailable);
  EXPECT_EQ(assigned.ValuesSet(), Box->ValuesSet());
  EXPECT_TRUE(assigned.FHideNULL);
  EXPECT_EQ(assigned.FCustomAllValue, "Everything");

  // The properties are the display options only.
  TFilterListBox* properties = AddBox(Events, nullptr, "Properties");
  properties->AssignProperties(*Box);
  EXPECT_TRUE(properties->FHideNULL);
  EXPECT_FALSE(properties->FShowSelectedonTop);
  EXPECT_TRUE(properties->FColorValues);
  EXPECT_EQ(properties->FCustomAllValue, "Everything");
  EXPECT_FALSE(properties->FReadOnly);
  EXPECT_FALSE(properties->FViewColorAttribute);
  EXPECT_EQ(properties->FUnavailableHidden, uhGrayUnavailable);
  EXPECT_TRUE(properties->ValuesSet().empty());
  // Colours go to the client, so the output hash is not deterministic with them.
  EXPECT_FALSE(properties->HasDeterministicOutputHash());
  properties->FColorValues = false;
  EXPECT_TRUE(properties->HasDeterministicOutputHash());
  EXPECT_TRUE(Box->GetUserFilterSettings().ReadOnly);
}

class ShowMultipleStoredForm : public ShowMultiple {
 protected:
  TBXMLNodePtr Save(TFilterShowMultiple& box) {
    auto node = std::make_shared<TBXMLNode>("Control");
    box.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
    return node;
  }
  TFilterListBox* Load(const TBXMLNodePtr& node, int32_t major) {
    TFilterListBox* loaded = AddBox(Events, nullptr, "Loaded");
    node->GetOrAddChild("UID")->SetValue(loaded->UID().ToString());
    loaded->tofromXML(TLoadSave(lseLoadXML, TVersionSet(major, {}), TVersionSet(CurrentMinorFormatVersion, {})), node);
    return loaded;
  }
  static std::string Child(const TBXMLNodePtr& node, const std::string& name) {
    const TBXMLNodePtr child = node->FindChild(name);
    return child ? child->Value() : "<none>";
  }
};

TEST_F(ShowMultipleStoredForm, EveryOptionComesBack) {
  Box->FHideNULL = true;
  Box->FShowSelectedonTop = false;
  Box->FColorValues = true;
  Box->FReadOnly = true;
  Box->FCustomAllValue = "All of them";
  const TBXMLNodePtr node = Save(*Box);
  EXPECT_EQ(Child(node, "HideNULL"), "True");
  EXPECT_EQ(Child(node, "ShowSelectedonTop"), "False");
  EXPECT_EQ(Child(node, "ViewColorAttribute"), "False");
  EXPECT_EQ(Child(node, "ShowEmpty"), "<none>");
  TFilterListBox* loaded = Load(node, CurrentMajorFormatVersion);
  EXPECT_TRUE(loaded->FHideNULL);
  EXPECT_FALSE(loaded->FShowSelectedonTop);
  EXPECT_TRUE(loaded->FColorValues);
  EXPECT_TRUE(loaded->FReadOnly);
  EXPECT_EQ(loaded->FCustomAllValue, "All of them");
  EXPECT_EQ(loaded->FAttributeName.UID, AttributeOf(Events, "Activity")->UID());
}

TEST_F(ShowMultipleStoredForm, MissingAndOldKeys) {
  struct Row {
    const char* Name;
    int32_t Major;
    std::vector<std::pair<std::string, std::string>> Keys;
    bool HideNULL;
    bool ShowSelectedonTop;
  };
  const Row rows[] = {
      {"nothing stored, current version", CurrentMajorFormatVersion, {}, true, false},
      {"before HideNULL the empty value shows unless ShowEmpty is false",
       MajorFilterHideNULL - 1,
       {{"ShowEmpty", "True"}},
       false,
       false},
      {"before HideNULL a missing ShowEmpty hides it", MajorFilterHideNULL - 1, {}, true, false},
      {"before HideNULL it is not read",
       MajorFilterHideNULL - 1,
       {{"HideNULL", "False"}, {"ShowEmpty", "False"}},
       true,
       false},
      {"selected on top stored", CurrentMajorFormatVersion, {{"ShowSelectedonTop", "True"}}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    auto node = std::make_shared<TBXMLNode>("Control");
    for (const auto& [key, value] : row.Keys) node->GetOrAddChild(key)->SetValue(value);
    TFilterListBox* loaded = Load(node, row.Major);
    EXPECT_EQ(loaded->FHideNULL, row.HideNULL);
    EXPECT_EQ(loaded->FShowSelectedonTop, row.ShowSelectedonTop);
  }
}

// A control on a view's colour attribute forgets the attribute it was saved with.
TEST_F(ShowMultipleStoredForm, ViewColorAttributeClearsTheAttributeOnLoad) {
  Box->FViewColorAttribute = true;
  TFilterListBox* loaded = Load(Save(*Box), CurrentMajorFormatVersion);
  EXPECT_TRUE(loaded->FViewColorAttribute);
  EXPECT_EQ(loaded->FAttributeName.UID, TUID());
}

// A list box on the activities of the gray-value world, acting on one dashboard item on the events
// whose other control keeps the events of case 1 (activities a and b; c is unavailable).
class ShowMultipleGray : public lu_test::GrayValueWorld {
 protected:
  TFilterListBox* Box = nullptr;

  void SetUp() override {
    GrayValueWorld::SetUp();
    Box = lu_test::ListBoxFixture::AddBox(Events, AttributeOf(Events, "Activity"));
  }
  // The renderer's part: the box's dashboard item, its gray values and the box's list of them.
  void RenderItem(const std::string& rootFilter = "") {
    TSelectingControl* other = Control(Events, "EventCase", {"1"});
    TTableItemPropagatedSelectedRecords* selection = Propagated(Events, {Box, other}, rootFilter);
    Box->GetGrayValueUidsItem()->SetGrayValueTableItems({GrayValues(*selection, {Box})->UID()});
  }
};

TEST_F(ShowMultipleGray, UnavailableValuesComeLastOrDisappear) {
  struct Row {
    const char* Name;
    TUnavailableHidden Mode;
    bool OnTop;
    std::vector<std::string> Selected;
    std::string RootFilter;
    std::vector<std::string> Expected;
  };
  const Row rows[] = {
      {"grayed values after the available ones", uhGrayUnavailable, true, {}, "", {"a", "b", "c"}},
      {"a selected unavailable value before the available ones", uhGrayUnavailable, true, {"c"}, "", {"c", "a", "b"}},
      {"selected available first, then selected unavailable", uhGrayUnavailable, true, {"c", "b"}, "", {"b", "c", "a"}},
      {"hidden unavailable values", uhInvisibleUnavailable, true, {}, "", {"a", "b"}},
      {"a hidden value that is selected stays, last", uhInvisibleUnavailable, false, {"c"}, "", {"a", "b", "c"}},
      {"the root filter drops a value", uhGrayUnavailable, true, {}, "Activity <> 'b'", {"a", "c"}},
      {"a selected value outside the root filter is still listed",
       uhGrayUnavailable,
       false,
       {"b"},
       "Activity <> 'b'",
       {"a", "b", "c"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Box->FUnavailableHidden = row.Mode;
    Box->FShowSelectedonTop = row.OnTop;
    Box->SetSelectedValues(row.Selected, StandardFormatSettings);
    lu_test::CapturedStderr([&] { RenderItem(row.RootFilter); });
    EXPECT_EQ(lu_test::ListBoxFixture::ValuesSetTexts(*Box), row.Expected);
  }
}

// The search tells for each value whether the other filters leave it.
TEST_F(ShowMultipleGray, TheSearchMarksValuesTheOtherFiltersLeave) {
  RenderItem();
  Box->UpdateValuesSet();
  const std::string json = Box->SearchValuesJSON("");
  EXPECT_THAT(json, HasSubstr(R"("label":"b","selected":false,"filteredbyothers":true})"));
  EXPECT_THAT(json, HasSubstr(R"("label":"c","selected":false,"filteredbyothers":false})"));
}

}  // namespace
}  // namespace DudizezAzevoz
