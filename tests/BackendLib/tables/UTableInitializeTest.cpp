/*
 * Follows a table through initializing, de-initializing and failing, and checks the hashes, links,
 * log lines and reload options that each step leaves behind. The fixture links two tables: filling
 * Orders registers a dependency on Amount, an attribute of Customers. Initialize compares stored
 * hashes with the current settings and inputs and tells the fill step whether to load again or
 * keep the records, which the test table notes in its Options. DeInitialize takes a depth that
 * decides what is kept for the next run, and it passes the change on to dependent tables. Other
 * tests cover name clashes, global tables, errors and cancelling.
 */
#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "service/UProgressIndicator.h"
#include "storage/streams/UHashStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace lu_test::uids;
using lu_test::AssertionLine;
using lu_test::ErrorText;
using lu_test::TableSetFixture;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
using testing::ElementsAre;
using testing::HasSubstr;

// Hashes exactly the bytes given, including zero bytes, as the length comes from the string's size
// and not from a terminator.
THash128 HashOf(const std::string& bytes) { return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size())); }

// Orders (3 records) reads the attribute Amount of Customers, which is computed already.
class TableInitialization : public TableSetFixture {
 protected:
  TTestTable* Customers = nullptr;
  TTestTable* Orders = nullptr;
  TTableItem* Amount = nullptr;
  // All sixteen bytes differ, so swapped words or a wrong byte order would change the expected
  // input hash.
  const THash128 AmountHash{0x1122334455667788ULL, 0x99AABBCCDDEEFF00ULL};

  void SetUp() override {
    TableSetFixture::SetUp();
    Customers = AddTestTable("Customers", T1);
    Orders = AddTestTable("Orders", T2, 3);
    Amount = AddItem(Customers, "Amount", A);
    // Gives Amount a known output hash without computing it, which makes the input hash of Orders
    // predictable.
    lu_test::SetPartiallyInitialized(*Amount, AmountHash);
    // The dependency is registered inside the fill step because the callback is accepted only
    // while the table is initializing.
    Orders->Fill = [this](TTestTable& table, TReloadOption) { table.RegisterDependencyCallback()(A); };
  }

  std::vector<std::string> InitializeLines(TTable& table) {
    return AttrLines([&] { table.Initialize(); });
  }
};

TEST_F(TableInitialization, StoresHashesAndLinksItsDependencies) {
  EXPECT_THAT(InitializeLines(*Orders),
              ElementsAre("Attr: INI TABLE Orders", "Attr: DONE INI TABLE Orders recordcount:3"));
  EXPECT_TRUE(Orders->Initialized());
  // With no earlier state to compare with, the first run has to load.
  EXPECT_EQ(Orders->Options, std::vector<TReloadOption>{roForce});
  // The first word follows the record count of the test table: 3 here, 2 for the table "Fresh"
  // further down.
  EXPECT_EQ(Orders->FOutputHash, (THash128{3, 1}));
  EXPECT_EQ(Orders->CalcOutputHash(), (THash128{3, 1}));
  EXPECT_EQ(Orders->FDependencies, std::set<TUID>{A});
  // The input hash is over the 16 bytes of each dependency's output hash, low word first.
  EXPECT_EQ(Orders->InputHash(),
            HashOf(std::string("\x88\x77\x66\x55\x44\x33\x22\x11\x00\xFF\xEE\xDD\xCC\xBB\xAA\x99", 16)));
  // The link is kept on both sides: the table knows what it reads, and the attribute knows which
  // tables to de-initialize when it changes.
  EXPECT_EQ(Amount->FDependentTables.count(T2), 1u);
  EXPECT_EQ(Orders->FSettingsText,
            R"({"LumoraVersionInfo":{},"FUID":"00000000000000200000000000000002","$type":"TestTable","Name":"Orders",)"
            R"("MayBeGlobal":"False","DispreferForPropagation":"False"})");
  // The stored hash matches one calculated afresh, which is how a later run recognizes unchanged
  // settings.
  EXPECT_EQ(Orders->FSettingsHash, Orders->CalcSettingsHash());

  EXPECT_TRUE(InitializeLines(*Orders).empty()) << "an initialized table does nothing";
  EXPECT_EQ(Orders->Options.size(), 1u);
}

