/*
 * Checks how copied objects travel between two applications: the source writes the chosen UIDs
 * into a copy buffer, and a paste form over the target reads it back, takes choices per node and
 * then pastes. The order of dependent objects is the business of a stable topological sort, which
 * is tested first on plain integers. The paste tests share one fixture with fixed UIDs, so
 * expected names, UIDs and orders can be written down. Several failure tests compare the saved
 * project document before and after, so that a trace left in the target shows. The last tests
 * reach the form through the application's own paste tasks.
 */
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/requests/UCopyBuffer.h"
#include "application/requests/UPasteObjects.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "data/UTableDatasource.h"
#include "data/UTableEdit.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceOdbc.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "lu/exception.h"
#include "model/UUIDColor.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// --- The dependency order ---

struct OrderCase {
  const char* name;
  std::vector<int> values;
  std::vector<std::pair<int, int>> edges;  // (a, b): a stands before b
  std::vector<int> expected;
};

class TopoSort : public testing::TestWithParam<OrderCase> {};

TEST_P(TopoSort, KeepsInputOrderWhereNoEdgeDecides) {
  const OrderCase& row = GetParam();
  // The sort learns the dependencies only by asking about pairs, so a row needs no graph
  // structure. A linear search will do, as no row has more than two edges.
  const auto edge = [&](int a, int b) {
    for (const auto& [from, to] : row.edges)
      if (from == a && to == b) return true;
    return false;
  };
  EXPECT_EQ(TarjanTopoSortStable(row.values, acDisallowCycles, edge), row.expected);
}

// A value that has to wait moves back behind the one it waits for; the awaited value is not pulled
// forward. In UnrelatedStayPut the edge (2, 1) turns 5, 1, 9, 2 into 5, 9, 2, 1 and not into 5, 2,
// 1, 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopoSort,
    testing::Values(OrderCase{"NoEdges", {1, 2, 3, 4}, {}, {1, 2, 3, 4}},
                    OrderCase{"OneEdgeBackwards", {1, 2, 3, 4}, {{4, 1}}, {2, 3, 4, 1}},
                    OrderCase{"Chain", {1, 2, 3}, {{3, 2}, {2, 1}}, {3, 2, 1}},
                    OrderCase{"UnrelatedStayPut", {5, 1, 9, 2}, {{2, 1}}, {5, 9, 2, 1}},
                    OrderCase{"Empty", {}, {}, {}}),
    [](const testing::TestParamInfo<OrderCase>& row) { return std::string(row.param.name); });

TEST(TopoSortCycles, RefusedOrIgnoredAsAsked) {
  // 1 must stand before 2 and 2 before 1, so no order satisfies both edges.
  const auto cycle = [](int a, int b) { return (a == 1 && b == 2) || (a == 2 && b == 1); };
  EXPECT_EQ(lu_test::ErrorText([&] { TarjanTopoSortStable(std::vector<int>{1, 2}, acDisallowCycles, cycle); }),
            "cycle detected");
  // With cycles allowed only the count is checked: no value may be lost or doubled, but the order
  // inside the cycle is left open.
  EXPECT_EQ(TarjanTopoSortStable(std::vector<int>{1, 2, 3}, acAllowCycles, cycle).size(), 3U);
}

// The chain links 20000 values, so a sort that recursed once per edge would nest that many calls.
TEST(TopoSortCycles, LongChainNeedsNoDeepStack) {
  std::vector<int> values;
  for (int i = 0; i < 20000; ++i) values.push_back(i);
  // Every value must come before its predecessor: the result is the input reversed.
  const std::vector<int> sorted = TarjanTopoSortStable(values, acDisallowCycles, [](int a, int b) { return b == a - 1; });
  ASSERT_EQ(sorted.size(), values.size());
  // The predicate holds for (19999, 19998), (19998, 19997) and so on. Nothing has to stand before
  // 19999, and 0 has to wait for the whole chain.
  EXPECT_EQ(sorted.front(), 19999);
  EXPECT_EQ(sorted.back(), 0);
}

// --- Copy from one application, paste special into another ---

