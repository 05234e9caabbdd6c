/*
 * Checks how a selector works out the attributes it offers, first with the single steps and then
 * with real selectors. The steps resolve references, disable entries that cannot be chosen, drop
 * repeats and fill in display names. Those that register dependencies run inside the
 * initialization of a test selector, where a failure becomes a fatal error of that selector. The
 * later fixtures configure control selectors, initialize them and read the offer from their
 * output, including selectors that list other selectors and selectors seen through a join.
 */
#include "controls/USelectorAvailableValues.h"

#include "actions/UTableItemAction.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "model/UDependencyCallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {
namespace {

// A control with no values of its own that puts each record at value index 0. The tests need it as
// an item that is a control, and as the base of the test selector.
class TPlainControl : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  std::string TypeName() const override { return "TPlainControl"; }
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(FDisplaySettings); }
};

// A selector whose initialization runs the given step, as the selector runs its availability tests.
class TTestSelector : public TPlainControl {
 public:
  using TPlainControl::TPlainControl;
  // May stay empty; initialization then just fills in the display settings.
  std::function<void(TTableItem&, const TDependencyCallback&)> Step;

 protected:
  void InitializeImpl() override {
    // The callback is registered during initialization, where the dependencies are recorded. An
    // exception from the step leaves this method early and ends up among the selector's fatal
    // errors.
    if (Step) Step(*this, RegisterDependencyCallback());
    SetComputedDisplaySettings(FDisplaySettings);
  }
};

class TPlainAction : public TTableItemAction {
 public:
  std::string TypeName() const override { return "TPlainAction"; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(FDisplaySettings); }
};

// The table "T" of three records with a selector, attributes with and without values, a control and
// an action; the table "Other" with an attribute of its own.
class SelectorValues : public lu_test::AttributeFixture {
 protected:
  TTestSelector* Selector = nullptr;
  TTableItem* Filled = nullptr;
  TTableItem* Empty = nullptr;
  TTableItem* OneValue = nullptr;
  TTableItem* Control = nullptr;
  TTableItem* Action = nullptr;
  TTableItem* Foreign = nullptr;

  template <class T>
  TTableItem* Add(TTable* table, std::unique_ptr<T> item, const std::string& name) {
    // The UID has to be set before the item enters the data set's cache, because references are
    // looked up there by UID.
    item->SetUID(TUID::CreateUnique());
    item->SetName(name);
    item->SetDisplayName(name);
    // The table takes over the item here, so from now on the returned pointer is the one to use.
    TTableItem* added = table->AddAttribute(std::move(item), false, false);
    DataSet.AddToAttributeUIDCache(added);
    return added;
  }
  // Enters an attribute made by AddPlainAttribute into the UID cache and hands it back, so that
  // the calls can be nested.
  TTableItem* Register(TTableItem* item) {
    DataSet.AddToAttributeUIDCache(item);
    return item;
  }

  void SetUp() override {
    AttributeFixture::SetUp();
    // Comes first: the items below are added to this table, and their three texts match its three
    // records.
    MakeTable(3);
    Selector = static_cast<TTestSelector*>(Add(Table, std::make_unique<TTestSelector>(nullptr), "Selector"));
    Filled = Register(lu_test::AddPlainAttribute(Table, "Filled", adtString, {"a", "b", "c"}));
    Empty = Register(lu_test::AddPlainAttribute(Table, "Empty", adtString, {"", "", ""}));
    OneValue = Register(lu_test::AddPlainAttribute(Table, "OneValue", adtString, {"", "x", ""}));
    Control = Add(Table, std::make_unique<TPlainControl>(nullptr), "Control");
    Action = Add(Table, std::make_unique<TPlainAction>(), "Action");
    TTable* other = AddTestTable("Other", TUID::CreateUnique(), 2);
    Foreign = Register(lu_test::AddPlainAttribute(other, "Foreign", adtString, {"p", "q"}));
  }

