/*
 * Exercises table items inside small worlds that each test builds afresh: naming, error text,
 * UIDs, temporary uses, initialization, dependencies and XML storage. A world owns a table, and
 * Add puts an item there under a UID derived from its name; the raw pointer returned stays owned
 * by the table. Control mostly runs through EnsureInitialized or Initialize, which calls the
 * item's FDuringCompute hook, where a test misbehaves on purpose or looks up other items. Results
 * are then read from the item's fields, from assertion texts or from captured log lines. Several
 * tests run a table of rows through one loop and build a new world per row, so no state passes
 * between rows.
 */
#include "tableitems/UTableItem.h"

#include "UAssert.h"
#include "controls/UFilterListBox.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "storage/UInitializeError.h"
#include "tableitems/UScopedTableItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionLine;
using lu_test::AttrLogLines;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using lu_test::tableitems::TTestTable;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

using TErrors = std::set<std::string>;

// Error text can only be read once an item is initialized, while IsValid also answers before that.
// An item without errors still returns the text "Error", so the text alone does not tell whether
// something failed.
TEST(TableItem, ErrorTextAndValidity) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {});
  EXPECT_TRUE(x->IsValid());
  EXPECT_FALSE(x->Initialized());
  EXPECT_THAT(AssertionLine([&] { x->GetErrorText(); }), EndsWith("Assertion failed: Initialized()."));
  x->EnsureInitialized();
  EXPECT_EQ(x->GetErrorText(), "Error");
  EXPECT_TRUE(x->IsValid());

  TTestItem* y = world.Add("Y", {}, 0, taUserFilter);
  // The messages go in as "b." and "a", but errors sit in a sorted set and get a closing period,
  // so the joined text is "a., b." whatever the order of the calls.
  y->FDuringCompute = [](TTestItem& item) {
    item.AddFatalError("b.");
    item.AddFatalError("a");
  };
  y->EnsureInitialized();
  EXPECT_EQ(y->GetErrorText(), "a., b.");
  EXPECT_FALSE(y->IsValid());
  EXPECT_TRUE(y->HasFatalErrors());
  EXPECT_EQ(y->ErrorText(), (TErrors{"a.", "b."}));
}

// Trailing periods collapse into one: "x..." and "x" are both recorded as "x.", and an empty
// message becomes ".". A permanent item puts its origin "T.X => " in front, unless the message
// already names one, as "T.E => boom" does. Temporary items record the bare message.
TEST(TableItem, AddFatalErrorEndsInOnePeriodAndNamesTheOrigin) {
  const struct {
    const char* message;
    bool temporary;
    const char* recorded;
    const char* logged;  // after "Error: " and the item's log name; none for temporary items
  } rows[] = {
      {"x", false, "T.X => x.", "x."}, {"x...", false, "T.X => x.", "x."},
      {"", false, "T.X => .", "."},    {"T.E => boom", false, "T.E => boom.", "T.E => boom."},
      {"y..", true, "y.", nullptr},    {"", true, ".", nullptr},
  };
  for (const auto& row : rows) {
    TItemWorld world;
    TTestItem* x = world.Add("X", {}, 0, row.temporary ? taUserFilter : taNone);
    // Drops whatever was collected while the world was set up, so that the second take below holds
    // only what AddFatalError logged.
    TakeCollectedLogMessages();
    testing::internal::CaptureStderr();
    x->AddFatalError(row.message);
    testing::internal::GetCapturedStderr();
    // The set is compared as a whole, so a message recorded twice in different forms would fail
    // here as well.
    EXPECT_EQ(x->FFatalErrors, TErrors{row.recorded}) << row.message;
    const std::vector<std::string> logged = TakeCollectedLogMessages();
    if (row.logged) {
      EXPECT_THAT(logged, ElementsAre("Error: " + x->LogName() + ": " + row.logged)) << row.message;
    } else {
      EXPECT_TRUE(logged.empty()) << row.message;
    }
  }
}