// The source holds the global table with the expressions Rate, Tax (using Rate) and Net (using Tax)
// and a colour; the target holds its own global table with one expression.
class PasteSpecial : public testing::Test {
 protected:
  // Members are constructed in the order of their declaration: the seed exists before either
  // application does and is destroyed after both.
  lu_test::SeededUIDs Seed;
  TApplication Source{nullptr};
  TApplication Target{nullptr};
  // None of these pointers owns anything: the tables and items belong to the applications they
  // were moved into. After a failed paste TargetGlobals must not be followed any more, because the
  // restore replaces the target's tables.
  TTable* SourceGlobals = nullptr;
  TTable* TargetGlobals = nullptr;
  TTableItem* Rate = nullptr;
  TTableItem* Tax = nullptr;
  TTableItem* Net = nullptr;
  TUID Red{0x70, 1};
  // Filled by HandleCutCopyPaste, so only the tests that go through the application's paste tasks
  // use it.
  TRequestUpdateSet Updates;

  // The order of the expressions matters: the text of Tax is built from Rate and that of Net from
  // Tax, so each item must exist before the next one is added.
  void SetUp() override {
    Source.Opened = true;
    Target.Opened = true;
    // Both tables are called "Globals" but have different UIDs. A paste between the two
    // applications therefore has a table to map, which the tests of the form's choices rely on.
    SourceGlobals = AddGlobals(Source, TUID(0x10, 1));
    TargetGlobals = AddGlobals(Target, TUID(0x10, 2));
    Rate = AddExpression(SourceGlobals, "Rate", "0.2", TUID(0x20, 1));
    // The reference text contains the UID of the item it points at. That is why later tests can
    // search a pasted expression for old and new UIDs.
    Tax = AddExpression(SourceGlobals, "Tax", AttributeReferenceText(*Rate, true, 'A') + " * 2", TUID(0x20, 2));
    Net = AddExpression(SourceGlobals, "Net", AttributeReferenceText(*Tax, true, 'A') + " + 1", TUID(0x20, 3));
    AddExpression(TargetGlobals, "Kept", "1", TUID(0x20, 9));
    Source.ColorManager().SetColor(TUIDColor("Red", 0xFFFF0000U, Red), TUID::TreeRootId(), 0);
  }
  // The table is moved into the application, which hands back a plain pointer to it; the caller
  // owns nothing.
  static TTable* AddGlobals(TApplication& app, const TUID& uid) {
    auto global = std::make_unique<TTableGlobal>();
    global->FUID = uid;
    global->SetName("Globals");
    return app.MultiDataSet().AddTableWithoutNode(std::move(global), true);
  }
  static TTableItem* AddExpression(TTable* table, const std::string& name, const std::string& text, const TUID& uid) {
    auto made = std::make_unique<TAttributeExpression>(nullptr);
    // Everything is set before the move below. Afterwards made is null and the item can be reached
    // only through the returned pointer.
    made->SetName(name);
    made->FDisplayName = name;
    made->SetExpression(text);
    made->FUID = uid;
    return table->AddAttributeWithNode(std::move(made), false, false, TUID::TreeRootId(), 0);
  }
  // Serves as a fingerprint of an application: equal texts before and after mean that nothing
  // which gets saved has changed. State that is not written to the project document does not show
  // here.
  static std::string Saved(TApplication& app) {
    TStringStream stream;
    app.WriteProjectDocument(stream, "BPLN", "", nullptr);
    return stream.TakeData();
  }
  // Copies from Source in every test, including those that paste back into Source itself.
  std::string Buffer(const std::vector<TUID>& uids) { return BuildCopyBuffer(uids, Source); }
  // The names come in the table's own order, unsorted, so a test can check the paste order with
  // them.
  std::vector<std::string> TargetNames() const {
    std::vector<std::string> names;
    // Looked up anew: restoring the target after a failed paste reloads it, which replaces its tables.
    const TTable* globals = Target.MultiDataSet().GetTableByUID(TUID(0x10, 2));
    for (const TTableItem* item : globals->GetAttributes()) names.push_back(item->Name());
    return names;
  }
};

