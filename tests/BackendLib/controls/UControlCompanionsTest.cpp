/*
 * Checks the companion items that serve a control: its end user state, selected value indexes,
 * available values and selected records. Controls are made by type name, tied to the Region
 * attribute and added to the Sales table; a getter then finds or makes the companion, reports its
 * UID to the dependency callback and returns it. The tests go through the names and tables of the
 * companions, the class of the state for each kind, the separation between controls, and what a
 * getter returns once a table has dropped an item. A last test pins the log line for a new filter
 * value.
 */
#include "controls/UControlCompanions.h"

#include "controls/UTableItemAvailableValues.h"
#include "controls/UTableItemSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "fixtures/controls/SingleSelectTesting.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The companions of each kind keep exactly their names: they are the names of items in the tables.
class ControlCompanions : public lu_test::SingleSelectFixture {
 protected:
  TTable* Sales = nullptr;
  TTableItem* Region = nullptr;

  void SetUp() override {
    // The base fixture is set up before a table is added to it.
    SingleSelectFixture::SetUp();
    Sales = AddKivTable("Sales", {{"Region", adtString, {"North", "South"}}});
    Region = AttributeOf(Sales, "Region");
  }

  // Gives the control its UID, names and attribute before the table takes it over. The move leaves
  // "made" empty, so callers go on with the returned pointer and must not delete it.
  TTableItemControl* AddByTypeName(const std::string& typeName, const std::string& name) {
    std::unique_ptr<TTableItemControl> made = CreateControlByTypeName(typeName, nullptr);
    made->SetUID(TUID::CreateUnique());
    made->SetName(name);
    made->SetDisplayName(name);
    made->SetAttribute(TTableItemRef{{Region->UID(), Region->Name()}});
    return static_cast<TTableItemControl*>(Sales->AddAttribute(std::move(made), false, false));
  }
};

TEST_F(ControlCompanions, AreNamedPerKindAndKeptByTheirTables) {
  struct Row {
    const char* TypeName;
    const char* EndUserState;
    const char* SelectedValues;
  };
  // The names follow no single pattern and cannot be derived from the type name: the date picker's
  // state starts with "Filter", and the check box's lacks the "End" of the others.
  const Row rows[] = {
      {"Combobox", "ControlEndUserStateComboBox", "ControlSelectedValuesComboBox"},
      {"Datepicker", "FilterEndUserStateDatePicker", "ControlSelectedValuesDatePicker"},
      {"Button", "ControlEndUserStateButton", "ControlSelectedValuesButton"},
      {"Edit", "ControlEndUserStateEditBox", "ControlSelectedValuesEditBox"},
      {"Checkbox", "ControlUserStateCheckBox", "ControlSelectedValuesCheckBox"},
  };
  TTable* global = DataSet.GetGlobalTable();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.TypeName);
    TTableItemControl* control = AddByTypeName(row.TypeName, std::string(row.TypeName) + "Filter");
    std::set<TUID> reported;
    const TDependencyCallback deps([&](TUID uid) { reported.insert(uid); });

    TTableItem* state = control->GetEndUserState(deps);
    ASSERT_NE(state, nullptr);
    // The table makes the item's name unique; the display name stays the companion's.
    EXPECT_THAT(state->Name(), testing::StartsWith(row.EndUserState));
    EXPECT_EQ(state->DisplayName(), row.EndUserState);
    EXPECT_EQ(state->Table(), global);
    // TempAttributeFor tells which role a companion plays, and with it the private availability
    // sets the item apart from ordinary attributes.
    EXPECT_EQ(state->TempAttributeFor, taEndUserState);
    EXPECT_EQ(state->Availability(), aaPrivate);
    // The getter must report the item it returns, or a reader that depends on the control's state
    // would not be tied to it.
    EXPECT_TRUE(reported.contains(state->UID()));

    TTableItem* selected = control->GetSelectedValueIndexes(deps);
    ASSERT_NE(selected, nullptr);
    EXPECT_THAT(selected->Name(), testing::StartsWith(row.SelectedValues));
    EXPECT_EQ(selected->DisplayName(), row.SelectedValues);
    // Unlike the state, the selected values stay in the table that holds the control.
    EXPECT_EQ(selected->Table(), Sales);
    EXPECT_EQ(selected->TempAttributeFor, taSelectedValueIndexes);
    EXPECT_EQ(selected->Availability(), aaPrivate);
    EXPECT_TRUE(reported.contains(selected->UID()));

    // Cached: the same items again, each reported again.
    reported.clear();
    EXPECT_EQ(control->GetEndUserState(deps), state);
    EXPECT_EQ(control->GetSelectedValueIndexes(deps), selected);
    // An exact comparison on a set that was just cleared: a cached answer that skipped the
    // callback would leave a UID out.
    EXPECT_EQ(reported, (std::set<TUID>{state->UID(), selected->UID()}));
  }
}