TEST(TableItem, Names) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {});
  EXPECT_EQ(x->LogName(), "T.X(" + NameUID("X").ToString() + ")");
  EXPECT_EQ(x->ListName(), "X");
  // Of the availabilities tried here, only aaHidden changes the list name; aaPrivate leaves it as
  // it was.
  x->FAvailability = aaPrivate;
  EXPECT_EQ(x->ListName(), "X");
  x->FAvailability = aaHidden;
  EXPECT_EQ(x->ListName(), "HIDDEN:X");
  EXPECT_EQ(x->NameWithoutPath(), "X");
  EXPECT_EQ(x->FullDisplayName(), "X");
  EXPECT_EQ(x->TypeName(), "TTestItem");
  // SetName turns text into a usable name: each space and the period become an underscore, the
  // leading digit gets an "A" in front, and the question mark stays. Runs are not merged, so the
  // two spaces give two underscores.
  x->SetName("1 a  b?.c");
  EXPECT_EQ(x->Name(), "A1_a__b?_c");
}

// An item that stands for another one, as a join item stands for its original.
class TStandInItem : public TTestItem {
 public:
  using TTestItem::TTestItem;
  // Ignores both arguments and hands back the pointer the test has set, which is null until then.
  TTableItem* ResolveForTable(TBaseOptions, const TTable*) override { return FOriginal; }
  // Not owned. The item pointed to belongs to the table and has to outlive its use here.
  TTableItem* FOriginal = nullptr;
};

// A linked name follows the display name; the name of a control, or of what stands for one, ends in
// "Filter".
TEST(TableItem, LinkedNamesFollowTheDisplayName) {
  TItemWorld world;
  TTestItem* plain = world.Add("X", {});
  plain->FDisplayName = "Net";
  // While FLinkedName is set, the argument is disregarded and the name is derived from the display
  // name, here "Net".
  plain->SetUniqueName("ignored");
  EXPECT_EQ(plain->Name(), "Net");

  auto listBox = std::make_unique<TFilterListBox>(nullptr);
  listBox->SetUID(NameUID("Region"));
  listBox->SetName("L");
  listBox->FDisplayName = "Region";
  // The table takes ownership, so the list box is filled in beforehand and reached only through
  // the returned pointer afterwards.
  TTableItem* control = world.Table->AddAttribute(std::move(listBox), false, false);
  control->SetUniqueName("ignored");
  EXPECT_EQ(control->Name(), "RegionFilter");

  auto standIn = std::make_unique<TStandInItem>(nullptr, std::make_unique<TTestItem::TSettings>());
  standIn->SetUID(NameUID("Area"));
  standIn->SetName("S");
  standIn->FDisplayName = "Area";
  standIn->FOriginal = control;
  TTableItem* area = world.Table->AddAttribute(std::move(standIn), false, false);
  area->SetUniqueName("ignored");
  EXPECT_EQ(area->Name(), "AreaFilter");

  // Without the link the requested name counts, but it must be unique in the table. The plain item
  // above already holds "Net", so this one becomes "Net2".
  area->FLinkedName = false;
  area->SetUniqueName("Net");
  EXPECT_EQ(area->Name(), "Net2");
}