// The UIDs are handed over as Net, Rate, Tax, yet they land as Rate, Tax, Net: the order of the
// source table counts, not that of the selection. They go behind "Kept", which the target already
// had.
TEST_F(PasteSpecial, AttributesLandInTheMappedTableInSourceOrder) {
  TFormPasteSpecial form(Target, Buffer({Net->UID(), Rate->UID(), Tax->UID()}), TargetGlobals, TUID());
  // The source's global table stands for the target's by name.
  ASSERT_EQ(form.Tree().Children.size(), 2U);
  // Child 0 of the root groups the copied objects, child 1 the objects they use but which were not
  // copied. Here that is only the source's global table.
  const TPasteNode& used = form.Tree().Children[1];
  ASSERT_EQ(used.Children.size(), 1U);
  EXPECT_EQ(used.Children[0].PasteState, psUseExisting);
  EXPECT_EQ(used.Children[0].ExistingID, TargetGlobals->UID());
  bool pasted = false;
  // The answer for the client is the returned JSON; whether a paste took place is reported
  // separately through the second argument.
  EXPECT_EQ(form.HandleRequest({{"task", "DoPaste"}}, pasted), R"({"success":true})");
  EXPECT_TRUE(pasted);
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Kept", "Rate", "Tax", "Net"}));
  // The target did not know these UIDs: they are kept.
  EXPECT_NE(Target.MultiDataSet().GetAttributeByUIDNoCreate(Rate->UID()), nullptr);
}

TEST_F(PasteSpecial, PasteIntoTheSameApplicationRenewsEveryUID) {
  TFormPasteSpecial form(Source, Buffer({Rate->UID(), Tax->UID()}), SourceGlobals, TUID());
  bool pasted = false;
  EXPECT_EQ(form.HandleRequest({{"task", "DoPaste"}}, pasted), R"({"success":true})");
  // Three original items and two pasted ones make five. A set of the same size proves that no UID
  // occurs twice.
  std::vector<TUID> uids;
  for (const TTableItem* item : SourceGlobals->GetAttributes()) uids.push_back(item->UID());
  ASSERT_EQ(uids.size(), 5U);
  EXPECT_EQ(std::set<TUID>(uids.begin(), uids.end()).size(), 5U);
  // The pasted Tax refers to the pasted Rate, not the original one.
  const auto* pastedRate = SourceGlobals->GetAttributes()[3];
  // The originals Rate, Tax and Net stand at 0 to 2, so the pasted Rate is at 3 and the pasted Tax
  // at 4.
  const auto* pastedTax = dynamic_cast<const TAttributeExpression*>(SourceGlobals->GetAttributes()[4]);
  ASSERT_NE(pastedTax, nullptr);
  EXPECT_THAT(pastedTax->Expression(), HasSubstr(pastedRate->UID().ToString()));
  EXPECT_THAT(pastedTax->Expression(), testing::Not(HasSubstr(Rate->UID().ToString())));
}

TEST_F(PasteSpecial, ATablePastedIntoItsOwnApplicationListsEveryAttribute) {
  auto made = std::make_unique<TTableEdit>();
  made->FUID = TUID(0x10, 3);
  made->SetName("T1");
  TTable* table = Source.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0);
  AddExpression(table, "E", "1", TUID(0x20, 4));
  TFormPasteSpecial form(Source, Buffer({table->UID()}), table, TUID::TreeRootId());
  EXPECT_EQ(form.Paste(), R"({"success":true})");
  // The name T1 is taken in this application, so the copy counts on to T2. Where the name is free
  // it stays T1, as the paste into the other application shows.
  const TTable* pasted = Source.MultiDataSet().GetTableByName("T2");
  ASSERT_NE(pasted, nullptr);
  ASSERT_EQ(pasted->GetAttributes().size(), 1U);
  // Its attribute got a new UID, since the original one is taken; its tree node must follow.
  const TTableItem* item = pasted->GetAttributes()[0];
  EXPECT_NE(item->UID(), TUID(0x20, 4));
  EXPECT_NE(pasted->AttributeTree.FindNode(item->UID()), nullptr);
}

