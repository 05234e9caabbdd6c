/*
 * Merges several attributes into one and follows the effect through expressions, unions, joins and
 * joins over unions. An unconfirmed call returns the possible names and definitions and changes
 * nothing; a confirmed call names the attribute whose identity survives and the one whose
 * definition it takes. The fixtures build tables with a single record per value, so each value
 * shows which table, attribute and branch it came from. Refusals are checked by comparing the
 * whole stored application before and after. The last fixture adds a workspace with a real git
 * commit, to test which identities the committed version already knows.
 */
#include "application/document/UApplication.h"

#include "UStreams.h"
#include "attributes/UAttributeExpression.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "data/UAttributeUnion.h"
#include "data/UTableDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivJoin.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <git2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using TTexts = std::vector<std::string>;

// An application of small tables with the union and join tables over them, as the designer builds
// them: each table has one record per branch or combination, every attribute a text per record.
class MergeAttributes : public lu_test::TableSetFixture {
 protected:
  // Counts the joins made so far, so that each join gets path ids of its own.
  int32_t FJoins = 0;
  TRequestUpdateSet Updates;

  TTable* AddTable(const std::string& name) { return AddTestTable(name, TUID::CreateUnique(), 1); }
  // A global table is added without a tree node, unlike the attributes, which do get one.
  TTable* AddGlobal(const std::string& name) {
    auto global = std::make_unique<TTableGlobal>();
    global->FUID = TUID::CreateUnique();
    global->SetName(name);
    return DataSet.AddTableWithoutNode(std::move(global), true);
  }
  // A single text, so the attribute has one record. The display name differs from the name, which
  // lets a test see whose display name survived a merge.
  static TTableItem* AddValue(TTable* table, const std::string& name, const std::string& value) {
    auto item = std::make_unique<TAttributePlain>(nullptr, name, adtString, TTexts(1, value));
    item->FDisplayName = "Display " + name;
    return table->AddAttributeWithNode(std::move(item), false, false, TUID::TreeRootId(), 0);
  }
  static TAttributeExpression* AddExpression(TTable* table, const std::string& name, const std::string& text) {
    auto made = std::make_unique<TAttributeExpression>(nullptr);
    made->SetName(name);
    made->FDisplayName = name;
    made->SetExpression(text);
    return static_cast<TAttributeExpression*>(
        table->AddAttributeWithNode(std::move(made), false, false, TUID::TreeRootId(), 0));
  }
  // The reference in the marked form that SetExpression expects, not the name a user would read.
  static std::string Ref(const TTableItem* item) { return AttributeReferenceText(*item, true, 'A'); }

  // A join table of the text over every table made before, its paths numbered per join.
  TTableJoin* AddJoin(const std::string& name, const std::string& text) {
    // The list is taken before the new join is added, so the join is no candidate table for its
    // own text.
    std::vector<TTable*> tables = DataSet.GetTables();
    auto owned = std::make_unique<TTableJoin>();
    owned->FName = name;
    owned->FUID = TUID::CreateUnique();
    auto* join = static_cast<TTableJoin*>(DataSet.AddTableWithoutNode(std::move(owned), true));
    join->FJoinExpression.SetText(text);
    TKivJoinConstructExpression compiled(join->FJoinExpression, &StandardFormatSettings, &DataSet, &tables, nullptr,
                                         TExprOptions());
    // Types are worked out only for a text that compiled. A mistake in a test's join text shows up
    // as a failed expectation with the first error, not as a confusing result later.
    if (compiled.Errors.empty()) compiled.DetermineTypes(nullptr);
    EXPECT_TRUE(compiled.Errors.empty()) << text << ": " << (compiled.Errors.empty() ? "" : compiled.Errors.begin()->Text);
    // Copies the compiled paths into the join. The loop below then replaces their ids with
    // predictable ones: the first join gets 0x701 with 1, 2 and so on, the second 0x702.
    join->Lookup().Assign(compiled.FLookupInfo);
    ++FJoins;
    for (int32_t i = 0; i < join->Lookup().size(); ++i)
      join->Lookup().Entry(i).PathId = TUID(0x700 + static_cast<uint64_t>(FJoins), 1 + static_cast<uint64_t>(i));
    return join;
  }
  // The leaf paths of the join, in tree order.
  static std::vector<TUID> Leaves(const TTableJoin& join) {
    // An entry with a left offset of 0 has no child and is therefore a leaf. The leaves stand in
    // the order of the tables in the text, so for "T1 union T3 union T3" index 2 is the second T3.
    std::vector<TUID> paths;
    for (const TTableLookupPathEntry& entry : join.Lookup().Entries)
      if (entry.LeftOffset == 0) paths.push_back(entry.PathId);
    return paths;
  }
  TTable* LeafTable(const TTableJoin& join, const TUID& path) {
    return DataSet.Tables.Find(join.GetPathInfo(path)->TableName.UID);
  }
  // The union or join attributes of the leaf's table attributes with one of the names, in table order.
  void Carry(TTableJoin& join, const TUID& path, const TTexts& names) {
    // Matches by the short name that the original has at this moment. Calling this before or after
    // a rename thus decides which attributes a union pairs, and the larger fixture relies on that.
    for (TTableItem* original : LeafTable(join, path)->GetAttributes()) {
      if (std::find(names.begin(), names.end(), std::string(original->ShortName())) == names.end()) continue;
      // Unions and joins need different calls, though both get the original and its path. The mode
      // adds what is missing from the base table without propagating it further.
      const TTableItem* made = join.isUnion()
                                   ? static_cast<TTableItem*>(join.UpdateUnionAttribute(
                                         original, path, TTableJoin::aaAddNewFromBaseNoPropagate, {}))
                                   : join.UpdateAddJoinAttribute(original, path, TTableJoin::aaAddNewFromBaseNoPropagate, {});
      EXPECT_NE(made, nullptr) << join.Name() << " " << original->Name();
    }
  }
  // Goes leaf by leaf, so in a union the first branch creates the attribute and later branches
  // with the same name add their source to it.
  void CarryAll(TTableJoin& join, const TTexts& names) {
    for (const TUID& path : Leaves(join)) Carry(join, path, names);
  }