// The flags are separate answers rather than one scale. A render object is kept nowhere and is
// still a cacheable temporary, while a table join may be kept in none of the three places and yet
// does not report SaveNowhere.
TEST(TableItem, WhereATemporaryItemMayBeKept) {
  const struct {
    TTmpAttributeUse use;
    bool application, disk, memory, nowhere, cacheable;
  } rows[] = {
      {taNone, true, true, true, false, false},
      {taColorFilter, false, true, true, false, true},
      {taUniqueValuesUnique, false, true, true, false, true},
      {taBarBinning, false, false, true, false, true},
      {taMineProcess, false, false, true, false, true},
      {taRenderObject, false, false, false, true, true},
      {taJoinFilter, false, false, false, true, false},
      {taUniqueValueFrequenciesScoped, false, false, false, true, false},
      {taTableJoin, false, false, false, false, false},
      {taSortAction, false, false, false, false, false},
  };
  for (const auto& row : rows) {
    TItemWorld world;
    TTestItem* x = world.Add("X", {}, 0, row.use);
    // The name table has one entry ahead of the use with value 0, hence the shift by one. The name
    // only serves to label a failing row.
    const std::string name(enums::NameTable<TTmpAttributeUseDef>[static_cast<size_t>(row.use) + 1]);
    EXPECT_EQ(x->SaveInApplication(), row.application) << name;
    EXPECT_EQ(x->SaveInDiskCache(), row.disk) << name;
    EXPECT_EQ(x->SaveInMemoryCache(), row.memory) << name;
    EXPECT_EQ(x->SaveNowhere(), row.nowhere) << name;
    EXPECT_EQ(x->IsCacheableTemporary(), row.cacheable) << name;
  }
  // Pins the number of uses, so adding or removing one fails here and draws attention to the rows
  // above.
  EXPECT_EQ(TTmpAttributeUse::Count, 61);
}

// A test item whose values are counted by its settings' offset, and whose pictures are counted.
class TCountingItem : public TTestItem {
 public:
  using TTestItem::TTestItem;
  int32_t FUniqueValues = 0;
  int32_t FPictureCalls = 0;
  // Returns the field directly, so a test can choose the number of values without computing the
  // item.
  int32_t UniqueValueCount() const override { return FUniqueValues; }
  // Counts the call and then lets the base class do the work, so the picture count is still filled
  // in and caching can be observed.
  void CalcPictureCount() override {
    ++FPictureCalls;
    TTestItem::CalcPictureCount();
  }
};

// The argument of IsUsableFor acts as a minimum number of unique values: with none, 0 passes and 1
// does not; with 3, 1 passes. A hidden item is refused even for 0.
TEST(TableItem, ValuesAndPictures) {
  TCountingItem item(nullptr);
  EXPECT_TRUE(item.IsUsableFor(0));
  EXPECT_FALSE(item.IsUsableFor(1));
  item.FUniqueValues = 3;
  EXPECT_TRUE(item.IsUsableFor(1));
  item.FAvailability = aaHidden;
  EXPECT_FALSE(item.IsUsableFor(0));
  EXPECT_TRUE(item.IsRestValue(RestValueIndex));
  EXPECT_FALSE(item.IsRestValue(-1));

  // The first call computes the picture count and the second reuses it, which is why the counter
  // stays at 1.
  EXPECT_FALSE(item.HasPictures());
  EXPECT_FALSE(item.HasPictures());
  EXPECT_EQ(item.FPictureCalls, 1);
  // A count of -1 means not computed yet, so the next question computes it again and the counter
  // goes to 2.
  item.FPictureCount = -1;
  item.HasPictures();
  EXPECT_EQ(item.FPictureCalls, 2);
}

// Assign takes over names, availability and the custom error value, and drops the computed state
// of the target. With false the target ends up with an empty UID instead of keeping its old one,
// so the caller has to supply one.
TEST(TableItem, AssignDeInitializesAndCopiesTheUIDWhenAsked) {
  TItemWorld world;
  TTestItem* source = world.Add("S", {});
  source->FDisplayName = "Shown";
  source->FAvailability = aaPrivate;
  source->FCustomErrorValue = "n/a";
  TTestItem* target = world.Add("X", {});
  target->EnsureInitialized();
  const auto dei = AttrLogLines("DEI ", [&] { target->Assign(*source, false); });
  EXPECT_EQ(dei, std::vector<std::string>{"DEI T.X reason:\tTTableItem::Assign"});
  EXPECT_TRUE(target->FUID.empty());
  EXPECT_EQ(target->Name(), "S");
  EXPECT_EQ(target->DisplayName(), "Shown");
  EXPECT_EQ(target->Availability(), aaPrivate);
  EXPECT_EQ(target->FCustomErrorValue, "n/a");
  target->Assign(*source, true);
  EXPECT_EQ(target->FUID, NameUID("S"));
  // After the second Assign two items in the table carry the UID of S. The target gets back the
  // UID it was added under before the world is torn down.
  target->FUID = NameUID("X");
}

