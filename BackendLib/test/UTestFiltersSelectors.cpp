// Filter tests of the attribute selector: what its two lists offer and show, which selections and
// default values it takes, and the errors of selectors that list themselves, on a table and on a
// join over it.
#include "controls/UControlSelector.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "lu/assert_not_null.h"
#include "tables/UTable.h"
#include "test/UTestFilters.h"
#include "ukiv/UKivTokensText.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestFilters {

namespace {

// One entry as the selector's lists give it: the attribute, the caption, whether it is shown.
struct TOffered {
  TUID Attribute;
  std::string DisplayName;
  bool Shown = true;

  bool operator==(const TOffered&) const = default;
};

std::vector<TOffered> Offered(const TSelectorAttributeEntries& entries) {
  std::vector<TOffered> offered;
  for (const TSelectorAttributeEntry& entry : entries)
    offered.push_back({entry.Attribute.UID, entry.DisplayName, entry.Enabled});
  return offered;
}

std::string Circular(const TTable& table, const std::string& selector) {
  return table.Name() + "." + selector + " => Circular reference.";
}

}  // namespace

void MyTester::TestSelectors() {
  StartTest("Selectors");
  NewApplication();
  TTableEdit* t1 = CreateEditTable("T1", {});
  AddDataAttribute(t1, "rownr", {"0", "1"}, adtInteger);
  for (const auto& [name, second] : std::vector<std::pair<const char*, const char*>>{
           {"A1", "All"}, {"A2", "More"}, {"A3", "User"}, {"A4", "None"}, {"A5", "userinvisible"}})
    AddDataAttribute(t1, name, {"", second}, adtString);
  AddMetric(t1, "A6", "1+1=2");
  AddMetric(t1, "A7", "1+1=2");
  AddDataAttribute(t1, "A8", {"", ""}, adtString);
  AddDataAttribute(t1, "A9", {"null", ""}, adtString);
  FindAttr("T1:A5")->SetUserVisibilityExpression("false");
  FindAttr("T1:A7")->SetUserVisibilityExpression("false");
  EditJoinTable(CreateJoinTable("J1"), "T1 where rownr = 1");

  for (const char* tableName : {"T1", "J1"}) {
    TTable* table = FindTable(nullptr, tableName);
    TTable* base = FindTable(nullptr, "T1");
    // The attributes A1 ... A9 as the table has them; none where it has no such visible one.
    std::map<std::string, TTableItem*> a;
    for (int i = 1; i <= 9; ++i) {
      const std::string name = "A" + std::to_string(i);
      const int32_t index = table->IndexOfAttributeName(afUser, name);
      TTableItem* item = index >= 0 ? table->AttributeAt(index) : nullptr;
      a[name] = item != nullptr && item->Availability() != aaHidden ? item : nullptr;
    }
    const auto uidOf = [&](const std::string& name) { return lu::assert_not_null(a.at(name))->UID(); };
    const auto uids = [&](const std::vector<std::string>& names) {
      std::vector<TUID> list;
      for (const std::string& name : names) list.push_back(uidOf(name));
      return list;
    };

    // A3 is offered to end users by the selector's table alone.
    const TUID baseA3 = lu::assert_not_null(a.at("A3")->ResolveForTable(0, nullptr))->UID();
    std::erase_if(base->FViewerAttributesList, [&](const auto& entry) { return entry.first == baseA3; });
    table->FViewerAttributesList.emplace_back(uidOf("A3"), std::string());

    const auto addSelector = [&](std::unique_ptr<TControlSelector> selector) {
      return static_cast<TControlSelector*>(
          table->AddAttributeWithNode(std::move(selector), true, true, TUID::TreeRootId(), 0));
    };
    auto owned = std::make_unique<TControlSelector>(table);
    owned->AssignNewUID();
    owned->FAddUserAttributes = true;
    owned->FAllowEmptySelection = true;
    owned->SetAvailableAttributes(uids({"A1", "A5", "A6", "A7", "A8", "A9"}), uids({"A2"}));
    TControlSelector* selector = addSelector(std::move(owned));
    selector->EnsureInitialized();

    // A9 holds the empty text in J1's one record, so it has nothing to show there.
    const bool onJoin = table != base;
    const std::vector<TOffered> values = {{uidOf("A1"), "", true},  {uidOf("A5"), "", false},
                                          {uidOf("A6"), "", true},  {uidOf("A7"), "", false},
                                          {uidOf("A8"), "", false}, {uidOf("A9"), "", !onJoin},
                                          {uidOf("A3"), "A3", true}};
    const auto* output = lu::assert_not_null(selector->TypedOutput());
    Check(Offered(output->AvailableValues.Available) == values);
    Check(Offered(output->AvailableValues.More) == std::vector<TOffered>{{uidOf("A2"), "", true}});

    StartSubTest("select values");
    for (const char* name : {"A1", "A2", "A3", "A6"}) {
      selector->SetSelectedAttributes({uidOf(name)});
      Check(selector->GetSelectedAttributeUIDsFor(*selector) == std::vector<TUID>{uidOf(name)});
    }
    StartSubTest("select invisible values");
    for (const char* name : {"A4", "A5", "A7", "A8"}) {
      selector->SetSelectedAttributes({uidOf(name)});
      Check(selector->GetSelectedAttributeUIDsFor(*selector).empty());
    }
    StartSubTest("setting default value values");
    for (const bool shown : {false, true}) {
      const std::vector<const char*> names = shown ? std::vector<const char*>{"A1", "A2", "A3", "A6"}
                                                   : std::vector<const char*>{"A4", "A5", "A7", "A8"};
      for (const char* name : names) {
        // setDefaultValueExpression belongs to the filter controls, as the controls define it, and a
        // selector is none: its two steps, here on the selector.
        selector->FDefaultValue.SetText("UID(" + AttributeReferenceText(*a.at(name), true, 'A') + ")");
        selector->DeInitialize("setDefaultValueExpression()");
        selector->ResetSelection();
        Check((selector->GetSelectedAttributeUIDsFor(*selector) == std::vector<TUID>{uidOf(name)}) == shown);
      }
    }

    // Selectors that list themselves: named first, their lists set next, then added in order.
    const auto newSelector = [&](const std::string& name) {
      auto made = std::make_unique<TControlSelector>(table);
      made->AssignNewUID();
      made->SetName(name);
      made->SetDisplayName(name);
      return made;
    };
    const auto circular = [&](const std::string& name) { return Circular(*table, name); };
    const auto errorsOf = [](TControlSelector* item) {
      const std::set<std::string> errors = item->ErrorText();
      return std::vector<std::string>(errors.begin(), errors.end());
    };
    // A selector that reaches itself logs its errors when it is computed. Kept: a failing item logs
    // its fatal error, as every item does, and the runner fails a case on any logged error.
    ExpectLogMessage("Error", "Circular reference.", [&] {
      StartSubTest("recursive attribute selector - direct - selector items");
      {
        auto made = newSelector("Selector1");
        made->SetAvailableAttributes({made->UID()}, {});
        CheckContainerEqual(errorsOf(addSelector(std::move(made))), {circular("Selector1")}, "");
      }
      StartSubTest("recursive attribute selector - direct - more items");
      {
        auto made = newSelector("Selector2");
        made->SetAvailableAttributes({}, {made->UID()});
        CheckContainerEqual(errorsOf(addSelector(std::move(made))), {circular("Selector2")}, "");
      }
      for (const bool more : {false, true}) {
        StartSubTest(more ? "recursive attribute selector - indirect - more items"
                          : "recursive attribute selector - indirect - selector items");
        const std::string prefix = more ? "Selector4" : "Selector3";
        std::array<std::unique_ptr<TControlSelector>, 3> made;
        for (size_t i = 0; i < made.size(); ++i) made[i] = newSelector(prefix + std::to_string(i + 1));
        for (size_t i = 0; i < made.size(); ++i) {
          const std::vector<TUID> next = {made[(i + 1) % made.size()]->UID()};
          made[i]->SetAvailableAttributes(more ? std::vector<TUID>{} : next, more ? next : std::vector<TUID>{});
        }
        std::array<TControlSelector*, 3> cycle{};
        for (size_t i = 0; i < made.size(); ++i) cycle[i] = addSelector(std::move(made[i]));
        const std::string last = circular(prefix + "3");
        // Through the more lists only the count of the first one's errors is fixed.
        if (more) {
          CheckEqualNumber(static_cast<int32_t>(errorsOf(cycle[0]).size()), 2, "");
        } else {
          CheckContainerEqual(errorsOf(cycle[0]), {circular(prefix + "1"), last}, "");
        }
        CheckContainerEqual(errorsOf(cycle[1]), {last}, "");
        CheckContainerEqual(errorsOf(cycle[2]), {last}, "");
      }
    });
  }
}

}  // namespace DudizezAzevoz::UTestFilters
