/*
 * Checks TControlSelector, a control whose users pick attributes from two stored lists. The tests
 * mostly write the settings fields directly, let EnsureInitialized compute the output, and then
 * compare lists, hashes, log lines or saved nodes. SelectorSettings works on single selectors in
 * joined tables, SelectorDocuments carries a whole application through its document forms, and
 * SelectorCase runs each of its tests once on a table and once on a join of it. Tables own the
 * selectors added to them, so the raw pointers in the tests last as long as their fixture keeps
 * those tables.
 */
#include "controls/UControlSelector.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UEndUserStateSelector.h"
#include "controls/USelectorAvailableValues.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "fixtures/storage/DocumentFormsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class TTestSelector : public TControlSelector {
 public:
  // Both names are set here, so the selector can be added to a table without further preparation.
  explicit TTestSelector(TTable* table) : TControlSelector(table, TMadeInCode{}) {
    SetName("Selector");
    FDisplayName = "Selector";
  }
  // Gives this class a type name of its own, apart from that of the selector it derives from.
  std::string TypeName() const override { return "TestSelector"; }
};

class ControlSelector : public lu_test::AttributeFixture {};

// Covers both ends of FixAllAttributes: with a table it leaves the selector uninitialized, to be
// computed again on the next demand, and without a table it throws.
TEST_F(ControlSelector, RepairingTheListsRecomputesTheSelectorAndNeedsItsTable) {
  MakeTable(2);
  // The table takes over the unique_ptr and hands back a pointer to the attribute. The unchecked
  // cast holds because the object passed in is a TTestSelector.
  auto* selector = static_cast<TTestSelector*>(Table->AddAttribute(std::make_unique<TTestSelector>(nullptr), false, false));
  selector->EnsureInitialized();
  ASSERT_TRUE(selector->Initialized());
  EXPECT_TRUE(selector->GetSelectedAttributeUIDsFor(*selector).empty()) << "nothing is selected yet";
  selector->FixAllAttributes();
  EXPECT_FALSE(selector->Initialized());

  // Made with a null table and never added to one, so the repair has no table to look items up in.
  TTestSelector alone(nullptr);
  // A plain runtime error, not a reported broken invariant.
  EXPECT_EQ(lu_test::ErrorText([&] { alone.FixAllAttributes(); }), "Object is nullptr");
}

// "Cases" (Color, Amount) and "Events" (Activity) joined by "Joined"; G on the global table; selectors
// are made in Cases unless another table is named.
class SelectorSettings : public lu_test::JoinFixture {
 protected:
  // Lies in the global table, so selectors of any table in the data set may offer it. The repair
  // test relies on that to tell it from Activity, which lies in another ordinary table.
  TTableItem* G = nullptr;

  void SetUp() override {
    // The base must run first: it makes the data set and the tables that G and the selectors are
    // added to.
    JoinFixture::SetUp();
    G = lu_test::AddPlainAttribute(DataSet.GetGlobalTable(), "G", adtString, {"g"});
  }

  // Makes the control through the type name, as a document would, and adds it to Cases when no
  // table is given. The static_cast does no check; it holds as long as "Switch" names a control
  // derived from TControlSelector.
  TControlSelector* AddSelector(const std::string& name, TTable* table = nullptr) {
    std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("Switch", nullptr);
    made->SetUID(TUID::CreateUnique());
    made->SetName(name);
    made->SetDisplayName(name);
    return static_cast<TControlSelector*>((table != nullptr ? table : Cases)->AddAttribute(std::move(made), false, false));
  }

  static TSelectorAttributeSetting Setting(const TUID& uid, const std::string& name = "", const std::string& caption = "") {
    TSelectorAttributeSetting setting;
    setting.Attribute.UID = uid;
    setting.Attribute.Name = name;
    setting.Caption = caption;
    return setting;
  }
  // Keeps order and repeats, so an expectation can show that a duplicate was dropped or that an
  // entry stayed in its place.
  static std::vector<TUID> UIDs(const std::vector<TSelectorAttributeSetting>& list) {
    std::vector<TUID> uids;
    for (const TSelectorAttributeSetting& setting : list) uids.push_back(setting.Attribute.UID);
    return uids;
  }

  // Writes into a fresh node at each call, so keys of an earlier save can't linger. The same
  // tofromXML serves both directions; the load/save context alone decides whether the selector is
  // written or read.
  static TBXMLNodePtr Save(TControlSelector& selector, const TLoadSave& ls = lu_test::CurrentLoadSave(lseSaveXML)) {
    TBXMLNodePtr node = MakeBXMLNode("Item");
    selector.tofromXML(ls, node);
    return node;
  }
  // A new selector of Cases, outside the table, read from the node.
  TControlSelector* Loaded(const TBXMLNodePtr& node, const TLoadSave& ls = lu_test::CurrentLoadSave(lseLoadXML)) {
    // The selector knows its table but the table doesn't know the selector, so several versions
    // with the same UID can be read side by side without clashing in Cases.
    FLoaded.push_back(std::make_unique<TControlSelector>(Cases));
    FLoaded.back()->tofromXML(ls, node);
    return FLoaded.back().get();
  }
  // The node's child of the name, with a value.
  static void SetKey(const TBXMLNodePtr& node, const std::string& name, const std::string& value) {
    // Reuses a child that is already there, so the node never gets a second key of the same name
    // from here.
    TBXMLNodePtr child = node->FindChild(name);
    if (!child) child = node->AddChild(name);
    child->SetValue(value);
  }
  static void RemoveKey(const TBXMLNodePtr& node, const std::string& name) {
    // Removes every child of that name and does nothing when there is none, so callers needn't
    // check first.
    std::erase_if(node->FChildNodes, [&](const TBXMLNodePtr& child) { return child->FName == name; });
  }
  // The reasons the selector was de-initialised with while f ran.
  template <typename F>
  std::vector<std::string> Reasons(F&& f) {
    // Collects from the attribute log instead of the selector's state, because a test often needs
    // to know why a selector was recomputed and not only that it was. The reasons keep the order
    // in which they were logged.
    std::vector<std::string> reasons;
    for (const std::string& line : AttrLines(f)) {
      // Only lines that hold both the "DEI " mark and a reason count. The marker "reason:" plus
      // its tab is 8 characters long, so at + 8 is the first character of the reason itself.
      const size_t at = line.find("reason:\t");
      if (line.find("DEI ") != std::string::npos && at != std::string::npos) reasons.push_back(line.substr(at + 8));
    }
    return reasons;
  }

 private:
  // Owns the selectors that Loaded returns, so those pointers stay good until the test ends, even
  // when the vector grows. As a member of the derived fixture it is destroyed before the tables of
  // the base, which its selectors refer to.
  std::vector<std::unique_ptr<TControlSelector>> FLoaded;
};

// ---- The stored form ----

