#include "attributes/UAttributeLookup.h"

#include "controls/UControlSelector.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItemDummy.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "fixtures/weblive/WebLiveTesting.h"
#include "weblive/UWebLive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using lu_test::CurrentLoadSave;
using testing::HasSubstr;

// The other table: orders with customer, region and amount; several orders per customer.
const std::vector<std::string> OrderCustomers{"c1", "c2", "c1", "c3", "c2", "c1", "c4", "c3"};
const std::vector<std::string> OrderRegions{"N", "S", "N", "N", "S", "N", "S", "N"};
const std::vector<double> OrderAmounts{10, 2.5, 7, 1, 4, 3, 8, 6};
// The own table: customers, some twice, some with no order ("c9", "") and one ("c4") in another
// region than its orders.
const std::vector<std::string> OwnCustomers{"c2", "c9", "c1", "c2", "", "c3", "c4"};
const std::vector<std::string> OwnRegions{"S", "N", "N", "S", "N", "N", "N"};

class LookupAttributeFixture : public AttributeFixture {
 protected:
  void SetUp() override {
    AttributeFixture::SetUp();
    Orders = AddTestTable("Orders", TUID::CreateUnique(), static_cast<int32_t>(OrderCustomers.size()));
    Own = AddTestTable("Customers", TUID::CreateUnique(), static_cast<int32_t>(OwnCustomers.size()));
    OrderCustomer = Add(Orders, "Customer", adtString, OrderCustomers);
    OrderRegion = Add(Orders, "Region", adtString, OrderRegions);
    std::vector<std::string> amounts;
    for (const double a : OrderAmounts) amounts.push_back(std::to_string(a));
    OrderAmount = Add(Orders, "Amount", adtDouble, amounts);
    OwnCustomer = Add(Own, "Name", adtString, OwnCustomers);
    OwnRegion = Add(Own, "Region", adtString, OwnRegions);
  }

  TAttributePlain* Add(TTable* table, const std::string& name, TAttributeDataType type,
                       const std::vector<std::string>& values) {
    TAttributePlain* a = AddPlainAttribute(table, name, type, values);
    DataSet.AddToAttributeUIDCache(a);
    return a;
  }
  static std::string Ref(const TTableItem& item) { return AttributeReferenceText(item, true, 'A'); }
  static TTableItemRef RefOf(const TTableItem* item) {
    TTableItemRef ref;
    if (item != nullptr) {
      ref.UID = item->UID();
      ref.Name = item->Name();
    }
    return ref;
  }

  // A lookup in the own table over a view of the orders divided by the levels; the own attributes
  // match the levels in order.
  TAttributeLookup* Lookup(const std::string& text, const std::vector<TTableItem*>& levels,
                           const std::vector<TTableItem*>& matches, int32_t level) {
    auto made = std::make_unique<TAttributeLookup>(nullptr);
    made->SetName("Lookup" + std::to_string(++Made));
    made->FDisplayName = made->Name();
    made->OriginalTableName.UID = Orders->UID();
    made->OriginalTableName.Name = Orders->Name();
    for (TTableItem* m : matches) made->OriginalAttributeNames.push_back(RefOf(m));
    auto* a = static_cast<TAttributeLookup*>(Own->AddAttribute(std::move(made), false, false));
    DataSet.AddToAttributeUIDCache(a);
    TView& view = *a->ViewForTree;
    for (size_t i = 0; i < levels.size(); ++i) {
      auto l = std::make_unique<TViewLevel>(&view);
      l->FUID = TUID::CreateUnique();
      l->SortMethod = soDoNotSort;
      if (levels[i] != nullptr) l->GUIAttribute = RefOf(levels[i]);
      view.InsertLevel(std::move(l), static_cast<int32_t>(i + 1));
    }
    a->SetTreeExpression(text, level);
    return a;
  }
  std::string SumOfAmounts() const { return "sum(records." + Ref(*OrderAmount) + ")"; }