TEST_F(TableInitialization, WithoutDependenciesTheInputHashIsThatOfNoBytes) {
  Customers->Initialize();
  EXPECT_EQ(Customers->InputHash(), HashOf(""));
  // A table without dependencies still has a real input hash, distinct from the all-zero value
  // that stands for no hash.
  EXPECT_FALSE(Customers->InputHash() == THash128());
}

TEST_F(TableInitialization, UnchangedSettingsAndInputsReuseTheRecords) {
  Orders->Initialize();
  // This depth keeps hashes and records, so the next run finds everything unchanged and passes
  // roNone.
  Orders->DeInitialize(doAttributes, "test");
  Orders->Initialize();
  EXPECT_EQ(Orders->Options, (std::vector<TReloadOption>{roForce, roNone}));
  // This depth clears the settings hash, so the comparison in the next run must fail even though
  // nothing else changed.
  Orders->DeInitialize(doRefreshData, "test");
  Orders->Initialize();
  EXPECT_EQ(Orders->Options.back(), roForce) << "a cleared settings hash forces a reload";
  Orders->DeInitialize(doAttributes, "test");
  // The name is part of the settings text, so a rename alone is enough to force a reload.
  Orders->SetName("Sales");
  Orders->Initialize();
  EXPECT_EQ(Orders->Options.back(), roForce) << "other settings";
}

// A table that must load afresh every time keeps no hashes: its settings hash stands in as a placeholder
// that no stored hash equals, so every initialization reloads.
struct TFreshTable : TTestTable {
  using TTestTable::TTestTable;

 protected:
  bool UsesStoredHashes() const override { return false; }
};

TEST_F(TableInitialization, ATableWithoutHashesAlwaysReloads) {
  auto* fresh = static_cast<TFreshTable*>(DataSet.AddTableWithoutNode(std::make_unique<TFreshTable>("Fresh", T3, 2), true));
  fresh->Fill = [](TTestTable& table, TReloadOption) { table.RegisterDependencyCallback()(A); };
  EXPECT_THAT(InitializeLines(*fresh), ElementsAre("Attr: INI TABLE Fresh", "Attr: DONE INI TABLE Fresh recordcount:2"));
  EXPECT_EQ(fresh->FOutputHash, (THash128{2, 1}));
  // The settings and input hashes stay zero, while the output hash above is still set for those
  // that depend on this table.
  EXPECT_EQ(fresh->FSettingsHash, THash128());
  EXPECT_EQ(fresh->FInputHash, THash128());
  EXPECT_EQ(fresh->FSettingsText, "");
  EXPECT_EQ(Amount->FDependentTables.count(T3), 1u) << "its dependencies are still linked";
  fresh->DeInitialize(doAttributes, "test");
  fresh->Initialize();
  // The same steps gave roForce and then roNone for Orders; without stored hashes the second run
  // loads again.
  EXPECT_EQ(fresh->Options, (std::vector<TReloadOption>{roForce, roForce}));
}

TEST_F(TableInitialization, AChangedDependencyCascades) {
  TTestTable* report = AddTestTable("Report", T3);
  Orders->Initialize();
  report->Initialize();
  // The link from Orders to Report is made by hand, since Report does not register a dependency of
  // its own here.
  Orders->FDependentTables.push_back({T3, ""});
  TTableItem* total = AddItem(Orders, "Total", B);
  // Total is given hashes so that there is a state to lose when its table is de-initialized.
  lu_test::SetPartiallyInitialized(*total, {4, 4});
  const auto lines = AttrLines([&] { Amount->DeInitialize("edited"); });
  // The order is the path of the cascade: the edited attribute, the table that reads it, that
  // table's own attributes, and then the tables that depend on it.
  EXPECT_THAT(lines, ElementsAre("Attr: DEI Customers.Amount reason:\tedited",
                                 "Attr: DEI TABLE Orders reason: Customers.Amount",
                                 "Attr: DEI Orders.Total reason:\tdeinit all in this table",
                                 "Attr: DEI TABLE Report reason: Because Orders deinitialized"));
  EXPECT_FALSE(Orders->Initialized());
  EXPECT_FALSE(report->Initialized());
  EXPECT_FALSE(total->PartiallyInitialized());
}