  // The attribute of the table with that name, letter case counting; none when there is none.
  static TTableItem* Named(const TTable* table, const std::string& name) {
    for (TTableItem* item : table->GetAttributes())
      if (item->Name() == name) return item;
    return nullptr;
  }
  // A missing attribute is recorded as a failure along with the names the table does have; the
  // null is still returned.
  static TTableItem* Must(const TTable* table, const std::string& name) {
    TTableItem* item = Named(table, name);
    EXPECT_NE(item, nullptr) << table->Name() << ":" << name << " among " << testing::PrintToString(Names(table));
    return item;
  }
  // The join attribute of the table that carries the original.
  static TTableItem* CarrierOf(const TTable* join, const TTableItem* original) { return CarrierOf(join, original->UID()); }
  // Compares UIDs only, so it can also be asked about an original that a merge has already
  // removed.
  static TTableItem* CarrierOf(const TTable* join, const TUID& original) {
    for (TTableItem* item : join->GetAttributes()) {
      const auto* joinItem = dynamic_cast<const TTableItemJoin*>(item);
      if (joinItem != nullptr && joinItem->OriginalAttribute.Attribute.UID == original) return item;
    }
    return nullptr;
  }
  static TTexts Names(const TTable* table) {
    TTexts names;
    for (const TTableItem* item : table->GetAttributes()) names.push_back(item->Name());
    return names;
  }
  static TTexts Values(TTableItem* item) {
    // A missing attribute becomes a readable placeholder, so the comparison fails with a message
    // and nothing is dereferenced.
    if (item == nullptr) return {"<missing>"};
    item->Table()->Initialize();
    // The table is initialized before the item, as the item's records are counted by the table.
    // Whatever the calculation writes to stderr is captured and dropped.
    lu_test::CapturedStderr([&] { item->EnsureInitialized(); });
    TTexts texts;
    for (int32_t r = 0; r < item->Table()->DataCount(); ++r) texts.push_back(item->ValueStringOfRecord(r));
    return texts;
  }
  std::string Shown(const TTableItem* item) {
    const auto* expression = dynamic_cast<const TAttributeExpression*>(item);
    if (expression == nullptr) return "<no expression>";
    // Turns the stored UIDs back into names as seen from the expression's own table. E1 in T1
    // reads "A1", while J1U4E1 in a join shows the table as well, as in "U4.A2" after a merge.
    return FormatForDisplay(TExpressionString(lu_test::AnyResult(), expression->Expression()), &DataSet,
                            {expression->Table()}, nullptr);
  }

  static TSmallGroupedListItem ListItem(const TUID& uid, TGroupedListItemType type = glAttribute) {
    TSmallGroupedListItem item;
    // Each list item gets a node id of its own; the merge is meant to go by the item's UID and
    // type.
    item.NodeId = TUID::CreateUnique();
    item.Item.UID = uid;
    item.Type = type;
    return item;
  }
  static std::vector<TSmallGroupedListItem> Selection(const std::vector<const TTableItem*>& items) {
    std::vector<TSmallGroupedListItem> selection;
    for (const TTableItem* item : items) selection.push_back(ListItem(item->UID()));
    return selection;
  }
  // The first of the two calls: without a confirmation it only returns the choices.
  std::string Ask(const std::vector<const TTableItem*>& items) { return App.MergeAttributes(Selection(items), {}, Updates); }
  // The second call: name is the attribute whose identity and name survive, value the one whose
  // definition is kept. A null value sends the empty UID, which is the choice offered for unions.
  std::string Merge(const std::vector<const TTableItem*>& items, const TTableItem* name, const TTableItem* value) {
    return App.MergeAttributes(Selection(items),
                               {{"HasConfirmation", "true"},
                                {"ChoiceName", name->UID().ToString()},
                                {"ChoiceValue", value ? value->UID().ToString() : TUID().ToString()}},
                               Updates);
  }
  // The exact reply expected from an unconfirmed call. Order counts: both lists follow the
  // selection. The upstream list is empty, as these applications have no committed version.
  static std::string Choices(const std::vector<const TTableItem*>& names, const std::vector<TUID>& values,
                             const TTable* table) {
    // Two UIDs x and y become ["x","y"], and an empty list becomes [].
    const auto list = [](const std::vector<TUID>& uids) {
      std::string text;
      for (const TUID& uid : uids) text += (text.empty() ? "\"" : ",\"") + uid.ToString() + "\"";
      return "[" + text + "]";
    };
    std::vector<TUID> nameUIDs;
    for (const TTableItem* item : names) nameUIDs.push_back(item->UID());
    return R"({"ChoiceNames":)" + list(nameUIDs) + R"(,"ChoiceValues":)" + list(values) + R"(,"Table":")" +
           table->UID().ToString() + R"(","ExistsInUpstream":[]})";
  }
  // The stored application, to show that a refusal changed nothing.
  std::string Stored() { return App.WriteApplicationDocument(nullptr)->DocumentElement()->WriteJSONText(); }
};

// T1, T2 and T3 with A1, A2, A3 each, the global G1 with its own, the unions U1 = T1 + T2, U2 = T1 + T3,
// U3 = T1 + T3 + T3 and U4 = T1 + T1, J1 joining U1 and U4 on true and J2 joining T1 and T2 on true.
// T3's A1 and A2 swap names after the first two branches of U2 and U3 took them, so those branches
// pair T1's A1 with T3's A2; U3's third branch pairs by the names as they are now.
class MergeAttributesInUnionsAndJoins : public MergeAttributes {
 protected:
  TTable *T1 = nullptr, *T2 = nullptr, *T3 = nullptr, *G1 = nullptr;
  TTableJoin *U1 = nullptr, *U2 = nullptr, *U3 = nullptr, *U4 = nullptr, *J1 = nullptr, *J2 = nullptr;
  // T3 united with itself: its A1 and A2 each feed both "?U.A1" and "?U.A2", in different branches.
  TTableJoin* U5 = nullptr;
  // Remembered by value because the tests ask after a merge whether the survivor still has it.
  TUID T1A2;

