#include "attributes/UAttributeAggregate.h"

#include "controls/UTableItemPropagatedSelectedRecords.h"

#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/controls/ListBoxTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/URecordSelection.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivTokensText.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using lu_test::CurrentLoadSave;
using testing::HasSubstr;

// Orders: customer, region and amount per record; a customer lives in one region.
const std::vector<std::string> Customers{"c1", "c2", "c1", "c3", "c2", "c1", "c4", "c3", "c2", "c1", "c4", "c5"};
const std::vector<std::string> Regions{"N", "S", "N", "N", "S", "N", "S", "N", "S", "N", "S", "N"};
const std::vector<std::string> Products{"p", "q", "p", "p", "r", "q", "p", "q", "q", "r", "p", "p"};
const std::vector<double> Amounts{10, 2.5, 7, 1, 4, 3, 8, 6, 0.5, 12, 9, 5};

double Sum(const std::vector<size_t>& rs) {
  double s = 0;
  for (const size_t r : rs) s += Amounts[r];
  return s;
}

class AggregateAttributeFixture : public AttributeFixture {
 protected:
  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(static_cast<int32_t>(Customers.size()));
    Customer = Add("Customer", adtString, Customers);
    Region = Add("Region", adtString, Regions);
    Product = Add("Product", adtString, Products);
    std::vector<std::string> amounts;
    for (const double a : Amounts) amounts.push_back(std::to_string(a));
    Amount = Add("Amount", adtDouble, amounts);
  }

  TAttributePlain* Add(const std::string& name, TAttributeDataType type, const std::vector<std::string>& values) {
    TAttributePlain* a = AddPlainAttribute(Table, name, type, values);
    DataSet.AddToAttributeUIDCache(a);
    return a;
  }
  static std::string Ref(const TTableItem& item) { return AttributeReferenceText(item, true, 'A'); }

  // An aggregate whose view has a level per attribute between the root and the records level.
  TAttributeAggregate* Aggregate(const std::string& text, const std::vector<TTableItem*>& levels, int32_t level) {
    auto made = std::make_unique<TAttributeAggregate>(nullptr);
    made->SetName("Agg" + std::to_string(++Made));
    made->FDisplayName = made->Name();
    auto* a = static_cast<TAttributeAggregate*>(Table->AddAttribute(std::move(made), false, false));
    TView& view = *a->ViewForTree;
    for (size_t i = 0; i < levels.size(); ++i) {
      auto l = std::make_unique<TViewLevel>(&view);
      l->FUID = TUID::CreateUnique();
      l->SortMethod = soDoNotSort;
      if (levels[i] != nullptr) l->GUIAttribute = {{levels[i]->UID(), levels[i]->Name()}};
      view.InsertLevel(std::move(l), static_cast<int32_t>(i + 1));
    }
    a->SetTreeExpression(text, level);
    return a;
  }

  static std::vector<double> Numbers(TAttribute& a) {
    a.EnsureInitialized();
    EXPECT_TRUE(a.FFatalErrors.empty()) << *a.FFatalErrors.begin();
    std::vector<double> numbers;
    for (int32_t r = 0; r < a.Table()->DataCount(); ++r) numbers.push_back(a.NumericValueOfRecord(r));
    return numbers;
  }

  // The straightforward computation: per record, the measure over all records that share its key.
  static std::vector<double> PerGroup(const std::function<std::string(size_t)>& key,
                                      const std::function<double(const std::vector<size_t>&)>& measure) {
    std::map<std::string, std::vector<size_t>> groups;
    for (size_t r = 0; r < Customers.size(); ++r) groups[key(r)].push_back(r);
    std::vector<double> out;
    for (size_t r = 0; r < Customers.size(); ++r) out.push_back(measure(groups[key(r)]));
    return out;
  }

  // An editor's chart over the table grouped by the attribute, and its built tree; the fixture keeps the view.
  std::shared_ptr<TTree> EditorTree(TTableItem* by) {
    EditorView = std::make_unique<TView>(nullptr, &App);
    EditorView->FUID = TUID::CreateUnique();
    EditorView->Settings.TableName.UID = Table->UID();
    auto level = std::make_unique<TViewLevel>(EditorView.get());
    level->GUIAttribute = {{by->UID(), by->Name()}};
    EditorView->InsertLevel(std::move(level), 1);
    EditorView->InsertLevel(std::make_unique<TViewLevel>(EditorView.get()), 2);
    auto tree = std::make_shared<TTree>(EditorView->GetLevel(0), &EditorView->Settings, Table, nullptr, false);
    TTreeMapNode root;
    tree->BuildTree(EditorView.get(), root);
    return tree;
  }

  std::unique_ptr<TView> EditorView;
  TAttributePlain* Customer = nullptr;
  TAttributePlain* Region = nullptr;
  TAttributePlain* Product = nullptr;
  TAttributePlain* Amount = nullptr;
  int Made = 0;
};