TEST_F(TableInitialization, DeInitializingAnUninitializedTable) {
  Orders->FSettingsHash = {5, 5};
  // Nothing is logged because the table was not initialized, yet a refresh still has to drop the
  // stored hash, or the next run could reuse old records.
  EXPECT_TRUE(AttrLines([&] { Orders->DeInitialize(doRefreshData, "refresh"); }).empty());
  EXPECT_EQ(Orders->FSettingsHash, THash128());
  Orders->FSettingsHash = {5, 5};
  Orders->DeInitialize(doAttributes, "plain");
  // The lighter depth leaves the hash alone, so stored records can still be recognized later.
  EXPECT_EQ(Orders->FSettingsHash, (THash128{5, 5}));
}

TEST_F(TableInitialization, ClearingTheStateDeInitializes) {
  Orders->Initialize();
  // Goes further than a plain de-initialize with doAttributes: the input hash and the settings
  // text are dropped too.
  const auto lines = AttrLines([&] { Orders->ClearInitializationState(); });
  EXPECT_THAT(lines, ElementsAre("Attr: DEI TABLE Orders reason: Clear Initialization State"));
  EXPECT_EQ(Orders->FInputHash, THash128());
  EXPECT_TRUE(Orders->FSettingsText.empty());
  EXPECT_FALSE(Orders->Initialized());
}

TEST_F(TableInitialization, RefusedBeforeTheApplicationIsOpen) {
  App.Opened = false;
  EXPECT_THAT(AssertionLine([&] { Orders->Initialize(); }), HasSubstr("Application()->Opened"));
  // The refusal comes before the table enters its initializing state, so no half-begun run is left
  // behind.
  EXPECT_FALSE(Orders->Initializing());
  // A table that was not added to the data set meets the same assertion.
  TTestTable loose("Loose", T3);
  EXPECT_THAT(AssertionLine([&] { loose.Initialize(); }), HasSubstr("Application()->Opened"));
}

TEST_F(TableInitialization, DependenciesAreOnlyTakenWhileInitializing) {
  // Getting the callback outside a run is allowed; calling it is what fails.
  const TDependencyCallback callback = Orders->RegisterDependencyCallback();
  EXPECT_THAT(AssertionLine([&] { callback(A); }), HasSubstr("Initializing()"));
}

// An item that holds no hashes is computed when the table reads its output hash, so the table
// never links an item it could not de-initialize later.
TEST_F(TableInitialization, ADependencyWithoutHashesIsComputedWhenTheTableReadsIt) {
  // Takes back the state that SetUp gave to Amount, so that neither data nor a hash is there when
  // Orders reads it.
  Amount->FInitializationState.SetHasData(false);
  Amount->FInitializationState.SetOutputHash(THash128());
  Orders->Initialize();
  EXPECT_TRUE(Orders->Initialized());
  EXPECT_NE(Amount->OutputHash(), THash128());
}

TEST_F(TableInitialization, DuplicateNamesOfVisibleAttributesAreResolved) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, AttributeAvailability>> attributes;
    std::vector<std::string> expected;
  };
  // Names are settled from first to last. For the second "Cost12" the digits are dropped and
  // counting starts at 2: "Cost2" is taken, so it becomes "Cost3". The second empty name becomes
  // "A2", so the attribute that really was called "A2" comes too late and becomes "A3".
  const Case cases[] = {
      {"three alike",
       {{"Amount", aaPublic}, {"Amount", aaPublic}, {"Amount", aaPrivate}},
       {"Amount", "Amount2", "Amount3"}},
      {"digits dropped",
       {{"Cost2", aaPublic}, {"Cost12", aaPublic}, {"Cost12", aaPublic}},
       {"Cost2", "Cost12", "Cost3"}},
      {"empty name", {{"", aaPublic}, {"", aaPublic}, {"A2", aaPublic}}, {"", "A2", "A3"}},
      {"hidden neither renamed nor reserving",
       {{"Amount", aaHidden}, {"Amount", aaPublic}, {"Amount", aaHidden}},
       {"Amount", "Amount", "Amount"}},
  };
  for (const Case& c : cases) {
    TTestTable table("T", T3);
    for (const auto& [name, availability] : c.attributes) {
      auto item = std::make_unique<TTestItem>(name);
      item->FAvailability = availability;
      // Items go straight into the array, with their availability already set, because hidden ones
      // are passed over when names are resolved.
      table.FAttributeArray.push_back(std::move(item));
    }
    table.ResolveDuplicateNames();
    std::vector<std::string> names;
    for (const TTableItem* a : table.GetAttributes()) names.push_back(a->Name());
    EXPECT_EQ(names, c.expected) << c.name;
  }
}