  // The order of these steps is part of the test data. Branches carried before T3's rename are
  // paired by the old names and those carried after it by the new ones, so moving a Carry call
  // across the rename changes the expected values.
  void SetUp() override {
    MergeAttributes::SetUp();
    T1 = AddTable("T1");
    T2 = AddTable("T2");
    T3 = AddTable("T3");
    G1 = AddGlobal("G1");
    for (const char* name : {"A1", "A2", "A3"}) {
      AddValue(T1, name, std::string("T1") + name);
      AddValue(T2, name, std::string("T2") + name);
      AddValue(G1, name, std::string("G1") + name);
    }
    AddValue(T3, "A3", "T3A3");
    // The values are crossed on purpose. After the swap below, the attribute holding "T3A2" is the
    // one named A2, so in the end each value matches its attribute's final name.
    AddValue(T3, "A1", "T3A2");
    AddValue(T3, "A2", "T3A1");
    const TTexts names{"A1", "A2", "A3"};
    U1 = AddJoin("U1", "T1 union T2");
    CarryAll(*U1, names);
    U2 = AddJoin("U2", "T1 union T3");
    CarryAll(*U2, names);
    U3 = AddJoin("U3", "T1 union T3 union T3");
    // The first two branches only. Branch 2 is a T3 branch as well, but it waits until the names
    // are swapped.
    Carry(*U3, Leaves(*U3)[0], names);
    Carry(*U3, Leaves(*U3)[1], names);
    U5 = AddJoin("U5", "T3 union T3");
    Carry(*U5, Leaves(*U5)[0], names);
    TTableItem* a1 = Must(T3, "A1");
    TTableItem* a2 = Must(T3, "A2");
    // Three steps through "tmp", since a table's names must be unique and neither attribute can
    // take the other's name while it is in use. The unions go by identity, so what they already
    // carry is not affected.
    T3->MakeUniqueAttributeName(a1, "tmp");
    T3->MakeUniqueAttributeName(a2, "A1");
    T3->MakeUniqueAttributeName(a1, "A2");
    Carry(*U3, Leaves(*U3)[2], names);
    Carry(*U5, Leaves(*U5)[1], names);
    // The same table in both branches, so each of these union attributes has a single source that
    // feeds both records.
    U4 = AddJoin("U4", "T1 union T1");
    CarryAll(*U4, names);
    // U1 and U4 have two records each, so joining them on true gives four: each record of U1 is
    // paired with both of U4.
    J1 = AddJoin("J1", "U1 U1 left join U4 U4 on true");
    CarryAll(*J1, {"A1", "A2", "A3"});
    J2 = AddJoin("J2", "T1 T1 left join T2 T2 on true");
    CarryAll(*J2, names);

    T1A2 = Must(T1, "A2")->UID();
    // From here on each expression reads a single attribute of its own table, so its value tells
    // directly where that reference leads after a merge.
    AddExpression(T1, "E1", Ref(Must(T1, "A1")));
    AddExpression(T1, "E2", Ref(Must(T1, "A2")));
    AddExpression(U4, "U4E1", Ref(Must(U4, "?U.A1")));
    AddExpression(U4, "U4E2", Ref(Must(U4, "?U.A2")));
    // J1 has an A1 from U1 and another from U4, so the short name is not enough. CarrierOf picks
    // the join attribute by its original.
    AddExpression(J1, "J1U1E1", Ref(CarrierOf(J1, Must(U1, "?U.A1"))));
    AddExpression(J1, "J1U1E2", Ref(CarrierOf(J1, Must(U1, "?U.A2"))));
    AddExpression(J1, "J1U4E1", Ref(CarrierOf(J1, Must(U4, "?U.A1"))));
    AddExpression(J1, "J1U4E2", Ref(CarrierOf(J1, Must(U4, "?U.A2"))));
    AddExpression(J2, "J2T1E1", Ref(CarrierOf(J2, Must(T1, "A1"))));
    AddExpression(J2, "J2T1E2", Ref(CarrierOf(J2, Must(T1, "A2"))));
    AddExpression(J2, "J2T2E1", Ref(CarrierOf(J2, Must(T2, "A1"))));
    AddExpression(J2, "J2T2E2", Ref(CarrierOf(J2, Must(T2, "A2"))));
    DataSet.RebuildAttributeUIDCache(false);
  }

  // Whether the table still has an attribute (or a ghost) standing for that short name.
  static bool Gone(const TTable* table, const std::string& shortName) {
    for (const TTableItem* item : table->GetAttributes())
      if (item->ShortName() == shortName && item->TempAttributeFor == taNone) return false;
    return true;
  }
  // Whether the join table still carries an attribute of the table with that name.
  static bool Carries(const TTable* join, const TTable* table, const std::string& shortName) {
    for (const TTableItem* item : join->GetAttributes()) {
      const auto* joinItem = dynamic_cast<const TTableItemJoin*>(item);
      if (joinItem == nullptr) {
        // A ghost no longer leads to an original, so it is matched by its short name alone,
        // whichever table it came from.
        if (dynamic_cast<const TTableItemGhost*>(item) != nullptr && item->ShortName() == shortName) return true;
        continue;
      }
      const TTableItem* original = joinItem->TargetItem();
      if (original != nullptr && original->Table() == table && original->ShortName() == shortName) return true;
    }
    return false;
  }
};

TEST_F(MergeAttributesInUnionsAndJoins, TheStartingStatePairsTheUnionsByIdentity) {
  // When U2 was built, T3's attribute with the value "T3A2" was still called A1, so it was paired
  // with T1's A1.
  EXPECT_THAT(Values(Must(U2, "?U.A1")), ElementsAre("T1A1", "T3A2"));
  EXPECT_THAT(Values(Must(U2, "?U.A2")), ElementsAre("T1A2", "T3A1"));
  // The second branch was paired before the rename and the third after it, which is why T3 gives
  // "T3A2" first and "T3A1" next.
  EXPECT_THAT(Values(Must(U3, "?U.A1")), ElementsAre("T1A1", "T3A2", "T3A1"));
  EXPECT_THAT(Values(Must(U4, "?U.A1")), ElementsAre("T1A1", "T1A1"));
  // J1 repeats each record of U1 for the two records of U4: T1's value twice, then T2's value
  // twice.
  EXPECT_THAT(Values(Must(J1, "J1U1E1")), ElementsAre("T1A1", "T1A1", "T2A1", "T2A1"));
  EXPECT_THAT(Values(Must(J1, "J1U4E2")), ElementsAre("T1A2", "T1A2", "T1A2", "T1A2"));
  EXPECT_THAT(Values(Must(J2, "J2T2E1")), ElementsAre("T2A1"));
  EXPECT_EQ(Shown(Must(T1, "E1")), "A1");
}