// A pasted table's parts get new UIDs even where the target has none of them, and its expressions
// follow them.
TEST_F(PasteSpecial, ATablePastedIntoAnotherApplicationRenewsEveryPart) {
  auto made = std::make_unique<TTableEdit>();
  made->FUID = TUID(0x10, 3);
  made->SetName("T1");
  TTable* table = Source.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0);
  auto group = std::make_unique<TAttributeGroup>();
  group->FUID = TUID(0x40, 1);
  group->Name = "G";
  table->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0);
  TTableItem* e = AddExpression(table, "E", "1", TUID(0x20, 4));
  AddExpression(table, "F", AttributeReferenceText(*e, true, 'A') + " + 1", TUID(0x20, 5));
  std::set<TUID> sourceNodes;
  // Tree nodes have ids of their own besides the UIDs of the items they stand for. The source's
  // ids are collected here because the pasted tree may not reuse them either.
  for (const auto& node : table->AttributeTree) sourceNodes.insert(node->NodeId);
  TFormPasteSpecial form(Target, Buffer({table->UID()}), nullptr, TUID::TreeRootId());
  EXPECT_EQ(form.Paste(), R"({"success":true})");
  const TTable* pasted = Target.MultiDataSet().GetTableByName("T1");
  ASSERT_NE(pasted, nullptr);
  ASSERT_EQ(pasted->GetAttributes().size(), 2U);
  const TTableItem* pastedE = pasted->GetAttributes()[0];
  const auto* pastedF = dynamic_cast<const TAttributeExpression*>(pasted->GetAttributes()[1]);
  ASSERT_NE(pastedF, nullptr);
  EXPECT_NE(pastedE->UID(), TUID(0x20, 4));
  EXPECT_NE(pastedF->UID(), TUID(0x20, 5));
  // The expression has to follow its operand: F was written with the old UID of E and must now
  // name the new one, otherwise it would point at an item the target does not have.
  EXPECT_THAT(pastedF->Expression(), HasSubstr(pastedE->UID().ToString()));
  EXPECT_THAT(pastedF->Expression(), testing::Not(HasSubstr(TUID(0x20, 4).ToString())));
  ASSERT_EQ(pasted->FAttributeGroups.size(), 1U);
  EXPECT_NE(pasted->FAttributeGroups[0]->FUID, TUID(0x40, 1));
  EXPECT_NE(pasted->AttributeTree.FindNode(pasted->FAttributeGroups[0]->FUID), nullptr);
  for (const TTableItem* item : pasted->GetAttributes())
    EXPECT_NE(pasted->AttributeTree.FindNode(item->UID()), nullptr) << item->Name();
  for (const auto& node : pasted->AttributeTree) EXPECT_FALSE(sourceNodes.contains(node->NodeId));
  // Nothing in the target keeps an old UID of the table's parts.
  TStringStream written;
  // Written as JSON, the UIDs stand in the text as ToString spells them, so a plain substring
  // search finds them wherever they are used.
  WriteBXMLJSON(written, Target.WriteApplicationDocument(nullptr)->DocumentElement());
  const std::string document = written.TakeData();
  // From here on the set holds the old node ids and the old UIDs of E, F and the group. The UID of
  // the table itself is not among them: this test makes no demand on it.
  sourceNodes.insert({TUID(0x20, 4), TUID(0x20, 5), TUID(0x40, 1)});
  // Proves that the search works: a new UID is found in the text, so the absence of the old ones
  // below is not due to a different spelling.
  EXPECT_THAT(document, HasSubstr(pastedE->UID().ToString()));
  for (const TUID& old : sourceNodes) EXPECT_THAT(document, testing::Not(HasSubstr(old.ToString())));
}

TEST_F(PasteSpecial, ASecondPasteOfTheSameFormIsRefused) {
  TFormPasteSpecial form(Target, Buffer({Rate->UID()}), TargetGlobals, TUID());
  bool pasted = false;
  form.HandleRequest({{"task", "DoPaste"}}, pasted);
  // Taken after the first paste, so the comparison at the end covers the refused second one alone.
  const std::string after = Saved(Target);
  EXPECT_THAT(lu_test::ErrorText([&] { form.HandleRequest({{"task", "DoPaste"}}, pasted); }),
              HasSubstr("This paste has been done"));
  EXPECT_EQ(Saved(Target), after);
}