TEST_F(TableInitialization, ResolvingNamesMarksClashingDisplayNames) {
  TTestTable table("T", T3);
  for (const char* name : {"Sum", "Total", "Other"}) {
    auto item = std::make_unique<TTestItem>(name);
    // Two attributes with different names share the display name "Amount", and both are marked,
    // not just the later one.
    item->FDisplayName = std::string(name) == "Other" ? "Other" : "Amount";
    table.FAttributeArray.push_back(std::move(item));
  }
  table.ResolveDuplicateNames();
  std::vector<bool> marked;
  for (const TTableItem* a : table.GetAttributes()) marked.push_back(a->FDisplayNameNotUnique);
  EXPECT_EQ(marked, (std::vector<bool>{true, true, false}));
}

TEST_F(TableInitialization, AGlobalTableWithoutOneRecordIsReported) {
  TTestTable* settings = AddTestTable("Settings", TUID(0x40, 4), 2);
  // The table has two records, but a global table must have exactly one. The breach is logged as
  // an error and does not stop the initialization.
  settings->FMayBeGlobal = true;
  settings->Initialize();
  EXPECT_TRUE(settings->Initialized()) << "still usable";
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Error: Settings: Global table DataCount != 1: Settings: 2."));
}

TEST_F(TableInitialization, TheApplicationsGlobalTableHasOneRecord) {
  TTable* globals = DataSet.GetGlobalTable();
  globals->Initialize();
  // The record comes with the table itself; the test neither fills it nor sets a count.
  EXPECT_EQ(globals->DataCount(), 1);
  EXPECT_EQ(globals->RecordRange(), std::make_pair(0, 1));
  EXPECT_EQ(globals->FOutputHash, THash128(1, 1));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre()) << "a global table of one record is no error";
}

