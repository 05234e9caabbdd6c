#include "fixtures/tableitems/TableItemTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TestScale.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "tables/UDependencyTracker.h"
#include "tableitems/UScopedTableItem.h"
#include "tableitems/UTableItem.h"
#include "tables/UDependencyTracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AttrLogLines;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::RunOnSmallStack;
using lu_test::SetCancelFlag;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using testing::HasSubstr;

using TErrors = std::set<std::string>;

std::string Dei(const std::string& name, const std::string& reason) { return "DEI T." + name + " reason:\t" + reason; }

std::string BecameAvailable(const std::string& name) {
  return "dependency (" + NameUID(name).ToString() + ") became available";
}

// Far more items than a recursive walk could take on the small stack the scenarios run on.
int ChainLength() {
  static const int length = lu_test::Scaled(10000, 2000);
  return length;
}

std::string ChainName(int i) { return "c" + std::to_string(i); }

// What one scenario does to its items and the state it leaves them in. Only the listed items are
// checked; fatal errors and values are those of the end state unless taken by the scenario.
struct TScenario {
  std::string name;
  std::function<void(TItemWorld&)> run;
  std::map<std::string, int32_t> computeCounts = {};
  std::map<std::string, TErrors> fatalErrors = {};
  std::map<std::string, int64_t> values = {};
  std::vector<std::string> deiLines = {};
  std::map<std::string, std::vector<std::string>> removalOrders = {};
  std::map<std::string, size_t> registeredDependants = {};
  std::set<std::string> removed = {};
  // Fatal errors that the scenario noted while it ran.
  std::map<std::string, TErrors> notedErrors = {};
};

std::vector<std::string> NamesOf(const TItemWorld& world, const std::vector<TTableItemRef>& refs) {
  std::vector<std::string> names;
  for (const TTableItemRef& ref : refs) names.push_back(world.Item(ref.UID) ? world.Item(ref.UID)->Name() : "?");
  return names;
}

void Check(const TScenario& s, TItemWorld& world, const std::vector<std::string>& dei) {
  EXPECT_EQ(dei, s.deiLines) << s.name;
  for (const auto& [name, count] : s.computeCounts)
    EXPECT_EQ(world.ComputeCounts[name], count) << s.name << ": " << name;
  for (const auto& [name, errors] : s.fatalErrors) {
    TTestItem* item = world.Item(name);
    ASSERT_NE(item, nullptr) << s.name << ": " << name;
    EXPECT_TRUE(item->Initialized()) << s.name << ": " << name;
    EXPECT_EQ(item->FFatalErrors, errors) << s.name << ": " << name;
  }
  for (const auto& [name, value] : s.values) {
    TTestItem* item = world.Item(name);
    ASSERT_NE(item, nullptr) << s.name << ": " << name;
    EXPECT_EQ(item->RawValue(), value) << s.name << ": " << name;
  }
  for (const auto& [name, order] : s.removalOrders)
    EXPECT_EQ(NamesOf(world, DetermineRemovalOrder(world.Item(name), &world.DataSet)), order) << s.name << ": " << name;
  for (const auto& [name, count] : s.registeredDependants)
    EXPECT_EQ(world.DataSet.DependencyTracker.RegisteredDependantCount(NameUID(name)), count) << s.name << ": " << name;
  for (const std::string& name : s.removed) EXPECT_EQ(world.Item(name), nullptr) << s.name << ": " << name;
  for (const auto& [name, errors] : s.notedErrors) EXPECT_EQ(world.NotedErrors[name], errors) << s.name << ": " << name;
}

std::vector<std::string> ChainDeiLines() {
  std::vector<std::string> lines{Dei(ChainName(0), "Edit settings")};
  for (int i = 1; i < ChainLength(); ++i) lines.push_back(Dei(ChainName(i), "DeInitialized T." + ChainName(i - 1)));
  return lines;
}

std::vector<std::string> ChainRemovalOrder() {
  std::vector<std::string> names;
  for (int i = ChainLength() - 1; i >= 0; --i) names.push_back(ChainName(i));
  return names;
}