TEST_F(MergeAttributesInUnionsAndJoins, TheSelectionIsRefusedWithTheFirstFailingCheck) {
  TTableItem* t1a1 = Must(T1, "A1");
  TTableItem* t1a2 = Must(T1, "A2");
  TTableItem* control = T1->AddAttribute(std::make_unique<lu_test::TTestControl>("F"), false, false);
  // The row about categories would prove nothing if the control happened to share the category of
  // an ordinary attribute.
  ASSERT_NE(control->Category(), t1a1->Category());
  TTableItem* joinA1 = CarrierOf(J2, t1a1);
  TTableItem* joinA2 = CarrierOf(J2, t1a2);
  TTableItem* e1 = Must(J2, "J2T1E1");
  // Items is a function, not a list, so that a row can create what it needs at the moment it runs.
  const struct {
    const char* Name;
    std::function<std::vector<TSmallGroupedListItem>()> Items;
    const char* Message;
  } rows[] = {
      {"one attribute", [&] { return Selection({t1a1}); },
       "No merge target specified, select multiple attributes to merge them."},
      {"an attribute and a dashboard item",
       [&] { return std::vector{ListItem(t1a1->UID()), ListItem(TUID::CreateUnique(), glDashboardItem)}; },
       "Selected item is not an attribute."},
      {"an attribute listed as a table", [&] { return std::vector{ListItem(t1a1->UID()), ListItem(t1a2->UID(), glTable)}; },
       "Selected item is not an attribute."},
      // A new private attribute: making A2 private would take its join attributes, which later rows use.
      {"different visibilities",
       [&] {
         // Secret stays in T1 for the rows after it. That does no harm, since the snapshot is
         // taken after the row's items are made and no other row selects Secret.
         TTableItem* secret = AddExpression(T1, "Secret", "1");
         secret->SetAvailability(aaPrivate);
         return Selection({t1a1, secret});
       },
       "Visibilities of all selected attributes should be the same"},
      {"different categories", [&] { return Selection({t1a1, control}); },
       "Table item types of all selected attributes should be the same"},
      {"two ordinary tables", [&] { return Selection({t1a1, Must(T2, "A1")}); }, "Merge on multiple tables not possible."},
      {"a global and a join attribute", [&] { return Selection({Must(G1, "A1"), joinA1}); },
       "Merge global with join/union attributes not possible."},
      {"two join attributes", [&] { return Selection({joinA1, joinA2}); },
       "Merge on multiple join/union attributes not possible, it is possible that these attributes may be merged in "
       "their common original table."},
      {"two unions along the same paths", [&] { return Selection({Must(U1, "?U.A1"), Must(U1, "?U.A2")}); },
       "Merging union attributes with overlap impossible."},
      {"two join attributes beside an expression",
       [&] { return Selection({joinA1, e1, joinA2}); },
       "Merge on multiple join/union attributes not possible, it is possible that these attributes may be merged in "
       "their common original table."},
      {"nothing selected", [] { return std::vector<TSmallGroupedListItem>(); }, "Internal error: no choice."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::vector<TSmallGroupedListItem> items = row.Items();
    const std::string before = Stored();
    // A confirmation must not skip the checks: the same selection gets the same refusal with and
    // without it, and no refresh flag is set.
    for (const char* confirmation : {"", "true"}) {
      Updates = {};
      EXPECT_EQ(ErrorText<lu::exception>([&] {
                  App.MergeAttributes(items, {{"HasConfirmation", confirmation}}, Updates);
                }),
                row.Message);
      EXPECT_TRUE(Updates.Empty());
    }
    EXPECT_EQ(Stored(), before);
    t1a2->SetAvailability(aaPublic);
  }
}

TEST_F(MergeAttributesInUnionsAndJoins, TheFirstCallOffersTheChoicesAndChangesNothing) {
  TTableItem* a1 = Must(T1, "A1");
  TTableItem* a2 = Must(T1, "A2");
  const std::string before = Stored();
  // The reply keeps the order of the selection, here A2 before A1, although the table holds them
  // the other way round.
  EXPECT_EQ(Ask({a2, a1}), Choices({a2, a1}, {a2->UID(), a1->UID()}, T1));
  EXPECT_EQ(Stored(), before);
  // A ghost keeps its identity on offer but has no definition to keep.
  TTableItem* ghost = T1->AddAttribute(std::make_unique<TTableItemGhost>(T1, a1, catUnknown), false, true);
  EXPECT_EQ(Ask({a2, ghost}), Choices({a2, ghost}, {a2->UID()}, T1));
  // Removed without leaving another ghost, so the next questions see T1 as it was.
  T1->RemoveAttributeNoGhost(ghost->UID());
  // A join attribute beside the join table's own expression: only the join attribute's definition.
  TTableItem* joined = CarrierOf(J2, a1);
  TTableItem* own = Must(J2, "J2T1E1");
  EXPECT_EQ(Ask({own, joined}), Choices({own, joined}, {joined->UID()}, J2));
  // Unions pool their sources; the choice of a definition is the empty UID.
  TTableItem* u1 = Must(U2, "?U.A1");
  // Takes T1's A1 out of the union attribute into a second one. The two then use different
  // branches, unlike the overlapping pair that is refused, so they can be offered for a merge.
  TTableItem* split = static_cast<TAttributeUnion*>(u1)->SplitOffAttribute(a1->UID());
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(Ask({u1, split}), Choices({u1, split}, {TUID()}, U2));
  // A global attribute beside an ordinary one: only the global identity and definition; the table is
  // the ordinary one's.
  TTableItem* global = Must(G1, "A1");
  // Here the table in the reply is T1, although the only identity on offer belongs to G1. With two
  // global attributes, as in the next call, it is G1.
  EXPECT_EQ(Ask({global, a1}), Choices({global}, {global->UID()}, T1));
  EXPECT_EQ(Ask({global, Must(G1, "A2")}), Choices({global, Must(G1, "A2")}, {global->UID(), Must(G1, "A2")->UID()}, G1));
  EXPECT_TRUE(Updates.Empty());
}

}  // namespace

