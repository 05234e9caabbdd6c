/*
 * Exercises moving an attribute to another table: proposing replacements for the attributes it
 * uses, carrying out the move, and rewriting an attribute that no table holds yet. The fixture
 * builds a small data set for each test; the tests fill or request a change document, pass it on
 * as text, and then look items up by UID or by name. The choice of lookup matters, because a move
 * can give the attribute a new UID while its old one lives on in a ghost or a join item. Refusals
 * are checked by their message and by comparing the application's stored form before and after.
 */
#include "application/requests/UChangeAttributeTable.h"

#include "application/document/USerializationVisitors.h"
#include "attributes/UAttributeExpression.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/RefItemTesting.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "uid/UUIDAndName.h"
#include "ukiv/UKivTokensText.h"
#include "fixtures/weblive/WebLiveTesting.h"
#include "weblive/UWebLive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TRefItem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Items are looked up by these UIDs, so they have to stay distinct. Tests also write UIDs inline,
// such as (0xD, 9), (0xD, 20) and (0xE, 31), which a new constant must not repeat.
const TUID GlobalsId(0x40, 4), OtherId(0x50, 5);
const TUID DoubledId(0xD, 1), TripledId(0xD, 2), InJoinId(0xD, 3), RateId(0xD, 4), TaxId(0xD, 5);
const TUID JoinedDoubledId(0xE, 1), JoinUserId(0xE, 2), UnionId(0xE, 3), OtherColorId(0xE, 4);

// An item that gathers an original attribute as a union attribute does.
struct TUnionLike : TRefItem {
  // Typeid is inherited, so it can only be set in the body, after the base constructor has run.
  TUnionLike(std::string name, TUID uid) : TRefItem(std::move(name), uid) { Typeid = attUnion; }
};

// "Cases" (Color, Amount, Doubled from both, Tripled from Doubled), "Events" (Activity and its own Amount),
// the join "Joined" of both, a global table "Globals" (Rate) and an unrelated table "Other" (Color).
class ChangeAttributeTable : public lu_test::JoinFixture {
 protected:
  TTable* Globals = nullptr;
  lu_test::tables::TTestTable* Other = nullptr;
  TAttributePlain* EventsAmount = nullptr;
  // Valid only until a move succeeds. After that DoubledId may belong to a ghost or to nothing in
  // Cases, so the tests look the attribute up again instead of following this pointer.
  TAttributeExpression* Doubled = nullptr;

  void SetUp() override {
    // Cases, Events, Amount and Color come from the base fixture and are used below, so this call
    // stays first.
    JoinFixture::SetUp();
    auto global = std::make_unique<TTableGlobal>();
    global->FUID = GlobalsId;
    global->SetName("Globals");
    Globals = DataSet.AddTableWithoutNode(std::move(global), true);
    AddExpression(Globals, "Rate", "0.2", RateId);
    Other = AddTestTable("Other", OtherId, 2);
    // Shares its name with the Color of Cases but sits in a table that Events does not reach,
    // which makes it the candidate that a reuse has to turn down.
    auto otherColor = std::make_unique<TAttributePlain>(nullptr, "Color", adtString, std::vector<std::string>{"x", "y"});
    otherColor->FUID = OtherColorId;
    Other->AddAttribute(std::move(otherColor), false, false);
    // Same name as the Amount of Cases, so it is what gets proposed for reuse in Events. Color
    // deliberately has no such counterpart there.
    EventsAmount = lu_test::AddPlainAttribute(Events, "Amount", adtInteger, {"1", "2", "3", "4", "5"});
    // The order of the two references counts: the tests expect Amount at index 0 and Color at
    // index 1, both in the proposed attrs and in UsesOf.
    Doubled = AddExpression(Cases, "Doubled", Ref(*Amount) + " * 2 + len(" + Ref(*Color) + ")", DoubledId);
    // Gives Doubled a user, so that a move has a reference for which the old identity must
    // survive.
    AddExpression(Cases, "Tripled", Ref(*Doubled) + " * 1.5", TripledId);
  }