TEST(TableItem, DisplayNameChangeDeInitializes) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {});
  x->EnsureInitialized();
  // Setting the name it already has is no change and keeps the computed state; only the different
  // name below discards it.
  x->SetDisplayName("X");
  EXPECT_TRUE(x->Initialized());
  const auto dei = AttrLogLines("DEI ", [&] { x->SetDisplayName("Shown"); });
  EXPECT_EQ(dei, std::vector<std::string>{"DEI T.X reason:\tChange display name"});
  EXPECT_FALSE(x->Initialized());
}

TEST(TableItem, SetUID) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {});
  EXPECT_THAT(AssertionLine([&] { x->SetUID(TUID()); }), EndsWith("Assertion failed: !v.empty()."));
  // An item that its table finds under the current UID cannot be given another one, since the
  // table would go on looking it up under the old UID. The refused call leaves the UID as it was.
  EXPECT_THAT(AssertionLine([&] { x->SetUID(NameUID("Y")); }),
              HasSubstr("Table()->GetAttributeByUIDNoCreate(FUID) != this"));
  EXPECT_EQ(x->UID(), NameUID("X"));
  // Constructed with the table but not added to it, so the table does not find it and its UID may
  // change repeatedly. The owner UID in the display settings has to follow each change.
  TTestItem loose(world.Table);
  loose.SetUID(NameUID("L"));
  loose.SetUID(NameUID("M"));
  EXPECT_EQ(loose.FDisplaySettings.OwnerUID, NameUID("M"));

  // A real UID changes only where an application can drop what refers to it; the temporary one is free.
  lu_test::tableitems::TTestTable bare;
  // This table belongs to no data set and so has no application. Going from the temporary UID to
  // "O" passes, while going from "O" to "P" needs an application and asserts.
  TTestItem outside(&bare);
  outside.SetUID(TUID::TempId());
  outside.SetUID(NameUID("O"));
  EXPECT_THAT(AssertionLine([&] { outside.SetUID(NameUID("P")); }),
              EndsWith("Assertion failed: Table()->MultiDataSet && Table()->MultiDataSet->Application()."));
}

// An item without settings of its own.
class TBareItem : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;
  // Cleared by a test that needs an item which breaks the rule that InitializeImpl must set the
  // computed display settings.
  bool FComputesDisplaySettings = true;

  std::string TypeName() const override { return "TBareItem"; }

 protected:
  void InitializeImpl() override {
    if (FComputesDisplaySettings) SetComputedDisplaySettings(TDisplaySettings());
  }
};

// Fills in UID, name and display name before the table takes ownership, because initialization
// rejects items without names. The returned pointer is not owning.
TTableItem* AddBare(TItemWorld& world, bool computesDisplaySettings) {
  auto item = std::make_unique<TBareItem>(nullptr);
  item->SetUID(NameUID("Bare"));
  item->SetName("Bare");
  item->FDisplayName = "Bare";
  item->FComputesDisplaySettings = computesDisplaySettings;
  return world.Table->AddAttribute(std::move(item), false, false);
}