struct TMeasureCase {
  const char* Name;
  // The expression over the records of a node; {A} is the amount's and {P} the product's reference.
  const char* Text;
  double (*Measure)(const std::vector<size_t>&);
};

class AggregateMeasures : public AggregateAttributeFixture, public testing::WithParamInterface<TMeasureCase> {
 protected:
  std::string Text() const {
    std::string text = GetParam().Text;
    const auto replace = [&text](const std::string& from, const std::string& to) {
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    };
    replace("{A}", Ref(*Amount));
    replace("{P}", Ref(*Product));
    return text;
  }
};

TEST_P(AggregateMeasures, PerCustomerEqualTheComputationOverEachCustomersRecords) {
  TAttributeAggregate* a = Aggregate(Text(), {Customer}, 1);
  EXPECT_EQ(Numbers(*a), PerGroup([](size_t r) { return Customers[r]; }, GetParam().Measure));
}

TEST_P(AggregateMeasures, PerRegionAndCustomerEqualTheComputationOverBothKeys) {
  TAttributeAggregate* a = Aggregate(Text(), {Region, Customer}, 2);
  EXPECT_EQ(Numbers(*a), PerGroup([](size_t r) { return Regions[r] + "/" + Customers[r]; }, GetParam().Measure));
  // The same view evaluated one level up aggregates per region.
  TAttributeAggregate* up = Aggregate(Text(), {Region, Customer}, 1);
  EXPECT_EQ(Numbers(*up), PerGroup([](size_t r) { return Regions[r]; }, GetParam().Measure));
}

INSTANTIATE_TEST_SUITE_P(
    Measures, AggregateMeasures,
    testing::Values(TMeasureCase{"Sum", "sum(records.{A})", &Sum},
                    TMeasureCase{"Count", "count(records)",
                                 [](const std::vector<size_t>& rs) { return static_cast<double>(rs.size()); }},
                    TMeasureCase{"CountUnique", "count(unique(records.{P}))",
                                 [](const std::vector<size_t>& rs) {
                                   std::set<std::string> seen;
                                   for (const size_t r : rs) seen.insert(Products[r]);
                                   return static_cast<double>(seen.size());
                                 }},
                    TMeasureCase{"Average", "avg(records.{A})",
                                 [](const std::vector<size_t>& rs) {
                                   return Sum(rs) / static_cast<double>(rs.size());
                                 }}),
    [](const testing::TestParamInfo<TMeasureCase>& row) { return std::string(row.param.Name); });

TEST_F(AggregateAttributeFixture, TheDefaultViewEvaluatesOnceForAllRecordsOrOncePerRecord) {
  TAttributeAggregate* all = Aggregate("count(records)", {}, 0);
  EXPECT_EQ(Numbers(*all), std::vector<double>(Customers.size(), static_cast<double>(Customers.size())));
  TAttributeAggregate* each = Aggregate("count(records)", {}, 1);
  EXPECT_EQ(Numbers(*each), std::vector<double>(Customers.size(), 1.0));
}

// An expression that reads its own value at the previous node, on the records level of the default
// view (the records in order); record r's value is Number(r), or its text Want(r) when Number is none.
struct TSelfValueCase {
  const char* Name;
  const char* Text;  // {A} is the amount's reference
  std::string (*Want)(size_t r);
  double (*Number)(size_t r) = nullptr;
};

class AggregateSelfValue : public AggregateAttributeFixture, public testing::WithParamInterface<TSelfValueCase> {};