  static TSelectorAttributeEntry Entry(const TTableItem* item, const std::string& name = "") {
    // Entries start enabled, so a flag found off later was cleared by a test. A null item gives an
    // entry with an empty UID and no name.
    return {{item ? item->UID() : TUID(), item ? item->Name() : ""}, name, true};
  }
  // Runs the step inside the selector's initialization; its failure is the first fatal error.
  std::string RunInSelector(std::function<void(TTableItem&, const TDependencyCallback&)> step) {
    Selector->Step = std::move(step);
    // An initialized selector would not run the new step, so an earlier result is discarded first.
    // This lets one test call the helper repeatedly.
    if (Selector->Initialized()) Selector->DeInitialize("test");
    Selector->EnsureInitialized();
    // An empty text means that the step went through.
    return Selector->FFatalErrors.empty() ? "" : *Selector->FFatalErrors.begin();
  }
  std::vector<bool> Enabled(TSelectorAttributeEntries list) {
    // Runs the complete chain of tests over the entries and returns their flags in the same order.
    // The chain itself must not fail: disabling an entry is an ordinary result, a fatal error is
    // not.
    TSelectorAvailableValuesState state{std::move(list), {}};
    EXPECT_EQ(RunInSelector([&](TTableItem& selector, const TDependencyCallback& callback) {
                ApplySelectorAvailabilityTests(selector, state, callback);
              }),
              "");
    std::vector<bool> flags;
    for (const TSelectorAttributeEntry& e : state.Available) flags.push_back(e.Enabled);
    return flags;
  }
};

// One record with a value is enough, so OneValue passes with a single "x" among three records.
// Repeated entries stay in the list at this level and are merely switched off.
TEST_F(SelectorValues, DisablesWhatCannotBeChosen) {
  // Empty UID, an attribute with values, all records empty, one record with a value, a control, an
  // action, the first attribute again.
  EXPECT_EQ(Enabled({Entry(nullptr), Entry(Filled), Entry(Empty), Entry(OneValue), Entry(Control), Entry(Action),
                     Entry(Filled)}),
            (std::vector<bool>{false, true, false, true, false, false, false}));
}

TEST_F(SelectorValues, AnInvisibleControlIsDisabledByItsVisibility) {
  Control->SetUserVisibilityExpression("false");
  TSelectorAttributeEntries list{Entry(Control), Entry(Filled)};
  // Runs this one test without the kind test, which would disable a control anyway, so the flag
  // can come from the visibility alone.
  RunInSelector([&](TTableItem& selector, const TDependencyCallback& callback) {
    ApplyAvailabilityTest(list, ResolutionAndVisibilityTest(selector, callback));
  });
  EXPECT_FALSE(list[0].Enabled);
  EXPECT_TRUE(list[1].Enabled);
}

TEST_F(SelectorValues, AnItemOfAnotherTableFailsTheResolution) {
  // Foreign has values and is in the UID cache, so its table is the sole obstacle. The chain does
  // not disable such an entry but fails the whole selector.
  TSelectorAvailableValuesState state{{Entry(Foreign)}, {}};
  EXPECT_THAT(RunInSelector([&](TTableItem& selector, const TDependencyCallback& callback) {
                ApplySelectorAvailabilityTests(selector, state, callback);
              }),
              testing::HasSubstr("optional dependency not found"));
  // The kind test alone disables it.
  TSelectorAttributeEntries list{Entry(Foreign)};
  // The kind test takes no callback and can therefore run outside the initialization.
  ApplyAvailabilityTest(list, KindTest(*Selector));
  EXPECT_FALSE(list[0].Enabled);
}

TEST_F(SelectorValues, OptionalReferencesResolveOrFail) {
  TTableItem* found = nullptr;
  // Starts with an item, so that the null found afterwards must have been returned for the empty
  // UID.
  TTableItem* none = Filled;
  EXPECT_THAT(RunInSelector([&](TTableItem& selector, const TDependencyCallback&) {
                none = GetOptionalDependency(selector, TUID(), loSearchCurrentTableAndGlobals);
                found = GetOptionalDependency(selector, Filled->UID(), loSearchCurrentTableAndGlobals);
                // Has to be the last call: it throws, and the two results before it are already
                // stored by then.
                GetOptionalDependency(selector, TUID::CreateUnique(), loSearchCurrentTableAndGlobals);
              }),
              testing::HasSubstr("optional dependency not found"));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(found, Filled);
}