TEST(TableItem, SettingsAndOutputAreGuarded) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 3);
  EXPECT_THAT(AssertionLine([&] { x->Output(); }), EndsWith("Assertion failed: Initialized()."));
  // Output may be written only while the item is initializing, so this asserts before
  // initialization has begun.
  EXPECT_THAT(AssertionLine([&] { x->EditableOutput(); }),
              EndsWith("Assertion failed: FInitializationState.Initializing()."));
  // Value initializes the item on demand. That is what makes the plain Output call on the next
  // line legal, although the same call asserted above.
  EXPECT_EQ(x->Value(), 3);
  EXPECT_EQ(x->Output(), x->InitializedOutput());
  EXPECT_EQ(x->Dependencies(), std::set<TUID>{});

  // Asking for the settings to change de-initializes, even when nothing then changes.
  const auto dei = AttrLogLines("DEI ", [&] { x->MutableSettings(); });
  EXPECT_EQ(dei, std::vector<std::string>{"DEI T.X reason:\tEdit settings"});

  // The same request made during the computation is refused. The refusal does not escape from
  // EnsureInitialized but ends up as a fatal error of the item.
  x->FDuringCompute = [](TTestItem& item) { item.MutableSettings(); };
  Quietly([&] { x->EnsureInitialized(); });
  EXPECT_THAT(x->FFatalErrors,
              ElementsAre(HasSubstr("During initialization settings are immutable. Use Settings() instead.")));

  TTableItem* bare = AddBare(world, true);
  // TBareItem has no settings object, so asking for its settings asserts instead of returning a
  // null reference.
  EXPECT_THAT(AssertionLine([&] { bare->Settings(); }), EndsWith("Assertion failed: FSettings."));
}

TEST(TableItem, DeInitializeOfAGuardedItem) {
  TItemWorld world;
  {
    // The guard puts the item into the table for the length of this block and takes it out again
    // at the end, as the lookup after the block shows.
    const ScopedTableItem scoped(*world.Table, world.Make("X", {}, 0, taUserFilter));
    TTestItem* x = world.Item("X");
    // Before initialization there is nothing to discard, so the call passes even under the guard.
    // Once the item is initialized, the same call asserts.
    x->DeInitialize("never initialized");
    x->EnsureInitialized();
    EXPECT_THAT(AssertionLine([&] { x->DeInitialize("now"); }), EndsWith("Assertion failed: FAllowDeinitialize."));
  }
  EXPECT_EQ(world.Item("X"), nullptr);
}

TEST(TableItem, ClearOutputKeepsTheHashes) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 4);
  x->EnsureInitialized();
  const luhash_t hash = x->OutputHash();
  // Discards the values but keeps the hashes: the item is no longer initialized, only partially,
  // and its output hash can still be read. Value then has to compute again, which brings the count
  // to 2 with an unchanged hash.
  x->ClearOutput();
  EXPECT_FALSE(x->Initialized());
  EXPECT_TRUE(x->PartiallyInitialized());
  EXPECT_EQ(x->OutputHash(), hash);
  EXPECT_EQ(x->Value(), 4);
  EXPECT_EQ(world.ComputeCounts["X"], 2);
  EXPECT_EQ(x->OutputHash(), hash);
}