  // Per own record: the number, or nothing where the record has the empty value.
  static std::vector<std::optional<double>> Values(TAttribute& a) {
    a.EnsureInitialized();
    EXPECT_TRUE(a.FFatalErrors.empty()) << *a.FFatalErrors.begin();
    std::vector<std::optional<double>> out;
    for (int32_t r = 0; r < a.Table()->DataCount(); ++r) {
      if (a.ValueIndexOfRecord(r) == EmptyValueIndex) {
        out.emplace_back();
      } else {
        out.emplace_back(a.NumericValueOfRecord(r));
      }
    }
    return out;
  }

  // The straightforward computation: per own record, the sum of the amounts of the orders whose key
  // equals the record's; nothing when no order has it.
  static std::vector<std::optional<double>> Expected(const std::function<std::string(size_t)>& orderKey,
                                                     const std::function<std::string(size_t)>& ownKey) {
    std::map<std::string, double> sums;
    for (size_t r = 0; r < OrderCustomers.size(); ++r) sums[orderKey(r)] += OrderAmounts[r];
    std::vector<std::optional<double>> out;
    for (size_t c = 0; c < OwnCustomers.size(); ++c) {
      const auto it = sums.find(ownKey(c));
      out.push_back(it == sums.end() ? std::nullopt : std::optional<double>(it->second));
    }
    return out;
  }

  // Whether the temporary aggregate of a computation is still in the table.
  static bool HoldsAggregate(const TTable& table) {
    for (const TTableItem* item : table.GetAttributes())
      if (dynamic_cast<const TAttributeAggregate*>(item) != nullptr) return true;
    return false;
  }

  static std::string FatalErrors(const TTableItem& a) {
    std::string text;
    for (const std::string& e : a.FFatalErrors) text += e + "|";
    return text;
  }

  lu_test::tables::TTestTable* Orders = nullptr;
  lu_test::tables::TTestTable* Own = nullptr;
  TAttributePlain* OrderCustomer = nullptr;
  TAttributePlain* OrderRegion = nullptr;
  TAttributePlain* OrderAmount = nullptr;
  TAttributePlain* OwnCustomer = nullptr;
  TAttributePlain* OwnRegion = nullptr;
  int Made = 0;
};

TEST_F(LookupAttributeFixture, EachCustomerGetsTheSumOfItsOrdersAndUnmatchedCustomersStayEmpty) {
  TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderCustomer}, {OwnCustomer}, 1);
  EXPECT_EQ(Values(*a), Expected([](size_t r) { return OrderCustomers[r]; }, [](size_t c) { return OwnCustomers[c]; }));
  // Only the sums some customer receives are values: c2 twice, c1, c3, c4.
  EXPECT_EQ(a->UniqueValueCount(), 4);
  EXPECT_EQ(a->DataType(), adtDouble);
  // The temporary aggregate is gone from the orders.
  EXPECT_FALSE(HoldsAggregate(*Orders));
}

// The computed display settings: the application's, then the lookup's own, then the expression's.
TEST_F(LookupAttributeFixture, TheExpressionsFormatOverridesTheLookupsOwn) {
  OrderAmount->FDisplaySettings.UseMaxDecimals = true;
  OrderAmount->FDisplaySettings.MaxDecimals = 1;
  OrderAmount->DeInitialize("format");
  TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderCustomer}, {OwnCustomer}, 1);
  a->FDisplaySettings.UseMaxDecimals = true;
  a->FDisplaySettings.MaxDecimals = 4;
  Values(*a);
  ASSERT_TRUE(a->ResultDisplaySettings.UseMaxDecimals);
  EXPECT_EQ(a->ComputedDisplaySettings().MaxDecimals, 1);
}