  // Formulas are put together from these texts, so an item has to exist before an expression that
  // refers to it can be added.
  static std::string Ref(const TTableItem& item) { return AttributeReferenceText(item, true, 'A'); }
  // Adds the expression with a node at the root of the table's attribute tree. A later test
  // depends on that node when it expects InJoin's to be gone after the move.
  static TAttributeExpression* AddExpression(TTable* table, const std::string& name, const std::string& text,
                                             const TUID& uid) {
    auto made = std::make_unique<TAttributeExpression>(nullptr);
    made->SetName(name);
    made->FDisplayName = name;
    made->SetExpression(text);
    made->FUID = uid;
    return static_cast<TAttributeExpression*>(
        table->AddAttributeWithNode(std::move(made), false, false, TUID::TreeRootId(), 0));
  }
  // A join item of Joined for the original along the path to Cases.
  TTableItemJoin* AddJoinItemWithId(TTableItem& original, const TUID& uid) {
    auto item = std::make_unique<TTableItemJoin>(nullptr);
    // The original is linked by UID and name, not by pointer, so the link can outlast the original
    // and lead to the ghost that takes over its UID.
    item->OriginalAttribute = TOriginalAttribute(TTableItemRef{{original.UID(), original.Name()}}, lu_test::PathCases);
    item->FUID = uid;
    return static_cast<TTableItemJoin*>(Join->AddAttribute(std::move(item), false, false));
  }
  // Null when nothing holds the UID. A ghost or join item under the UID is found too, so a
  // non-null result does not prove that the original is still there.
  TTableItem* Item(const TUID& uid) const { return DataSet.GetAttributeByUIDNoCreate(uid); }
  // Finds a moved attribute whose new UID the test cannot know. A negative index means that the
  // table has no such name, and gives null.
  static TTableItem* Named(const TTable& table, const std::string& name) {
    const int32_t index = table.IndexOfAttributeName(afUser, name);
    return index >= 0 ? table.AttributeAt(index) : nullptr;
  }
  bool IsGhostIn(const TUID& uid, const TTable* table) const {
    // The cast of a null item gives null, so the && stops before Table() is called on an item that
    // does not exist.
    return dynamic_cast<TTableItemGhost*>(Item(uid)) != nullptr && Item(uid)->Table() == table;
  }
  // The attributes the item's stored form uses, in order.
  std::vector<TUID> UsesOf(TTableItem& item) {
    std::vector<TUID> uses;
    // Walks the item as if it were being saved and gathers the UIDs reported on the way, so the
    // result is what would be stored rather than what the object holds in memory. The callback
    // only reads; it leaves the references as they are.
    ScanSerializedObjectWithCallback(
        App, std::make_unique<ISerializableToFrom<TTableItem>>(&item),
        [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext*) {
          // References of other kinds and empty UIDs are dropped, but a UID that is reported twice
          // stays in the list twice.
          if (kind == ltAttribute && !uid.empty()) uses.push_back(uid);
        },
        {}, {});
    return uses;
  }
  // The application as its project document holds it.
  std::string StoredForm() { return App.WriteApplicationDocument(nullptr)->DocumentElement()->WriteJSONText(); }

  TChangeAttributeTableData Init(const TUID& item, const TTable* target) {
    // Parses the reply back from text, so the tests see only what survives the trip through the
    // document.
    return TChangeAttributeTableData::FromText(
        InitChangeAttributeTable(item, {{"Table", target->UID().ToString()}}, App));
  }
  // The reply is an empty string both after a successful move and when there was nothing to do.
  // Failures arrive as exceptions, for which Refusal is the counterpart.
  std::string Execute(TChangeAttributeTableData data, bool quiet = false) {
    return ExecuteChangeAttributeTable({{"data", data.ToText()}}, App, quiet);
  }
  // Expects the move to fail with AbandonChangesError and gives its message, which in these tests
  // puts "Change attribute Table: " before the underlying reason.
  std::string Refusal(TChangeAttributeTableData data) {
    return lu_test::ErrorText<lu::AbandonChangesError>([&] { Execute(data); });
  }
  // The move of Doubled to Events as the designer leaves it: Amount reused, Color as a ghost.
  TChangeAttributeTableData MoveDoubledToEvents() const {
    TChangeAttributeTableData data;
    data.Table = Events->UID();
    data.Item = DoubledId;
    // Init would propose Color as usReuse with an empty existingid; here the choice of a ghost is
    // made explicit. Tests with another target overwrite Table, and mostly attrs too.
    data.attrs = {{Amount->UID(), EventsAmount->UID(), usReuse}, {Color->UID(), TUID(), usGhost}};
    return data;
  }
};

// Checks the written JSON key by key before reading it back, because a round trip alone would not
// notice a key renamed in both directions.
TEST_F(ChangeAttributeTable, TheChangeDocumentKeepsItsKeysAndDescribesTheChoice) {
  TChangeAttributeTableData data;
  data.Table = Events->UID();
  data.Item = DoubledId;
  data.attrs = {{Amount->UID(), EventsAmount->UID(), usReuse}, {Color->UID(), TUID(), usGhost}};
  // The ids start at 1 while the index counts from 0, so index 1 selects the entry with id 2,
  // "Cases".
  data.ReuseNewAttrPathNames = {{"Joined-Cases", 1}, {"Cases", 2}};
  data.ReuseNewAttrPathNameIndex = 1;
  const std::string text = data.ToText();

  rapidjson::Document json;
  ParseJson(json, text, JsonExpectObject, true);
  std::vector<std::string> keys;
  for (const auto& member : json.GetObject()) keys.emplace_back(member.name.GetString());
  EXPECT_THAT(keys, ElementsAre("LumoraVersionInfo", "Table", "Item", "attrs", "ReuseNewAttrPathNames",
                                "ReuseNewAttrPathNameIndex"));
  const auto& use = json["attrs"][0];
  // The choice is written as its number in text form, "0" for usReuse, and a sibling key with the
  // suffix "-$type" describes the enumeration.
  EXPECT_EQ(std::string(use["UseState"].GetString()), "0");
  EXPECT_EQ(std::string(use["UseState-$type"]["type"].GetString()), "EnumValue");
  EXPECT_EQ(std::string(use["UseState-$type"]["size"].GetString()), "2");
  EXPECT_EQ(std::string(use["UseState-$type"]["name"].GetString()), "TChangeAttrUseState,usReuse, usGhost,");
  // A missing proposal is written out as the text of the empty UID; the key is not left out.
  EXPECT_EQ(std::string(json["attrs"][1]["existingid"].GetString()), TUID().ToString());

  const TChangeAttributeTableData read = TChangeAttributeTableData::FromText(text);
  EXPECT_EQ(read.Table, data.Table);
  EXPECT_EQ(read.Item, data.Item);
  ASSERT_EQ(read.attrs.size(), 2u);
  EXPECT_EQ(read.attrs[0].uid, Amount->UID());
  EXPECT_EQ(read.attrs[0].existingid, EventsAmount->UID());
  EXPECT_EQ(read.attrs[0].UseState, usReuse);
  EXPECT_EQ(read.attrs[1].existingid, TUID());
  EXPECT_EQ(read.attrs[1].UseState, usGhost);
  ASSERT_EQ(read.ReuseNewAttrPathNames.size(), 2u);
  EXPECT_EQ(read.ReuseNewAttrPathNames[0].name, "Joined-Cases");
  EXPECT_EQ(read.ReuseNewAttrPathNames[1].id, 2);
  EXPECT_EQ(read.ReuseNewAttrPathNameIndex, 1);
}