// Failed checks are program errors: they leave Initialize and the item not initialized.
TEST(TableItem, BrokenInvariantsEndTheInitialization) {
  // Each row builds an item that violates one precondition or rule and gives a part of the report
  // expected from Initialize.
  const struct {
    const char* name;
    std::function<TTableItem*(TItemWorld&)> make;
    std::string report;
  } rows[] = {
      {"initialized already",
       [](TItemWorld& w) {
         TTestItem* x = w.Add("X", {});
         x->EnsureInitialized();
         return x;
       },
       "Assertion failed: !Initialized()."},
      {"outside its table",
       [](TItemWorld& w) {
         auto* loose = new TTestItem(w.Table);
         loose->SetUID(NameUID("L"));
         loose->FName = loose->FDisplayName = "L";
         // The item knows its table but was not added to it, so the world holds it and frees it
         // later.
         w.Loose.reset(loose);
         return loose;
       },
       "Internal error: Table item detected outside of table."},
      {"no name",
       [](TItemWorld& w) {
         TTestItem* x = w.Add("X", {});
         x->FName.clear();
         return x;
       },
       "Table items must have a name (for debugging purposes)."},
      {"no display name",
       [](TItemWorld& w) {
         TTestItem* x = w.Add("X", {});
         x->FDisplayName.clear();
         return x;
       },
       "Table items must have a display name (for debugging purposes)."},
      {"no computed display settings", [](TItemWorld& w) { return AddBare(w, false); },
       "T.Bare(" + NameUID("Bare").ToString() +
           ")(TBareItem) does not  calculate its display settings in InitializeImpl()."},
      {"settings changed while computing",
       [](TItemWorld& w) {
         TTestItem* x = w.Add("X", {});
         // Writes through FSettings because MutableSettings would refuse by itself. The changed
         // offset, 9 instead of 0, is noticed by a separate check in Initialize.
         x->FDuringCompute = [](TTestItem& item) { static_cast<TTestItem::TSettings&>(*item.FSettings).Offset = 9; };
         return x;
       },
       "A table item should not change settings during initialization."},
      {"user text as dependency",
       [](TItemWorld& w) {
         TTestItem* x = w.Add("X", {});
         x->FDuringCompute = [](TTestItem& item) { item.RegisterDependency(TUID::UserTextId()); };
         return x;
       },
       "You are probably using a user expression instead of an internal one."},
      {"application not opened yet",
       [](TItemWorld& w) {
         TTestItem* x = w.Add("X", {});
         w.App.Opened = false;
         return x;
       },
       "Assertion failed: Table()->Application()->Opened."},
  };
  for (const auto& row : rows) {
    TItemWorld world;
    TTableItem* item = row.make(world);
    std::string report;
    // Initialize is called directly and the assertion failure leaves it, unlike the problems in
    // the next test, which turn into fatal errors of the item.
    Quietly([&] { report = lu_test::ErrorText<lu::AssertionFailure>([&] { item->Initialize(); }); });
    EXPECT_THAT(report, HasSubstr(row.report)) << row.name;
    // The initializing state must be undone on the way out, or the item would look busy from then
    // on.
    EXPECT_FALSE(item->Initializing()) << row.name;
    // The item in that row was properly initialized before the failing call, so it is exempt from
    // this check.
    if (std::string(row.name) != "initialized already") {
      EXPECT_FALSE(item->Initialized()) << row.name;
    }
  }
}

// An exception or a bad reference during the computation does not leave EnsureInitialized. It
// becomes a fatal error with its origin, and the raw value becomes ErrorValueIndex.
TEST(TableItem, ProblemsOfTheComputationAreFatalErrors) {
  const struct {
    const char* name;
    std::function<void(TTestItem&)> setUp;
    TErrors errors;
    std::set<TUID> dependencies;
  } rows[] = {
      {"exception", [](TTestItem& x) { x.FThrow = "boom"; }, {"T.X => boom."}, {}},
      {"unconverted old reference",
       [](TTestItem& x) {
         // The unconverted reference gives an error with an empty name and is not kept as a
         // dependency. The computation goes on, so D, registered after it, is still recorded.
         x.FDuringCompute = [](TTestItem& item) {
           item.RegisterDependency(TUID::UnconvertedOldId());
           item.RegisterDependency(NameUID("D"));
         };
       },
       {"T.X => Depends on attribute which does not exists: ''."},
       {NameUID("D")}},
  };
  for (const auto& row : rows) {
    TItemWorld world;
    // D has to exist, so that the unconverted reference is the only source of an error.
    world.Add("D", {});
    TTestItem* x = world.Add("X", {});
    row.setUp(*x);
    Quietly([&] { x->EnsureInitialized(); });
    EXPECT_EQ(x->FFatalErrors, row.errors) << row.name;
    EXPECT_EQ(x->RawValue(), ErrorValueIndex) << row.name;
    EXPECT_EQ(x->InitializationState().Dependencies(), row.dependencies) << row.name;
    // Unlike EnsureInitialized, InitializedOutput throws when the item has errors. Each row has
    // exactly one error, so the first element of the set is the whole text after the prefix.
    EXPECT_EQ(lu_test::ErrorText<InitializeError>([&] { x->InitializedOutput(); }),
              "Initialize Errors: " + *row.errors.begin())
        << row.name;
  }
  // Blank space and comments make no condition.
  TItemWorld world;
  TTestItem* x = world.Add("X", {}, 2);
  x->FVisibleExpression.SetText("  // nothing\n");
  EXPECT_EQ(x->Value(), 2);
}