// Named ways in which filling a table fails; each leaves a table that raises the same error on every
// later Initialize until it is de-initialized.
TEST_F(TableInitialization, AFailedInitializationIsRaisedAgainUntilDeInitialize) {
  struct Case {
    const char* name;
    std::function<void(TTestTable&)> fill;
    // Left empty where the full message is not compared; the check further down then looks for one
    // message with the usual beginning.
    std::vector<std::string> log;
  };
  // In the last case the fill step calls Initialize on the table that is just being initialized.
  // This is detected and reported instead of running into endless recursion.
  const Case cases[] = {
      {"error",
       [](TTestTable&) { throw lu::exception("boom"); },
       {"Error: Orders: Error initializing table 'Orders': boom"}},
      {"broken invariant", [](TTestTable&) { LU_ASSERT_MSG(false, "inner"); }, {}},
      {"defined through itself",
       [](TTestTable& t) { t.Initialize(); },
       {"Error: Orders: Table defined recursively: Orders."}},
  };
  for (const Case& c : cases) {
    Orders->Fill = [&](TTestTable& t, TReloadOption) { c.fill(t); };
    Orders->Options.clear();
    testing::internal::CaptureStderr();
    const std::string first = ErrorText<TableInitializationError>([&] { Orders->Initialize(); });
    // The second call raises the kept error without running the fill step again, which the single
    // entry in Options shows.
    const std::string again = ErrorText<TableInitializationError>([&] { Orders->Initialize(); });
    testing::internal::GetCapturedStderr();
    // The exception names just the table; the cause, such as "boom", goes to the log.
    EXPECT_EQ(first, "Failed to initialize table: Orders") << c.name;
    EXPECT_EQ(again, first) << c.name;
    EXPECT_FALSE(Orders->Initialized()) << c.name;
    EXPECT_EQ(Orders->Options.size(), 1u) << c.name << ": the records are not filled again";
    EXPECT_EQ(Orders->FInputHash, THash128()) << c.name << ": a failed state is never taken again";
    const auto log = TakeCollectedLogMessages();
    if (!c.log.empty()) {
      EXPECT_EQ(log, c.log) << c.name;
    } else {
      ASSERT_EQ(log.size(), 1u) << c.name;
      EXPECT_THAT(log[0], HasSubstr("Error initializing table 'Orders': ")) << c.name;
    }

    // The cause is removed first, so that the run after de-initializing can succeed.
    Orders->Fill = nullptr;
    const auto lines = AttrLines([&] { Orders->DeInitialize(doAttributes, "retry"); });
    EXPECT_THAT(lines, ElementsAre("Attr: DEI TABLE Orders reason: retry")) << c.name;
    Orders->Initialize();
    EXPECT_TRUE(Orders->Initialized()) << c.name;
    ASSERT_EQ(Orders->Options.size(), 2u) << c.name;
    EXPECT_EQ(Orders->Options.back(), roForce) << c.name << ": what the failure left is filled again";
    // Leaves Orders uninitialized for the next case. An initialized table does nothing on
    // Initialize, so the next fill step would not run and no error would be raised.
    Orders->DeInitialize(doAttributes, "next case");
  }
}

TEST_F(TableInitialization, ADeveloperSessionKeepsTheErrorsAndGoesOn) {
  // In such a session a failing fill step raises no exception: the message is kept in the table,
  // which counts as initialized, and the log stays empty.
  App.DeveloperSession = true;
  Orders->Fill = [](TTestTable&, TReloadOption) { throw lu::exception("boom"); };
  Orders->Initialize();
  EXPECT_TRUE(Orders->Initialized());
  EXPECT_EQ(Orders->FInitMessages, std::set<std::string>{"Error initializing table 'Orders': boom"});
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

TEST_F(TableInitialization, ACanceledInitializationIsDiscarded) {
  TProgressManager& manager = ProgressManager();
  {
    // The flag belongs to the progress manager, which other code shares, so it is changed under
    // the manager's lock.
    auto lock = manager.Lock();
    manager.CancelFlag = true;
  }
  TickCounter.fetch_add(1);
  // Stops the fill step from inside by throwing as soon as it sees the cancel request.
  Orders->Fill = [](TTestTable&, TReloadOption) { CheckCanceled(); };
  testing::internal::CaptureStderr();
  const std::string text = ErrorText<TableInitializationError>([&] { Orders->Initialize(); });
  const std::string output = testing::internal::GetCapturedStderr();
  {
    auto lock = manager.Lock();
    // Put back before the checks and the later DeInitialize, as the manager is not part of the
    // fixture and would carry the request into other tests.
    manager.CancelFlag = false;
  }
  TickCounter.fetch_add(1);
  EXPECT_EQ(text, "Failed to initialize table: Orders");
  EXPECT_TRUE(Orders->CancelledInitializing);
  // A cancelled run is noted on stderr but is not collected as an error of the table.
  EXPECT_THAT(output, HasSubstr("Log: Error in canceled table init: Orders: Scan canceled"));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre()) << "no error of the table";
  // With doAttributes a finished table keeps its settings hash. After a cancelled run the same
  // depth clears it, so half-filled records cannot be taken for complete ones.
  Orders->DeInitialize(doAttributes, "De Initialize Canceled Attributes");
  EXPECT_FALSE(Orders->CancelledInitializing);
  EXPECT_EQ(Orders->FSettingsHash, THash128()) << "nothing of the canceled state is kept";
  EXPECT_TRUE(Orders->FSettingsText.empty());
}

}  // namespace