TEST_F(LookupAttributeFixture, TwoMatchLevelsMatchOnBothTextsOrOnTheUpperOne) {
  TAttributeLookup* both = Lookup(SumOfAmounts(), {OrderRegion, OrderCustomer}, {OwnRegion, OwnCustomer}, 2);
  EXPECT_EQ(Values(*both), Expected([](size_t r) { return OrderRegions[r] + "/" + OrderCustomers[r]; },
                                    [](size_t c) { return OwnRegions[c] + "/" + OwnCustomers[c]; }));
  // c4 ordered in S but lives in N: no match on both levels.
  EXPECT_EQ(both->ValueIndexOfRecord(6), EmptyValueIndex);
  TAttributeLookup* region = Lookup(SumOfAmounts(), {OrderRegion, OrderCustomer}, {OwnRegion, OwnCustomer}, 1);
  EXPECT_EQ(Values(*region),
            Expected([](size_t r) { return OrderRegions[r]; }, [](size_t c) { return OwnRegions[c]; }));
}

// A selector of the orders whose selection the test sets.
class TPickedSelector : public TControlSelector {
 public:
  explicit TPickedSelector(TTable* table) : TControlSelector(table, TMadeInCode{}) {}
  std::vector<TUID> Picked;
  std::string TypeName() const override { return "PickedSelector"; }
  std::vector<TUID> GetSelectedAttributeUIDsFor(const TTableItem&) const override { return Picked; }
};

// A selector that picks two attributes for a level above the expression level gives the orders' view
// a level more: the lookup matches down to the level it named (customer), not to the one that now
// stands at its former place (the second attribute picked).
TEST_F(LookupAttributeFixture, LevelsASelectorInsertsAboveLeaveTheExpressionAtItsLevel) {
  TAttributePlain* orderAll = Add(Orders, "All", adtString, std::vector<std::string>(OrderCustomers.size(), "x"));
  TAttributePlain* ownAll = Add(Own, "All", adtString, std::vector<std::string>(OwnCustomers.size(), "x"));
  auto made = std::make_unique<TPickedSelector>(nullptr);
  made->SetUID(TUID::CreateUnique());
  made->SetName("Pick");
  made->SetDisplayName("Pick");
  auto* selector = static_cast<TPickedSelector*>(Orders->AddAttribute(std::move(made), false, false));
  DataSet.AddToAttributeUIDCache(selector);
  selector->Picked = {OrderRegion->UID(), orderAll->UID()};
  TAttributeLookup* a =
      Lookup(SumOfAmounts(), {selector, OrderCustomer, OrderAmount}, {OwnRegion, ownAll, OwnCustomer}, 2);
  a->ViewForTree->GetLevel(1)->GUIDuplicableLevel = true;
  EXPECT_EQ(Values(*a), Expected([](size_t r) { return OrderRegions[r] + "/" + OrderCustomers[r]; },
                                 [](size_t c) { return OwnRegions[c] + "/" + OwnCustomers[c]; }));
}

// The texts of an item that is no attribute, one per record: its value index says nothing about its text.
struct TRecordTexts : TTableItemDummy {
  std::vector<std::string> Texts;