TEST_F(ChangeAttributeTable, MissingOrDamagedKeysOfTheChangeDocumentReadAsTheirDefaults) {
  const TChangeAttributeTableData empty = TChangeAttributeTableData::FromText("{}");
  EXPECT_EQ(empty.Table, TUID());
  EXPECT_EQ(empty.Item, TUID());
  EXPECT_THAT(empty.attrs, IsEmpty());
  EXPECT_THAT(empty.ReuseNewAttrPathNames, IsEmpty());
  // A missing index reads as 1, whereas Init writes -1 for no selection, so leaving the key out is
  // not the same as choosing no path.
  EXPECT_EQ(empty.ReuseNewAttrPathNameIndex, 1);

  // Three ways for a choice to be off: absent, not a number, and a number without a meaning. The
  // first two fall back to usGhost, the third is kept. The index 99999999999 exceeds the 32-bit
  // maximum of 2147483647 and falls back to 1.
  const TChangeAttributeTableData partial = TChangeAttributeTableData::FromText(
      R"({"attrs":[{}, {"UseState":"often"}, {"UseState":"7"}], "ReuseNewAttrPathNames":[{}],
          "ReuseNewAttrPathNameIndex":"99999999999"})");
  ASSERT_EQ(partial.attrs.size(), 3u);
  EXPECT_EQ(partial.attrs[0].uid, TUID());
  EXPECT_EQ(partial.attrs[0].UseState, usGhost);
  EXPECT_EQ(partial.attrs[1].UseState, usGhost) << "no integer";
  EXPECT_EQ(partial.attrs[2].UseState.ToInt(), 7) << "a number outside the choices is kept";
  ASSERT_EQ(partial.ReuseNewAttrPathNames.size(), 1u);
  EXPECT_EQ(partial.ReuseNewAttrPathNames[0].name, "");
  EXPECT_EQ(partial.ReuseNewAttrPathNames[0].id, 1);
  EXPECT_EQ(partial.ReuseNewAttrPathNameIndex, 1) << "beyond 32 bits";

  // UIDs are treated more strictly than the other values: an absent one reads as empty, but a
  // malformed one throws.
  EXPECT_EQ(lu_test::ErrorText([] { TChangeAttributeTableData::FromText(R"({"Item":"D1"})"); }), "Invalid UID.");
  EXPECT_THAT(lu_test::ErrorText<JsonError>([] { TChangeAttributeTableData::FromText("[]"); }),
              "Expected JSON object.");
}

TEST_F(ChangeAttributeTable, TheChangeDocumentProposesTheTargetsAttributesOfTheSameName) {
  const std::string before = StoredForm();
  const TChangeAttributeTableData data = Init(DoubledId, Events);
  EXPECT_EQ(data.Table, Events->UID());
  EXPECT_EQ(data.Item, DoubledId);
  ASSERT_EQ(data.attrs.size(), 2u);
  EXPECT_EQ(data.attrs[0].uid, Amount->UID());
  EXPECT_EQ(data.attrs[0].existingid, EventsAmount->UID());
  EXPECT_EQ(data.attrs[0].UseState, usReuse);
  EXPECT_EQ(data.attrs[1].uid, Color->UID());
  EXPECT_EQ(data.attrs[1].existingid, TUID()) << "Events has no Color";
  // The choice stays usReuse although there is nothing to reuse; when such an entry is executed it
  // ends as a ghost.
  EXPECT_EQ(data.attrs[1].UseState, usReuse);
  EXPECT_THAT(data.ReuseNewAttrPathNames, IsEmpty());
  // Cases is not a join table, so there are no paths to offer and none is selected.
  EXPECT_EQ(data.ReuseNewAttrPathNameIndex, -1);
  // Preparing the change document only reads; the application must store exactly as before.
  EXPECT_EQ(StoredForm(), before);

  // A hidden attribute of the name is no proposal.
  EventsAmount->FAvailability = aaHidden;
  EXPECT_EQ(Init(DoubledId, Events).attrs[0].existingid, TUID());

  // An unknown item is no error at this stage: its UID is echoed with no uses. The refusal comes
  // when the move is executed.
  const TChangeAttributeTableData unknown = Init(TUID(0x99, 9), Events);
  EXPECT_EQ(unknown.Item, TUID(0x99, 9));
  EXPECT_THAT(unknown.attrs, IsEmpty());
  EXPECT_EQ(unknown.ReuseNewAttrPathNameIndex, -1);
}

TEST_F(ChangeAttributeTable, AUsedGlobalAttributeIsProposedAsItselfUnlessTheTargetHasItsName) {
  AddExpression(Globals, "Tax", Ref(*Item(RateId)) + " * 2", TaxId);
  const TChangeAttributeTableData data = Init(TaxId, Events);
  ASSERT_EQ(data.attrs.size(), 1u);
  EXPECT_EQ(data.attrs[0].uid, RateId);
  // The proposal is the used attribute itself, since a global attribute can also be used from
  // Events.
  EXPECT_EQ(data.attrs[0].existingid, RateId);

  lu_test::AddPlainAttribute(Events, "Rate", adtDouble, {"0.1"});
  // Once Events has a Rate of its own, the global one is no longer proposed, and this new one is
  // not proposed either.
  EXPECT_EQ(Init(TaxId, Events).attrs[0].existingid, TUID());
}