TEST_F(SelectorValues, DisabledEntriesAreNotTestedAgainAndDuplicatesKeepTheFirst) {
  TSelectorAttributeEntries list{Entry(Filled), Entry(Filled), Entry(Empty)};
  // Switched off by hand, so the test below should see two of the three entries.
  list[0].Enabled = false;
  int tested = 0;
  // The comma expression counts the call and then yields false, which leaves the entry enabled.
  ApplyAvailabilityTest(list, [&](const TSelectorAttributeEntry&) { return ++tested, false; });
  EXPECT_EQ(tested, 2);
  // A disabled entry does not count as the first occurrence. The first Filled is already off, so
  // the second one is kept and stays enabled.
  DisableDuplicateAttributes(list);
  EXPECT_EQ((std::vector<bool>{list[0].Enabled, list[1].Enabled, list[2].Enabled}),
            (std::vector<bool>{false, true, true}));
}

TEST_F(SelectorValues, DisplayNamesComeFromTheItemsUnlessGiven) {
  TSelectorAttributeEntries list{Entry(Filled), Entry(Empty, "Given"), Entry(Foreign)};
  std::unordered_map<TUID, std::string> names;
  // Fills the entries and the map together. A given name wins over the item's own and goes into
  // the map as well, so Empty is stored there as "Given".
  FillDisplayNames(*Selector, list, names);
  EXPECT_EQ(list[0].DisplayName, "Filled");
  EXPECT_EQ(list[1].DisplayName, "Given");
  EXPECT_EQ(list[2].DisplayName, "");  // another table's item gives no name
  EXPECT_EQ(names.at(Filled->UID()), "Filled");
  EXPECT_EQ(names.at(Empty->UID()), "Given");
  // "Empty" sorts before "Filled"; asking both ways round shows that the order is strict.
  EXPECT_TRUE(CompareByFullDisplayName(Empty, Filled));
  EXPECT_FALSE(CompareByFullDisplayName(Filled, Empty));
}

TEST_F(SelectorValues, TheCacheFormKeepsUIDNameAndFlagButNoReferenceName) {
  TSelectorAttributeEntries list{Entry(Filled, "Shown"), Entry(Empty)};
  list[1].Enabled = false;
  TStringStream stream;
  tofromSelectorAttributeEntries(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                                 stream, list);
  // Writing leaves the position at the end, so reading needs it back at the start.
  stream.SetPosition(0);
  // Holds an entry beforehand, so that the size of 2 after loading shows the old content being
  // replaced and not extended.
  TSelectorAttributeEntries read{Entry(Action)};
  tofromSelectorAttributeEntries(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                                 stream, read);
  ASSERT_EQ(read.size(), 2u);
  // The reader has to consume exactly what was written, otherwise whatever follows in the same
  // stream would be read from the wrong place.
  EXPECT_EQ(stream.Position(), stream.GetSize());
  EXPECT_EQ(read[0].Attribute.UID, Filled->UID());
  // The entry was saved with the reference name "Filled". The UID alone identifies the attribute
  // after loading, while the display name survives.
  EXPECT_EQ(read[0].Attribute.Name, "");
  EXPECT_EQ(read[0].DisplayName, "Shown");
  EXPECT_TRUE(read[0].Enabled);
  EXPECT_EQ(read[1].Attribute.UID, Empty->UID());
  EXPECT_FALSE(read[1].Enabled);
}

// Real selectors on the table "U" of three records, over attributes with values, one all empty, a
// control and an action.
class SelectorOffer : public SelectorValues {
 protected:
  TTable* U = nullptr;
  TTableItem* Alpha = nullptr;
  TTableItem* Beta = nullptr;
  TTableItem* Gamma = nullptr;
  TTableItem* Blank = nullptr;
  TTableItem* UControl = nullptr;
  TTableItem* UAction = nullptr;