// An attribute whose paste fails.
class TFailingPaste : public TPasteAttribute {
 public:
  using TPasteAttribute::TPasteAttribute;
  // Overrides only the paste step, so up to that moment the form can treat the object like any
  // other attribute. The text of the exception is expected to reach the caller unchanged.
  bool PasteInto(TApplication&, const TPasteTableMap&, TUID) override { throw lu::exception("disk full"); }
};

TEST_F(PasteSpecial, AFailureHalfwayGivesTheTargetBackByteForByte) {
  TFormPasteSpecial form(Target, Buffer({Rate->UID(), Tax->UID(), Net->UID()}), TargetGlobals, TUID());
  // Net is pasted third, after Rate and Tax went in.
  form.SetCopied(Net->UID(), std::make_shared<TFailingPaste>(
                                 form.Source()->MultiDataSet().GetAttributeByUIDNoCreate(Net->UID())));
  // The object was exchanged after the constructor had built the tree, so the tree is built again
  // before the paste.
  form.BuildTree();
  const std::string before = Saved(Target);
  bool pasted = false;
  // The restore of the target neither swallows the first error nor replaces it with one of its
  // own.
  EXPECT_EQ(lu_test::ErrorText([&] { form.HandleRequest({{"task", "DoPaste"}}, pasted); }), "disk full");
  EXPECT_EQ(Saved(Target), before);
  // Reads the live tables as well, since the comparison above sees only what gets written to the
  // document.
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Kept"}));
}

// A lookup whose lookup table the target lacks looks up in the table it is pasted into.
TEST_F(PasteSpecial, ALookupWithoutItsTableLooksUpInTheTableItLandsIn) {
  auto made = std::make_unique<TAttributeLookup>(nullptr);
  made->SetName("Look");
  made->FUID = TUID(0x20, 7);
  // Names a table that exists in neither application, so no lookup by UID or name can succeed.
  made->OriginalTableName = {{TUID(0x10, 7), "Gone"}};
  TTableItem* lookup = SourceGlobals->AddAttributeWithNode(std::move(made), false, false, TUID::TreeRootId(), 0);
  // The paste object is used directly, without a form. It gets an empty table map and an empty
  // UID, and the item then lands in the target's global table.
  TPasteAttribute object(lookup);
  EXPECT_TRUE(object.PasteInto(Target, {}, TUID()));
  const auto* pasted = dynamic_cast<const TAttributeLookup*>(Target.MultiDataSet().GetAttributeByUIDNoCreate(TUID(0x20, 7)));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->Table(), TargetGlobals);
  // The record of the lookup table is rewritten to the table the item landed in: its UID is taken
  // over and the old name "Gone" is cleared.
  EXPECT_EQ(pasted->OriginalTableName.UID, TargetGlobals->UID());
  EXPECT_EQ(pasted->OriginalTableName.Name, "");
}

TEST_F(PasteSpecial, ACopiedColourIsPasted) {
  // A colour belongs to no table, so the form is opened without one.
  TFormPasteSpecial form(Target, Buffer({Red}), nullptr, TUID());
  bool pasted = false;
  EXPECT_EQ(form.HandleRequest({{"task", "DoPaste"}}, pasted), R"({"success":true})");
  // SetUp gives the target no colour, so the single entry must be the pasted one.
  ASSERT_EQ(Target.ColorManager().Colors.size(), 1U);
  EXPECT_EQ(Target.ColorManager().Colors.begin()->second.Name, "Red");
}

// --- The buffer is untrusted ---

struct BadBufferCase {
  const char* name;
  std::string buffer;
};

// PasteSpecial is a plain fixture without a parameter, so the case comes in through
// WithParamInterface. Each case gets a freshly filled source and target.
class PasteSpecialBadBuffer : public PasteSpecial, public testing::WithParamInterface<BadBufferCase> {};

TEST_P(PasteSpecialBadBuffer, AnswersOneErrorAndChangesNothing) {
  const std::string before = Saved(Target);
  // The constructor already reads the buffer, so a malformed one throws before there is a form.
  // The three kinds of damage give the same message.
  EXPECT_EQ(lu_test::ErrorText([&] { TFormPasteSpecial form(Target, GetParam().buffer, TargetGlobals, TUID()); }),
            "Could not paste the copied data.");
  EXPECT_EQ(Saved(Target), before);
}