  TRecordTexts(std::string name, std::vector<std::string> texts) : Texts(std::move(texts)) {
    FName = std::move(name);
    FDisplayName = FName;
    FUID = TUID::CreateUnique();
  }
  std::string TypeName() const override { return "TestRecordTexts"; }
  int32_t UniqueValueCount() const override { return 1; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  std::string ValueStringOfRecord(int32_t record) const override { return Texts[static_cast<size_t>(record)]; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// An attribute beside an item that answers per record: each record's own pair of texts decides.
TEST_F(LookupAttributeFixture, AMatchItemThatIsNoAttributeIsReadPerRecord) {
  TTableItem* names = Own->AddAttribute(std::make_unique<TRecordTexts>("Names", OwnCustomers), false, false);
  DataSet.AddToAttributeUIDCache(names);
  TAttributeLookup* both = Lookup(SumOfAmounts(), {OrderRegion, OrderCustomer}, {OwnRegion, names}, 2);
  EXPECT_EQ(Values(*both), Expected([](size_t r) { return OrderRegions[r] + "/" + OrderCustomers[r]; },
                                    [](size_t c) { return OwnRegions[c] + "/" + OwnCustomers[c]; }));
  TAttributeLookup* one = Lookup(SumOfAmounts(), {OrderCustomer}, {names}, 1);
  EXPECT_EQ(Values(*one),
            Expected([](size_t r) { return OrderCustomers[r]; }, [](size_t c) { return OwnCustomers[c]; }));
}

TEST_F(LookupAttributeFixture, AtTheRootEveryRecordGetsTheTotal) {
  TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderCustomer}, {OwnCustomer}, 0);
  double total = 0;
  for (const double x : OrderAmounts) total += x;
  EXPECT_EQ(Values(*a), std::vector<std::optional<double>>(OwnCustomers.size(), total));
}

TEST_F(LookupAttributeFixture, TextResultsCarryOnlyTheTextsThatRecordsReceive) {
  TAttributeLookup* a = Lookup("first(records." + Ref(*OrderRegion) + ")", {OrderCustomer}, {OwnCustomer}, 1);
  a->EnsureInitialized();
  ASSERT_TRUE(a->FFatalErrors.empty()) << FatalErrors(*a);
  std::map<std::string, std::string> regionOf;
  for (size_t r = 0; r < OrderCustomers.size(); ++r) regionOf.emplace(OrderCustomers[r], OrderRegions[r]);
  std::set<std::string> received;
  for (size_t c = 0; c < OwnCustomers.size(); ++c) {
    const auto it = regionOf.find(OwnCustomers[c]);
    if (it == regionOf.end()) {
      EXPECT_EQ(a->ValueIndexOfRecord(static_cast<int32_t>(c)), EmptyValueIndex) << c;
      continue;
    }
    EXPECT_EQ(a->ValueStringOfRecord(static_cast<int32_t>(c)), it->second) << c;
    received.insert(it->second);
  }
  EXPECT_EQ(a->UniqueValueCount(), static_cast<int32_t>(received.size()));
}

// A failing aggregate's messages are the lookup's, which still goes through every step with what the
// aggregate holds: its type, and no record matched.
TEST_F(LookupAttributeFixture, AFailingAggregateIsReportedOnTheLookupWhichGoesOn) {
  TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderCustomer}, {OwnCustomer}, 1);
  a->EnsureInitialized();
  ASSERT_EQ(a->DataType(), adtDouble) << FatalErrors(*a);
  a->SetTreeExpression("sqrt('x')", 1);
  const auto stop = lu::on_leave([] {
    Timings().Stop({}, nullptr, false);
    Timings().Lines.clear();
    ProfileTimingEvents().clear();
  });
  Timings().Start();
  Timings().Lines.clear();
  a->EnsureInitialized();
  std::vector<std::string> laps;
  for (const std::string& line : Timings().Lines)
    if (const size_t at = line.find("lookup attribute\tLookup\t"); at != std::string::npos)
      laps.push_back(line.substr(at + 24, line.find('\t', at + 24) - (at + 24)));
  Timings().Stop({}, nullptr, false);
  EXPECT_FALSE(a->FFatalErrors.empty());
  EXPECT_FALSE(a->IsValid());
  // The failed aggregate keeps its messages only in its fatal error, which the lookup reports.
  EXPECT_TRUE(a->Errors.empty());
  // The aggregate whose types do not fit is a text, and so is the lookup over it.
  EXPECT_EQ(a->DataType(), adtString);
  EXPECT_EQ(laps, (std::vector<std::string>{"Set Settings", "Set tree attribute", "Initialize tree attribute",
                                            "After creating lookup", "After Setting datarecords",
                                            "After Setting arrays"}));
  // The temporary aggregate is removed all the same.
  EXPECT_FALSE(HoldsAggregate(*Orders));
}