TEST_F(SelectorSettings, TheDocumentFormKeepsEverySettingAndBothLists) {
  TControlSelector* selector = AddSelector("S");
  // The entries differ on purpose: one has a caption, the other leaves it empty, and both orders
  // are checked after reading.
  selector->FAvailableAttributes = {Setting(Color->UID(), "Color", "Colour"), Setting(Amount->UID(), "Amount")};
  selector->FMoreAttributes = {Setting(G->UID(), "G", "Global")};
  selector->FSortByName = true;
  selector->FAddUserAttributes = true;
  selector->FAllowEmptySelection = false;
  selector->FCustomDots = "more...";
  const TBXMLNodePtr node = Save(*selector);

  const TBXMLNodePtr list = node->FindChild("AvailableAttributes");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->FChildNodes.size(), 2u);
  const TBXMLNodePtr first = list->FChildNodes.front();
  // An entry is stored as a pair: "First" holds the reference with its UID, "Second" the caption.
  ASSERT_NE(first->FindChild("First"), nullptr);
  EXPECT_EQ(first->FindChild("First")->FindChild("UID")->Value(), Color->UID().ToString());
  EXPECT_EQ(first->FindChild("Second")->Value(), "Colour");
  EXPECT_EQ(node->FindChild("AllowEmptySelection")->Value(), "False");
  EXPECT_EQ(node->FindChild("SortByName")->Value(), "True");
  // The current format writes the newer key only; the older negated one must not appear beside it.
  EXPECT_EQ(node->FindChild("HideDotsForFirst"), nullptr);

  TControlSelector* read = Loaded(node);
  EXPECT_EQ(UIDs(read->FAvailableAttributes), (std::vector<TUID>{Color->UID(), Amount->UID()}));
  EXPECT_EQ(read->FAvailableAttributes.front().Caption, "Colour");
  EXPECT_EQ(UIDs(read->FMoreAttributes), std::vector<TUID>{G->UID()});
  EXPECT_EQ(read->FMoreAttributes.front().Caption, "Global");
  EXPECT_TRUE(read->FSortByName);
  EXPECT_TRUE(read->FAddUserAttributes);
  EXPECT_FALSE(read->FAllowEmptySelection);
  EXPECT_EQ(read->FCustomDots, "more...");
  // A document without the lists reads empty lists.
  RemoveKey(node, "AvailableAttributes");
  RemoveKey(node, "MoreAttributes");
  // The same selector is loaded again while it still holds two entries and one from the first
  // load. Empty lists afterwards show that a missing key clears a list and doesn't leave the old
  // content.
  read->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_THAT(read->FAvailableAttributes, IsEmpty());
  EXPECT_THAT(read->FMoreAttributes, IsEmpty());
}

// Data before major version 161 stores the negation "HideDotsForFirst"; a missing key allows an empty
// selection.
TEST_F(SelectorSettings, EmptySelectionIsReadByTheKeyOfTheDataVersion) {
  // The two versions lie on either side of the switch, 160 and 161, so a comparison that is off by
  // one would fail a row.
  const int32_t with = MajorSelectorAllowEmptySelection, before = with - 1;
  // Pins the constant itself. It describes data already stored, so changing it would alter how
  // that data is read, while rows built from the constant alone would still pass.
  ASSERT_EQ(with, 161);
  struct {
    const char* Name;
    int32_t Major;
    const char* Key;
    const char* Value;
    bool AllowEmpty;
  } const rows[] = {
      {"before, dots hidden for the first", before, "HideDotsForFirst", "True", false},
      {"before, dots shown", before, "HideDotsForFirst", "False", true},
      {"before, without the key", before, nullptr, nullptr, true},
      {"before, the newer key is not read", before, "AllowEmptySelection", "False", true},
      {"with it, not allowed", with, "AllowEmptySelection", "False", false},
      {"with it, the older key is not read", with, "HideDotsForFirst", "True", true},
  };
  TControlSelector* selector = AddSelector("S");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const TBXMLNodePtr node = Save(*selector);
    // The save uses the current form, so its own key has to go before the row's key is put in;
    // otherwise rows meant to have no key, or the older one, would still carry the newer one.
    RemoveKey(node, "AllowEmptySelection");
    if (row.Key != nullptr) SetKey(node, row.Key, row.Value);
    // The version comes from the load context and not from the node, so one current node can stand
    // for data of either age. The minor version stays current, so only the major one decides.
    TControlSelector* read = Loaded(node, lu_test::VersionLoadSave(lseLoadXML, row.Major, CurrentMinorFormatVersion));
    EXPECT_EQ(read->FAllowEmptySelection, row.AllowEmpty);
  }
}

// Data before minor version 72 had no repaired lists: loading repairs them; later data loads as stored.
TEST_F(SelectorSettings, ListsOfOlderDataAreRepairedOnLoad) {
  // Pins the boundary for the same reason as above: the rows use 71 and 72, and a moved constant
  // would otherwise go unnoticed.
  ASSERT_EQ(MinorSelectorListsRepaired, 72);
  struct {
    const char* Name;
    int32_t Minor;
    std::vector<TUID> Available;
  } const rows[] = {
      {"before: repaired", MinorSelectorListsRepaired - 1, {Color->UID()}},
      {"with it: as stored", MinorSelectorListsRepaired, {Color->UID(), TUID(0xDEAD, 1), Color->UID()}},
  };
  TControlSelector* selector = AddSelector("S");
  selector->FAvailableAttributes = {Setting(Color->UID()), Setting(TUID(0xDEAD, 1)), Setting(Color->UID())};
  // An XML save doesn't repair, which is what lets the unrepaired list reach the node.
  const TBXMLNodePtr node = Save(*selector);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TControlSelector* read = Loaded(node, lu_test::VersionLoadSave(lseLoadXML, CurrentMajorFormatVersion, row.Minor));
    EXPECT_EQ(UIDs(read->FAvailableAttributes), row.Available);
  }
}

// The selector's own display settings are never used: loading resets changed ones, and only then
// recomputes it for that reason; saving leaves them alone.
TEST_F(SelectorSettings, LoadingResetsChangedDisplaySettings) {
  TControlSelector* selector = AddSelector("S");
  const TBXMLNodePtr node = Save(*selector);
  TDisplaySettings changed = selector->DisplaySettings();
  // One field that differs from its default is enough for the settings to count as changed.
  changed.MaxDecimals = 5;
  selector->SetDisplaySettings(changed);

  Save(*selector);
  EXPECT_EQ(selector->DisplaySettings().MaxDecimals, 5) << "saving keeps them";
  // Starts from an initialized selector, so that the check below for an uninitialized one can only
  // be met by the load.
  selector->EnsureInitialized();
  const std::vector<std::string> changedReasons =
      Reasons([&] { selector->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node); });
  EXPECT_THAT(changedReasons, Contains("Updated display settings."));
  // The settings carry the UID of their owner and take part in comparison with it, so default
  // settings equal the selector's only after the owner is filled in.
  TDisplaySettings fresh;
  fresh.OwnerUID = selector->UID();
  EXPECT_TRUE(selector->DisplaySettings() == fresh);
  EXPECT_FALSE(selector->Initialized());

  // The settings are at their defaults now, so the same load of the same node must not give the
  // display settings as a reason. Other reasons may still appear, hence Not(Contains) and no check
  // for an empty list.
  selector->EnsureInitialized();
  const std::vector<std::string> plainReasons =
      Reasons([&] { selector->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node); });
  EXPECT_THAT(plainReasons, Not(Contains("Updated display settings.")));
}