// The first case is no container at all, the second stops one byte after the expected tag, and the
// third is longer but opens with a different tag.
INSTANTIATE_TEST_SUITE_P(Cases, PasteSpecialBadBuffer,
                         testing::Values(BadBufferCase{"NotAContainer", "garbage"},
                                         BadBufferCase{"TruncatedHeader", std::string("BXML\x01", 5)},
                                         BadBufferCase{"WrongTag", "ABCD0000000000"}),
                         [](const testing::TestParamInfo<BadBufferCase>& row) { return std::string(row.param.name); });

// The buffer reads; its list of copied ids holds one that is no UID.
TEST_F(PasteSpecial, ACopiedIdThatIsNoUIDIsRefusedAsSuch) {
  // Starts from a real buffer, which is read, changed in one place and written again under the
  // same tag. The container stays well formed, so the failure can only come from the added id.
  TStringStream read(Buffer({Rate->UID()}));
  const TBXMLDocumentPtr document = ReadBXMLContainer(read, "");
  ASSERT_TRUE(document);
  document->DocumentElement()->FindChild("XMLTagCopiedIDs")->AddChild("PasteItem", lutString)->SetValue("xyz");
  TStringStream written;
  WriteBXMLContainer(*document, written, "BXML", "");
  const std::string buffer = written.TakeData();
  // The message differs from the general one because the buffer itself could be read.
  EXPECT_EQ(lu_test::ErrorText([&] { TFormPasteSpecial form(Target, buffer, nullptr, TUID()); }), "Invalid UID.");
}

TEST_F(PasteSpecial, ATruncatedBufferIsRefused) {
  const std::string buffer = Buffer({Rate->UID()});
  // Half of a real buffer still opens with the right tag, unlike the malformed cases above, so the
  // reader has to notice that the rest is missing.
  EXPECT_EQ(lu_test::ErrorText([&] { TFormPasteSpecial form(Target, buffer.substr(0, buffer.size() / 2), nullptr, TUID()); }),
            "Could not paste the copied data.");
}

TEST_F(PasteSpecial, AnEmptyBufferGivesAFormThatRefusesToPaste) {
  // Unlike a malformed buffer, an empty one does not make the constructor throw. The form opens
  // with an empty tree, and the refusal comes only with DoPaste.
  TFormPasteSpecial form(Target, "", nullptr, TUID());
  EXPECT_TRUE(form.Tree().Children.empty());
  bool pasted = false;
  EXPECT_EQ(lu_test::ErrorText([&] { form.HandleRequest({{"task", "DoPaste"}}, pasted); }),
            "Could not paste the copied data.");
}

