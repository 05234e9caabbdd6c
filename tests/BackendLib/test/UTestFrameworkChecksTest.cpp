// The fixture's equality and model checks, its lookups by qualified names and the item-list tasks.
#include "TesterTesting.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UTableEdit.h"
#include "model/UNodeTree.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using TesterChecks = lu_test::TesterTest<>;

// Pins down the exact texts and places of the fixture's failing checks, then its lookups by name
// and the tasks that change item lists. The message tests are table driven: each row holds a check
// to run on the fixture and the text it must fail with, and the loop compares text and source
// place apart. TesterModel adds an application with a table T1 of two attributes, which the
// lookup, listing and task tests use and change. A failure raised in the fixture's own lookup or
// model code carries the place of that fixture source, while a failed equality check carries the
// line of its caller. The closing test stands apart and takes a node tree through JSON and back.
struct MessageRow {
  const char* Name;
  // The fixture is handed over when the row runs, so a row can be built without capturing it.
  std::function<void(TTester&)> Check;
  // Empty means that the check must pass, since a check that does not fail yields an empty text.
  std::string Failure;
};

TEST_F(TesterChecks, MessageTexts) {
  // The "nested" row captures this by reference, so it has to live until the loop below has run.
  const std::vector<std::vector<std::string>> nested = {{"a"}, {"b"}};
  const std::vector<MessageRow> rows = {
      {"text", [](TTester& t) { t.CheckEqualText("x", "y", "A"); }, "FAIL: T: Init: A: x != y"},
      {"text without message", [](TTester& t) { t.CheckEqualText("x", "y", ""); }, "FAIL: T: Init: : x != y"},
      {"number", [](TTester& t) { t.CheckEqualNumber(-1, 0, "n"); }, "FAIL: T: Init: n: -1 != 0"},
      {"64-bit", [](TTester& t) { t.CheckEqual(int64_t{1}, int64_t{2}, "m"); },
       "FAIL: T: Init: Not equal mismatch. m: 1 != 2"},
      {"bool", [](TTester& t) { t.CheckEqual(true, false, "b"); },
       "FAIL: T: Init: Not equal mismatch. b: true != false"},
      {"uid", [](TTester& t) { t.CheckEqual(TUID(0, 1), TUID(0, 2), "u"); },
       "FAIL: T: Init: Not equal mismatch. u: " + TUID(0, 1).ToString() + " != " + TUID(0, 2).ToString()},
      {"32-bit", [](TTester& t) { t.CheckEqual(int32_t{1}, int32_t{2}); }, "FAIL: T: Init: Not equal mismatch. 1 != 2"},
      // 0.1 + 0.2 is one step above 0.3; nothing may round the two to one value.
      {"double", [](TTester& t) { t.CheckEqual(0.1 + 0.2, 0.3, "d"); },
       "FAIL: T: Init: Not equal mismatch. d: 0.30000000000000004 != 0.3"},
      {"equal doubles", [](TTester& t) { t.CheckEqual(0.5 + 0.25, 0.75, "d"); }, ""},
      {"count of a key",
       [](TTester& t) {
         // A map is compared entry by entry in key order: "a" agrees at index 0, "b" differs at
         // index 1, and the message shows key and count of both sides.
         t.CheckContainerEqual(std::map<std::string, int32_t>{{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}}, "");
       },
       "FAIL: T: Init:  index: 1 is different.: b: 2 != b: 3"},
      {"keys",
       [](TTester& t) {
         // The sizes are compared before any entry, so the missing key is reported as 1 != 2 and
         // not by its name.
         t.CheckContainerEqual(std::map<std::string, int32_t>{{"a", 1}}, {{"a", 1}, {"b", 1}}, "M");
       },
       "FAIL: T: Init: Not equal mismatch. Container size mismatch. M: 1 != 2"},
      {"sizes",
       [](TTester& t) {
         t.CheckContainerEqual({"a", "b"}, {"a", "b", "c"}, "L");
       },
       "FAIL: T: Init: Not equal mismatch. Container size mismatch. L: 2 != 3"},
      {"element", [](TTester& t) { t.CheckContainerEqual({"a"}, {"b"}, "L"); },
       "FAIL: T: Init:  index: 0 is different: L: a != b"},
      {"element without message",
       [](TTester& t) {
         // Without a message the text has a full stop after "different", where a given message
         // would follow a colon.
         t.CheckContainerEqual({"a", "b"}, {"a", "c"});
       },
       "FAIL: T: Init:  index: 1 is different.: b != c"},
      {"empty lists", [](TTester& t) { t.CheckContainerEqual(std::vector<std::string>{}, {}); }, ""},
      {"nested",
       [&](TTester& t) {
         // The indexes read from the inside out: 0 is the place within the inner list, 1 the place
         // of that list in the outer one. The caller's message N comes after both.
         t.CheckContainerEqual(nested, {{"a"}, {"c"}}, "N");
       },
       "FAIL: T: Init:  index: 0 is different:  index: 1 is different: N: b != c"},
      {"not null", [](TTester& t) { t.CheckNotNull(nullptr, "gone"); }, "FAIL: T: Init: gone"},
  };
  // The place is the caller's, in this file, never the fixture's own.
  const std::string file = std::source_location::current().file_name();
  for (const MessageRow& row : rows) {
    // All rows run through the same lines, so the row's name is what tells a failing one apart.
    SCOPED_TRACE(row.Name);
    const std::string text = PlacedFailureOf([&] { row.Check(*T); });
    EXPECT_EQ(WithoutPlace(text), row.Failure);
    if (!row.Failure.empty()) {
      // Only the file is matched here; the line number is left open, because the rows stand on
      // different lines. The next test checks the number.
      EXPECT_THAT(text, testing::StartsWith(row.Failure + " (" + file + ":"));
    }
  }
  EXPECT_EQ(TTester::UsesGhostText("G"), "Uses ghost: G.");
  EXPECT_EQ(TTester::IncompatibleTypesText("a", "b"), "Incompatible types: a and b.");
  // The separator goes between elements only, so an empty list gives an empty text.
  EXPECT_EQ(JoinWithComma({"a", "b"}), "a, b");
  EXPECT_EQ(JoinWithComma({}), "");
}