// Kept as specified: every JSON pass, writing included, repairs the lists and recomputes the
// selector; an XML save does neither.
TEST_F(SelectorSettings, EveryJsonPassRepairsTheListsAndRecomputes) {
  TControlSelector* selector = AddSelector("S");
  // Activity lies in Events and can't be offered by a selector of Cases. It serves as the marker:
  // two entries mean no repair has run, Color alone means one has.
  const std::vector<TSelectorAttributeSetting> stored = {Setting(Color->UID()), Setting(Activity->UID())};
  selector->FAvailableAttributes = stored;
  selector->EnsureInitialized();
  Save(*selector);
  EXPECT_TRUE(selector->Initialized());
  EXPECT_EQ(selector->FAvailableAttributes.size(), 2u);

  for (const TLoadSaveEnum mode : {lseSaveJson, lseSaveFrontEndJson}) {
    SCOPED_TRACE(mode.ToInt());
    // The pass of the previous mode has cut the list down to Color, so each round must start again
    // from the stored one. Without this the second mode would have nothing to repair.
    selector->FAvailableAttributes = stored;
    selector->EnsureInitialized();
    const std::vector<std::string> reasons = Reasons([&] { Save(*selector, lu_test::CurrentLoadSave(mode)); });
    EXPECT_THAT(reasons, Contains("FixAllAttributes"));
    EXPECT_FALSE(selector->Initialized());
    EXPECT_EQ(UIDs(selector->FAvailableAttributes), std::vector<TUID>{Color->UID()});
  }

  selector->FAvailableAttributes = stored;
  const TBXMLNodePtr json = MakeBXMLNode("Item");
  // The written lists are those before the repair.
  selector->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), json);
  // Emptied before loading, so that Color can only come from the node.
  selector->FAvailableAttributes.clear();
  selector->EnsureInitialized();
  selector->tofromXML(lu_test::CurrentLoadSave(lseLoadJson), json);
  EXPECT_FALSE(selector->Initialized());
  EXPECT_EQ(UIDs(selector->FAvailableAttributes), std::vector<TUID>{Color->UID()});
}

// ---- Repair, replacement and assignment ----

TEST_F(SelectorSettings, RepairDropsForeignAndMissingItemsAndRepeatsAcrossBothLists) {
  TControlSelector* selector = AddSelector("S");
  // Of these four only the first Color survives: the second UID belongs to no attribute, Activity
  // lies in Events, and the last entry repeats a UID already kept.
  selector->FAvailableAttributes = {Setting(Color->UID()), Setting(TUID(0xDEAD, 1)), Setting(Activity->UID()),
                                    Setting(Color->UID())};
  // Repeats are counted over both lists, with the first list going first. Color is dropped here
  // because FAvailableAttributes already has it, the second Amount because the first one has been
  // kept, and G stays because it is global.
  selector->FMoreAttributes = {Setting(Color->UID()), Setting(Amount->UID()), Setting(G->UID()),
                               Setting(Amount->UID(), "", "second")};
  selector->FixAllAttributes();
  EXPECT_EQ(UIDs(selector->FAvailableAttributes), std::vector<TUID>{Color->UID()});
  EXPECT_EQ(UIDs(selector->FMoreAttributes), (std::vector<TUID>{Amount->UID(), G->UID()}));
  EXPECT_EQ(selector->FMoreAttributes.front().Caption, "") << "the first of a repeated UID stays";
}

// An attribute of a join isn't at home in Cases, but it reads an original that may be. The repair
// follows it to that original and then applies the usual rule about tables.
TEST_F(SelectorSettings, RepairReplacesForeignJoinAttributesByWhatTheyRead) {
  TTableItemJoin* joinedColor = AddJoinItem(*Join, *Color, lu_test::PathCases);
  TTableItemJoin* joinedActivity = AddJoinItem(*Join, *Activity, lu_test::PathEvents);
  TControlSelector* selector = AddSelector("S");
  // The join attribute reads Color of Cases, so the entry survives with Color's UID. Its caption
  // is the user's text and is kept, while the stored name belonged to the join attribute and is
  // emptied.
  selector->FAvailableAttributes = {Setting(joinedColor->UID(), joinedColor->Name(), "Colour")};
  selector->FMoreAttributes = {Setting(joinedActivity->UID(), joinedActivity->Name())};
  selector->FixAllAttributes();
  ASSERT_EQ(selector->FAvailableAttributes.size(), 1u);
  EXPECT_EQ(selector->FAvailableAttributes.front().Attribute.UID, Color->UID());
  EXPECT_EQ(selector->FAvailableAttributes.front().Attribute.Name, "") << "the stored name is cleared";
  EXPECT_EQ(selector->FAvailableAttributes.front().Caption, "Colour");
  EXPECT_THAT(selector->FMoreAttributes, IsEmpty()) << "Activity lies in another table";

  // Control case: for a selector that lives in the join the same attribute is a native one, so UID
  // and name both stay untouched.
  TControlSelector* own = AddSelector("InJoin", Join);
  own->FAvailableAttributes = {Setting(joinedColor->UID(), joinedColor->Name(), "Colour")};
  own->FixAllAttributes();
  EXPECT_EQ(UIDs(own->FAvailableAttributes), std::vector<TUID>{joinedColor->UID()});
  EXPECT_EQ(own->FAvailableAttributes.front().Attribute.Name, joinedColor->Name());
}

// SetAvailableAttributes builds new entries from bare UIDs, so the old names and captions are gone
// even for attributes that were listed before, and UIDs that resolve to nothing are accepted.
TEST_F(SelectorSettings, ReplacingTheListsTakesTheUIDsAsGiven) {
  TControlSelector* selector = AddSelector("S");
  selector->FAvailableAttributes = {Setting(Color->UID(), "Color", "Colour")};
  selector->FMoreAttributes = {Setting(Amount->UID())};
  selector->EnsureInitialized();
  const std::vector<std::string> reasons =
      Reasons([&] { selector->SetAvailableAttributes({Amount->UID(), TUID(0xDEAD, 1)}, {}); });
  // ElementsAre demands exactly one reason. A repair inside the call would add "FixAllAttributes"
  // to the list and drop the unknown UID checked next.
  EXPECT_THAT(reasons, ElementsAre("SetAvailableAttributes"));
  EXPECT_EQ(UIDs(selector->FAvailableAttributes), (std::vector<TUID>{Amount->UID(), TUID(0xDEAD, 1)}));
  EXPECT_EQ(selector->FAvailableAttributes.front().Attribute.Name, "");
  EXPECT_EQ(selector->FAvailableAttributes.front().Caption, "");
  EXPECT_THAT(selector->FMoreAttributes, IsEmpty());
  EXPECT_EQ(selector->AvailableAttributeUIDs(), (std::vector<TUID>{Amount->UID(), TUID(0xDEAD, 1)}));
}

// Each setting is given a value that a new selector doesn't have, so a field that Assign forgets
// shows up as a difference.
TEST_F(SelectorSettings, AssignCopiesTheSettingsFromSelectorsOnly) {
  auto owned = std::make_unique<TControlSelector>(Cases);
  TControlSelector* source = owned.get();
  source->FAvailableAttributes = {Setting(Color->UID(), "Color", "Colour")};
  source->FMoreAttributes = {Setting(Amount->UID())};
  source->FSortByName = true;
  source->FAddUserAttributes = true;
  source->FAllowEmptySelection = false;
  source->FCustomDots = "...";
  // The target has no table, so copying must get by without looking up any of the listed
  // attributes.
  auto copy = std::make_unique<TControlSelector>(nullptr);
  TControlSelector* target = copy.get();
  target->Assign(*source, false);
  EXPECT_EQ(target->FAvailableAttributes, source->FAvailableAttributes);
  EXPECT_EQ(target->FMoreAttributes, source->FMoreAttributes);
  EXPECT_TRUE(target->FSortByName);
  EXPECT_TRUE(target->FAddUserAttributes);
  EXPECT_FALSE(target->FAllowEmptySelection);
  EXPECT_EQ(target->FCustomDots, "...");

  // A control of another class must be refused with an assertion that names the selector's source
  // and tells the caller to use the same class.
  std::unique_ptr<TTableItemControl> editBox = CreateControlByTypeName("Edit", nullptr);
  const std::string report = lu_test::AssertionReport([&] { target->Assign(*editBox, false); });
  EXPECT_THAT(report, HasSubstr("UControlSelector"));
  EXPECT_THAT(report, HasSubstr("Assertion failed: a."));
  EXPECT_THAT(report, HasSubstr("Please use same descendant class for procedure assign."));
}