TEST(TableItemInitialization, Scenarios) {
  const std::vector<TScenario> scenarios = {
      {.name = "chain: a change travels to the end, each item computed again once",
       .run =
           [](TItemWorld& w) {
             w.Add("A", {}, 1);
             w.Add("B", {"A"}, 10);
             w.Add("C", {"B"}, 100);
             w.Item("C")->Value();
             w.Item("A")->MutableTypedSettings().Offset = 2;
             w.Item("C")->Value();
           },
       .computeCounts = {{"A", 2}, {"B", 2}, {"C", 2}},
       .fatalErrors = {{"C", {}}},
       .values = {{"A", 2}, {"B", 12}, {"C", 112}},
       .deiLines = {Dei("A", "Edit settings"), Dei("B", "DeInitialized T.A"), Dei("C", "DeInitialized T.B")},
       .removalOrders = {{"A", {"C", "B", "A"}}}},
      {.name = "diamond: the shared dependant is de-initialized and listed once",
       .run =
           [](TItemWorld& w) {
             w.Add("A", {}, 1);
             w.Add("B", {"A"}, 10);
             w.Add("C", {"A"}, 100);
             w.Add("D", {"B", "C"}, 1000);
             w.Item("D")->Value();
             w.Item("A")->SetDisplayName("A renamed");
             w.Item("D")->Value();
           },
       .computeCounts = {{"A", 2}, {"B", 2}, {"C", 2}, {"D", 2}},
       .values = {{"D", 1112}},
       .deiLines = {Dei("A", "Change display name"), Dei("B", "DeInitialized T.A"), Dei("D", "DeInitialized T.B"),
                    Dei("C", "DeInitialized T.A")},
       .removalOrders = {{"A", {"D", "B", "C", "A"}}}},
      {.name = "A-B cycle: both end circular, A with B's error too",
       .run =
           [](TItemWorld& w) {
             w.Add("A", {"B"});
             w.Add("B", {"A"});
             w.Item("A")->EnsureInitialized();
           },
       .computeCounts = {{"A", 1}, {"B", 1}},
       .fatalErrors = {{"A", {"T.A => Circular reference.", "T.B => Circular reference."}},
                       {"B", {"T.B => Circular reference."}}},
       .values = {{"A", CircularReferenceValueIndex}, {"B", CircularReferenceValueIndex}},
       .removalOrders = {{"A", {"B", "A"}}}},
      {.name = "self cycle: the item does not loop and does not depend on itself",
       .run = [](TItemWorld& w) { w.Add("S", {"S"})->EnsureInitialized(); },
       .computeCounts = {{"S", 1}},
       .fatalErrors = {{"S", {"T.S => Circular reference."}}},
       .values = {{"S", CircularReferenceValueIndex}},
       .removalOrders = {{"S", {"S"}}}},
      {.name = "missing dependency: no error, computed again when it is added",
       .run =
           [](TItemWorld& w) {
             w.Add("X", {"M"}, 1)->Value();
             w.NoteErrors({"X"});
             w.Add("M", {}, 5);
             w.Item("X")->Value();
           },
       .computeCounts = {{"X", 2}, {"M", 1}},
       .fatalErrors = {{"X", {}}},
       .values = {{"X", 6}},
       .deiLines = {Dei("X", BecameAvailable("M"))},
       .notedErrors = {{"X", {}}}},
      {.name = "fatal errors: adopted unchanged down the chain, cleared with the cause",
       .run =
           [](TItemWorld& w) {
             w.Add("E", {})->FThrow = "boom";
             w.Add("F", {"E"}, 1);
             w.Add("G", {"F"});
             w.Add("H", {}, 0, taUserFilter)->FThrow = "bang...";
             w.Item("G")->EnsureInitialized();
             w.Item("H")->EnsureInitialized();
             w.NoteErrors({"E", "F", "G"});
             w.Item("E")->FThrow.clear();
             w.Item("E")->DeInitialize("fixed");
             w.Item("G")->Value();
           },
       .computeCounts = {{"E", 2}, {"F", 2}, {"G", 2}, {"H", 1}},
       .fatalErrors = {{"G", {}}, {"H", {"bang."}}},
       .values = {{"G", 1}, {"H", ErrorValueIndex}},
       .deiLines = {Dei("E", "fixed"), Dei("F", "DeInitialized T.E"), Dei("G", "DeInitialized T.F")},
       .notedErrors = {{"E", {"T.E => boom."}}, {"F", {"T.E => boom."}}, {"G", {"T.E => boom."}}}},
      {.name = "cancel: a canceled computation fails and is computed again after the cancel",
       .run =
           [](TItemWorld& w) {
             w.Add("P", {}, 1)->FCheckCancel = true;
             w.Add("Q", {"P"}, 10);
             // A cancel also fails a table that initializes under it; here only the items compute.
             w.Table->Initialize();
             SetCancelFlag(true);
             w.Item("Q")->EnsureInitialized();
             SetCancelFlag(false);
             w.NoteErrors({"P", "Q"});
             EXPECT_TRUE(w.Item("P")->CancelledInitializing());
             EXPECT_TRUE(w.Item("Q")->CancelledInitializing());
             w.Item("P")->DeInitialize("cancel over");
             w.Item("Q")->Value();
           },
       .computeCounts = {{"P", 2}, {"Q", 2}},
       .fatalErrors = {{"P", {}}, {"Q", {}}},
       .values = {{"Q", 11}},
       .deiLines = {Dei("P", "cancel over"), Dei("Q", "DeInitialized T.P")},
       .notedErrors = {{"P", {"T.P => Scan canceled."}}, {"Q", {"T.P => Scan canceled."}}}},
      {.name = "request-scoped items: removed dependants first, and forgotten by the tracker",
       .run =
           [](TItemWorld& w) {
             w.Add("L", {}, 1);
             const ScopedTableItem scoped(*w.Table, w.Make("R1", {"L"}, 10, taUserFilter));
             w.Add("R2", {"R1"}, 100, taUserFilter);
             w.Add("R3", {"R1", "R2"}, 1000, taUserFilter);
             w.Item("R3")->Value();
           },
       .computeCounts = {{"L", 1}, {"R1", 1}, {"R2", 1}, {"R3", 1}},
       .values = {{"L", 1}},
       .deiLines = {Dei("R3", "Remove attribute"), Dei("R2", "Remove attribute"), Dei("R1", "Remove attribute")},
       .registeredDependants = {{"L", 0}, {"R1", 0}, {"R2", 0}},
       .removed = {"R1", "R2", "R3"}},
      {.name = "long chain: propagation and removal order without recursion",
       .run =
           [](TItemWorld& w) {
             for (int i = 0; i < ChainLength(); ++i) {
               w.Add(ChainName(i), i == 0 ? std::vector<std::string>{} : std::vector{ChainName(i - 1)}, i == 0 ? 1 : 0);
               w.Item(ChainName(i))->Value();
             }
             w.Item(ChainName(0))->MutableTypedSettings().Offset = 2;
             for (int i = 0; i < ChainLength(); ++i) w.Item(ChainName(i))->Value();
           },
       .computeCounts = {{ChainName(0), 2}, {ChainName(ChainLength() - 1), 2}},
       .values = {{ChainName(ChainLength() - 1), 2}},
       .deiLines = ChainDeiLines(),
       .removalOrders = {{ChainName(0), ChainRemovalOrder()}}},
  };
  for (const TScenario& s : scenarios) {
    RunOnSmallStack([&] {
      TItemWorld world;
      std::vector<std::string> dei;
      for (std::string& line : AttrLogLines("DEI ", [&] { s.run(world); }))
        if (line.rfind("DEI TABLE ", 0) != 0) dei.push_back(std::move(line));
      Check(s, world, dei);
    });
  }
}