TEST_F(LookupAttributeFixture, SettingsThatCannotMatchFailWithTheirMessage) {
  const struct {
    const char* Name;
    std::function<TAttributeLookup*()> Make;
    const char* Message;
  } rows[] = {
      {"no table",
       [&] {
         TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderCustomer}, {OwnCustomer}, 1);
         a->OriginalTableName.UID = TUID::CreateUnique();
         // Lays the view over the new table, as the designer's change of table does.
         a->SetTable(Own);
         a->DeInitialize("test");
         return a;
       },
       "Table not found"},
      {"more matches than levels",
       [&] {
         return Lookup(SumOfAmounts(), {OrderCustomer}, {OwnCustomer, OwnRegion}, 1);
       },
       "Match level count differs."},
      {"own attribute on the other side", [&] { return Lookup(SumOfAmounts(), {OwnCustomer}, {OwnCustomer}, 1); },
       "Lookup level invalid in other table."},
      {"other attribute on the own side", [&] { return Lookup(SumOfAmounts(), {OrderCustomer}, {OrderCustomer}, 1); },
       "Lookup level invalid in own table."},
  };
  for (const auto& row : rows) {
    TAttributeLookup* a = row.Make();
    a->EnsureInitialized();
    EXPECT_THAT(a->FFatalErrors, testing::Contains(HasSubstr(row.Message))) << row.Name << ": " << FatalErrors(*a);
  }
}

TEST_F(LookupAttributeFixture, AChangedOrderReachesTheLookup) {
  TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderCustomer}, {OwnCustomer}, 1);
  a->EnsureInitialized();
  OrderAmount->DeInitialize("test");
  EXPECT_FALSE(a->Initialized());
}

TEST_F(LookupAttributeFixture, TheMatchesAndTheOtherTableSurviveTheDocument) {
  TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderRegion, OrderCustomer}, {OwnRegion, OwnCustomer}, 2);
  const TBXMLNodePtr stored = MakeBXMLNode("Item");
  a->tofromXML(CurrentLoadSave(lseSaveXML), stored);
  auto read = std::make_unique<TAttributeLookup>(Own);
  read->tofromXML(CurrentLoadSave(lseLoadXML), stored);
  EXPECT_EQ(read->OriginalTableName.UID, Orders->UID());
  ASSERT_EQ(read->OriginalAttributeNames.size(), 2u);
  EXPECT_EQ(read->OriginalAttributeNames[0].UID, OwnRegion->UID());
  EXPECT_EQ(read->OriginalAttributeNames[1].UID, OwnCustomer->UID());
  read->SetUID(TUID::CreateUnique());
  read->SetName("Read");
  auto* added = static_cast<TAttributeLookup*>(Own->AddAttribute(std::move(read), false, false));
  DataSet.AddToAttributeUIDCache(added);
  EXPECT_EQ(Values(*added), Values(*a));

  // The designer's save lists the matches as a tree under a root.
  const TBXMLNodePtr json = MakeBXMLNode("Item");
  a->tofromXML(CurrentLoadSave(lseSaveFrontEndJson), json);
  const TBXMLNodePtr tree = json->FindChild("OriginalAttributeNamesTree");
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->FChildNodes.size(), 3u);
  EXPECT_EQ(tree->FChildNodes[2]->FindChild("name")->Value(), OwnCustomer->FullDisplayName());
  // The root is a node like the others: closed until the designer opens it.
  const TBXMLNodePtr root = tree->FChildNodes[0];
  EXPECT_EQ(root->FindChild("type")->Value(), "root");
  ASSERT_NE(root->FindChild("opened"), nullptr);
  EXPECT_EQ(root->FindChild("opened")->Value(), "False");
}

// The designer's tasks: request parameters in, reply and resulting match list out. Entries are
// written as the letters a to d, which stand for fixed UIDs.
struct TTaskRow {
  const char* Name;
  std::vector<std::string> Before;
  std::map<std::string, std::string> Params;
  const char* Reply;  // the reply, or the error text when After is absent
  std::optional<std::vector<std::string>> After;
};