// Both sides' new entries of a list are kept; the list keys are the selector's, the rest merge as for
// any control.
TEST_F(SelectorSettings, MergeKeepsTheEntriesBothSidesAdded) {
  std::unique_ptr<TControlSelector> versions[3];
  for (auto& version : versions) {
    version = std::make_unique<TControlSelector>(Cases);
    // All three share one UID, as versions of one and the same selector do. None of them is added
    // to Cases; they only name it as their table.
    version->SetUID(TUID(0x5E, 1));
    version->SetName("S");
  }
  TControlSelector* base = versions[0].get();
  TControlSelector* mine = versions[1].get();
  TControlSelector* thrs = versions[2].get();
  for (TControlSelector* version : {base, mine, thrs}) {
    version->FAvailableAttributes = {Setting(Color->UID(), "", "Colour")};
    version->FMoreAttributes = {Setting(G->UID())};
  }
  // Each side changes a different list and only one side sets the dots text, so nothing conflicts
  // and the result must hold all three changes.
  mine->FAvailableAttributes.push_back(Setting(Amount->UID(), "", "Sum"));
  thrs->FMoreAttributes.push_back(Setting(Activity->UID()));
  thrs->FCustomDots = "theirs";
  const TLoadSave load = lu_test::CurrentLoadSave(lseLoadXML);
  const TLoadSave save = lu_test::CurrentLoadSave(lseSaveXML);
  // The saved nodes follow in the order base, mine, theirs, and the empty node at the end receives
  // the result. The same order is used for the items in the call below.
  Nodes nodes(cpMerge, &load, &save, Save(*base), Save(*mine), Save(*thrs), MakeBXMLNode("Item"));
  TMergeConflict parent(nullptr);
  TMergeIgnoredKeys ignored;
  ASSERT_TRUE(TControlSelector::ThreewayMerge({base, mine, thrs}, nodes, mrModifyModify, parent, ignored));
  // The keys handed back here are those the selector has merged itself, so the general merge of
  // the remaining keys knows to leave them alone.
  EXPECT_TRUE(ignored.contains("AvailableAttributes"));
  EXPECT_TRUE(ignored.contains("MoreAttributes"));

  // The merge yields a node and no selector, so the result is checked by loading it. The context
  // has the current version, under which loading doesn't repair the lists.
  TControlSelector* merged = Loaded(nodes.Result, load);
  EXPECT_EQ(UIDs(merged->FAvailableAttributes), (std::vector<TUID>{Color->UID(), Amount->UID()}));
  EXPECT_EQ(merged->FAvailableAttributes.back().Caption, "Sum");
  // Activity lies in another table: the merge keeps it; the application repairs after its merge.
  EXPECT_EQ(UIDs(merged->FMoreAttributes), (std::vector<TUID>{G->UID(), Activity->UID()}));
  EXPECT_EQ(merged->FCustomDots, "theirs");

  // Three items that aren't selectors make the merge return false instead of failing, which tells
  // the caller that this merge doesn't apply to them.
  TTableItem* plain = Color;
  EXPECT_FALSE(TControlSelector::ThreewayMerge({plain, plain, plain}, nodes, mrModifyModify, parent, ignored));
}

// ---- Companions and the empty attribute ----

TEST_F(SelectorSettings, CompanionsAreMadeOnceAndForgottenWithTheirItems) {
  TControlSelector* selector = AddSelector("S");
  std::vector<TUID> reported;
  // Records the UID of each item handed out through this callback. Calls that pass
  // NoDependencyTracking leave no trace in it.
  const TDependencyCallback deps([&](const TUID& uid) { reported.push_back(uid); });

  // The first call makes the companion, later ones return the same object. Callers may therefore
  // keep the pointer, until the cached references are invalidated.
  TTableItemSelectedValueIndexes* values = selector->GetSelectedValueIndexes(deps);
  auto* dummy = dynamic_cast<TSelectedValueIndexesDummy*>(values);
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(values->Table(), Cases);
  EXPECT_EQ(values->DisplayName(), "ControlSelectedValuesSelector");
  EXPECT_EQ(values->TempAttributeFor, taSelectedValueIndexes);
  EXPECT_EQ(values->Availability(), aaPrivate);
  EXPECT_EQ(selector->GetSelectedValueIndexes(NoDependencyTracking), values);
  EXPECT_FALSE(dummy->TypedInitializedOutput()->IsSelected(0));

  TTableItem* state = selector->GetEndUserState(deps);
  auto* typed = dynamic_cast<TEndUserStateSelector*>(state);
  ASSERT_NE(typed, nullptr);
  // Unlike the value indexes, which lie in the selector's own table, the end user's state is kept
  // in the global table. It finds its way back to the selector by the UID in FBasedOnTableItemRef.
  EXPECT_EQ(state->Table(), DataSet.GetGlobalTable());
  EXPECT_EQ(state->DisplayName(), "ControlSelectorEndUserState");
  EXPECT_EQ(state->TempAttributeFor, taEndUserState);
  EXPECT_EQ(typed->FBasedOnTableItemRef.UID, selector->UID());
  EXPECT_EQ(typed->GetBasedOnSelector(NoDependencyTracking), selector);
  // Exactly two entries in the order of the calls: each companion reported itself once, and the
  // untracked calls in between added nothing.
  EXPECT_EQ(reported, (std::vector<TUID>{values->UID(), state->UID()}));

  // The cached pointers go out with the list of cached references.
  std::set<TUID> cached;
  for (const TCachedTableItemReferenceInvalidator& reference : selector->GetCachedTableItemReferences())
    cached.insert(reference.UID);
  EXPECT_TRUE(cached.contains(values->UID()));
  EXPECT_TRUE(cached.contains(state->UID()));
  // Each invalidator resets the pointer it stands for. After all of them have run the selector
  // must hold no cached item, or it could go on using one that has been deleted.
  for (const TCachedTableItemReferenceInvalidator& reference : selector->GetCachedTableItemReferences())
    reference.Invalidate();
  EXPECT_EQ(selector->FSelectedValueIndexes, nullptr);
  EXPECT_EQ(selector->FEndUserState, nullptr);
  EXPECT_EQ(selector->FCurrentAttributeCache, nullptr);
}