// An item that a change reaches while it computes finishes, is dropped with its readers and
// computes again, whether it was partially initialized (and so registered) or not.
TEST(TableItemInitialization, ADependencyThatAppearsDuringTheComputationComputesItAgain) {
  for (const bool partial : {false, true}) {
    TItemWorld world;
    TTestItem* x = world.Add("X", {"H"}, 1);
    if (partial) {
      Quietly([&] { x->Value(); });
      x->ClearOutput();
    }
    x->FDuringCompute = [&world](TTestItem&) {
      if (!world.Item("H")) world.Add("H", {}, 5);
    };
    int64_t value = 0;
    const auto dei = AttrLogLines("DEI ", [&] { value = x->Value(); });
    EXPECT_EQ(value, 6) << partial;
    EXPECT_EQ(dei, std::vector<std::string>{Dei("X", BecameAvailable("H"))}) << partial;
    EXPECT_EQ(world.ComputeCounts["X"], partial ? 3 : 2) << partial;
    EXPECT_EQ(world.ComputeCounts["H"], 1) << partial;
    EXPECT_TRUE(x->FFatalErrors.empty()) << partial;
  }
}

// A dependency changed after it was read: the stored state must not pair the old output with the
// input hash of the new one, so the reader computes again and stays registered.
TEST(TableItemInitialization, ADependencyChangedDuringTheComputationComputesItAgain) {
  TItemWorld world;
  world.Add("D", {}, 1);
  TTestItem* x = world.Add("X", {"D"}, 10);
  bool changed = false;
  x->FDuringCompute = [&](TTestItem&) {
    if (changed) return;
    changed = true;
    world.Item("D")->MutableTypedSettings().Offset = 7;
  };
  int64_t value = 0;
  const auto dei = AttrLogLines("DEI ", [&] { value = x->Value(); });
  EXPECT_EQ(value, 17);
  EXPECT_EQ(dei, (std::vector<std::string>{Dei("D", "Edit settings"), Dei("X", "DeInitialized T.D")}));
  EXPECT_EQ(world.ComputeCounts["X"], 2);
  world.Item("D")->MutableTypedSettings().Offset = 1;
  EXPECT_FALSE(x->Initialized());
  EXPECT_EQ(x->Value(), 11);
}