class LookupTasks : public LookupAttributeFixture {
 protected:
  static TUID Letter(char c) { return TUID(static_cast<uint64_t>(c), 77); }
  static std::string Expand(std::string text) {
    for (const char c : std::string("abcd")) {
      const std::string from = std::string("<") + c + ">";
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from))
        text.replace(at, from.size(), Letter(c).ToString());
    }
    return text;
  }
  static std::string Letters(const std::vector<TTableItemRef>& list) {
    std::string out;
    for (const TTableItemRef& e : list) {
      char found = '?';
      for (const char c : std::string("abcd"))
        if (e.UID == Letter(c)) found = c;
      out += found;
    }
    return out;
  }
};

std::string Item(int nodeId, char letter) {
  return "{\"nodeid\":" + std::to_string(nodeId) + ",\"parentid\":-1,\"type\":\"attribute\",\"itemid\":\"<" +
         std::string(1, letter) + ">\"}";
}

TEST_F(LookupTasks, TasksChangeTheMatchListAsTheDesignerAsks) {
  const TTaskRow rows[] = {
      {"existing",
       {"a", "b"},
       {{"task", "GetExistingLookupAttributeAttributes"}},
       "[{\"id\":\"<a>\"},{\"id\":\"<b>\"}]",
       {{"a", "b"}}},
      {"set",
       {"a"},
       {{"task", "SetLookupAttributeAttributes"}, {"data", "[{\"id\":\"<c>\"},{\"id\":\"<b>\"}]"}},
       "",
       {{"c", "b"}}},
      {"set empty", {"a", "b"}, {{"task", "SetLookupAttributeAttributes"}, {"data", "[]"}}, "", {{}}},
      {"set not an array",
       {"a"},
       {{"task", "SetLookupAttributeAttributes"}, {"data", "{}"}},
       "Expected JSON array.",
       std::nullopt},
      {"delete refers to the shortened list",
       {"a", "b", "c"},
       {{"task", "delete"}, {"items", "[" + Item(0, 'a') + "," + Item(1, 'c') + "]"}},
       "",
       {{"b"}}},
      {"delete outside",
       {"a"},
       {{"task", "delete"}, {"items", "[" + Item(1, 'a') + "]"}},
       "Item 1 is not in the list.",
       std::nullopt},
      {"delete negative",
       {"a"},
       {{"task", "delete"}, {"items", "[" + Item(-1, 'a') + "]"}},
       "Item -1 is not in the list.",
       std::nullopt},
      {"duplicate inserts before",
       {"a", "b"},
       {{"task", "duplicate"}, {"items", "[" + Item(1, 'd') + "]"}},
       "",
       {{"a", "d", "b"}}},
      {"drag before",
       {"a", "b", "c"},
       {{"task", "Drag"}, {"sourceObj", Item(2, 'c')}, {"targetObj", Item(0, 'a')}},
       "",
       {{"c", "a", "b"}}},
      {"drag after",
       {"a", "b", "c"},
       {{"task", "DragAfter"}, {"sourceObj", Item(0, 'a')}, {"targetObj", Item(1, 'b')}},
       "",
       {{"b", "a", "c"}}},
      {"drag to an unknown target goes last",
       {"a", "b"},
       {{"task", "Drag"}, {"sourceObj", Item(0, 'a')}, {"targetObj", Item(5, 'd')}},
       "",
       {{"b", "a"}}},
      {"drag of an unknown source only inserts",
       {"a", "b"},
       {{"task", "DragAfter"}, {"sourceObj", Item(5, 'd')}, {"targetObj", Item(0, 'a')}},
       "",
       {{"a", "d", "b"}}},
      {"unknown task", {"a"}, {{"task", "Frobnicate"}}, "Unknown lookup attribute task: Frobnicate", std::nullopt},
  };
  for (const TTaskRow& row : rows) {
    TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderCustomer}, {}, 1);
    a->OriginalAttributeNames.clear();
    for (const std::string& l : row.Before) {
      TTableItemRef ref;
      ref.UID = Letter(l[0]);
      a->OriginalAttributeNames.push_back(ref);
    }
    TRequestParameters params;
    for (const auto& [key, value] : row.Params) params[key] = Expand(value);
    if (row.After) {
      EXPECT_EQ(a->HandleLookupTask(params), Expand(row.Reply)) << row.Name;
      std::string after;
      for (const std::string& l : *row.After) after += l;
      EXPECT_EQ(Letters(a->OriginalAttributeNames), after) << row.Name;
    } else {
      try {
        a->HandleLookupTask(params);
        ADD_FAILURE() << row.Name << ": no error";
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), Expand(row.Reply)) << row.Name;
      }
    }
  }
}