// The empty attribute belongs to the table and not to one selector, so a second selector gets the
// very same item. The value index chooses which one: the missing value and the circular reference
// each have their own.
TEST_F(SelectorSettings, SelectorsOfOneTableShareTheirEmptyAttribute) {
  TControlSelector* first = AddSelector("First");
  TControlSelector* second = AddSelector("Second");
  std::vector<TUID> reported;
  const TDependencyCallback deps([&](const TUID& uid) { reported.push_back(uid); });
  TTableItem* missing = first->GetEmptyAttribute(deps, ControlEmptyValueIndex);
  auto* expression = dynamic_cast<TAttributeExpression*>(missing);
  ASSERT_NE(expression, nullptr);
  // The attribute is an ordinary expression giving a missing value, so whatever shows the
  // selector's current attribute needs no special case for an empty selection.
  EXPECT_EQ(expression->Expression(), "NULL");
  EXPECT_EQ(missing->DisplayName(), TControlSelector::EmptyAttributeName);
  EXPECT_EQ(missing->TempAttributeFor, taControlSelectorEmptyAttribute);
  EXPECT_EQ(missing->Availability(), aaPublic);
  EXPECT_EQ(missing->Table(), Cases);
  EXPECT_EQ(reported, std::vector<TUID>{missing->UID()});
  EXPECT_EQ(second->GetEmptyAttribute(NoDependencyTracking, ControlEmptyValueIndex), missing);

  TTableItem* circular = first->GetEmptyAttribute(NoDependencyTracking, ControlCircularValueIndex);
  ASSERT_NE(circular, missing);
  // A circular selector stands for an attribute that yields an error, so the problem shows where
  // the selector is used and isn't mistaken for an empty selection.
  EXPECT_EQ(dynamic_cast<TAttributeExpression*>(circular)->Expression(), "ERROR");
}

// ---- The output and its hash ----

TControlSelector::TOutput SampleOutput() {
  // Holds the shapes a stream could lose: a list with one entry and one with several, an empty
  // display name, a disabled entry, and a repeated UID in the state.
  TControlSelector::TOutput output;
  TSelectorAttributeEntry entry;
  entry.Attribute.UID = TUID(0xA1, 1);
  entry.DisplayName = "Colour";
  output.AvailableValues.Available = {entry};
  // The same entry object is changed and used again. The copy already in Available stays enabled,
  // while both in More are disabled and have no display name.
  entry.Attribute.UID = TUID(0xA2, 2);
  entry.DisplayName = "";
  entry.Enabled = false;
  output.AvailableValues.More = {entry, entry};
  output.EndUserState = {TUID(0xA1, 1), TUID(0xA1, 1), TUID(0xA3, 3)};
  output.CurrentAttribute = TUID(0xA1, 1);
  return output;
}

// Takes the output by non-const reference because tofromStream serves reading as well as writing.
std::string Streamed(TControlSelector::TOutput& output) {
  TStringStream stream;
  output.tofromStream(lu_test::CurrentSave(), stream);
  return stream.TakeData();
}

TEST(SelectorOutput, TheStreamFormReadsBackAndADamagedOneIsRefused) {
  TControlSelector::TOutput output = SampleOutput();
  const std::string bytes = Streamed(output);
  TControlSelector::TOutput read;
  // Starts with a UID that isn't in the sample, so the comparison below fails if reading appends
  // to the state instead of replacing it.
  read.EndUserState = {TUID(0xFF, 1)};
  TStringStream input(bytes);
  read.tofromStream(lu_test::CurrentLoad(), input);
  ASSERT_EQ(read.AvailableValues.Available.size(), 1u);
  EXPECT_EQ(read.AvailableValues.Available[0].Attribute.UID, TUID(0xA1, 1));
  EXPECT_EQ(read.AvailableValues.Available[0].DisplayName, "Colour");
  ASSERT_EQ(read.AvailableValues.More.size(), 2u);
  EXPECT_FALSE(read.AvailableValues.More[1].Enabled);
  EXPECT_EQ(read.EndUserState, output.EndUserState);
  EXPECT_EQ(read.CurrentAttribute, output.CurrentAttribute);
  // Writing what was read must give the same bytes, which also covers fields that aren't compared
  // one by one above.
  EXPECT_EQ(Streamed(read), bytes);

  // Every shortened stream is a read error: the cache treats the record as a miss.
  for (size_t length = 0; length < bytes.size(); ++length) {
    TStringStream shortened(bytes.substr(0, length));
    TControlSelector::TOutput damaged;
    EXPECT_THROW(damaged.tofromStream(lu_test::CurrentLoad(), shortened), lu::exception) << length;
  }
  // A count far beyond the stream ends in a short read, for every counted list.
  for (const size_t at : {size_t{0}, bytes.size() - 4 - 4 - 32 - 3 * (4 + 32) - 4}) {
    std::string huge = bytes;
    // Close to the largest int32_t and still positive, so it can't be turned away for its sign;
    // the read has to fail for want of data.
    const int32_t count = 0x7FFFFFF0;
    // Copies the count as raw bytes, because an offset inside a string needn't be aligned for an
    // int32_t.
    std::memcpy(huge.data() + at, &count, sizeof count);
    TStringStream damaged(huge);
    TControlSelector::TOutput target;
    EXPECT_THROW(target.tofromStream(lu_test::CurrentLoad(), damaged), lu::exception) << at;
  }
}

// In the attribute cache a damaged record is a miss: the read fails and the output is dropped.
TEST_F(SelectorSettings, ADamagedCacheRecordIsAMiss) {
  TControlSelector* selector = AddSelector("S");
  selector->FAvailableAttributes = {Setting(Color->UID()), Setting(Amount->UID())};
  // Selected in the opposite order of the available list, so the check after reading shows that
  // the record keeps the order of the selection.
  selector->SetSelectedAttributes({Amount->UID(), Color->UID()});
  selector->EnsureInitialized();
  TStringStream saved;
  // The record is written from the computed output, so the selector has to be initialized before
  // this call.
  ASSERT_TRUE(selector->TryTofromAttrCache(lu_test::CurrentSave(), &saved));
  const std::string record = saved.TakeData();

  TStringStream intact(record);
  ASSERT_TRUE(selector->TryTofromAttrCache(lu_test::CurrentLoad(), &intact));
  ASSERT_NE(selector->TypedOutput(), nullptr);
  EXPECT_EQ(selector->TypedOutput()->EndUserState, (std::vector<TUID>{Amount->UID(), Color->UID()}));
  // Three bytes short: the failure comes only at the very end of the record, when most fields have
  // been read. Even then no half-filled output may stay behind, which the null TypedOutput shows.
  TStringStream shortened(record.substr(0, record.size() - 3));
  EXPECT_FALSE(selector->TryTofromAttrCache(lu_test::CurrentLoad(), &shortened));
  EXPECT_EQ(selector->TypedOutput(), nullptr);
  // Takes out the messages collected during the test, the failed read's included, so that they
  // aren't left for what runs next.
  TakeCollectedLogMessages();
}

// The hash of the output is the control's own hash followed by that of the item the selector stands
// for, so a change of that item's output changes the selector's.
class THashProbeSelector : public TControlSelector {
 public:
  explicit THashProbeSelector(TTable* table) : TControlSelector(table, TMadeInCode{}) {}
  std::string TypeName() const override { return "HashProbeSelector"; }
  // These three are filled by HashOutput and have no value before it, so a test reads them only
  // after the selector has been initialized.
  luhash_t Base;
  luhash_t Current;
  luhash_t Combined;
  // Hooks into the computation of the output to keep the parts of the hash. It returns the
  // selector's own result unchanged, so the probe behaves like an ordinary selector.
  luhash_t HashOutput(const luhash_t& settingsHash) override {
    Combined = TControlSelector::HashOutput(settingsHash);
    // The qualified call skips TControlSelector and gives the hash that any control would have for
    // the same settings.
    Base = TTableItemControl::HashOutput(settingsHash);
    const TUID current = TypedOutput()->CurrentAttribute;
    // The result of the search is used without a check, so the current attribute must be one found
    // in the selector's table or the global one. The test ensures this by not allowing an empty
    // selection.
    Current = Table()->FindAttributeByUID(current, loSearchCurrentTableAndGlobals)->OutputHash();
    return Combined;
  }
};