// A visible condition that is false, or that cannot be evaluated, empties every record of the item
// without making it an error; a true one leaves the item as computed.
TEST(TableItem, AVisibleConditionHidesTheItem) {
  // The condition 'text' yields no truth value and "1 +" is incomplete; both give the empty value,
  // just as "1 = 2" does, in place of the computed 2.
  const struct {
    const char* condition;
    int32_t value;
  } rows[] = {{"1 = 1", 2}, {"1 = 2", EmptyValueIndex}, {"'text'", EmptyValueIndex}, {"1 +", EmptyValueIndex}};
  for (const auto& row : rows) {
    TItemWorld world;
    TTestItem* x = world.Add("X", {}, 2);
    x->FVisibleExpression.SetText(row.condition);
    Quietly([&] { x->EnsureInitialized(); });
    EXPECT_TRUE(x->FFatalErrors.empty()) << row.condition;
    EXPECT_EQ(x->RawValue(), row.value) << row.condition;
  }
}

// Both items depend on M, which does not exist. X has no other problem and gets the log line, but
// no fatal error. Y also throws, and there only "boom" is logged, as the missing item may be a
// mere consequence.
TEST(TableItem, AMissingDependencyIsLoggedOnlyWithoutOtherErrors) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {"M"}, 1);
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  x->EnsureInitialized();
  TTestItem* y = world.Add("Y", {"M"});
  y->FThrow = "boom";
  y->EnsureInitialized();
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Dependency not found, but no errors: " + NameUID("M").ToString() + " (" +
                              x->LogName() + "). " + lu::BugReportHint(),
                          "Error: " + y->LogName() + ": boom."));
  EXPECT_TRUE(x->FFatalErrors.empty());
}

TEST(TableItem, DependencyItemsByScope) {
  TItemWorld world;
  TTable* other = world.AddTable("U", TUID(0xAB, 0xCE));
  TTable* global = world.AddTable("G", TUID(0xAB, 0xCF));
  // Makes the items of G visible to loSearchCurrentTableAndGlobals. U lacks the flag, so Y is
  // found only when all tables are searched.
  global->FMayBeGlobal = true;
  world.Add("W", {});
  world.Add("Y", {}, 0, taNone, other);
  world.Add("Z", {}, 0, taNone, global);
  struct TLookup {
    std::string name;
    TLookupOption scope;
    std::string found;
  };
  const std::vector<TLookup> lookups = {
      {"W", loSearchCurrentTableOnly, "W"},
      {"Y", loSearchCurrentTableOnly, ""},
      {"Y", loSearchCurrentTableAndGlobals, ""},
      {"Y", loSearchAllTables, "Y"},
      {"Z", loSearchCurrentTableOnly, ""},
      {"Z", loSearchCurrentTableAndGlobals, "Z"},
      {"Z", loSearchAllTables, "Z"},
  };
  std::vector<std::string> found;
  TTestItem* x = world.Add("X", {});
  x->FDuringCompute = [&](TTestItem& item) {
    // An empty UID finds nothing and adds no dependency, as the set checked at the end shows.
    EXPECT_EQ(item.GetDependencyItem(TUID(), loSearchAllTables), nullptr);
    for (const TLookup& lookup : lookups) {
      const TTableItem* result = item.GetDependencyItem(NameUID(lookup.name), lookup.scope);
      found.push_back(result ? result->Name() : "");
    }
  };
  x->EnsureInitialized();
  std::vector<std::string> expected;
  for (const TLookup& lookup : lookups) expected.push_back(lookup.found);
  // Compared after initialization, so the test also fails if the hook never ran and found stayed
  // empty.
  EXPECT_EQ(found, expected);
  // Seven lookups leave three dependencies, because the set keeps each UID once, and widening or
  // narrowing the scope does not add others.
  EXPECT_EQ(x->Dependencies(), (std::set<TUID>{NameUID("W"), NameUID("Y"), NameUID("Z")}));
  EXPECT_TRUE(x->FFatalErrors.empty());
}