TEST_F(ChangeAttributeTable, AJoinTableOffersItsPathsToTheTargetAndPreselectsASingleOne) {
  AddExpression(Join, "InJoin", "1", InJoinId);
  const TChangeAttributeTableData single = Init(InJoinId, Cases);
  ASSERT_EQ(single.ReuseNewAttrPathNames.size(), 1u);
  EXPECT_EQ(single.ReuseNewAttrPathNames[0].name, "Cases");
  EXPECT_EQ(single.ReuseNewAttrPathNames[0].id, 1);
  // One path leaves nothing to decide, so it is selected: index 0, the entry with id 1.
  EXPECT_EQ(single.ReuseNewAttrPathNameIndex, 0);

  // Joining Cases with itself gives two routes from the join to the same table.
  TTableJoin* self = AddJoin("SelfJoin", TUID(0x70, 7), Cases->UID(), Cases->UID());
  AddExpression(self, "InSelf", "1", TUID(0xD, 9));
  const TChangeAttributeTableData two = Init(TUID(0xD, 9), Cases);
  ASSERT_EQ(two.ReuseNewAttrPathNames.size(), 2u);
  EXPECT_EQ(two.ReuseNewAttrPathNames[1].id, 2);
  EXPECT_EQ(two.ReuseNewAttrPathNameIndex, -1) << "the designer must choose";

  // Through a nested join the names run from the outer join's entry inwards.
  TTableJoin* outer = AddJoin("Outer", TUID(0x80, 8), Join->UID(), Events->UID());
  AddExpression(outer, "InOuter", "1", TUID(0xD, 10));
  const TChangeAttributeTableData nested = Init(TUID(0xD, 10), Cases);
  ASSERT_EQ(nested.ReuseNewAttrPathNames.size(), 1u);
  // Only the Joined side of Outer leads to Cases, hence a single path. Outer itself does not
  // appear in the name.
  EXPECT_EQ(nested.ReuseNewAttrPathNames[0].name, "Joined-Cases");
}

TEST_F(ChangeAttributeTable, TheChangeDocumentRefusesUnionsAndUnknownTargets) {
  Join->AddAttribute(std::make_unique<TUnionLike>("?U.Amount", UnionId), false, false);
  // Unions are turned down already while the change document is prepared, so the designer never
  // gets one to fill in.
  EXPECT_EQ(lu_test::ErrorText([&] { Init(UnionId, Cases); }), "Cannot switch table for union attributes.");
  EXPECT_EQ(lu_test::ErrorText([&] { InitChangeAttributeTable(DoubledId, {{"Table", TUID(9, 9).ToString()}}, App); }),
            "Object is nullptr");
  // Without the Table parameter there is no UID text to parse, which fails differently from a
  // well-formed UID that no table has.
  EXPECT_EQ(lu_test::ErrorText([&] { InitChangeAttributeTable(DoubledId, {}, App); }), "Invalid UID.");
}

TEST_F(ChangeAttributeTable, AMovedAttributeReusesAndGhostsWhatItUsesAndLeavesAGhostForItsUsers) {
  // Kept as values so that both attributes can be looked up afresh after the move.
  const TUID amountId = Amount->UID(), colorId = Color->UID();
  EXPECT_EQ(Execute(MoveDoubledToEvents()), "");

  TTableItem* moved = Named(*Events, "Doubled");
  ASSERT_NE(moved, nullptr);
  // The old UID is needed for the ghost in Cases, so the attribute in Events cannot keep it.
  EXPECT_NE(moved->UID(), DoubledId) << "the moved attribute has a new identity";
  EXPECT_NE(Events->AttributeTree.FindNode(moved->UID()), nullptr);
  const std::vector<TUID> uses = UsesOf(*moved);
  // Guards the indexing of uses below.
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0], EventsAmount->UID());
  EXPECT_TRUE(IsGhostIn(uses[1], Events)) << "Color became a ghost in the target";
  EXPECT_EQ(Item(uses[1])->Name(), "Color");
  EXPECT_NE(Events->AttributeTree.FindNode(uses[1]), nullptr);

  EXPECT_TRUE(IsGhostIn(DoubledId, Cases)) << "Tripled still refers to the old identity";
  EXPECT_THAT(UsesOf(*Item(TripledId)), ElementsAre(DoubledId));
  // The used attributes are not taken along; only the references of the moved expression change.
  EXPECT_EQ(Item(amountId)->Table(), Cases);
  EXPECT_EQ(Item(colorId)->Table(), Cases);
}

// One way of settling the use of Color: a proposal, a choice, and what is expected to come of
// them.
struct TReuseCase {
  const char* Name;
  // The proposal for Color, and the choice.
  TUID Existing;
  TChangeAttrUseState State;
  // What Color becomes in the moved attribute: the proposal or a new ghost.
  bool Reused;
};