// Computes the combined hash a second time from its two parts and compares, first for the default
// attribute and then for a selected one.
TEST_F(SelectorSettings, TheOutputHashCoversTheCurrentAttribute) {
  auto* selector = static_cast<THashProbeSelector*>(
      Cases->AddAttribute(std::make_unique<THashProbeSelector>(nullptr), false, false));
  selector->FAvailableAttributes = {Setting(Color->UID()), Setting(Amount->UID())};
  // With nothing selected and an empty selection not allowed, the selector falls back to its first
  // available attribute, here Color.
  selector->FAllowEmptySelection = false;
  selector->EnsureInitialized();
  ASSERT_EQ(selector->TypedInitializedOutput()->CurrentAttribute, Color->UID());
  // Puts two hashes of 16 bytes one after the other and hashes the 32 bytes. The order counts: the
  // control's own hash comes first, the current attribute's second.
  const auto joined = [](const luhash_t& first, const luhash_t& second) {
    uint8_t block[32];
    std::memcpy(block, &first, 16);
    std::memcpy(block + 16, &second, 16);
    return HashBytes(block, 32);
  };
  EXPECT_EQ(selector->Current, Color->OutputHash());
  EXPECT_EQ(selector->Combined, joined(selector->Base, selector->Current));
  // Kept as a copy, because the next initialization overwrites Combined.
  const luhash_t withColor = selector->Combined;

  selector->SetSelectedAttributes({Amount->UID()});
  selector->EnsureInitialized();
  ASSERT_EQ(selector->TypedInitializedOutput()->CurrentAttribute, Amount->UID());
  EXPECT_EQ(selector->Current, Amount->OutputHash());
  EXPECT_EQ(selector->Combined, joined(selector->Base, selector->Current));
  EXPECT_NE(selector->Combined, withColor);
}

// ---- Whole documents ----

const TUID Orders(0x10, 1), Customer(0x11, 1), Region(0x12, 1), Dimension(0xC1, 1), Level(0xC2, 1);