// A copied table's connection password travels in its protected form only, and arrives intact.
TEST_F(PasteSpecial, AConnectionPasswordNeverTravelsInClear) {
  const std::string password = "Sw0rdf1sh-7731";
  auto orders = std::make_unique<TTableDatasourceOld>();
  orders->FUID = TUID(0x30, 7);
  orders->SetName("Orders");
  orders->DataSource->ChosenType = dsODBC;
  orders->DataSource->OdbcSource->Aliasname = "Sales";
  orders->DataSource->OdbcSource->DbUserName = "reader";
  orders->DataSource->OdbcSource->DbPassword = password;
  orders->DataSource->OdbcSource->DbQuery = "SELECT 1";
  Source.MultiDataSet().AddTable(std::move(orders), TUID::TreeRootId(), 0);
  const std::string buffer = Buffer({TUID(0x30, 7)});
  // This search alone proves little if the content is packed inside the container. The document is
  // therefore also written out as JSON below and searched again.
  EXPECT_THAT(buffer, testing::Not(HasSubstr(password)));
  TStringStream stream(buffer);
  const TBXMLDocumentPtr document = ReadBXMLContainer(stream, "");
  TStringStream inflated;
  WriteBXMLJSON(inflated, document->DocumentElement());
  const std::string text = inflated.TakeData();
  // The user name shows that the connection settings did travel, so the missing password is not
  // simply the result of a lost section.
  EXPECT_THAT(text, HasSubstr("reader"));
  EXPECT_THAT(text, HasSubstr("lu-enc:"));
  EXPECT_THAT(text, testing::Not(HasSubstr(password)));

  TFormPasteSpecial form(Target, buffer, nullptr, TUID());
  bool pasted = false;
  EXPECT_EQ(form.HandleRequest({{"task", "DoPaste"}}, pasted), R"({"success":true})");
  const auto* copy = dynamic_cast<const TTableDatasourceOld*>(Target.MultiDataSet().GetTableByName("Orders"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->DataSource->OdbcSource->DbPassword, password);
}

// --- Choices ---

struct StateCase {
  const char* name;
  std::string value;
  // True if the value reads as an integer, whether or not it is one of the named states.
  bool accepted;
};

class PasteSpecialChoice : public PasteSpecial, public testing::WithParamInterface<StateCase> {};

// Any integer is stored as the state; only a value that is no integer is refused.
TEST_P(PasteSpecialChoice, AnyIntegerIsStored) {
  TFormPasteSpecial form(Target, Buffer({Rate->UID()}), TargetGlobals, TUID());
  // Kept to show that a refused value leaves the choices of the form as they were.
  const std::string before = form.ToJSON();
  bool pasted = false;
  // The node is addressed by the UID the table has in the source, not by that of the target's
  // table it is mapped to.
  const TRequestParameters params{{"task", "comboboxchange"},
                                  {"ObjectID", SourceGlobals->UID().ToString()},
                                  {"value", GetParam().value}};
  if (GetParam().accepted) {
    // An accepted choice is answered with the tree, so the client can show what the change led to.
    EXPECT_THAT(form.HandleRequest(params, pasted), HasSubstr("\"Tree\""));
  } else {
    EXPECT_FALSE(lu_test::ErrorText([&] { form.HandleRequest(params, pasted); }).empty());
    EXPECT_EQ(form.ToJSON(), before);
  }
  // A change of choice pastes nothing, whether it is accepted or refused.
  EXPECT_FALSE(pasted);
}

// 0, 1 and 2 are the named states. -1 and 3 lie just outside them on either side and are stored as
// well; "x" is the one value that is refused.
INSTANTIATE_TEST_SUITE_P(Cases, PasteSpecialChoice,
                         testing::Values(StateCase{"Paste", "0", true}, StateCase{"Ghost", "1", true},
                                         StateCase{"UseExisting", "2", true}, StateCase{"Negative", "-1", true},
                                         StateCase{"Three", "3", true}, StateCase{"NotANumber", "x", false}),
                         [](const testing::TestParamInfo<StateCase>& row) { return std::string(row.param.name); });

TEST_F(PasteSpecial, AGhostChoiceForATableBecomesTheGlobalTable) {
  TFormPasteSpecial form(Target, Buffer({Rate->UID()}), nullptr, TUID());
  bool pasted = false;
  form.HandleRequest(
      {{"task", "comboboxchange"}, {"ObjectID", SourceGlobals->UID().ToString()}, {"value", "1"}}, pasted);
  const TPasteNode& table = form.Tree().Children[1].Children.at(0);
  // The request raises no error, yet what is stored is not what was sent: the ghost state 1 has
  // become psUseExisting, with the target's global table filled in.
  EXPECT_EQ(table.PasteState, psUseExisting);
  EXPECT_EQ(table.ExistingID, TargetGlobals->UID());
}

// The groups have the empty UID: a choice made on it is kept by both groups over the rebuild, as any
// node keeps the choice made under its UID; the copied items below stay pasted.
TEST_F(PasteSpecial, AChoiceOnTheGroupsIsKeptOverTheRebuild) {
  TFormPasteSpecial form(Target, Buffer({Rate->UID()}), nullptr, TUID());
  bool pasted = false;
  form.HandleRequest({{"task", "comboboxchange"}, {"ObjectID", TUID().ToString()}, {"value", "2"}}, pasted);
  // The nodes are read only after the request. It rebuilds the tree, so a reference taken earlier
  // could be left dangling.
  ASSERT_EQ(form.Tree().Children.size(), 2u);
  EXPECT_EQ(form.Tree().Children[0].PasteState, psUseExisting);
  EXPECT_EQ(form.Tree().Children[1].PasteState, psUseExisting);
  EXPECT_EQ(form.Tree().Children[0].Children.at(0).PasteState, psPaste);
}

TEST_F(PasteSpecial, AGlobalTableIsNeverMappedOntoAnOrdinaryOne) {
  auto orders = std::make_unique<TTableDatasourceGeneric>();
  orders->FName = "Orders";
  orders->FUID = TUID(0x30, 1);
  const TTable* ordinary = Target.MultiDataSet().AddTableWithoutNode(std::move(orders), true);
  TFormPasteSpecial form(Target, Buffer({Rate->UID()}), nullptr, TUID());
  bool pasted = false;
  // With the subtask "existingid" the value is the UID of the table to map to, instead of a state
  // number.
  EXPECT_EQ(lu_test::ErrorText([&] {
              form.HandleRequest({{"task", "comboboxchange"},
                                  {"subtask", "existingid"},
                                  {"ObjectID", SourceGlobals->UID().ToString()},
                                  {"value", ordinary->UID().ToString()}},
                                 pasted);
            }),
            "Cannot map a global table, use 'duplicate' and 'move to table' instead.");
  // The choice falls back on the target's global table.
  EXPECT_EQ(form.Tree().Children.at(1).Children.at(0).ExistingID, TargetGlobals->UID());
}

TEST_F(PasteSpecial, UnknownNodesAndTasksAreRefused) {
  TFormPasteSpecial form(Target, Buffer({Rate->UID()}), TargetGlobals, TUID());
  bool pasted = false;
  // No object of the fixture has this UID, so no node can match it.
  EXPECT_EQ(lu_test::ErrorText([&] {
              form.HandleRequest({{"task", "comboboxchange"}, {"ObjectID", TUID(0x99, 9).ToString()}, {"value", "0"}},
                                 pasted);
            }),
            "node not in the tree");
  // The message is put together from the "type" and "task" parameters of the request, in this
  // order.
  EXPECT_EQ(lu_test::ErrorText([&] { form.HandleRequest({{"task", "other"}, {"type", "PasteSpecial"}}, pasted); }),
            "Invalid URL parameters: PasteSpecial: other");
}

// --- Through the application's paste tasks ---

TEST_F(PasteSpecial, PasteTaskPastesAtOnce) {
  const TRequestParameters params{{"task", "paste"},
                                  {"copypaste", "paste"},
                                  {"tableid", TargetGlobals->UID().ToString()},
                                  {"copypastebuffer", Buffer({Rate->UID()})}};
  // An empty list is the answer when the paste is finished and the client has nothing left to
  // choose. Compare the last test, where the tree comes back instead.
  EXPECT_EQ(Target.HandleCutCopyPaste(params, Updates), "[]");
  EXPECT_TRUE(Updates.Contains(ruSettings));
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Kept", "Rate"}));
  EXPECT_EQ(Target.CopyBuffer, nullptr);
}

TEST_F(PasteSpecial, PasteSpecialWithNothingToChoosePastesAtOnce) {
  // The used global table exists in the target under the same UID.
  TApplication same{nullptr};
  same.Opened = true;
  TTable* globals = AddGlobals(same, SourceGlobals->UID());
  const TRequestParameters params{{"task", "pastespecial"},
                                  {"copypaste", "paste"},
                                  {"tableid", globals->UID().ToString()},
                                  {"copypastebuffer", Buffer({Rate->UID()})}};
  EXPECT_EQ(same.HandleCutCopyPaste(params, Updates), "[]");
  // The table was empty before, so its one attribute is the pasted Rate.
  EXPECT_EQ(globals->GetAttributes().size(), 1U);
}

TEST_F(PasteSpecial, PasteSpecialWithChoicesKeepsTheForm) {
  const TRequestParameters params{{"task", "pastespecial"},
                                  {"copypaste", "paste"},
                                  {"tableid", TargetGlobals->UID().ToString()},
                                  {"copypastebuffer", Buffer({Rate->UID()})}};
  // The two global tables have different UIDs here, so there is a mapping the user may want to
  // change. The form is kept in CopyBuffer for the requests that follow, and nothing is pasted
  // yet.
  EXPECT_THAT(Target.HandleCutCopyPaste(params, Updates), HasSubstr("\"Tree\""));
  ASSERT_NE(Target.CopyBuffer, nullptr);
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Kept"}));
}

}  // namespace