TEST_F(ChangeAttributeTable, AReuseNeedsAnAttributeTheTargetReaches) {
  // A reuse takes effect for the global attribute and the broken reference. With an empty proposal
  // or one out of reach a ghost is made in spite of usReuse, and the last row shows that usGhost
  // wins over a usable proposal.
  const TReuseCase cases[] = {
      {"no proposal", TUID(), usReuse, false},
      {"an attribute of a third table", OtherColorId, usReuse, false},
      {"an attribute of a global table", RateId, usReuse, true},
      {"the broken reference", TUID::BrokenReference(), usReuse, true},
      {"a ghost although a proposal exists", RateId, usGhost, false},
  };
  uint64_t row = 0;
  for (const TReuseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The rows share one fixture, so each moves its own attribute: User1 with UID (0xC0, 1), User2
    // with (0xC0, 2) and so on. The increment here has to come before row is used for the UID.
    const std::string name = "User" + std::to_string(++row);
    const TUID uid(0xC0, row);
    AddExpression(Cases, name, "len(" + Ref(*Color) + ")", uid);
    TChangeAttributeTableData data;
    data.Table = Events->UID();
    data.Item = uid;
    data.attrs = {{Color->UID(), c.Existing, c.State}};
    Execute(data);
    TTableItem* moved = Named(*Events, name);
    ASSERT_NE(moved, nullptr);
    const std::vector<TUID> uses = UsesOf(*moved);
    ASSERT_EQ(uses.size(), 1u);
    if (c.Reused) {
      EXPECT_EQ(uses[0], c.Existing);
    } else {
      EXPECT_TRUE(IsGhostIn(uses[0], Events));
    }
  }
}

TEST_F(ChangeAttributeTable, AnEntryWithAnUnknownChoiceAddsNothing) {
  TChangeAttributeTableData data = MoveDoubledToEvents();
  // 7 is the number that FromText lets through, so the move must cope with it.
  data.attrs[1].UseState = static_cast<TChangeAttrUseStateDef>(7);
  const int32_t count = Events->AttributeCount();
  Execute(data);
  // Reusing Amount adds nothing and the unknown choice makes no ghost. With usGhost for Color the
  // count would grow by 2.
  EXPECT_EQ(Events->AttributeCount(), count + 1) << "only the moved attribute";
  EXPECT_EQ(UsesOf(*Named(*Events, "Doubled"))[1], Color->UID()) << "the reference stays as it was";
}

TEST_F(ChangeAttributeTable, MovingIntoTheOwnTableChangesNothing) {
  TChangeAttributeTableData data = MoveDoubledToEvents();
  data.Table = Cases->UID();
  const std::string before = StoredForm();
  // Treated as done, not refused: the reply is the empty one of a successful move.
  EXPECT_EQ(Execute(data), "");
  EXPECT_EQ(StoredForm(), before);
  // Compares the pointer, so removing the attribute and adding an equal one would fail.
  EXPECT_EQ(Item(DoubledId), Doubled);
}

TEST_F(ChangeAttributeTable, IntoAGlobalTableTheAttributeKeepsItsIdentityAndItsJoinItemsUsersFollow) {
  AddJoinItemWithId(*Doubled, JoinedDoubledId);
  auto* user = static_cast<TRefItem*>(Events->AddAttribute(std::make_unique<TRefItem>("User", JoinUserId), false, false));
  // Reaches Doubled only through the join item, so the reference has to be redirected if that item
  // disappears.
  user->Attr.UID = JoinedDoubledId;

  TChangeAttributeTableData data = MoveDoubledToEvents();
  data.Table = GlobalsId;
  // Both uses become ghosts in Globals, which the loop at the end of the test checks.
  data.attrs = {{Amount->UID(), TUID(), usGhost}, {Color->UID(), TUID(), usGhost}};
  EXPECT_EQ(Execute(data), "");

  TTableItem* moved = Item(DoubledId);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Table(), Globals);
  EXPECT_NE(dynamic_cast<TAttributeExpression*>(moved), nullptr);
  EXPECT_EQ(Item(JoinedDoubledId), nullptr) << "the join item went with its original";
  // The user's reference went from JoinedDoubledId to DoubledId, the moved attribute itself, as a
  // global attribute needs no join item in between.
  EXPECT_EQ(user->Attr.UID, DoubledId);
  // Tripled needed no rewriting: DoubledId now names the moved attribute, not a ghost.
  EXPECT_THAT(UsesOf(*Item(TripledId)), ElementsAre(DoubledId));
  for (const TUID& uid : UsesOf(*moved)) EXPECT_TRUE(IsGhostIn(uid, Globals));
}

TEST_F(ChangeAttributeTable, AUnionStandingOnTheAttributeKeepsItFromMovingUnderItsIdentity) {
  auto* gathering = static_cast<TRefItem*>(Join->AddAttribute(std::make_unique<TUnionLike>("?U.D", UnionId), false, false));
  gathering->Attr.UID = DoubledId;
  const std::string before = StoredForm();
  // A move that keeps the identity is declined by returning false, without throwing and before
  // anything changes, so the caller can fall back to the ordinary move.
  EXPECT_FALSE(MoveAttributeToGlobalTable(App, Doubled, Globals, {}));
  EXPECT_EQ(StoredForm(), before);

  // The ordinary move then applies: a new identity, and a ghost for the union.
  TChangeAttributeTableData data = MoveDoubledToEvents();
  data.Table = GlobalsId;
  Execute(data);
  EXPECT_TRUE(IsGhostIn(DoubledId, Cases));
  ASSERT_NE(Named(*Globals, "Doubled"), nullptr);
  EXPECT_NE(Named(*Globals, "Doubled")->UID(), DoubledId);
}