  void SetUp() override {
    SelectorValues::SetUp();
    U = AddTestTable("U", TUID::CreateUnique(), 3);
    // Added in an order that is not alphabetical and with mixed letter case, so a sorted result
    // differs from the order in the table.
    Beta = Register(lu_test::AddPlainAttribute(U, "beta", adtString, {"1", "2", "3"}));
    Alpha = Register(lu_test::AddPlainAttribute(U, "Alpha", adtString, {"a", "b", "c"}));
    Gamma = Register(lu_test::AddPlainAttribute(U, "gamma", adtString, {"x", "y", "z"}));
  }
  // Called by the tests that need items which cannot be chosen; the others work with the three
  // plain attributes.
  void AddBlankControlAndAction() {
    Blank = Register(lu_test::AddPlainAttribute(U, "Blank", adtString, {"", "", ""}));
    UControl = Add(U, std::make_unique<TPlainControl>(nullptr), "UControl");
    UAction = Add(U, std::make_unique<TPlainAction>(), "UAction");
  }

  // A null item becomes a setting with an empty UID. The captions may be fewer than the items;
  // those left over get an empty one.
  static std::vector<TSelectorAttributeSetting> Settings(const std::vector<const TTableItem*>& items,
                                                         const std::vector<std::string>& captions = {}) {
    std::vector<TSelectorAttributeSetting> settings;
    for (size_t i = 0; i < items.size(); ++i)
      settings.push_back({{items[i] ? items[i]->UID() : TUID(), ""}, i < captions.size() ? captions[i] : ""});
    return settings;
  }
  TControlSelector* AddSelector(const std::string& name, std::vector<TSelectorAttributeSetting> available,
                                std::vector<TSelectorAttributeSetting> more = {}) {
    auto selector = std::make_unique<TControlSelector>(nullptr);
    // The lists are filled in before the selector joins the table, so its first initialization
    // already sees them.
    selector->FAvailableAttributes = std::move(available);
    selector->FMoreAttributes = std::move(more);
    return static_cast<TControlSelector*>(Add(U, std::move(selector), name));
  }
  // The offer of the selector's computation; empty when it failed.
  static const TSelectorAvailableValuesState& Offer(TControlSelector& selector) {
    // Static, so that the reference returned for a failed selector stays valid. Otherwise the
    // result refers to the selector's own output, which is why the tests call this again after a
    // DeInitialize.
    static const TSelectorAvailableValuesState none;
    selector.EnsureInitialized();
    return selector.TypedOutput() != nullptr ? selector.TypedOutput()->AvailableValues : none;
  }
  // Label and flag of each entry, "label" or "label (off)"; an entry's label is its UID's item's name
  // when the entry has none.
  std::vector<std::string> Shown(const TSelectorAttributeEntries& list) {
    std::vector<std::string> shown;
    for (const TSelectorAttributeEntry& entry : list) {
      const TTableItem* item = DataSet.GetAttributeByUIDNoCreate(entry.Attribute.UID);
      // The entry's own label goes first, then the name of its item, then "?" when the UID leads
      // to no item. This fallback hides whether an entry has a label, so tests that care look at
      // DisplayName directly.
      std::string text = !entry.DisplayName.empty() ? entry.DisplayName : item ? item->Name() : "?";
      shown.push_back(entry.Enabled ? text : text + " (off)");
    }
    return shown;
  }
};