namespace {

// One merge in T1; the survivor is always named after A2 and keeps its UID, v is the value it shows
// and a3 the value of T1's branch of the A3 unions afterwards.
struct TPass {
  // Names the test case. Items is the selection, and Value names the attribute whose definition is
  // kept. A3 is empty when T1's A3 is itself merged away, and the test uses that to choose its
  // checks.
  const char* Name;
  TTexts Items;
  const char* Value;
  const char* V;
  const char* A3;
};

class MergePasses : public MergeAttributesInUnionsAndJoins, public testing::WithParamInterface<TPass> {};

TEST_P(MergePasses, ReferencesFollowTheSurvivorThroughUnionsAndJoins) {
  const TPass& pass = GetParam();
  std::vector<const TTableItem*> items;
  for (const std::string& name : pass.Items) items.push_back(Must(T1, name));
  // Read before the merge, because the union attribute is expected to be gone afterwards and could
  // not be asked for its UID.
  const TUID u4a1 = Must(U4, "?U.A1")->UID();
  // The identity always comes from A2 while the definition varies, so with Value "A1" the
  // attribute named A2 ends up showing "T1A1".
  EXPECT_EQ(Merge(items, Must(T1, "A2"), Must(T1, pass.Value)), "{}");
  EXPECT_TRUE(Updates.Contains(ruSettings));
  const std::string v = pass.V, a3 = pass.A3;

  EXPECT_EQ(Named(T1, "A1"), nullptr);
  // A3 disappears exactly when it was among the selected ones, which is when three were chosen.
  EXPECT_EQ(Named(T1, "A3") == nullptr, pass.Items.size() == 3);
  ASSERT_NE(Named(T1, "A2"), nullptr);
  EXPECT_EQ(Named(T1, "A2")->UID(), T1A2);
  // The display name belongs to the identity, so it stays that of A2 even when another definition
  // was kept.
  EXPECT_EQ(Named(T1, "A2")->FDisplayName, "Display A2");
  EXPECT_THAT(Values(Must(T1, "E1")), ElementsAre(v));
  EXPECT_THAT(Values(Must(T1, "E2")), ElementsAre(v));
  EXPECT_EQ(Shown(Must(T1, "E1")), "A2");
  EXPECT_EQ(Shown(Must(T1, "E2")), "A2");

  // T1's A1 no longer exists, so the first branch has no source and reads as empty. The T2 branch
  // keeps its value, which is why the union attribute itself has to stay.
  EXPECT_THAT(Values(Must(U1, "?U.A1")), ElementsAre("", "T2A1"));
  EXPECT_THAT(Values(Must(U1, "?U.A2")), ElementsAre(v, "T2A2"));
  EXPECT_THAT(Values(Must(U1, "?U.A3")), ElementsAre(a3, "T2A3"));
  EXPECT_THAT(Values(Must(U2, "?U.A1")), ElementsAre("", "T3A2"));
  EXPECT_THAT(Values(Must(U2, "?U.A2")), ElementsAre(v, "T3A1"));
  EXPECT_THAT(Values(Must(U2, "?U.A3")), ElementsAre(a3, "T3A3"));
  // Only the T1 branch changes. The two T3 branches keep their separate pairings from before and
  // after the rename.
  EXPECT_THAT(Values(Must(U3, "?U.A1")), ElementsAre("", "T3A2", "T3A1"));
  EXPECT_THAT(Values(Must(U3, "?U.A2")), ElementsAre(v, "T3A1", "T3A2"));
  EXPECT_THAT(Values(Must(U3, "?U.A3")), ElementsAre(a3, "T3A3", "T3A3"));

  // In U4 both branches came from T1, so no source is left for "?U.A1". The attribute goes away
  // altogether, and the expressions that read it move on to "?U.A2".
  EXPECT_TRUE(Gone(U4, "A1")) << testing::PrintToString(Names(U4));
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(u4a1), nullptr);
  // With three merged, the union attribute for A3 loses both of its sources in the same way.
  if (a3.empty()) {
    EXPECT_TRUE(Gone(U4, "A3")) << testing::PrintToString(Names(U4));
  } else {
    EXPECT_THAT(Values(Must(U4, "?U.A3")), ElementsAre(a3, a3));
  }
  EXPECT_THAT(Values(Must(U4, "U4E1")), ElementsAre(v, v));
  EXPECT_THAT(Values(Must(U4, "U4E2")), ElementsAre(v, v));
  EXPECT_EQ(Shown(Must(U4, "U4E1")), "A2");

  // One level further: J1 carried U4's A1, and when that went, its join attribute had to go as
  // well, with J1U4E1 redirected to the A2 that J1 already carries.
  EXPECT_FALSE(Carries(J1, U4, "A1")) << testing::PrintToString(Names(J1));
  // U1's first record now has an empty A1 and is repeated for the two records of U4, hence two
  // empty texts before T2's two.
  EXPECT_THAT(Values(Must(J1, "J1U1E1")), ElementsAre("", "", "T2A1", "T2A1"));
  EXPECT_THAT(Values(Must(J1, "J1U1E2")), ElementsAre(v, v, "T2A2", "T2A2"));
  EXPECT_THAT(Values(Must(J1, "J1U4E1")), ElementsAre(v, v, v, v));
  EXPECT_THAT(Values(Must(J1, "J1U4E2")), ElementsAre(v, v, v, v));
  EXPECT_EQ(Shown(Must(J1, "J1U4E1")), "U4.A2");

  EXPECT_FALSE(Carries(J2, T1, "A1")) << testing::PrintToString(Names(J2));
  EXPECT_THAT(Values(Must(J2, "J2T1E1")), ElementsAre(v));
  EXPECT_THAT(Values(Must(J2, "J2T1E2")), ElementsAre(v));
  EXPECT_THAT(Values(Must(J2, "J2T2E1")), ElementsAre("T2A1"));
  EXPECT_THAT(Values(Must(J2, "J2T2E2")), ElementsAre("T2A2"));
  EXPECT_EQ(Shown(Must(J2, "J2T1E1")), "T1.A2");
  EXPECT_EQ(Shown(Must(J2, "J2T1E2")), "T1.A2");
  // For each attribute that was merged away, the unions and joins carried exactly one counterpart
  // of the survivor, so nothing had to be left behind as a ghost.
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Not(testing::Contains(HasSubstr("Warning"))));
}

// The survivor's name is A2 in each row. In ThreeKeepingA3, for example, the attribute named A2
// shows "T1A3", and the A3 unions have an empty T1 branch.
INSTANTIATE_TEST_SUITE_P(
    , MergePasses,
    testing::Values(TPass{"TwoKeepingA1", {"A2", "A1"}, "A1", "T1A1", "T1A3"},
                    TPass{"TwoKeepingA2", {"A2", "A1"}, "A2", "T1A2", "T1A3"},
                    TPass{"ThreeKeepingA1", {"A2", "A1", "A3"}, "A1", "T1A1", ""},
                    TPass{"ThreeKeepingA2", {"A2", "A1", "A3"}, "A2", "T1A2", ""},
                    TPass{"ThreeKeepingA3", {"A2", "A1", "A3"}, "A3", "T1A3", ""}),
    [](const testing::TestParamInfo<TPass>& row) { return std::string(row.param.Name); });

}  // namespace