// Follows the identities. Before the move DoubledId is the expression in Cases and JoinedDoubledId
// the join item in Joined. Afterwards DoubledId is a ghost in Cases, JoinedDoubledId is the
// expression in Joined, and the join item lives on under a third UID.
TEST_F(ChangeAttributeTable, IntoAJoinTableItsJoinItemTakesTheMovedAttributesPlace) {
  AddJoinItemWithId(*Doubled, JoinedDoubledId);
  auto* user = static_cast<TRefItem*>(Events->AddAttribute(std::make_unique<TRefItem>("User", JoinUserId), false, false));
  user->Attr.UID = JoinedDoubledId;

  TChangeAttributeTableData data = MoveDoubledToEvents();
  data.Table = Join->UID();
  data.attrs = {{Amount->UID(), TUID(), usGhost}, {Color->UID(), TUID(), usGhost}};
  EXPECT_EQ(Execute(data), "");

  TTableItem* moved = Item(JoinedDoubledId);
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(dynamic_cast<TAttributeExpression*>(moved), nullptr) << "users of the join item meet the moved attribute";
  EXPECT_EQ(moved->Table(), Join);
  // Unlike the move to a global table, the user's reference is left alone; what stands behind the
  // UID has changed.
  EXPECT_EQ(user->Attr.UID, JoinedDoubledId);
  EXPECT_TRUE(IsGhostIn(DoubledId, Cases));
  // The join item gave its identity away and stays, under the moved attribute's former UID, for the
  // ghost of the old attribute.
  int32_t standing = 0;
  for (TTableItem* item : Join->GetAttributes()) {
    const auto* joinItem = dynamic_cast<TTableItemJoin*>(item);
    // The null test has to come first, as the items of Joined are of mixed types.
    if (joinItem == nullptr || joinItem->OriginalAttribute.Attribute.UID != DoubledId) continue;
    ++standing;
    EXPECT_NE(item->UID(), JoinedDoubledId) << item->Name();
  }
  EXPECT_EQ(standing, 1);
}

TEST_F(ChangeAttributeTable, AJoinItemOfAnotherAvailabilityIsOnlyReported) {
  // The join item is now private and no longer matches Doubled, which rules out the exchange of
  // identities.
  AddJoinItemWithId(*Doubled, JoinedDoubledId)->FAvailability = aaPrivate;
  TChangeAttributeTableData data = MoveDoubledToEvents();
  data.Table = Join->UID();
  data.attrs.clear();
  // Drops messages collected earlier, so that the check below sees only those of the move.
  TakeCollectedLogMessages();
  Execute(data);
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre(HasSubstr("Warning: Could not automatically replace the moved attribute with the join "
                                    "table's join table item, because the join table item's visibility does not "
                                    "match the moved one.")));
  // The mismatch does not stop the move; the join item simply keeps its UID and its type.
  EXPECT_NE(dynamic_cast<TTableItemJoin*>(Item(JoinedDoubledId)), nullptr);
}

// The ghosts that the moves and deletions leave: a join item keeps its original's ghost only while
// something uses the join item; otherwise both go.
TEST_F(ChangeAttributeTable, AGhostLastsForAJoinItemOnlyWhileThatJoinItemIsUsed) {
  for (const bool used : {false, true}) {
    SCOPED_TRACE(used);
    const uint64_t row = used ? 31 : 30;
    TTableItem* original = AddExpression(Cases, used ? "Kept" : "Loose", "1", TUID(0xD, row));
    AddJoinItemWithId(*original, TUID(0xE, row));
    if (used) {
      auto* user = static_cast<TRefItem*>(
          Events->AddAttribute(std::make_unique<TRefItem>("KeptUser", TUID(0xF, row)), false, false));
      // Completes a chain from the user to the join item to the ghost. In the other round nothing
      // uses the join item, so the chain has no start.
      user->Attr.UID = TUID(0xE, row);
    }
    // Leaves a ghost in both rounds; whether it stays is decided by the cleanup that follows.
    Cases->RemoveAttribute(original, adLeaveGhost, catUnknown);
    App.RemoveUnusedGhosts();
    EXPECT_EQ(IsGhostIn(TUID(0xD, row), Cases), used);
    EXPECT_EQ(Item(TUID(0xE, row)) != nullptr, used);
  }
}

TEST_F(ChangeAttributeTable, SeveralJoinItemsKeepTheirPlacesAndAreReportedUnlessQuiet) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    const uint64_t row = quiet ? 21 : 20;
    TTableItem* moving = AddExpression(Cases, quiet ? "Quiet" : "Loud", "2", TUID(0xD, row));
    AddJoinItemWithId(*moving, TUID(0xE, row));
    // A second join item for the same original makes the choice ambiguous. With rows 20 and 21 the
    // UIDs are (0xE, 20) and (0xE, 30), then (0xE, 21) and (0xE, 31), so the rounds do not
    // collide.
    AddJoinItemWithId(*moving, TUID(0xE, row + 10));
    // A join item that something uses keeps the old attribute's ghost, which the warning is about.
    auto* user = static_cast<TRefItem*>(
        Events->AddAttribute(std::make_unique<TRefItem>(quiet ? "QuietUser" : "LoudUser", TUID(0xF, row)), false, false));
    user->Attr.UID = TUID(0xE, row);
    TChangeAttributeTableData data;
    data.Table = Join->UID();
    data.Item = moving->UID();
    TakeCollectedLogMessages();
    Execute(data, quiet);
    // Checked in both rounds: quiet silences the warning but does not change the outcome.
    EXPECT_NE(dynamic_cast<TTableItemJoin*>(Item(TUID(0xE, row))), nullptr) << "no join item took the place";
    const std::vector<std::string> warnings = TakeCollectedLogMessages();
    if (quiet) {
      EXPECT_THAT(warnings, IsEmpty());
    } else {
      EXPECT_THAT(warnings, ElementsAre(HasSubstr("Warning: Move from base table to join table: Multiple join table "
                                                  "items found in the target table which could be merged/switched "
                                                  "with the newly added attribute.")));
    }
  }
}