TEST_F(LookupTasks, TheOwnAttributesAreOfferedAndChangeTableStartsANewView) {
  TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderRegion, OrderCustomer}, {OwnRegion, OwnCustomer}, 2);
  TRequestParameters params{{"task", "GetLookupAttributeAttributes"}};
  // The lookup itself is saved in the application too; the orders' attributes are not offered.
  EXPECT_EQ(a->HandleLookupTask(params), "[{\"id\":\"" + OwnCustomer->UID().ToString() + "\"},{\"id\":\"" +
                                             OwnRegion->UID().ToString() + "\"},{\"id\":\"" + a->UID().ToString() +
                                             "\"}]");
  params = {{"task", "ChangeTable"}};
  EXPECT_EQ(a->HandleLookupTask(params), "");
  EXPECT_EQ(a->ViewForTree->LevelCount(), 2);
  EXPECT_EQ(a->ViewForTree->FUID, TUID::TempId());
  EXPECT_EQ(a->ExpressionLevel, 0);
  EXPECT_EQ(a->ViewForTree->Settings.TableName.UID, Orders->UID());
  EXPECT_EQ(a->OriginalAttributeNames.size(), 2u);
}

// The request handler builds the edited attribute from the designer's text, runs the task on it and,
// when the task has no reply of its own, answers with the attribute's new state.
class TLookupWebLive : public TWebLive {
 public:
  TWebResponse Handle(const TStringMap& params) { return handleSingleRequestQuery(params, nullptr); }
};

TEST_F(LookupTasks, TheRequestTypeRunsTheTasksOnTheDesignersAttribute) {
  TAttributeLookup* a = Lookup(SumOfAmounts(), {OrderCustomer}, {OwnCustomer}, 1);
  TLookupWebLive webLive;
  webLive.DataSet = &DataSet;
  const std::string context = TableItemToJsonText(*a, lseSaveFrontEndJson);
  TStringMap params{{"type", "TreeLookupAttrsList"},
                    {"tableid", Own->UID().ToString()},
                    {"contextData", context},
                    {"task", "GetExistingLookupAttributeAttributes"}};
  EXPECT_THROW(webLive.Handle(params), lu::exception) << "a designer's request";
  lu_test::LogInAsDesigner(webLive);
  EXPECT_EQ(webLive.Handle(params).TakeText(),
            "{\"data\":[{\"id\":\"" + OwnCustomer->UID().ToString() + "\"}]}");

  params["task"] = "SetLookupAttributeAttributes";
  params["data"] = "[{\"id\":\"" + OwnRegion->UID().ToString() + "\"}]";
  const std::string state = webLive.Handle(params).TakeText();
  EXPECT_THAT(state, HasSubstr("\"OriginalAttributeNamesTree\""));
  EXPECT_THAT(state, HasSubstr(OwnRegion->UID().ToString()));
  EXPECT_THAT(state, testing::Not(HasSubstr(OwnCustomer->UID().ToString())));
  // The edited attribute itself is untouched: the designer saves the new state.
  ASSERT_EQ(a->OriginalAttributeNames.size(), 1u);
  EXPECT_EQ(a->OriginalAttributeNames[0].UID, OwnCustomer->UID());

  params["contextData"] = TableItemToJsonText(*OwnRegion, lseSaveFrontEndJson);
  EXPECT_THROW(webLive.Handle(params), lu::exception);
  params["tableid"] = "nope";
  EXPECT_THROW(webLive.Handle(params), lu::exception);
}

}  // namespace