// A failed check names the line of its caller after its message, also through the fixture's own checks
// that call it, so that a check without a message is found.
TEST_F(TesterChecks, FailuresNameTheCallersLine) {
  const std::string file = std::source_location::current().file_name();
  // Builds the expected text: the message, then file and line in brackets, as in "FAIL: T: Init: f
  // (file:12)".
  const auto at = [&](const std::string& text, int line) {
    return text + " (" + file + ":" + std::to_string(line) + ")";
  };
  // Each call on a line of its own, the line after it taking its number.
  const std::string plain = PlacedFailureOf([&] { T->Check(false); });
  // This has to stay directly below its call. A line put between the two, or a call wrapped over
  // two lines, makes the expected number wrong; the same holds for the pairs below.
  const int plainLine = __LINE__ - 1;
  const std::string negated = PlacedFailureOf([&] { T->CheckFalse(true, "f"); });
  const int negatedLine = __LINE__ - 1;
  // The size check that fails is called inside CheckContainerEqual, yet the place must be this
  // line.
  const std::string sizes = PlacedFailureOf([&] { T->CheckContainerEqual({"a"}, {"a", "b"}); });
  const int sizesLine = __LINE__ - 1;
  // The body does nothing, so it is ExpectFailure itself that fails, and its message names the
  // text it waited for.
  const std::string success = PlacedFailureOf([&] { T->ExpectFailure("x", [] {}); });
  const int successLine = __LINE__ - 1;
  // Nothing is logged by the empty body, so the warning waited for is the one reported as missing.
  const std::string warning = PlacedFailureOf([&] { T->ExpectLogMessage("Warning: ", "w", [] {}); });
  const int warningLine = __LINE__ - 1;
  EXPECT_EQ(plain, at("FAIL: T: Init", plainLine));
  EXPECT_EQ(negated, at("FAIL: T: Init: f", negatedLine));
  EXPECT_EQ(sizes, at("FAIL: T: Init: Not equal mismatch. Container size mismatch. 1 != 2", sizesLine));
  EXPECT_EQ(success, at("FAIL: T: Init: unexpected success (x)", successLine));
  EXPECT_EQ(warning, at("FAIL: T: Init: Expected warning not found (w)", warningLine));
  // An expected failure is matched on its message alone: the place after it does not count.
  T->ExpectFailure("Not equal mismatch. m: 1 != 2", [&] { T->CheckEqual(int64_t{1}, int64_t{2}, "m"); });
}