// Leaving a join table along a path differs from the ordinary move: the old UID passes to a join
// item that points to the moved attribute, not to a ghost.
TEST_F(ChangeAttributeTable, AlongAChosenPathTheOldJoinTableKeepsTheIdentityInAJoinItem) {
  AddExpression(Join, "InJoin", "1", InJoinId)->FAvailability = aaPrivate;
  auto* user = static_cast<TRefItem*>(Events->AddAttribute(std::make_unique<TRefItem>("User", JoinUserId), false, false));
  // This user keeps referring to InJoinId, which has to lead somewhere after the move.
  user->Attr.UID = InJoinId;
  TChangeAttributeTableData data = Init(InJoinId, Cases);
  ASSERT_EQ(data.ReuseNewAttrPathNameIndex, 0);
  EXPECT_EQ(Execute(data), "");

  TTableItem* moved = Named(*Cases, "InJoin");
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved->UID(), InJoinId);
  // InJoin was private; the moved attribute and the join item that stands in for it both end up
  // public.
  EXPECT_EQ(moved->Availability(), aaPublic);
  auto* standIn = dynamic_cast<TTableItemJoin*>(Item(InJoinId));
  ASSERT_NE(standIn, nullptr) << "the old identity is the join item of the moved attribute";
  EXPECT_EQ(standIn->Table(), Join);
  EXPECT_EQ(standIn->OriginalAttribute.Attribute.UID, moved->UID());
  EXPECT_EQ(standIn->Availability(), aaPublic);
  // InJoin was added with a tree node, and the join item that inherits its UID has none.
  EXPECT_EQ(Join->AttributeTree.FindNode(InJoinId), nullptr);
  for (TTableItem* a : Join->GetAttributes()) EXPECT_EQ(dynamic_cast<TTableItemGhost*>(a), nullptr) << a->Name();
}

struct TRefusedMove {
  const char* Name;
  // Applied to a valid move of Doubled to Events, so each row alters only what its refusal is
  // about.
  std::function<void(TChangeAttributeTableData&)> Change;
  const char* Message;
};

// Every refusal comes before the first change: the ghosts asked for are not made, the attribute stays.
TEST_F(ChangeAttributeTable, ARefusedMoveLeavesTheApplicationAsItWas) {
  AddExpression(Join, "InJoin", Ref(*Item(RateId)), InJoinId);
  Join->AddAttribute(std::make_unique<TUnionLike>("?U.Amount", UnionId), false, false);
  auto temporary = std::make_unique<TAttributeExpression>(nullptr);
  temporary->SetName("Scratch");
  temporary->SetExpression(Ref(*Amount));
  temporary->TempAttributeFor = taForJoinEdit;
  // The UID is read from the added attribute, because the unique_ptr has been moved from by then.
  const TUID temporaryId = Cases->AddAttribute(std::move(temporary), false, false)->UID();

  const TRefusedMove cases[] = {
      {"a path beyond the offered ones",
       [](TChangeAttributeTableData& d) {
         d.Item = InJoinId;
         d.Table = TUID(0x10, 1);
         // Asks for a second path where the offered ones end at index 0.
         d.ReuseNewAttrPathNameIndex = 1;
       },
       "Change attribute Table: Index not in range."},
      {"a path from a table that is no join", [](TChangeAttributeTableData& d) { d.ReuseNewAttrPathNameIndex = 0; },
       "Change attribute Table: Cast failed"},
      {"a temporary attribute", [&](TChangeAttributeTableData& d) { d.Item = temporaryId; },
       "Change attribute Table: A temporary attribute cannot change its table."},
      {"a union attribute", [](TChangeAttributeTableData& d) { d.Item = UnionId; },
       "Change attribute Table: Cannot switch table for union attributes."},
      {"an unknown target", [](TChangeAttributeTableData& d) { d.Table = TUID(9, 9); },
       "Change attribute Table: Object is nullptr"},
      {"an unknown item", [](TChangeAttributeTableData& d) { d.Item = TUID(9, 9); },
       "Change attribute Table: Object is nullptr"},
  };
  // The rows run against the same application, so each relies on the refusals before it having
  // changed nothing.
  for (const TRefusedMove& c : cases) {
    SCOPED_TRACE(c.Name);
    TChangeAttributeTableData data = MoveDoubledToEvents();
    c.Change(data);
    const std::string before = StoredForm();
    const int32_t events = Events->AttributeCount();
    EXPECT_EQ(Refusal(data), c.Message);
    EXPECT_EQ(StoredForm(), before);
    EXPECT_EQ(Events->AttributeCount(), events);
    // The same object as before, not a replacement with an equal stored form.
    EXPECT_EQ(Item(DoubledId), Doubled);
    EXPECT_EQ(Item(temporaryId)->Table(), Cases);
  }
  // A change document that cannot be read is refused with the same exception type and prefix as a
  // move that cannot be made.
  EXPECT_EQ(lu_test::ErrorText<lu::AbandonChangesError>(
                [&] { ExecuteChangeAttributeTable({{"data", R"({"Item":"x"})"}}, App, false); }),
            "Change attribute Table: Invalid UID.");
}