TEST(TableItem, DeInitializeReachesTheTablesThatReadTheItem) {
  TItemWorld world;
  TTestTable* reader = world.AddTable("U", TUID(0xAB, 0xCE));
  TTestItem* x = world.Add("X", {});
  TTestItem* y = world.Add("Y", {}, 0, taNone, reader);
  x->EnsureInitialized();
  y->EnsureInitialized();
  // Links both sides by hand: the reading table lists X as a dependency, and X lists the table as
  // a dependent. De-initializing X then passes to table U and from there to its item Y, in the
  // order of the log lines.
  reader->FDependencies.insert(x->UID());
  x->FDependentTables[reader->UID()] = "";
  const auto lines = AttrLogLines("DEI ", [&] { x->DeInitialize("changed"); });
  EXPECT_EQ(lines, (std::vector<std::string>{"DEI T.X reason:\tchanged", "DEI TABLE U reason: T.X",
                                             "DEI U.Y reason:\tdeinit all in this table"}));
  EXPECT_FALSE(reader->Initialized());
}

// Fields are given values unlike the usual ones, such as a cleared FLinkedName, so that a key lost
// in saving or loading shows up in the copy.
TEST(TableItem, BaseKeysAndSettingsRoundTrip) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {"A"}, 7, taUserFilter);
  x->FAvailability = aaPrivate;
  x->FDisplayName = "Shown";
  x->FCustomErrorValue = "n/a";
  x->FLinkedName = false;
  x->FDisplaySettings.TrueStr = "yes";
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  x->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);

  // The copy has no table, so everything checked below comes from the node, including the owner
  // UID of the display settings.
  TTestItem copy(nullptr);
  copy.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(copy.FUID, NameUID("X"));
  EXPECT_EQ(copy.Name(), "X");
  EXPECT_EQ(copy.DisplayName(), "Shown");
  EXPECT_EQ(copy.Availability(), aaPrivate);
  EXPECT_EQ(copy.FCustomErrorValue, "n/a");
  EXPECT_FALSE(copy.FLinkedName);
  EXPECT_EQ(copy.TempAttributeFor, taUserFilter);
  EXPECT_EQ(copy.FDisplaySettings.TrueStr, "yes");
  EXPECT_EQ(copy.FDisplaySettings.OwnerUID, NameUID("X"));
  EXPECT_EQ(copy.TypedSettings().Offset, 7);
  EXPECT_EQ(copy.TypedSettings().Inputs, std::vector<TUID>{NameUID("A")});

  // The form for the settings hash leaves out identity and names.
  const TBXMLNodePtr forHash = MakeBXMLNode("Item");
  // Leaving these keys out lets items that differ only in them produce the same form. The display
  // name and the type stay in, so a difference there remains visible.
  x->tofromXML(lu_test::CurrentLoadSave(lseSaveForHash), forHash);
  for (const char* key : {"UID", "Visibility", "Name", "LinkedName"})
    EXPECT_EQ(forHash->FindChild(key), nullptr) << key;
  EXPECT_NE(forHash->FindChild("DisplayName"), nullptr);
  EXPECT_EQ(forHash->FindChild("$type")->Value(), "TTestItem");
}

}  // namespace
}  // namespace DudizezAzevoz