TEST_P(AggregateSelfValue, ReadsTheValueOfTheNodeComputedBefore) {
  std::string text = GetParam().Text;
  for (size_t at = text.find("{A}"); at != std::string::npos; at = text.find("{A}", at))
    text.replace(at, 3, Ref(*Amount));
  for (const std::string& form : {text, "nooptimize(" + text + ")"}) {
    TAttributeAggregate* a = Aggregate(form, {}, 1);
    a->EnsureInitialized();
    ASSERT_TRUE(a->FFatalErrors.empty()) << *a->FFatalErrors.begin();
    EXPECT_TRUE(a->Errors.empty()) << form << testing::PrintToString(MessageTextSet(a->Errors));
    for (size_t r = 0; r < Customers.size(); ++r) {
      const auto record = static_cast<int32_t>(r);
      if (GetParam().Number != nullptr) {
        EXPECT_DOUBLE_EQ(a->NumericValueOfRecord(record), GetParam().Number(r)) << form << " at record " << r;
      } else {
        EXPECT_EQ(a->ValueToString(a->ValueIndexOfRecord(record), StandardFormatSettings), GetParam().Want(r))
            << form << " at record " << r;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AggregateSelfValue,
    testing::Values(TSelfValueCase{"Integer", "if(isfirstnode, 1, 1 + integer(prev.selfvalue))",
                                   [](size_t r) { return std::to_string(r + 1); }},
                    TSelfValueCase{"Double", "if(isfirstnode, {A}, {A} + double(prev.selfvalue))", nullptr,
                                   [](size_t r) {
                                     double s = 0;
                                     for (size_t k = 0; k <= r; ++k) s += Amounts[k];
                                     return s;
                                   }},
                    TSelfValueCase{"Text", "if(isfirstnode, \"x\", text(prev.selfvalue) + \"x\")",
                                   [](size_t r) { return std::string(r + 1, 'x'); }},
                    TSelfValueCase{"Boolean", "if(isfirstnode, true, boolean(prev.selfvalue) = false)",
                                   [](size_t r) { return std::string(r % 2 == 0 ? "True" : "False"); }}),
    [](const testing::TestParamInfo<TSelfValueCase>& row) { return std::string(row.param.Name); });

TEST_F(AggregateAttributeFixture, SelfValueOnALevelAboveTheRecordsReadsTheNodesOfThatLevel) {
  // Per customer the count of its records and those of the customers before it, in node order.
  TAttributeAggregate* a =
      Aggregate("if(isfirstnode, count(records), count(records) + integer(prev.selfvalue))", {Customer}, 1);
  const std::map<std::string, double> running{{"c1", 4}, {"c2", 7}, {"c3", 9}, {"c4", 11}, {"c5", 12}};
  const std::vector<double> numbers = Numbers(*a);
  for (size_t r = 0; r < Customers.size(); ++r) EXPECT_EQ(numbers[r], running.at(Customers[r])) << r;
  // Read at the records of the previous customer, selfvalue is that customer's value.
  TAttributeAggregate* below =
      Aggregate("if(isfirstnode, 1, 1 + listmax(prev.records.integer(selfvalue)))", {Customer}, 1);
  const std::map<std::string, double> position{{"c1", 1}, {"c2", 2}, {"c3", 3}, {"c4", 4}, {"c5", 5}};
  const std::vector<double> positions = Numbers(*below);
  for (size_t r = 0; r < Customers.size(); ++r) EXPECT_EQ(positions[r], position.at(Customers[r])) << r;
}

TEST_F(AggregateAttributeFixture, SelfValueOfANodeNotYetComputedIsAnErrorWithItsMessage) {
  for (const std::string form : {"integer(selfvalue)", "nooptimize(integer(selfvalue))"}) {
    TAttributeAggregate* a = Aggregate(form, {}, 1);
    a->EnsureInitialized();
    ASSERT_TRUE(a->FFatalErrors.empty()) << *a->FFatalErrors.begin();
    for (int32_t r = 0; r < Table->DataCount(); ++r) EXPECT_EQ(a->ValueIndexOfRecord(r), ErrorValueIndex) << r;
    EXPECT_THAT(MessageTextSet(a->Errors), testing::Contains("Attribute value for this record is still unknown."))
        << form;
  }
}

TEST_F(AggregateAttributeFixture, SelfValueOfAnEmptyNodeIsEmptyWithoutAMessage) {
  TAttributeAggregate* a = Aggregate("if(isfirstnode, integer(null), integer(prev.selfvalue))", {}, 1);
  a->EnsureInitialized();
  ASSERT_TRUE(a->FFatalErrors.empty()) << *a->FFatalErrors.begin();
  for (int32_t r = 0; r < Table->DataCount(); ++r) EXPECT_EQ(a->ValueIndexOfRecord(r), EmptyValueIndex) << r;
  EXPECT_TRUE(a->Errors.empty()) << testing::PrintToString(MessageTextSet(a->Errors));
}

TEST_F(AggregateAttributeFixture, AnExpressionLevelOutsideTheTreeFails) {
  for (const int32_t level : {2, -1}) {
    TAttributeAggregate* a = Aggregate("count(records)", {}, level);
    a->EnsureInitialized();
    EXPECT_THAT(a->FFatalErrors, testing::Contains(HasSubstr("Expression level not within level bounds"))) << level;
  }
}

TEST_F(AggregateAttributeFixture, AnEmptyExpressionFailsWithTheCompilersMessages) {
  TAttributeAggregate* a = Aggregate("", {Customer}, 1);
  a->EnsureInitialized();
  EXPECT_FALSE(a->FFatalErrors.empty());
  EXPECT_THAT(a->FFatalErrors, testing::Not(testing::Contains(HasSubstr("level bounds"))));
}

TEST_F(AggregateAttributeFixture, AMissingDivisionAttributeBetweenTheOuterLevelsFails) {
  TAttributeAggregate* a = Aggregate("count(records)", {Customer}, 1);
  a->ViewForTree->GetLevel(1)->GUIAttribute = {{TUID::CreateUnique(), "Gone"}};
  a->DeInitialize("test");
  a->EnsureInitialized();
  EXPECT_THAT(a->FFatalErrors, testing::Contains(HasSubstr("Division Attribute not found in level 1")));
}

TEST_F(AggregateAttributeFixture, AGivenSelectionLeavesTheOtherRecordsUncovered) {
  auto* a = Aggregate("sum(records." + Ref(*Amount) + ")", {Customer}, 1);
  if (!Table->Initialized()) Table->Initialize();
  // A given selection exists only on attributes the application does not save.
  a->TempAttributeFor = taTableFilter;
  a->ReUseFilteredRecords = std::make_unique<TRecordSelection>(Table);
  for (int32_t r = 0; r < Table->DataCount(); r += 2) a->ReUseFilteredRecords->Select(r);
  const std::vector<double> numbers = Numbers(*a);
  std::map<std::string, double> sums;
  for (size_t r = 0; r < Customers.size(); r += 2) sums[Customers[r]] += Amounts[r];
  for (size_t r = 0; r < Customers.size(); ++r) {
    if (r % 2 == 0) {
      EXPECT_EQ(numbers[r], sums[Customers[r]]) << r;
    } else {
      EXPECT_EQ(a->ValueIndexOfRecord(static_cast<int32_t>(r)), EmptyValueIndex) << r;
    }
  }
}

// A control that the aggregate's own view lists as a filter keeps the other records out of the tree:
// they lie under no node, and the control's next selection computes the attribute again.
TEST_F(AggregateAttributeFixture, TheFiltersOfItsViewLeaveTheOtherRecordsUncovered) {
  auto* a = Aggregate("sum(records." + Ref(*Amount) + ")", {}, 0);
  TFilterListBox* box = lu_test::ListBoxFixture::AddBox(Table, Region, "RegionBox");
  DataSet.AddToAttributeUIDCache(box);
  TControlRef filter;
  filter.UID = box->UID();
  a->ViewForTree->Settings.ActiveFiltersList.push_back(filter);
  const auto expectRegion = [&](const std::string& region) {
    std::vector<size_t> inRegion;
    for (size_t r = 0; r < Regions.size(); ++r)
      if (Regions[r] == region) inRegion.push_back(r);
    const std::vector<double> numbers = Numbers(*a);
    for (size_t r = 0; r < Regions.size(); ++r) {
      if (Regions[r] == region) {
        EXPECT_EQ(numbers[r], Sum(inRegion)) << r;
      } else {
        EXPECT_EQ(a->ValueIndexOfRecord(static_cast<int32_t>(r)), EmptyValueIndex) << r;
      }
    }
  };
  box->SetSelectedValues({"N"}, StandardFormatSettings);
  expectRegion("N");
  box->SetSelectedValues({"S"}, StandardFormatSettings);
  expectRegion("S");
}

// With the end user's filters applied, the table's filtering controls restrict the tree as the view's
// own filters do, and the attribute depends on the table's filter attribute.
TEST_F(AggregateAttributeFixture, EndUserFiltersLeaveTheFilteredRecordsUncovered) {
  auto* a = Aggregate("sum(records." + Ref(*Amount) + ")", {}, 0);
  TFilterListBox* box = lu_test::ListBoxFixture::AddBox(Table, Region, "RegionBox");
  DataSet.AddToAttributeUIDCache(box);
  App.FilterList = {box->UID()};
  box->SetSelectedValues({"S"}, StandardFormatSettings);
  a->SetApplyEndUserFilters(true);
  std::vector<size_t> south;
  for (size_t r = 0; r < Regions.size(); ++r)
    if (Regions[r] == "S") south.push_back(r);
  const std::vector<double> numbers = Numbers(*a);
  for (size_t r = 0; r < Regions.size(); ++r) {
    if (Regions[r] == "S") {
      EXPECT_EQ(numbers[r], Sum(south)) << r;
    } else {
      EXPECT_EQ(a->ValueIndexOfRecord(static_cast<int32_t>(r)), EmptyValueIndex) << r;
    }
  }
  EXPECT_TRUE(a->Dependencies().contains(Table->FilterAttributeUID()));
}

// A table added after the filter attributes were made has none: the aggregate makes it, so that the
// dependency it registers resolves instead of being logged as missing.
TEST_F(AggregateAttributeFixture, EndUserFiltersMakeTheTablesMissingFilterAttribute) {
  auto* a = Aggregate("sum(records." + Ref(*Amount) + ")", {}, 0);
  TFilterListBox* box = lu_test::ListBoxFixture::AddBox(Table, Region, "RegionBox");
  DataSet.AddToAttributeUIDCache(box);
  App.FilterList = {box->UID()};
  a->SetApplyEndUserFilters(true);
  ASSERT_EQ(Table->FindAttributeByUID(Table->FilterAttributeUID(), loSearchCurrentTableOnly), nullptr);
  TakeCollectedLogMessages();
  Numbers(*a);
  const TTableItem* filter = Table->FindAttributeByUID(Table->FilterAttributeUID(), loSearchCurrentTableOnly);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Name(), "LU_FilterAttr");
  EXPECT_TRUE(a->Dependencies().contains(filter->UID()));
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Not(testing::Contains(HasSubstr("Dependency not found"))));
}

// A given selection and the view's filters both restrict the tree: a record counts only when both keep it.
TEST_F(AggregateAttributeFixture, AGivenSelectionAndTheFiltersOfItsViewBothRestrictTheTree) {
  auto* a = Aggregate("sum(records." + Ref(*Amount) + ")", {}, 0);
  if (!Table->Initialized()) Table->Initialize();
  TFilterListBox* box = lu_test::ListBoxFixture::AddBox(Table, Region, "RegionBox");
  DataSet.AddToAttributeUIDCache(box);
  TControlRef filter;
  filter.UID = box->UID();
  a->ViewForTree->Settings.ActiveFiltersList.push_back(filter);
  box->SetSelectedValues({"N"}, StandardFormatSettings);
  a->TempAttributeFor = taTableFilter;
  a->ReUseFilteredRecords = std::make_unique<TRecordSelection>(Table);
  for (int32_t r = 0; r < Table->DataCount(); r += 2) a->ReUseFilteredRecords->Select(r);
  std::vector<size_t> kept;
  for (size_t r = 0; r < Regions.size(); r += 2)
    if (Regions[r] == "N") kept.push_back(r);
  const std::vector<double> numbers = Numbers(*a);
  for (size_t r = 0; r < Regions.size(); ++r) {
    if (r % 2 == 0 && Regions[r] == "N") {
      EXPECT_EQ(numbers[r], Sum(kept)) << r;
    } else {
      EXPECT_EQ(a->ValueIndexOfRecord(static_cast<int32_t>(r)), EmptyValueIndex) << r;
    }
  }
}

// An input whose computation runs inside the aggregate's, after the reused tree was handed over: it
// stands for an editor that rebuilds or drops its chart while the attribute computes.
struct TDroppingInput : TAttributePlain {
  using TAttributePlain::TAttributePlain;
  std::function<void()> OnInitialize;
  std::string TypeName() const override { return "TestDroppingInput"; }

 protected:
  void InitializeImpl() override {
    TAttributePlain::InitializeImpl();
    if (OnInitialize) OnInitialize();
  }
};

TEST_F(AggregateAttributeFixture, AReusedTreeOutlivesItsEditorForOneComputationOnly) {
  // The editor's chart groups by region; the attribute's own view by customer.
  std::shared_ptr<TTree> editorTree = EditorTree(Region);
  const std::weak_ptr<TTree> watch = editorTree;

  auto* dropping = static_cast<TDroppingInput*>(Table->AddAttribute(
      std::make_unique<TDroppingInput>(nullptr, "Dropping", adtString, Customers), false, false));
  DataSet.AddToAttributeUIDCache(dropping);
  dropping->OnInitialize = [&editorTree] { editorTree.reset(); };
  TAttributeAggregate* a = Aggregate("sum(records." + Ref(*Amount) + ")", {dropping}, 1);
  a->SetReUseTree(editorTree);

  // The editor's tree goes while the attribute registers its view's inputs; the attribute still holds it.
  const std::vector<double> numbers = Numbers(*a);
  EXPECT_EQ(editorTree, nullptr);
  EXPECT_EQ(numbers, PerGroup([](size_t r) { return Regions[r]; }, &Sum));
  // Once the computation is over nothing holds the tree any more.
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(a->HoldsReUseTree());
  // The next computation builds the attribute's own tree.
  a->DeInitialize("again");
  EXPECT_EQ(Numbers(*a), PerGroup([](size_t r) { return Customers[r]; }, &Sum));
}

TEST_F(AggregateAttributeFixture, AFailingComputationAlsoLetsTheReusedTreeGo) {
  std::shared_ptr<TTree> tree = EditorTree(Region);
  const std::weak_ptr<TTree> watch = tree;
  TAttributeAggregate* a = Aggregate("count(records)", {Customer}, 7);
  a->SetReUseTree(std::move(tree));
  a->EnsureInitialized();
  EXPECT_FALSE(a->FFatalErrors.empty());
  EXPECT_TRUE(watch.expired());
}

// An editor's tree over a selection that leaves no record stands for them with the placeholder record; the
// attribute takes it as it is and evaluates nothing.
TEST_F(AggregateAttributeFixture, AReusedTreeMarkedEmptyLeavesEveryRecordUncovered) {
  EditorView = std::make_unique<TView>(nullptr, &App);
  EditorView->FUID = TUID::CreateUnique();
  EditorView->Settings.TableName.UID = Table->UID();
  EditorView->InsertLevel(std::make_unique<TViewLevel>(EditorView.get()), 1);
  auto* none = static_cast<TTableItemPropagatedSelectedRecords*>(
      Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
  for (int32_t r = 0; r < Table->DataCount(); ++r) none->SetFilterExclusion(r, 1);
  auto tree = std::make_shared<TTree>(EditorView->GetLevel(0), &EditorView->Settings, Table, none, true);
  TTreeMapNode root;
  tree->BuildTree(EditorView.get(), root);
  ASSERT_TRUE(tree->EmptyRecordAdded());

  TAttributeAggregate* a = Aggregate("1", {}, 1);
  a->SetReUseTree(std::move(tree));
  a->EnsureInitialized();
  EXPECT_TRUE(a->FFatalErrors.empty());
  EXPECT_EQ(a->UniqueValueCount(), 0);
  for (int32_t r = 0; r < Table->DataCount(); ++r) EXPECT_EQ(a->ValueIndexOfRecord(r), a->UncoveredValueIndex) << r;
}

// A level without nodes gives every record the empty value before the expression's messages are looked at.
TEST_F(AggregateAttributeFixture, ALevelWithoutNodesIsEmptyEvenForAnExpressionWithErrors) {
  TAttributeAggregate* a = Aggregate("sum(", {Customer}, 1);
  if (!Table->Initialized()) Table->Initialize();
  // A given selection of no record: the customer level has no nodes.
  a->TempAttributeFor = taTableFilter;
  a->ReUseFilteredRecords = std::make_unique<TRecordSelection>(Table);
  a->EnsureInitialized();
  EXPECT_TRUE(a->FFatalErrors.empty()) << *a->FFatalErrors.begin();
  for (int32_t r = 0; r < Table->DataCount(); ++r) EXPECT_EQ(a->ValueIndexOfRecord(r), EmptyValueIndex) << r;
}

// The view's own root filter restricts the records also without filter controls: the records it leaves
// out lie under no node.
TEST_F(AggregateAttributeFixture, TheViewsRootFilterAloneRestrictsTheRecords) {
  TAttributeAggregate* a = Aggregate("recordcount", {}, 0);
  a->ViewForTree->Settings.RootFilter.SetText(Ref(*Amount) + " < 5");
  a->DeInitialize("test");
  a->EnsureInitialized();
  ASSERT_TRUE(a->FFatalErrors.empty()) << *a->FFatalErrors.begin();
  for (size_t r = 0; r < Amounts.size(); ++r) {
    const int32_t record = static_cast<int32_t>(r);
    if (Amounts[r] < 5) {
      EXPECT_EQ(a->NumericValueOfRecord(record), 5) << r;
    } else {
      EXPECT_EQ(a->ValueIndexOfRecord(record), EmptyValueIndex) << r;
    }
  }
}

// A failed computation keeps no messages of its own: they are in its fatal error. One that ends with
// values keeps its expression's messages.
TEST_F(AggregateAttributeFixture, OnlyAComputationThatEndsKeepsTheExpressionsMessages) {
  TAttributeAggregate* failed = Aggregate("sum(", {Customer}, 1);
  failed->EnsureInitialized();
  ASSERT_EQ(failed->FFatalErrors.size(), 1u);
  EXPECT_THAT(*failed->FFatalErrors.begin(), HasSubstr(") expected after ("));
  EXPECT_TRUE(failed->Errors.empty()) << testing::PrintToString(MessageTextSet(failed->Errors));
  EXPECT_TRUE(failed->Warnings.empty()) << testing::PrintToString(MessageTextSet(failed->Warnings));
  TAttributeAggregate* ended = Aggregate("integer(selfvalue)", {}, 1);
  ended->EnsureInitialized();
  ASSERT_TRUE(ended->FFatalErrors.empty()) << *ended->FFatalErrors.begin();
  EXPECT_FALSE(ended->Errors.empty());
}

// A preview whose types do not fit fails, and keeps the expression's messages for the editor.
TEST_F(AggregateAttributeFixture, APreviewThatFailsKeepsTheExpressionsMessages) {
  TAttributeAggregate* a = Aggregate("sqrt('x')", {Customer}, 1);
  a->DetermineTypeOnly = true;
  a->EnsureInitialized();
  EXPECT_FALSE(a->FFatalErrors.empty());
  EXPECT_FALSE(a->Errors.empty());
  EXPECT_EQ(a->DataType(), adtString);
}

// The preview determines the type only and keeps that it has no values among the item's errors.
TEST_F(AggregateAttributeFixture, APreviewKeepsThatItHasNoValues) {
  TAttributeAggregate* a = Aggregate("count(records)", {Customer}, 1);
  a->DetermineTypeOnly = true;
  EXPECT_NO_THROW(a->EnsureInitialized());
  EXPECT_THAT(a->FFatalErrors, testing::Contains(testing::EndsWith("No preview available.")));
}

// A view reference that names nothing is logged, and the values are computed without it.
TEST_F(AggregateAttributeFixture, AnUnresolvedSizeAttributeIsLoggedAndTheValuesAreComputed) {
  TAttributeAggregate* a = Aggregate("sum(records." + Ref(*Amount) + ")", {Customer}, 1);
  TView& view = *a->ViewForTree;
  view.GetLevel(view.LevelCount() - 1)->SizeMethod = smVariable;
  view.Settings.UserSizeAttribute = {TUID(0x5E, 0x5E), "Gone"};
  TakeCollectedLogMessages();
  EXPECT_EQ(Numbers(*a), PerGroup([](size_t r) { return Customers[r]; }, &Sum));
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(HasSubstr("attribute not found: ")));
}

// A kept tree is the one this computation built, also when the computation fails after building it.
TEST_F(AggregateAttributeFixture, TheKeptTreeIsTheNewTreeAlsoWhenTheComputationFails) {
  TAttributeAggregate* a = Aggregate("count(records)", {Customer}, 1);
  a->KeepTree = true;
  a->EnsureInitialized();
  ASSERT_NE(a->KeptTree, nullptr);
  const TTree* first = a->KeptTree.get();
  a->SetTreeExpression("count(records)", 5);
  a->EnsureInitialized();
  EXPECT_THAT(a->FFatalErrors, testing::Contains(HasSubstr("Expression level not within level bounds")));
  ASSERT_NE(a->KeptTree, nullptr);
  EXPECT_NE(a->KeptTree.get(), first);
}

// The computed display settings: the application's, then the attribute's own, then the expression's.
TEST_F(AggregateAttributeFixture, TheExpressionsFormatOverridesTheAttributesOwn) {
  Amount->FDisplaySettings.UseMaxDecimals = true;
  Amount->FDisplaySettings.MaxDecimals = 1;
  Amount->DeInitialize("format");
  TAttributeAggregate* a = Aggregate("sum(records." + Ref(*Amount) + ")", {Customer}, 1);
  a->FDisplaySettings.UseMaxDecimals = true;
  a->FDisplaySettings.MaxDecimals = 4;
  a->EnsureInitialized();
  ASSERT_TRUE(a->ResultDisplaySettings.UseMaxDecimals);
  EXPECT_EQ(a->ComputedDisplaySettings().MaxDecimals, 1);
}

TEST_F(AggregateAttributeFixture, SettersDeInitializeAsDocumented) {
  TAttributeAggregate* a = Aggregate("count(records)", {Customer}, 1);
  a->EnsureInitialized();
  a->SetCanBeUsedInApplyAggregate();
  EXPECT_FALSE(a->Initialized());
  a->EnsureInitialized();
  a->SetCanBeUsedInApplyAggregate();
  EXPECT_TRUE(a->Initialized());
  a->SetTreeExpression(a->Expression(), a->ExpressionLevel);
  EXPECT_FALSE(a->Initialized());
}

TEST_F(AggregateAttributeFixture, TheViewAndSettingsSurviveTheDocument) {
  TAttributeAggregate* a = Aggregate("sum(records." + Ref(*Amount) + ")", {Region, Customer}, 2);
  a->SetApplyEndUserFilters(true);
  const TBXMLNodePtr stored = MakeBXMLNode("Item");
  a->tofromXML(CurrentLoadSave(lseSaveXML), stored);
  auto read = std::make_unique<TAttributeAggregate>(Table);
  read->tofromXML(CurrentLoadSave(lseLoadXML), stored);
  read->SetUID(TUID::CreateUnique());
  read->SetName("Read");
  EXPECT_EQ(read->ExpressionLevel, 2);
  EXPECT_TRUE(read->ApplyEndUserFilters);
  ASSERT_EQ(read->ViewForTree->LevelCount(), 4);
  EXPECT_EQ(read->ViewForTree->GetLevel(1)->GetAttributeRef().UID, Region->UID());
  EXPECT_EQ(read->ViewForTree->GetLevel(2)->GetAttributeRef().UID, Customer->UID());
  auto* added = static_cast<TAttributeAggregate*>(Table->AddAttribute(std::move(read), false, false));
  EXPECT_EQ(Numbers(*added), Numbers(*a));
}

}  // namespace