TEST_F(ChangeAttributeTable, ANewAttributeMayChangeItsTableWhenItUsesOnlyGlobalAttributes) {
  // Lives on the stack and is never added to Cases, which is what makes it a new attribute for the
  // request.
  TAttributeExpression draft(Cases);
  draft.SetName("Draft");
  draft.SetExpression(Ref(*Item(RateId)) + " + 1");
  draft.FUID = TUID(0xF, 1);
  const std::string before = StoredForm();
  const std::string reply =
      UpdateNewAttributeTable({{"TableId", Events->UID().ToString()},
                               {"data", TableItemToJsonText(draft, lseSaveFrontEndJson)}},
                              App);
  rapidjson::Document json;
  ParseJson(json, reply, JsonExpectObject, true);
  EXPECT_TRUE(json["succes"].GetBool());
  ASSERT_TRUE(json["attr"].IsObject());
  EXPECT_EQ(std::string(json["attr"]["UID"].GetString()), draft.FUID.ToString());
  // The draft was made for Cases; the reply has it rewritten for Events with its UID unchanged.
  EXPECT_EQ(std::string(json["attr"]["TableId"].GetString()), Events->UID().ToString()) << "it reads in the target";
  EXPECT_EQ(StoredForm(), before) << "the attribute is not added";

  draft.SetExpression(Ref(*EventsAmount));
  EXPECT_EQ(lu_test::ErrorText([&] {
              UpdateNewAttributeTable({{"TableId", Events->UID().ToString()},
                                       {"data", TableItemToJsonText(draft, lseSaveFrontEndJson)}},
                                      App);
            }),
            "Attribute uses other attribute '" + EventsAmount->ListName() + "', cannot change its table.")
      << "even one of the target";
  // Doubled also uses other attributes, so this message shows that the placement is checked before
  // the uses.
  EXPECT_EQ(lu_test::ErrorText([&] {
              UpdateNewAttributeTable({{"TableId", Events->UID().ToString()},
                                       {"data", TableItemToJsonText(*Doubled, lseSaveFrontEndJson)}},
                                      App);
            }),
            "attribute is already placed in a table, we aren't mapping attributes, so this should not be possible.");
  EXPECT_EQ(lu_test::ErrorText([&] {
              UpdateNewAttributeTable({{"TableId", Events->UID().ToString()}, {"data", "{}"}}, App);
            }),
            "Xml invalid");
  EXPECT_EQ(lu_test::ErrorText([&] {
              UpdateNewAttributeTable({{"TableId", Events->UID().ToString()}, {"data", R"({"$type":""})"}}, App);
            }),
            "Unknown TypeName: , application too new/old?")
      << "an empty class names no class";
  // There is no data parameter here, yet the error concerns the table, so the target is resolved
  // first.
  EXPECT_EQ(lu_test::ErrorText([&] { UpdateNewAttributeTable({{"TableId", TUID(9, 9).ToString()}}, App); }),
            "Object is nullptr");
}

TEST_F(ChangeAttributeTable, ANewAttributeReadsAsCurrentDataWhateverItsDocumentsHeader) {
  TAttributeExpression draft(Cases);
  draft.SetName("Draft");
  draft.SetExpression(Ref(*Item(RateId)) + " + 1");
  draft.FUID = TUID(0xF, 2);
  // Set to false so that it can be told apart from a value derived from the name.
  draft.FLinkedName = false;
  rapidjson::Document data;
  ParseJson(data, TableItemToJsonText(draft, lseSaveFrontEndJson), JsonExpectObject, true);
  // Without the header the text no longer says which version wrote it, and the request has to take
  // it as current.
  ASSERT_TRUE(data.RemoveMember("LumoraVersionInfo")) << "the document carries a header to take away";
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  data.Accept(writer);
  rapidjson::Document reply;
  ParseJson(reply,
            UpdateNewAttributeTable({{"TableId", Events->UID().ToString()}, {"data", text.GetString()}}, App),
            JsonExpectObject, true);
  ASSERT_TRUE(reply["attr"].IsObject());
  EXPECT_FALSE(reply["attr"]["LinkedName"].GetBool()) << "read as old data it would be derived from the name";
}

std::string QueryText(const std::string& text) {
  std::string encoded;
  // Every byte is escaped, letters included, so no & or = inside the JSON can split the query. An
  // opening brace becomes %7B. The unsigned type keeps bytes above 0x7F at two digits; as negative
  // values they would print as eight.
  for (const unsigned char c : text) {
    // Room for the percent sign, two hex digits and the terminating zero.
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    encoded += escaped;
  }
  return encoded;
}

TEST_F(ChangeAttributeTable, TheRequestHandlerServesBothRequestTypes) {
  TWebLive webLive;
  // The handler works on the fixture's own data set, so a move made by request shows up in Events.
  webLive.DataSet = &DataSet;
  const std::string move = "&type=ChangeAttributeTable&data=" + QueryText(MoveDoubledToEvents().ToText()) + "&";
  // The same request is sent twice, before and after the login, so the login alone accounts for
  // the different result.
  EXPECT_EQ(webLive.doGet(move).TakeText(), R"({"error":"Unauthorized designer request."})");
  EXPECT_EQ(Named(*Events, "Doubled"), nullptr) << "refused before the handler";
  lu_test::LogInAsDesigner(webLive);
  EXPECT_EQ(webLive.doGet(move).TakeText(), R"({"data":null})") << "an empty reply is null data";
  ASSERT_NE(Named(*Events, "Doubled"), nullptr);
  // Through the handler an error comes back as JSON text, where the direct call above throws.
  EXPECT_EQ(webLive.doGet("&type=UpdateAttributeTable&TableId=" + TUID(9, 9).ToString() + "&").TakeText(),
            "{\"error\":\"Object is nullptr\"}");
}

}  // namespace