// Gives each test an application whose table T1 has the attributes A1 and A2. The application has
// to exist before the table is made. Groups are put straight into the table rather than through a
// task, so that a test can also set up two groups of one name.
class TesterModel : public TesterChecks {
 protected:
  void SetUp() override {
    TesterChecks::SetUp();
    T->NewApplication();
    Table = T->CreateEditTable("T1", {"A1", "A2"});
  }
  TAttributeGroup* AddGroup(const std::string& name) {
    auto group = std::make_unique<TAttributeGroup>();
    group->Name = name;
    // The unique id keeps groups apart that share a name.
    group->FUID = TUID::CreateUnique();
    // The pointer is taken before the move. Ownership goes to the table, and the caller gets a
    // plain pointer to the group inside it.
    TAttributeGroup* added = group.get();
    Table->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0);
    return added;
  }
  // Not owned here, and set anew by each SetUp.
  TTable* Table = nullptr;
};

TEST_F(TesterModel, FindAttrRefusesBadNames) {
  EXPECT_EQ(T->FindAttr("T1:A1")->Name(), "A1");
  // Both parts of the name are matched without regard to case.
  EXPECT_EQ(T->FindAttr("t1:a2")->Name(), "A2");
  // The first two names fail on the count of their parts, one and three where two are needed.
  // "T1:" does have two parts, the second one empty, so it gets as far as the attribute lookup and
  // fails there.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"A1", "FAIL: T: Init: : 1 != 2"},
      {"T1:A1:x", "FAIL: T: Init: : 3 != 2"},
      {"T9:A1", "FAIL: T: Init: FindAttr: Cannot find Table for (T9:A1)"},
      {"T1:B", "FAIL: T: Init: FindAttr: Cannot find Attr (T1:B)"},
      {"T1:", "FAIL: T: Init: FindAttr: Cannot find Attr (T1:)"},
  };
  for (const auto& [name, failure] : rows) {
    // The expected place is the fixture's lookup source, because the failing check stands there
    // and not at the caller.
    EXPECT_TRUE(
        PlacedIn(PlacedFailureOf([&] { T->FindAttr(name); }), failure, "BackendLib/test/UTestFrameworkLookups.cpp"))
        << name;
  }
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->FindTable(nullptr, "X"); }),
                       "FAIL: T: Init: FindTable: Cannot find table 'X'", "BackendLib/test/UTestFrameworkLookups.cpp"));
}