namespace {

// The position of the duplicate varies, as does whether it is the kept attribute. In each case the
// confirmed merge has to stop at its own assertion before the stored application changes.
TEST_F(MergeAttributesInUnionsAndJoins, ASelectionNamingAnAttributeTwiceIsRefusedBeforeAnythingChanges) {
  TTableItem* a1 = Must(T1, "A1");
  TTableItem* a2 = Must(T1, "A2");
  TTableItem* a3 = Must(T1, "A3");
  const struct {
    const char* Name;
    std::vector<const TTableItem*> Items;
  } rows[] = {
      {"the last named twice", {a1, a2, a3, a3}},
      {"one in the middle named twice", {a1, a3, a3, a2}},
      {"the kept one named twice", {a1, a1, a2}},
      {"one attribute twice", {a2, a2}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string before = Stored();
    const TTableItem* kept = row.Items.front();
    // The kept attribute supplies both name and definition. The error type is the assertion's own,
    // not the exception that a refused selection gives.
    const std::string error = ErrorText<lu::AssertionFailure>([&] { Merge(row.Items, kept, kept); });
    EXPECT_THAT(error, HasSubstr("A != Attributes.back()"));
    EXPECT_THAT(error, HasSubstr("Infinite loop."));
    EXPECT_EQ(Stored(), before);
  }
}

TEST_F(MergeAttributesInUnionsAndJoins, AGlobalSurvivorTakesOverAcrossTables) {
  TTableItem* global = Must(G1, "A1");
  EXPECT_EQ(Merge({global, Must(T1, "A1")}, global, global), "{}");
  EXPECT_EQ(Named(T1, "A1"), nullptr);
  // The global attribute has to remain the same object, not one rebuilt under the same name.
  EXPECT_EQ(Must(G1, "A1"), global);
  // A global attribute cannot stand in as the source of T1's branch, so the branch reads as empty,
  // just as when T1's own A2 survives.
  EXPECT_THAT(Values(Must(U1, "?U.A1")), ElementsAre("", "T2A1"));
  EXPECT_THAT(Values(Must(U2, "?U.A1")), ElementsAre("", "T3A2"));
  EXPECT_THAT(Values(Must(U3, "?U.A1")), ElementsAre("", "T3A2", "T3A1"));
  EXPECT_TRUE(Gone(U4, "A1"));
  // The expressions, in contrast, do follow: they now read G1's A1 directly, even where they used
  // to go through a union or a join.
  EXPECT_THAT(Values(Must(T1, "E1")), ElementsAre("G1A1"));
  EXPECT_THAT(Values(Must(U4, "U4E1")), ElementsAre("G1A1", "G1A1"));
  EXPECT_EQ(Shown(Must(T1, "E1")), "A1");
  EXPECT_EQ(Shown(Must(U4, "U4E1")), "A1");
  EXPECT_FALSE(Carries(J1, U4, "A1"));
  EXPECT_THAT(Values(Must(J1, "J1U1E1")), ElementsAre("", "", "T2A1", "T2A1"));
  EXPECT_THAT(Values(Must(J1, "J1U4E1")), ElementsAre("G1A1", "G1A1", "G1A1", "G1A1"));
  // J1 and J2 still carry another A1, from U1 and T2, and there the global one is shown with its
  // table. In T1 and U4 the bare name is displayed.
  EXPECT_EQ(Shown(Must(J1, "J1U4E1")), "G1.A1");
  EXPECT_FALSE(Carries(J2, T1, "A1"));
  EXPECT_THAT(Values(Must(J2, "J2T1E1")), ElementsAre("G1A1"));
  EXPECT_THAT(Values(Must(J2, "J2T2E1")), ElementsAre("T2A1"));
  EXPECT_EQ(Shown(Must(J2, "J2T1E1")), "G1.A1");
}

// Merging T3's A1 and A2, which feed both union attributes in crossed branches, leaves each union
// attribute with the survivor alone, whichever values survive.
class MergeInASelfUnion : public MergeAttributesInUnionsAndJoins,
                          public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(MergeInASelfUnion, KeepsTheSurvivorInBothBranches) {
  // The first part is the name of the attribute whose definition is kept, the second the text it
  // then shows.
  const auto [value, w] = GetParam();
  EXPECT_THAT(Values(Must(U5, "?U.A1")), ElementsAre("T3A2", "T3A1"));
  EXPECT_THAT(Values(Must(U5, "?U.A2")), ElementsAre("T3A1", "T3A2"));
  TTableItem* a2 = Must(T3, "A2");
  EXPECT_EQ(Merge({a2, Must(T3, "A1")}, a2, Must(T3, value)), "{}");
  auto* u1 = dynamic_cast<TAttributeUnion*>(Must(U5, "?U.A1"));
  auto* u2 = dynamic_cast<TAttributeUnion*>(Must(U5, "?U.A2"));
  ASSERT_TRUE(u1 != nullptr && u2 != nullptr);
  // Each union attribute had both T3 attributes as sources, one per branch. Once the two are
  // merged, only the survivor is left in each.
  ASSERT_EQ(u1->OriginalCount(), 1);
  ASSERT_EQ(u2->OriginalCount(), 1);
  EXPECT_EQ(u1->OriginalAttributes().front(), Must(T3, "A2"));
  EXPECT_EQ(u2->OriginalAttributes().front(), Must(T3, "A2"));
  // The survivor, A2, fed the first branch of "?U.A1" and the second branch of "?U.A2". The other
  // branch of each came from the attribute merged away and is now empty.
  EXPECT_THAT(Values(u1), ElementsAre(w, ""));
  EXPECT_THAT(Values(u2), ElementsAre("", w));
}

INSTANTIATE_TEST_SUITE_P(, MergeInASelfUnion,
                         testing::Values(std::pair{"A2", "T3A2"}, std::pair{"A1", "T3A1"}),
                         [](const auto& row) { return std::string("Keeping") + row.param.first; });

TEST_F(MergeAttributesInUnionsAndJoins, UnionsAndJoinItemsWithoutOneCounterpartStayAsGhostsWithAWarning) {
  // Both sources of U5's A3 go into A2, which two different union attributes carry there.
  U3->SetName("U3old");
  // The first rename frees the name "U3" for this table, and the warning expected below uses the
  // new name.
  U5->SetName("U3");
  TTableItem* a2 = Must(T3, "A2");
  const TUID unionA3 = Must(U5, "?U.A3")->UID();
  // Drops what was logged while the fixture was built, so that the next check sees the messages of
  // this merge alone.
  TakeCollectedLogMessages();
  EXPECT_EQ(Merge({a2, Must(T3, "A3")}, a2, a2), "{}");
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Warning: Unable to recursively merge union attribute, left ghost: U3.A3."));
  // The ghost keeps the UID of the union attribute, so references to it still have something to
  // point at.
  EXPECT_NE(dynamic_cast<TTableItemGhost*>(DataSet.GetAttributeByUIDNoCreate(unionA3)), nullptr);

  // A join table that carries the merged-away attribute but not the survivor.
  TTableItem* t1a1 = Must(T1, "A1");
  TTableItem* t1a2 = Must(T1, "A2");
  // With the join attribute for A2 removed, along with the expression that read it, J2 has nothing
  // to which a reference to A1 could be redirected.
  J2->RemoveAttributeNoGhost(CarrierOf(J2, t1a2)->UID());
  J2->RemoveAttributeNoGhost(Must(J2, "J2T1E2")->UID());
  // Both UIDs are copied now, because the merge removes the objects they would have to be read
  // from.
  const TUID joinedA1 = CarrierOf(J2, t1a1)->UID();
  const TUID t1a1UID = t1a1->UID();
  EXPECT_EQ(Merge({t1a2, t1a1}, t1a2, t1a2), "{}");
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Warning: Unable to recursively merge join table items, left ghost: J2.T1.A1."));
  TTableItem* ghost = DataSet.GetAttributeByUIDNoCreate(joinedA1);
  EXPECT_NE(dynamic_cast<TTableItemGhost*>(ghost), nullptr);
  EXPECT_EQ(ghost->Table(), J2);
  EXPECT_EQ(CarrierOf(J2, t1a1UID), nullptr) << "the join item itself goes with the attribute";
  // The expression is left untouched and still names the old join attribute's UID, which now
  // belongs to the ghost.
  EXPECT_THAT(dynamic_cast<TAttributeExpression*>(Must(J2, "J2T1E1"))->Expression(), HasSubstr(joinedA1.ToString()));
}

TEST_F(MergeAttributesInUnionsAndJoins, MergedUnionsPoolTheirSources) {
  auto* kept = dynamic_cast<TAttributeUnion*>(Must(U2, "?U.A1"));
  // Leaves kept with T3's branch and gives T1's branch to the new attribute. Merging the two must
  // therefore bring back the full union.
  TAttributeUnion* split = kept->SplitOffAttribute(Must(T1, "A1")->UID());
  ASSERT_NE(split, nullptr);
  AddExpression(U2, "UsesSplit", Ref(split));
  const TUID splitUID = split->UID();
  // No definition is chosen, as a union attribute's content is its sources and both sets are kept.
  EXPECT_EQ(Merge({kept, split}, kept, nullptr), "{}");
  EXPECT_TRUE(Updates.Contains(ruSettings));
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(splitUID), nullptr);
  ASSERT_EQ(kept->OriginalCount(), 2);
  // The survivor's own source comes first and the one taken over is appended.
  EXPECT_EQ(kept->OriginalAttributes()[0]->UID(), Must(T3, "A2")->UID());
  EXPECT_EQ(kept->OriginalAttributes()[1]->UID(), Must(T1, "A1")->UID());
  // The records follow the branches of the join, not the order of the sources, so T1's value still
  // comes first.
  EXPECT_THAT(Values(kept), ElementsAre("T1A1", "T3A2"));
  // The expression had read only the part that was split off. It now reads the survivor and thus
  // sees both branches.
  EXPECT_THAT(Values(Must(U2, "UsesSplit")), ElementsAre("T1A1", "T3A2"));
}

}  // namespace