// The state a control of each kind makes is the class that the registry names for the kind.
TEST_F(ControlCompanions, EachKindMakesTheStateRegisteredForIt) {
  // Both list box kinds share one state class, so the class of a state does not always tell the
  // kind of its control.
  const struct {
    const char* typeName;
    const char* state;
  } kinds[] = {
      {"Combobox", "EndUserStateComboBox"},
      {"Datepicker", "EndUserStateDatePicker"},
      {"Checkbox", "EndUserStateCheckBox"},
      {"Listbox", "EndUserStateListBoxBase"},
      {"Checkedlistbox", "EndUserStateListBoxBase"},
      {"Button", "EndUserStateButton"},
      {"Switch", "EndUserStateSelector"},
      {"Edit", "EndUserStateEditBox"},
      {"Search", "EndUserStateSearchBox"},
      {"Period", "EndUserStatePeriod"},
      {"RangeSelector", "EndUserStateRange"},
      {"ProcessFilter", "EndUserStateProcess"},
  };
  for (const auto& kind : kinds) {
    TTableItemControl* control = AddByTypeName(kind.typeName, std::string(kind.typeName) + "Filter");
    TTableItem* state = control->GetEndUserState(NoDependencyTracking);
    ASSERT_NE(state, nullptr) << kind.typeName;
    // The item is looked up in two registries; the second gives the same class name behind the
    // prefix "Internal:".
    EXPECT_EQ(TTableItem::TypeList().TypeNameOf(state), kind.state) << kind.typeName;
    EXPECT_EQ(TableItemTypeHumanNames.TypeNameOf(state), "Internal:" + std::string(kind.state)) << kind.typeName;
  }
}

// Two controls' states are two items; one control made again finds its table's item.
TEST_F(ControlCompanions, BelongToTheirControl) {
  TTableItemControl* first = AddByTypeName("Combobox", "First");
  TTableItemControl* second = AddByTypeName("Combobox", "Second");
  // Both controls are combo boxes on the same attribute, so kind and attribute alone must not lead
  // to a shared companion.
  EXPECT_NE(first->GetEndUserState(NoDependencyTracking), second->GetEndUserState(NoDependencyTracking));
  EXPECT_NE(first->GetSelectedValueIndexes(NoDependencyTracking),
            second->GetSelectedValueIndexes(NoDependencyTracking));

  // The cast holds because "First" was made as a Combobox; the concrete type is needed to reach
  // FEndUserState.
  auto* combo = static_cast<TFilterComboBox*>(first);
  TEndUserStateComboBox* state = combo->FEndUserState;
  // Only the control's own pointer is cleared; the item stays in the global table. The getter has
  // to find it there instead of adding a second one.
  combo->FEndUserState = nullptr;
  EXPECT_EQ(combo->GetEndUserState(NoDependencyTracking), state);
}

// A companion its table removes leaves the control no pointer to it: the control makes a new one.
TEST_F(ControlCompanions, RemovedCompanionsAreMadeAgain) {
  using TGetter = std::function<TTableItem*(TTableItemControl&)>;
  // Each getter is wrapped to return a plain TTableItem pointer, so that companions of different
  // types can go through the same loops.
  const std::vector<std::pair<const char*, TGetter>> getters = {
      {"EndUserState", [](TTableItemControl& c) { return c.GetEndUserState(NoDependencyTracking); }},
      {"SelectedValueIndexes", [](TTableItemControl& c) { return c.GetSelectedValueIndexes(NoDependencyTracking); }},
      {"AvailableValues", [](TTableItemControl& c) { return c.GetAvailableValuesItem(NoDependencyTracking); }},
      {"SelectedRecords", [](TTableItemControl& c) { return c.GetSelectedRecords(NoDependencyTracking); }},
  };
  for (const char* typeName : {"Combobox", "Datepicker", "Checkbox", "Listbox", "Switch", "Edit", "Search"}) {
    SCOPED_TRACE(typeName);
    TTableItemControl* control = AddByTypeName(typeName, std::string(typeName) + "Held");
    std::vector<TTableItem*> companions;
    for (const auto& [name, get] : getters) {
      // A kind without one of the companions answers null, which is left out of the list.
      if (TTableItem* companion = get(*control)) companions.push_back(companion);
    }
    // Three of the four getters must deliver, or the removal below would have too little to work
    // on.
    ASSERT_GE(companions.size(), 3u);
    // As a table drops its temporary items: one removal may take dependent companions along.
    for (TTableItem* companion : companions) {
      TTable* table = companion->Table();
      if (table->IndexOfAttribute(companion) >= 0)
        table->RemoveAttribute(companion, adRemoveUnusedAttributeAndDescendents, catUnknown);
    }
    for (const auto& [name, get] : getters) {
      SCOPED_TRACE(name);
      TTableItem* again = get(*control);
      // Null is accepted here as it was in the first round: it stands for a companion the kind may
      // lack.
      if (again == nullptr) continue;
      ASSERT_NE(again->Table(), nullptr);
      // A pointer that is not null proves little by itself, so the item must also be in the
      // attribute list of the table it names.
      EXPECT_GE(again->Table()->IndexOfAttribute(again), 0) << "a live item of its table";
    }
  }
}

TEST_F(ControlCompanions, SetFilterValueLineEncodesEveryPart) {
  TTableItemControl* control = AddByTypeName("Combobox", "Region filter");
  // The name holds a space and the value "&", "=" and a space, characters that would blur the
  // borders between the parts of the line if they went in unencoded.
  const std::vector<std::string> logged = FilterValueLines([&] { LogSetFilterValue(*control, "a&b=c d"); });
  const std::string uid = control->UID().ToString();
  // Spelled out by hand rather than through URLEncode, so that the expected line does not lean on
  // that routine. Letters and digits stay; another character becomes "%" and two upper-case hex
  // digits, as "-" (0x2D) becomes "%2D".
  std::string encodedUID;
  for (const char c : uid) {
    // The cast matters: std::isalnum is undefined for a negative value, which a plain char can
    // hold.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      encodedUID += c;
    } else {
      // Room for "%", two digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      encodedUID += hex;
    }
  }
  EXPECT_THAT(logged, testing::ElementsAre("Info: SetFilterValue: &filtername=" + encodedUID +
                                           "&displayname=Region%20filter&newvalue=a%26b%3Dc%20d"));
}

}  // namespace
}  // namespace DudizezAzevoz