TEST_F(TesterModel, AttributeGroupsByName) {
  TAttributeGroup* group = AddGroup("G");
  EXPECT_EQ(T->FindAttributeGroup("T1:G"), group);
  // A group is referred to by its type and its own UID, an ordinary attribute by the id of its
  // node.
  EXPECT_THAT(T->AttributeOrGroupRef("T1:G"),
              HasSubstr(R"("type":"attributegroup","itemid":")" + group->UID().ToString()));
  EXPECT_THAT(T->ItemReference("T1:A1"), HasSubstr(R"("nodeid":)"));
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->AttributeOrGroupRef("T1:H"); }),
                       "FAIL: T: Init: Attribute group 'H' not found", "BackendLib/test/UTestFrameworkLookups.cpp"));
  // A name that is not table and item fails the plain check: its message is empty, no count follows.
  for (const char* name : {"T1", "T1:G:x"})
    EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->AttributeOrGroupRef(name); }), "FAIL: T: Init",
                         "BackendLib/test/UTestFrameworkLookups.cpp"))
        << name;
  // With a second group G the name is ambiguous, and the lookup fails instead of returning the
  // first match.
  AddGroup("G");
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->FindAttributeGroup("T1:G"); }),
                       "FAIL: T: Init: Multiple attribute groups with the same name ('G') found",
                       "BackendLib/test/UTestFrameworkLookups.cpp"));
}

TEST_F(TesterModel, ValuesUnionsAndKinds) {
  T->CheckAttributeValues("T1:A1", {"A1"});
  // T1 has one record, so two expected values fail on the count before any value is compared.
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] {
                         T->CheckAttributeValues("T1:A1", {"A1", "x"});
                       }),
                       "FAIL: T: Init: datacount mismatch", "BackendLib/test/UTestFrameworkChecks.cpp"));
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->CheckAttributeValues("T1:A1", {"B"}); }), "FAIL: T: Init: : A1 != B",
                       "BackendLib/test/UTestFrameworkChecks.cpp"));
  EXPECT_EQ(FailureOf([&] { T->CheckAttributeValues(nullptr, {}); }).find("Object is nullptr") != std::string::npos,
            true);
  T->CheckExpression("T1:A1");
  // A1 is an ordinary expression attribute, so the ghost check refuses it by name, and the union
  // and join checks below fail already at the cast.
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->CheckGhost("T1:A1"); }), "FAIL: T: Init: T1:A1 is not a ghost",
                       "BackendLib/test/UTestFrameworkChecks.cpp"));
  EXPECT_EQ(FailureOf([&] { T->CheckAttrUnion("T1:A1", {}); }), "Cast failed");
  EXPECT_EQ(FailureOf([&] { T->CheckAttrJoin("T1:A1", "T1:A2"); }), "Cast failed");
}

TEST_F(TesterModel, TableListing) {
  T->CreateEditTable("T2", {});
  // Globals is listed although this test never makes it, and it comes after the tables made here.
  // With false as the last argument the order counts.
  T->CheckTableList(nullptr, {"T1", "T2", "Globals"}, false);
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] {
                         T->CheckTableList(nullptr, {"T2", "T1", "Globals"}, false);
                       }),
                       "FAIL: T: Init: table list not the same: T1, T2, Globals != T2, T1, Globals",
                       "BackendLib/test/UTestFrameworkChecks.cpp"));
  T->CheckTableList(nullptr, {"Globals", "T2", "T1"}, true);
  // Every expected name is found, so the one left over, T2, is reported.
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] {
                         T->CheckTableList(nullptr, {"T1", "Globals"}, true);
                       }),
                       "FAIL: T: Init: Unexpected table(s) found T2", "BackendLib/test/UTestFrameworkChecks.cpp"));
  // T2 and Globals are missing from this expectation too, yet T3 is what the message names:
  // expected names are looked up before leftovers are reported.
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] {
                         T->CheckTableList(nullptr, {"T1", "T3"}, true);
                       }),
                       "FAIL: T: Init: Expected table 'T3' is not found", "BackendLib/test/UTestFrameworkChecks.cpp"));
}