// What a selector keeps in the application document.
struct TStoredSelector {
  // StoredFormOf fills the fields by position, so their order here must match its initializer.
  // Swapping two of the bools would still compile and mix up the settings.
  std::string Name;
  std::vector<TSelectorAttributeSetting> Available;
  std::vector<TSelectorAttributeSetting> More;
  bool SortByName = false;
  bool AddUserAttributes = false;
  bool AllowEmptySelection = true;
  std::string CustomDots;
  // The defaulted comparison covers every field, so a setting added to this struct is compared
  // without further work.
  bool operator==(const TStoredSelector&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print both sides when
// a comparison fails. Flags appear as words only when they are set.
void PrintTo(const TStoredSelector& s, std::ostream* out) {
  *out << s.Name << (s.SortByName ? " sorted" : "") << (s.AddUserAttributes ? " user" : "")
       << (s.AllowEmptySelection ? " empty" : "") << " '" << s.CustomDots << "'";
  for (const auto* list : {&s.Available, &s.More}) {
    *out << " [";
    for (const TSelectorAttributeSetting& setting : *list)
      *out << " " << setting.Attribute.UID.ToString() << " '" << setting.Attribute.Name << "' '" << setting.Caption << "'";
    *out << " ]";
  }
}

// The references keep their UIDs; the names are the document's business.
TStoredSelector StoredFormOf(const TTableItem* item) {
  // A null item and one that isn't a selector both give the empty form. A selector that was lost
  // on the way thus shows as a plain difference and not as a crash.
  const auto* selector = dynamic_cast<const TControlSelector*>(item);
  if (selector == nullptr) return {};
  TStoredSelector stored{selector->Name(),        selector->FAvailableAttributes, selector->FMoreAttributes,
                         selector->FSortByName,   selector->FAddUserAttributes,   selector->FAllowEmptySelection,
                         selector->FCustomDots};
  // The names are cleared in the copy, not in the selector, so that only UIDs and captions of the
  // entries are compared.
  for (auto* list : {&stored.Available, &stored.More})
    for (TSelectorAttributeSetting& setting : *list) setting.Attribute.Name.clear();
  return stored;
}

// The application "Sales" with the table "Orders" (Customer, Region) and two selectors: Dimension
// offers the two attributes, Level offers Dimension and, in its second list, Customer.
class SelectorDocuments : public testing::Test {
 protected:
  TApplication App{nullptr};
  TTable* OrdersTable = nullptr;

  void SetUp() override {
    OrdersTable = lu_test::NewSalesApplication(App, Orders);
    // The UID is overwritten after the attribute has been added, so that the selectors and the
    // loaded copies can name it by a constant.
    lu_test::AddPlainAttribute(OrdersTable, "Customer", adtString, {"a", "b"})->FUID = Customer;
    lu_test::AddPlainAttribute(OrdersTable, "Region", adtString, {"n", "s"})->FUID = Region;
    // Needed because the UIDs were written straight into the attributes; until the cache is
    // rebuilt, a search for Customer or Region by UID can't be relied on.
    App.MultiDataSet().RebuildAttributeUIDCache(false);
    TControlSelector* dimension = Add(Dimension, "Dimension");
    dimension->FAvailableAttributes = {Setting(Customer, "Customer", "Client"), Setting(Region, "Region", "")};
    dimension->FAllowEmptySelection = false;
    dimension->FSortByName = true;
    dimension->FCustomDots = "More";
    TControlSelector* level = Add(Level, "Level");
    // A selector may offer another selector, so the documents also have to carry a reference from
    // one selector to the next.
    level->FAvailableAttributes = {Setting(Dimension, "Dimension", "By dimension")};
    level->FMoreAttributes = {Setting(Customer, "Customer", "")};
    level->FAddUserAttributes = true;
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  static TSelectorAttributeSetting Setting(const TUID& uid, const std::string& name, const std::string& caption) {
    TSelectorAttributeSetting setting;
    setting.Attribute.UID = uid;
    setting.Attribute.Name = name;
    setting.Caption = caption;
    return setting;
  }
  TControlSelector* Add(const TUID& uid, const std::string& name) {
    std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("Switch", nullptr);
    // The fixed UID, set before the selector is added, is what the tests use to find the same
    // selector again in the copy.
    made->SetUID(uid);
    made->FLinkedName = false;
    made->SetName(name);
    made->SetDisplayName(name);
    return static_cast<TControlSelector*>(OrdersTable->AddAttribute(std::move(made), false, false));
  }
};

// Written with the application and read back through each container form and the JSON text, both
// selectors are back with their lists and settings, the companions are not saved, and the next save
// writes the same data set.
TEST_F(SelectorDocuments, SelectorsComeBackThroughEveryDocumentForm) {
  using TForm = lu_test::TDocumentForm;
  // Each form takes the application and the written document and returns the document as it comes
  // out at the other end. "document tree" returns it unchanged, so a failure there as well points
  // to the selectors' own reading and not to a container.
  const auto container = lu_test::ThroughContainer;
  const std::vector<TForm> forms = {
      {"BXML container", container("BXML")},
      {"BPLN container", container("BPLN")},
      {"document tree", [](TApplication&, const TBXMLDocumentPtr& document) { return document; }},
      {"JSON text",
       [](TApplication&, const TBXMLDocumentPtr& document) { return lu_test::CarriedOver(document, true); }},
  };
  TMultiDataSet& dataSet = App.MultiDataSet();
  auto* level = static_cast<TControlSelector*>(dataSet.GetAttributeByUIDNoCreate(Level));
  // All three companions are made before saving. Without them the checks for their absence below
  // would pass no matter what the save does.
  level->GetEndUserState(NoDependencyTracking);
  level->GetSelectedValueIndexes(NoDependencyTracking);
  level->GetEmptyAttribute(NoDependencyTracking, ControlEmptyValueIndex);
  const TStoredSelector dimension = StoredFormOf(dataSet.GetAttributeByUIDNoCreate(Dimension));
  const TStoredSelector levelForm = StoredFormOf(level);
  // Makes sure real forms were taken. StoredFormOf gives an empty form for anything that isn't a
  // selector, and two empty forms would compare as equal.
  ASSERT_EQ(dimension.Available.size(), 2u);
  ASSERT_EQ(levelForm.Available.size(), 1u);

  const TBXMLDocumentPtr written = App.WriteApplicationDocument(nullptr);
  // The bytes of the data set node are the yardstick that each later save is held against.
  const std::string stored = lu_test::NodeBytes(written->DocumentElement()->FindChild("LumoraMultiDataset80"));
  // Shows that the selectors are in these bytes at all, so that the absence of the companions'
  // names means something.
  EXPECT_THAT(stored, HasSubstr("LUControlSwitch"));
  EXPECT_THAT(stored, Not(HasSubstr("ControlSelectorEndUserState")));
  EXPECT_THAT(stored, Not(HasSubstr("ControlSelectedValuesSelector")));
  EXPECT_THAT(stored, Not(HasSubstr(TControlSelector::EmptyAttributeName)));
  for (const TForm& form : forms) {
    SCOPED_TRACE(form.Name);
    const TBXMLDocumentPtr read = form.Pass(App, written);
    // A new application for each form, so nothing from an earlier pass can fill in for what the
    // present one lost.
    TApplication copy(nullptr);
    copy.LoadFromDocument(lu_test::LoadContextOf(*read), read->DocumentElement());
    EXPECT_EQ(StoredFormOf(copy.MultiDataSet().GetAttributeByUIDNoCreate(Dimension)), dimension);
    EXPECT_EQ(StoredFormOf(copy.MultiDataSet().GetAttributeByUIDNoCreate(Level)), levelForm);
    // Catches what StoredFormOf leaves out, the entries' names for example: anything lost or
    // altered by loading changes the bytes of the second save.
    const TBXMLDocumentPtr again = copy.WriteApplicationDocument(nullptr);
    EXPECT_EQ(lu_test::NodeBytes(again->DocumentElement()->FindChild("LumoraMultiDataset80")), stored);
  }
}

// A table T1 of two records whose attributes A1 to A9 offer themselves to selectors in every way: with
// a value, without one on the records, invisible to end users, metrics, and a viewer attribute A3.
// The parameter puts the selectors on T1 itself or on the join J1 of T1's second record, whose
// attributes of the same names carry T1's.
class SelectorCase : protected lu_test::SeededUIDs,
                     public lu_test::AttributeFixture,
                     public testing::WithParamInterface<bool> {
 protected:
  TTable* T1 = nullptr;
  // The table of the selectors, and its attributes by name.
  TTable* X = nullptr;
  // Names T1's attributes at first. When the selectors live on J1, JoinOfSecondRecord replaces
  // each entry by the join attribute of the same name, so the tests read the same in both cases.
  std::map<std::string, TTableItem*> A;

  void SetUp() override {
    AttributeFixture::SetUp();
    T1 = AddTestTable("T1", TUID::CreateUnique(), 2);
    std::vector<std::string> names;
    // Keeps the names in order of creation as well, because the map sorts them, and enters the
    // item in the UID cache so that selectors can find it.
    const auto add = [&](const std::string& name, TTableItem* item) {
      A[name] = item;
      DataSet.AddToAttributeUIDCache(item);
      names.push_back(name);
    };
    const auto data = [&](const std::string& name, TAttributeDataType type, std::vector<std::string> values) {
      add(name, lu_test::AddPlainAttribute(T1, name, type, std::move(values)));
    };
    data("rownr", adtInteger, {"0", "1"});
    data("A1", adtString, {"", "All"});
    data("A2", adtString, {"", "More"});
    data("A3", adtString, {"", "User"});
    data("A4", adtString, {"", "None"});
    data("A5", adtString, {"", "userinvisible"});
    for (const char* name : {"A6", "A7"}) {
      auto metric = std::make_unique<TTableItemMetric>(nullptr);
      metric->AssignNewUID();
      metric->SetName(name);
      metric->FDisplayName = name;
      // A metric has one value that doesn't depend on a record. A6 is therefore shown on the table
      // and on the join alike, and A7 fails to show only through its visibility.
      metric->MutableTypedSettings().ExpressionString.SetText("1+1=2");
      add(name, T1->AddAttribute(std::move(metric), false, false));
    }
    data("A8", adtString, {"", ""});
    data("A9", adtString, {"null", ""});
    // Set while A still names T1's attributes. On J1 the join attributes are expected to be just
    // as invisible, so the setting has to carry over from the original.
    A["A5"]->SetUserVisibilityExpression("false");
    A["A7"]->SetUserVisibilityExpression("false");
    X = T1;
    if (GetParam()) X = JoinOfSecondRecord(names);
    // A3 alone is offered to end users, in the selectors' table.
    T1->FViewerAttributesList.clear();
    // Must come after the join is made, because A["A3"] then names the attribute of the table the
    // selectors live in.
    X->FViewerAttributesList.emplace_back(A["A3"]->UID(), "");
  }

  // J1, "T1 where rownr = 1", with a join attribute for each of T1's; A then names those.
  TTable* JoinOfSecondRecord(const std::vector<std::string>& names) {
    TTableJoin* join = lu_test::AddCompiledJoin(DataSet, "T1 where rownr = 1", "J1");
    join->DeInitialize(doAttributes, "test");
    // Computes the join afresh after the reset above and keeps what it prints out of the test's
    // output. T1 has the row numbers 0 and 1, and the filter "rownr = 1" lets one record through.
    lu_test::CapturedStderr([&] { join->Initialize(); });
    EXPECT_EQ(join->DataCount(), 1);
    TJoinPathOriginal& path = *join->FPathOriginals.front();
    for (const std::string& name : names) {
      auto item = std::make_unique<TTableItemJoin>(nullptr);
      item->AssignNewUID();
      item->SetName(name);
      item->FDisplayName = name;
      // At this point A[name] is still T1's attribute, which becomes the original. The entry is
      // overwritten only after the join attribute has been added, so these steps can't change
      // places.
      item->OriginalAttribute = TOriginalAttribute(TTableItemRef{{A[name]->UID(), name}}, path.PathId);
      // Points into the join's own path and copies nothing, so the attribute depends on that path
      // staying where it is.
      item->FPathMap = &path.Map;
      A[name] = join->AddAttribute(std::move(item), false, false);
      DataSet.AddToAttributeUIDCache(A[name]);
    }
    return join;
  }

  std::vector<TUID> UIDs(const std::vector<std::string>& names) {
    std::vector<TUID> uids;
    // at() throws for a name that doesn't exist, where operator[] would put a null pointer into
    // the map.
    for (const std::string& name : names) uids.push_back(A.at(name)->UID());
    return uids;
  }
  TControlSelector* AddSelector(const std::string& name, const std::vector<TUID>& available,
                                const std::vector<TUID>& more) {
    auto owned = std::make_unique<TControlSelector>(nullptr);
    owned->AssignNewUID();
    owned->SetName(name);
    owned->SetDisplayName(name);
    owned->SetAvailableAttributes(available, more);
    auto* selector = static_cast<TControlSelector*>(X->AddAttribute(std::move(owned), false, false));
    // Selectors refer to one another by UID in the tests on circular references, so each has to be
    // found in the cache like any other attribute.
    DataSet.AddToAttributeUIDCache(selector);
    return selector;
  }
  // Each entry as "name:caption:shown" (shown 1 or 0); an empty caption shows the attribute's own name.
  std::vector<std::string> Entries(const TSelectorAttributeEntries& list) {
    std::vector<std::string> texts;
    for (const TSelectorAttributeEntry& entry : list) {
      // An entry whose UID isn't in A, such as another selector, shows as "?".
      std::string name = "?";
      for (const auto& [key, item] : A)
        if (item->UID() == entry.Attribute.UID) name = key;
      texts.push_back(name + ":" + entry.DisplayName + ":" + (entry.Enabled ? "1" : "0"));
    }
    return texts;
  }
  // The message names the table too, for example "T1.Selector1 => Circular reference.", so the
  // expected text differs between the two runs.
  std::string Circular(const std::string& selector) const {
    return X->Name() + "." + selector + " => Circular reference.";
  }
};

TEST_P(SelectorCase, OffersSelectsAndDefaultsToWhatIsShown) {
  TControlSelector* selector = AddSelector("Selector", UIDs({"A1", "A5", "A6", "A7", "A8", "A9"}), UIDs({"A2"}));
  selector->FAddUserAttributes = true;
  selector->FAllowEmptySelection = true;
  // The flags above were written straight into the fields after the selector was added. The reset
  // makes sure that the output is computed with them.
  selector->DeInitialize("test");
  selector->EnsureInitialized();
  // The first error is read only when the assertion fails, so the empty set of the good case is
  // never dereferenced.
  ASSERT_TRUE(selector->FFatalErrors.empty()) << *selector->FFatalErrors.begin();
  // A5 and A7 are invisible to end users, A8 has no value, nor has A9 on J1, whose one record holds
  // T1's second; A3 follows as the table's viewer attribute.
  const std::string a9 = GetParam() ? "A9::0" : "A9::1";
  // A9 has the value "null" in T1's first record only, so it is shown on T1 and not on J1. A3
  // comes in through FAddUserAttributes and is the one entry with a display name of its own.
  EXPECT_THAT(Entries(selector->TypedOutput()->AvailableValues.Available),
              ElementsAre("A1::1", "A5::0", "A6::1", "A7::0", "A8::0", a9, "A3:A3:1"));
  EXPECT_THAT(Entries(selector->TypedOutput()->AvailableValues.More), ElementsAre("A2::1"));

  // One attribute from each source: the first list, the second list, the viewer attributes, and a
  // metric.
  for (const char* name : {"A1", "A2", "A3", "A6"}) {
    selector->SetSelectedAttributes(UIDs({name}));
    EXPECT_EQ(selector->GetSelectedAttributeUIDsFor(*selector), UIDs({name})) << name;
  }
  // Not offered, or offered but not shown: nothing is selected, though an empty selection is allowed.
  for (const char* name : {"A4", "A5", "A7", "A8"}) {
    selector->SetSelectedAttributes(UIDs({name}));
    EXPECT_TRUE(selector->GetSelectedAttributeUIDsFor(*selector).empty()) << name;
  }
  for (const bool shown : {false, true}) {
    for (const char* name :
         shown ? std::vector<const char*>{"A1", "A2", "A3", "A6"} : std::vector<const char*>{"A4", "A5", "A7", "A8"}) {
      // The default is an expression that yields the UID of the attribute, here built anew for
      // each name.
      selector->FDefaultValue.SetText("UID(" + AttributeReferenceText(*A.at(name), true, 'A') + ")");
      selector->DeInitialize("setDefaultValueExpression()");
      // The loops above have set selections. The default decides only when there is none, so the
      // selection must go before each check.
      selector->ResetSelection();
      // One check for both groups: a shown attribute becomes the selection through the default,
      // any other doesn't.
      EXPECT_EQ(selector->GetSelectedAttributeUIDsFor(*selector) == UIDs({name}), shown) << name;
    }
  }
}

TEST_P(SelectorCase, ASelectorThatListsItselfIsACircularReference) {
  const auto self = [this](const std::string& name, bool more) {
    // Made with empty lists first, because a selector's UID is assigned in AddSelector and can't
    // be listed before that.
    TControlSelector* selector = AddSelector(name, {}, {});
    const std::vector<TUID> own{selector->UID()};
    selector->SetAvailableAttributes(more ? std::vector<TUID>{} : own, more ? own : std::vector<TUID>{});
    return selector->ErrorText();
  };
  EXPECT_THAT(self("Selector1", false), ElementsAre(Circular("Selector1")));
  EXPECT_THAT(self("Selector2", true), ElementsAre(Circular("Selector2")));
}

// Three selectors in a cycle, listed in order: the first reports its own and the last one's error,
// the other two the last one's.
TEST_P(SelectorCase, ACycleOfThreeSelectorsReportsFromTheLast) {
  for (const bool more : {false, true}) {
    const std::string prefix = more ? "Selector4" : "Selector3";
    std::vector<TControlSelector*> cycle;
    // All three exist before any list is filled, as each needs the UID of the next one.
    for (int i = 1; i <= 3; ++i) cycle.push_back(AddSelector(prefix + std::to_string(i), {}, {}));
    for (size_t i = 0; i < 3; ++i) {
      // The remainder closes the ring: the first lists the second, the second the third, and the
      // third, (2 + 1) % 3 = 0, the first again.
      const std::vector<TUID> next{cycle[(i + 1) % 3]->UID()};
      cycle[i]->SetAvailableAttributes(more ? std::vector<TUID>{} : next, more ? next : std::vector<TUID>{});
    }
    const std::string last = Circular(prefix + "3");
    // The first selector is asked before the others, so the search for the cycle starts there. The
    // expected messages belong to this order of calls.
    const std::set<std::string> first = cycle[0]->ErrorText();
    // For the second list only the number of messages is checked; for the first list both texts
    // are.
    if (more) {
      EXPECT_EQ(first.size(), 2u);
    } else {
      EXPECT_THAT(first, ElementsAre(Circular(prefix + "1"), last));
    }
    EXPECT_THAT(cycle[1]->ErrorText(), ElementsAre(last)) << prefix;
    EXPECT_THAT(cycle[2]->ErrorText(), ElementsAre(last)) << prefix;
  }
}

// Bool() gives false and true, so each of the three tests runs twice, and the names T1 and J1 in a
// failing test's title tell which table it was on.
INSTANTIATE_TEST_SUITE_P(OnTheTableAndOnItsJoin, SelectorCase, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) { return row.param ? "J1" : "T1"; });

}  // namespace
}  // namespace DudizezAzevoz