TEST_F(SelectorOffer, MoreEntriesLeaveOutWhatIsAvailableAndEmptyReferencesAreIgnored) {
  // The null item vanishes from the first list. Of Beta, Gamma, Alpha, Gamma in the second, Beta
  // and Alpha are already available and the repeated Gamma counts once, which leaves a single
  // entry.
  TControlSelector* selector = AddSelector("S", Settings({Alpha, nullptr, Beta}, {"", "", "Second"}),
                                           Settings({Beta, Gamma, Alpha, Gamma}));
  const TSelectorAvailableValuesState& offer = Offer(*selector);
  EXPECT_THAT(Shown(offer.Available), testing::ElementsAre("Alpha", "Second"));
  EXPECT_THAT(Shown(offer.More), testing::ElementsAre("gamma"));
  EXPECT_EQ(offer.Available[0].Attribute.Name, "") << "entries carry no name";
  EXPECT_TRUE(selector->FFatalErrors.empty());
}

TEST_F(SelectorOffer, AListedSelectorGivesItsEnabledEntriesWhileItIsEnabled) {
  AddBlankControlAndAction();
  // Blank is disabled in the inner selector and is therefore not passed on. "First" is the caption
  // given to Alpha here, and the outer selector takes it over.
  TControlSelector* inner = AddSelector("Inner", Settings({Alpha, Blank}, {"First"}), Settings({Beta}));
  TControlSelector* outer = AddSelector("Outer", Settings({inner, Gamma}));
  // The entries of the inner selector take its place in the list, ahead of gamma. Its further
  // entries go to the outer selector's More list, not to the available ones.
  EXPECT_THAT(Shown(Offer(*outer).Available), testing::ElementsAre("First", "gamma"));
  EXPECT_THAT(Shown(Offer(*outer).More), testing::ElementsAre("beta"));
  // Both listed items must be recorded as dependencies, since a later change to either has to
  // invalidate the outer selector.
  const std::set<TUID> read = outer->Dependencies();
  for (const TTableItem* item : {static_cast<TTableItem*>(inner), Gamma})
    EXPECT_TRUE(read.contains(item->UID())) << item->Name();

  inner->FEnabledExpression.SetText("false");
  // Changing the expression text needs this step to take effect. It also passes on to the outer
  // selector, which is computed afresh when its offer is next asked for.
  inner->DeInitialize("test");
  EXPECT_FALSE(outer->Initialized()) << "the outer selector read the inner one";
  // A disabled selector contributes nothing, neither to the available entries nor to More, and
  // causes no error.
  EXPECT_THAT(Shown(Offer(*outer).Available), testing::ElementsAre("gamma"));
  EXPECT_THAT(Shown(Offer(*outer).More), testing::IsEmpty());
}

TEST_F(SelectorOffer, UserAttributesFollowSortedWithoutLetterCase) {
  // Gamma is in this list and in the selector's settings as well, to show that it is not offered
  // twice.
  for (const TTableItem* item : {Beta, Alpha, Gamma}) U->FViewerAttributesList.emplace_back(item->UID(), "");
  TControlSelector* selector = AddSelector("S", Settings({Gamma}));
  selector->FAddUserAttributes = true;
  // The configured entry keeps its place at the front; sorting applies to the user attributes
  // added behind it.
  EXPECT_THAT(Shown(Offer(*selector).Available), testing::ElementsAre("gamma", "Alpha", "beta"));
}

TEST_F(SelectorOffer, WhatCannotBeChosenStaysDisabled) {
  AddBlankControlAndAction();
  // The three unsuitable items stay visible with their flag off. The second Alpha is gone
  // altogether, unlike in the bare chain of tests, where a repeat remains as a disabled entry.
  TControlSelector* selector = AddSelector("S", Settings({Blank, UControl, UAction, Alpha, Alpha}));
  EXPECT_THAT(Shown(Offer(*selector).Available),
              testing::ElementsAre("Blank (off)", "UControl (off)", "UAction (off)", "Alpha"));
}