// With the order ignored the listing is taken as a set: two groups of one name are one line each way.
TEST_F(TesterModel, TableListingWithoutOrderIsASet) {
  T->CreateEditTable("T2", {});
  T->NewTableGroup({"T1"});
  T->NewTableGroup({"T2"});
  const std::vector<std::string> listing = T->TableTreeListing(nullptr, TUID::TreeRootId());
  // Makes sure that the repeated line is really there, as the checks below would otherwise prove
  // nothing about duplicates.
  ASSERT_EQ(std::count(listing.begin(), listing.end(), "+Table Group"), 2) << testing::PrintToString(listing);
  T->CheckTableList(nullptr, {"+Table Group", "T1", "T2", "-Table Group", "Globals"}, true);
  // The raw listing fails as an expectation: its first "+Table Group" uses up the single entry of
  // the set, and the second finds none.
  EXPECT_EQ(FailureOf([&] { T->CheckTableList(nullptr, listing, true); }),
            "FAIL: T: Init: Expected table '+Table Group' is not found");
}

TEST_F(TesterModel, ItemListTasks) {
  EXPECT_TRUE(T->FUpdates.Empty());
  T->SetAvailability(nullptr, "T1:A2", aaPrivate);
  // Every task gets the one set of stores to refresh, which the handlers fill.
  const auto afterFirst = T->FUpdates;
  EXPECT_FALSE(afterFirst.Empty());
  EXPECT_EQ(T->FindAttr("T1:A2")->Availability(), aaPrivate);
  T->SetAttributeAvailability(nullptr, "T1:A2", aaPublic);
  EXPECT_EQ(T->FindAttr("T1:A2")->Availability(), aaPublic);
  T->DeleteAttribute("T1:A2");
  // Each bit set after the first task must still be set now: later tasks may add stores to the set
  // but not drop one.
  EXPECT_EQ(T->FUpdates.Bits() & afterFirst.Bits(), afterFirst.Bits());
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->FindAttr("T1:A2"); }),
                       "FAIL: T: Init: FindAttr: Cannot find Attr (T1:A2)",
                       "BackendLib/test/UTestFrameworkLookups.cpp"));
  AddGroup("G");
  T->DeleteAttributeGroup(nullptr, "T1:G");
  EXPECT_TRUE(PlacedIn(PlacedFailureOf([&] { T->FindAttributeGroup("T1:G"); }),
                       "FAIL: T: Init: Attribute group 'G' not found", "BackendLib/test/UTestFrameworkLookups.cpp"));
  // Unlike the attribute group above, an unknown table group gives the bare null-object text.
  EXPECT_EQ(FailureOf([&] { T->DeleteTableGroup(nullptr, "none"); }), "Object is nullptr");
}

TEST_F(TesterModel, OneApplicationIssueExpected) {
  // An unused attribute is the one issue; a second one fails, the message listing the issues.
  T->DeleteAttribute("T1:A2");
  T->CheckOneApplicationIssue();
  // B in T2 is unused as well and makes the second issue, listed with the path T2.B.
  T->CreateEditTable("T2", {"B"});
  EXPECT_THAT(FailureOf([&] { T->CheckOneApplicationIssue(); }), HasSubstr(R"("itempath":"T2.B")"));
}

TEST(NodeTrees, LoadedFromTheRootOfADocumentText) {
  TNodeTree saved;
  // Node id and item id get different numbers, so that a mix-up of the two on the way through the
  // text would show.
  TSmallGroupedListItem* node = saved.AddNode(TUID(7, 8));
  node->Parent.UID = TUID::TreeRootId();
  node->Item.UID = TUID(9, 10);
  node->Type = glTable;
  const TBXMLNodePtr root = MakeBXMLNode("root");
  saved.tofromXML(TLoadSave(lseSaveJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), root);
  TStringStream json;
  WriteBXMLJSON(json, root);
  TNodeTree loaded;
  // The writer produced only the content of the root, so it is wrapped in an object with the key
  // "root" before it is read as a document.
  LoadNodeTree(loaded, "{\"root\":" + json.Data() + "}", lseLoadJson, CurrentMajorFormatVersion);
  // Stops the test here if the size is wrong, because the checks below index the first node.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->NodeId, TUID(7, 8));
  EXPECT_EQ(loaded[0]->Item.UID, TUID(9, 10));
  EXPECT_EQ(loaded[0]->Type, glTable);
}

}  // namespace