namespace {

// T1 with A, B, D and five expressions over them, and J1 = "T1 where true" showing all of them, with
// four expressions of its own over its join attributes of A, B and D.
class MergeAttributesInATableAndItsJoin : public MergeAttributes {
 protected:
  TTable* T1 = nullptr;
  TTableJoin* J1 = nullptr;

  void SetUp() override {
    MergeAttributes::SetUp();
    T1 = AddTable("T1");
    // Each value equals its attribute's name, so a calculated text spells out which attributes
    // went into it.
    for (const char* name : {"A", "B", "D"}) AddValue(T1, name, name);
    const auto ref = [&](const char* name) { return Ref(Must(T1, name)); };
    // The names tell which attributes an expression reads and how often, which makes the rewritten
    // texts easy to predict.
    AddExpression(T1, "DepAA", ref("A") + " + " + ref("A"));
    AddExpression(T1, "DepBB", ref("B") + " + " + ref("B"));
    AddExpression(T1, "DepDD", ref("D") + " + " + ref("D"));
    AddExpression(T1, "DepAB", ref("A") + " + " + ref("B"));
    AddExpression(T1, "DepABD", ref("A") + " + " + ref("B") + " + " + ref("D"));
    J1 = AddJoin("J1", "T1 where true");
    // Carries the expressions too, so J1 shows T1's results besides calculating its own from the
    // join attributes.
    CarryAll(*J1, {"A", "B", "D", "DepAA", "DepBB", "DepDD", "DepAB", "DepABD"});
    const auto joined = [&](const char* name) { return Ref(CarrierOf(J1, Must(T1, name))); };
    AddExpression(J1, "JDepAA", joined("A") + " + " + joined("A"));
    AddExpression(J1, "JDepBB", joined("B") + " + " + joined("B"));
    AddExpression(J1, "JDepDD", joined("D") + " + " + joined("D"));
    AddExpression(J1, "JDepAB", joined("A") + " + " + joined("B"));
    DataSet.RebuildAttributeUIDCache(false);
  }
  // Short names, because a join attribute's full name also contains its table, which would prevent
  // comparing the two lists directly.
  static TTexts ShortNames(const TTable* table) {
    TTexts names;
    for (const TTableItem* item : table->GetAttributes()) names.emplace_back(item->ShortName());
    return names;
  }
};

TEST_F(MergeAttributesInATableAndItsJoin, EachEditLeavesTheListsAndExpressionsBothSidesOfAMergeStartFrom) {
  const TTexts dep5{"DepAA", "DepBB", "DepDD", "DepAB", "DepABD"};
  // T1List holds what remains of A, B and D, in table order. Expressions holds the shown texts in
  // the order of dep5.
  const struct {
    const char* Name;
    TTexts Items;
    const char* Kept;
    TTexts T1List;
    TTexts Expressions;
  } rows[] = {
      {"A+B->A", {"A", "B"}, "A", {"A", "D"}, {"A + A", "A + A", "D + D", "A + A", "A + A + D"}},
      {"A+D->A", {"A", "D"}, "A", {"A", "B"}, {"A + A", "B + B", "A + A", "A + B", "A + B + A"}},
      {"A+B->B", {"A", "B"}, "B", {"B", "D"}, {"B + B", "B + B", "D + D", "B + B", "B + B + D"}},
      {"A+D->D", {"A", "D"}, "D", {"B", "D"}, {"D + D", "B + B", "D + D", "D + B", "D + B + D"}},
      {"A+B+D->A", {"A", "B", "D"}, "A", {"A"}, {"A + A", "A + A", "A + A", "A + A", "A + A + A"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // A merge cannot be taken back, so each row starts over: the fixture is torn down, the data
    // set is emptied, and everything is built again. The pointers to T1 and J1 are renewed by
    // SetUp.
    TearDown();
    App.MultiDataSet().Clear();
    SetUp();
    std::vector<const TTableItem*> items;
    for (const std::string& name : row.Items) items.push_back(Must(T1, name));
    TTableItem* kept = Must(T1, row.Kept);
    EXPECT_EQ(Merge(items, kept, kept), "{}");

    TTexts list = row.T1List;
    // The lists of T1 and J1 share their beginning, the survivors followed by the five
    // expressions. J1 then adds the four of its own.
    list.insert(list.end(), dep5.begin(), dep5.end());
    EXPECT_THAT(Names(T1), ElementsAreArray(list));
    list.insert(list.end(), {"JDepAA", "JDepBB", "JDepDD", "JDepAB"});
    EXPECT_THAT(ShortNames(J1), ElementsAreArray(list));
    for (size_t i = 0; i < dep5.size(); ++i) {
      // Each reference to a merged attribute is replaced where it stands. For A+D->A, "A + B + D"
      // becomes "A + B + A", neither shortened nor reordered.
      EXPECT_EQ(Shown(Must(T1, dep5[i])), row.Expressions[i]) << dep5[i];
      // The join's own expressions name the join attributes of the same survivors.
      if (i < 4) {
        // DepABD has no counterpart among the join's own expressions, hence the limit of four. For
        // the others the same formula over join attributes must give the same values as in T1.
        EXPECT_EQ(Values(Must(J1, "J" + dep5[i])), Values(Must(T1, dep5[i]))) << "J" + dep5[i];
      }
    }
  }
}

}  // namespace

namespace {

// An application of a workspace whose branch holds a committed copy of it.
class MergeAttributesInAWorkspace : public lu_test::ConfigRootTest {
 protected:
  // Declared before App, which holds a pointer to it. Members are destroyed in reverse order, so
  // the application goes first.
  std::unique_ptr<TCore> Core;
  std::unique_ptr<TApplication> App;
  TTable* Table = nullptr;
  TRequestUpdateSet Updates;

  void SetUp() override {
    ConfigRootTest::SetUp();
    // A fixed seed makes the UIDs created in this test the same on each run.
    SetUUIDSeed(FixedUUIDSeed());
    Core = std::make_unique<TCore>(atWebLive, "{}");
    Core->UserSession.SuperAdminUserName = "alice";
    lu_test::SelectWorkspace(*Core, "alice/ws1");
    App = std::make_unique<TApplication>(Core.get());
    App->Opened = true;
    // The path within the workspace under which the committed copy is looked up. A commit that
    // holds the application under another path doesn't count.
    App->ApplicationPath = "sales/Sales.lup";
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = TUID::CreateUnique();
    table->FName = "T";
    Table = App->MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    for (const char* name : {"A", "B"}) AddColumn(name);
  }
  void AddColumn(const std::string& name) {
    auto column = std::make_unique<TAttributeDatasource>(nullptr);
    column->FName = name;
    column->FInputDataAttribute = name;
    Table->AddAttributeWithNode(std::move(column), false, false, TUID::TreeRootId(), 0);
  }
  // Commits the application as it is now and points the workspace's branch at the commit.
  void Commit(const std::string& path) {
    // Writes the application in memory to a commit that contains this one file. The path is a
    // parameter so that a test can also commit it under a wrong name.
    TStringStream stream;
    App->WriteProjectDocument(stream, "BXML", "", nullptr);
    const std::string id = lu_test::WriteCommit(Root(), {{path, stream.TakeData()}});
    git_oid oid;
    ASSERT_EQ(git_oid_fromstr(&oid, id.c_str()), 0);
    const auto repository = lu_test::release_detail::OpenOrCreate(Root());
    git_reference* reference = nullptr;
    // The 1 allows an existing reference to be overwritten; without it the second commit of a test
    // could not move the branch.
    ASSERT_EQ(git_reference_create(&reference, repository.get(), "refs/heads/alice/ws1", &oid, 1, "test"), 0);
    // libgit2 hands the new reference to the caller, who has to free it.
    git_reference_free(reference);
  }
  // Selects all attributes of the table and asks for the choices without confirming, so nothing is
  // merged. The reply is cut to its last part, beginning at the key, which must be present.
  std::string Upstream() {
    std::vector<TSmallGroupedListItem> selection;
    for (const TTableItem* item : Table->GetAttributes()) {
      TSmallGroupedListItem listItem;
      listItem.Item.UID = item->UID();
      listItem.Type = glAttribute;
      selection.push_back(listItem);
    }
    const std::string reply = App->MergeAttributes(selection, {}, Updates);
    return reply.substr(reply.find("\"ExistsInUpstream\""));
  }
};

TEST_F(MergeAttributesInAWorkspace, TheChoicesNameTheIdentitiesTheCommittedVersionKnows) {
  const std::string a = Table->AttributeAt(0)->UID().ToString(), b = Table->AttributeAt(1)->UID().ToString();
  EXPECT_EQ(Upstream(), R"("ExistsInUpstream":[]})") << "a workspace never committed";
  EXPECT_EQ(App->LoadCommittedVersion(), nullptr);
  // The branch exists now, but the commit does not hold the application's own path, so there is
  // still no committed version to compare with.
  Commit("sales/Other.lup");
  EXPECT_EQ(Upstream(), R"("ExistsInUpstream":[]})") << "a commit without the application's file";
  Commit("sales/Sales.lup");
  // Added after the commit, so C is part of the selection but must be missing from the upstream
  // list.
  AddColumn("C");
  EXPECT_EQ(Upstream(), R"("ExistsInUpstream":[")" + a + R"(",")" + b + R"("]})");
  const std::unique_ptr<TApplication> committed = App->LoadCommittedVersion();
  ASSERT_NE(committed, nullptr);
  EXPECT_TRUE(committed->Opened);
  // The committed copy is a separate application with the two columns of the commit, while the one
  // in memory already has three.
  EXPECT_EQ(committed->MultiDataSet().GetTableByName("T")->AttributeCount(), 2);
}

}  // namespace