TEST(TableItemInitialization, AComputationThatNeverSettlesIsABrokenInvariant) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {});
  x->FDuringCompute = [](TTestItem& item) { item.DeInitialize("again"); };
  EXPECT_THAT(lu_test::AssertionLine([&] { x->EnsureInitialized(); }),
              HasSubstr("Assertion failed: round < MaxInitializeRounds."));
  EXPECT_EQ(world.ComputeCounts["X"], 10);
}

// A partially initialized item that computes instead of loading must arrive at its stored output
// hash; a cancel or a failing dependency is no broken invariant, another output from the same
// inputs is.
TEST(TableItemInitialization, PartialItemComputedAgain) {
  struct TRow {
    const char* name;
    std::function<void(TItemWorld&)> breakIt;
    bool cancel;
    TErrors errors;
    const char* assertion;
  };
  const std::vector<TRow> rows = {
      {"canceled", [](TItemWorld& w) { w.Item("X")->FCheckCancel = true; }, true, {"T.X => Scan canceled."}, nullptr},
      {"failing dependency",
       [](TItemWorld& w) {
         w.Item("D")->ClearOutput();
         w.Item("D")->FThrow = "gone";
       },
       false,
       {"T.D => gone."},
       nullptr},
      {"other output from the same inputs",
       [](TItemWorld& w) { w.Item("X")->FNoise = 5; },
       false,
       {},
       "Assertion failed: initialOutputHash.empty() || initialOutputHash == OutputHash()."},
  };
  for (const TRow& row : rows) {
    TItemWorld world;
    world.Add("D", {}, 1);
    TTestItem* x = world.Add("X", {"D"}, 10);
    x->Value();
    x->ClearOutput();
    ASSERT_TRUE(x->PartiallyInitialized());
    row.breakIt(world);
    SetCancelFlag(row.cancel);
    if (row.assertion) {
      EXPECT_THAT(lu_test::AssertionLine([&] { x->EnsureInitialized(); }), HasSubstr(row.assertion)) << row.name;
    } else {
      Quietly([&] { EXPECT_NO_THROW(x->EnsureInitialized()) << row.name; });
      EXPECT_EQ(x->FFatalErrors, row.errors) << row.name;
    }
    SetCancelFlag(false);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