TEST_F(SelectorOffer, SortingByNameGivesUnlabelledEntriesTheirNames) {
  TTableItem* delta = Register(lu_test::AddPlainAttribute(U, "delta", adtString, {"d", "e", "f"}));
  // The caption "Zed" belongs to Alpha, so sorting by label puts it behind gamma, while sorting by
  // item name would put it first.
  TControlSelector* selector = AddSelector("S", Settings({Gamma, Alpha}, {"", "Zed"}), Settings({delta, Beta}));
  selector->FSortByName = true;
  const TSelectorAvailableValuesState& offer = Offer(*selector);
  EXPECT_THAT(Shown(offer.Available), testing::ElementsAre("gamma", "Zed"));
  // Checked directly because Shown would fall back to the item's name. Sorting writes the name
  // into the entry, where an unsorted offer leaves it empty.
  EXPECT_EQ(offer.Available[0].DisplayName, "gamma");
  // The two lists are sorted separately, and no entry moves from one to the other.
  EXPECT_THAT(Shown(offer.More), testing::ElementsAre("beta", "delta"));
}

TEST_F(SelectorOffer, AReferenceToAMissingOrForeignItemFailsTheSelector) {
  // An unknown UID and an item of another table end the same way: the selector fails as a whole
  // and does not merely leave the entry out.
  for (const TUID& uid : {TUID::CreateUnique(), Foreign->UID()}) {
    TControlSelector* selector = AddSelector("S", {{{uid, ""}, ""}});
    selector->EnsureInitialized();
    EXPECT_THAT(selector->FFatalErrors, testing::Contains(testing::HasSubstr("optional dependency not found")));
  }
}

using lu_test::PathCases;

// A selector of "Cases" seen from the join table through its join attribute.
class SelectorOfferOverJoin : public lu_test::JoinFixture {
 protected:
  TControlSelector* AddSelector(TTable* table, const std::string& name, std::vector<TUID> listed) {
    auto owned = std::make_unique<TControlSelector>(nullptr);
    owned->SetName(name);
    owned->FDisplayName = name;
    // Each listed UID becomes a setting without reference name or caption, so it is resolved by
    // UID alone.
    for (const TUID& uid : listed) owned->FAvailableAttributes.push_back({{uid, ""}, ""});
    TTableItem* added = table->AddAttribute(std::move(owned), false, false);
    DataSet.AddToAttributeUIDCache(added);
    return static_cast<TControlSelector*>(added);
  }
};

TEST_F(SelectorOfferOverJoin, AJoinedSelectorsEntriesBecomeTheirJoinAttributes) {
  // Lists two attributes of the case table, of which just Color gets a join attribute below.
  TControlSelector* cases = AddSelector(Cases, "CaseMeasure", {Color->UID(), Amount->UID()});
  TTableItemJoin* joinedSelector = AddJoinItem(*Join, *cases, PathCases);
  TTableItemJoin* joinedColor = AddJoinItem(*Join, *Color, PathCases);
  // The join attributes need to be in the UID cache too, because the selector on the join table
  // refers to one of them by UID.
  for (TTableItem* item : {static_cast<TTableItem*>(joinedSelector), static_cast<TTableItem*>(joinedColor)})
    DataSet.AddToAttributeUIDCache(item);
  SetMap(*Join, PathCases, Cases, {0, 1, 2, 0});
  TControlSelector* joined = AddSelector(Join, "JoinMeasure", {joinedSelector->UID()});
  joined->EnsureInitialized();
  // The message is evaluated when the assertion fails, so the first error is never read from an
  // empty set.
  ASSERT_TRUE(joined->FFatalErrors.empty()) << *joined->FFatalErrors.begin();
  std::vector<TUID> offered;
  for (const TSelectorAttributeEntry& entry : joined->TypedOutput()->AvailableValues.Available)
    offered.push_back(entry.Attribute.UID);
  // Amount has no join attribute: dropped.
  EXPECT_EQ(offered, (std::vector<TUID>{joinedColor->UID()}));
  // The join attribute of a listed attribute leads back to it.
  EXPECT_TRUE(cases->IsAttributeSelectable(joinedColor->UID()));
  // Activity is not listed by the selector, so being an attribute of the same data set is not
  // enough.
  EXPECT_FALSE(cases->IsAttributeSelectable(Activity->UID()));
}

}  // namespace
}  // namespace DudizezAzevoz
