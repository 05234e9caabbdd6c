/*
 * Sends search requests to App.FindReferences over a small project built in memory and compares
 * the JSON replies with the uses planted there. Requests are written by Attr and Text or spelled
 * out by hand; Search wraps one as the "data" parameter and passes the reply to Outline, which
 * checks the parent links and folds the flat node list into indented lines a test can compare. The
 * expected counts and tags rest on what SetUp plants, so a change there shifts several tests at
 * once. The tests on failures and side effects compare error texts, or the whole serialised
 * application before and after a search.
 */
#include "StringConvert.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/document/USerializationVisitors.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/RefItemTesting.h"
#include "json/UParseJson.h"
#include "model/ULUColor.h"
#include "storage/document/UBXMLDocument.h"
#include "ukiv/UKivTokensText.h"
#include "views/UViewTaskItems.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::Marked;
using lu_test::TRefItem;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

// Each of the two numbers prints as sixteen hexadecimal digits, so Total reads
// 000000000000000A0000000000000001. The digests in the whole-reply test are taken over these
// texts, so a new number here needs new digests there.
const TUID Total(0xA, 1), JoinedTotal(0xA, 2), Unused(0xA, 3), Long(0xA, 4);
const TUID Holder(0xB, 1), Viewer(0xB, 2), Brand(0xC, 1);

// Over the join fixture's tables: "Total" of Events, used by "Holder" of Events through a reference and
// its expression; a join item of Joined that stands for Total, used by "Viewer" of Joined, whose
// expression names Activity of Events; "Unused" of Cases, which nothing uses; the named colour
// "Brand red" as the application's selection colour.
class FindReferences : public lu_test::JoinFixture {
 protected:
  // The base runs first because Events, Cases, Join and Activity, used below, come from it.
  void SetUp() override {
    JoinFixture::SetUp();
    DataSet.GetGlobalTable();
    AddItem(Events, "Total", Total);
    AddItem(Cases, "Unused", Unused);
    auto* holder =
        static_cast<TRefItem*>(Events->AddAttribute(std::make_unique<TRefItem>("Holder", Holder), false, false));
    // Holder uses Total twice, once in Attr and once in Expr. That is where the count of 2 and the
    // two XMLtag lines under Holder come from in the attribute searches.
    holder->Attr.UID = Total;
    // One expression offers something to every expression option of the text search: the function
    // ABS, a reference, a comment, and after the line break the literal 'Net'. The line break ends
    // the comment, so 'Net' is not part of it.
    holder->Expr.SetText("ABS(" + MakeReferenceText(Total, "Total", 'A') + ") // Ärger\n+ 'Net'");
    auto joined = std::make_unique<TTableItemJoin>(nullptr);
    joined->FUID = JoinedTotal;
    joined->SetName("Total");
    // The original's UID together with the path to Events is what makes this item stand for Total.
    // Its own UID is JoinedTotal, so uses of the two can be told apart.
    joined->OriginalAttribute = TOriginalAttribute(TTableItemRef{{Total, "Total"}}, lu_test::PathEvents);
    Join->AddAttribute(std::move(joined), false, false);
    auto* viewer =
        static_cast<TRefItem*>(Join->AddAttribute(std::make_unique<TRefItem>("Viewer", Viewer), false, false));
    viewer->Attr.UID = JoinedTotal;
    // The expression refers to Activity and not to JoinedTotal, so a search for what derives from
    // Total lists Viewer with Attr alone. The name "Old" differs from the item's present name; the
    // UID carries the reference.
    viewer->Expr.SetText("LEN(" + MakeReferenceText(Activity->UID(), "Old", 'A') + ")");
    App.ColorManager().SetColor(TUIDColor("Brand red", 0xFFCC0000u, Brand), TUID::TreeRootId(), 0);
    // The setting holds the same UID as the colour registered above, and the colour searches find
    // it by that UID under the tag SelectionColor.
    App.Settings.SelectionColor = TLUColor{Brand, "Brand red", 0xFFCC0000u, cmNormal};
  }

  // The reply as an indented outline, one line per node: its type, its item id (UIDs by name) and, for
  // roots, the count; then its name. Every node id must be new and every parent written before.
  std::vector<std::string> Outline(const std::string& reply) {
    rapidjson::Document document;
    ParseJson(document, reply, JsonExpectArray, false);
    // Only the fixture's own objects are translated. Tag names and found texts are missing from
    // this map and go into the outline as they stand.
    const std::map<std::string, std::string> names{
        {Total.ToString(), "Total"},        {JoinedTotal.ToString(), "JoinedTotal"}, {Unused.ToString(), "Unused"},
        {Holder.ToString(), "Holder"},      {Viewer.ToString(), "Viewer"},           {Brand.ToString(), "Brand"},
        {Cases->UID().ToString(), "Cases"}, {Events->UID().ToString(), "Events"},    {Join->UID().ToString(), "Joined"},
        {Long.ToString(), "Long"}};
    // The roots' parent id "-1" starts at depth 0. A root then gets depth 1 and an indent of 2 *
    // (1 - 1) = 0 blanks, a table below it depth 2 and 2 blanks, an attribute depth 3 and 4
    // blanks.
    std::map<std::string, size_t> depth{{"-1", 0}};
    std::vector<std::string> lines;
    for (const rapidjson::Value& node : document.GetArray()) {
      const std::string id = node["nodeid"].GetString();
      const std::string parent = node["parentid"].GetString();
      // 16 bytes of digest written in hexadecimal give 32 characters.
      EXPECT_EQ(id.size(), 32u);
      EXPECT_TRUE(depth.contains(parent)) << "parent written before: " << id;
      EXPECT_FALSE(depth.contains(id)) << "each node once: " << id;
      // These checks do not stop the loop. A parent that was not written before is entered here
      // with depth 0, so its child is drawn like a root and the outline comparison fails as well.
      depth[id] = depth[parent] + 1;
      const std::string itemId = node["itemid"].GetString();
      const auto name = names.find(itemId);
      std::string line = std::string(2 * (depth[id] - 1), ' ') + node["type"].GetString() + ":" +
                         (name != names.end() ? name->second : itemId);
      // The count is shown for roots only; that it is 0 on the nodes below is checked in the
      // whole-reply test.
      if (parent == "-1") line += "#" + std::to_string(node["rootcount"].GetInt());
      if (node.HasMember("name")) line += " '" + std::string(node["name"].GetString()) + "'";
      lines.push_back(line);
    }
    return lines;
  }
  // Serialises the whole application to text. Two calls with a search between them show whether
  // the search altered anything that is stored.
  std::string Document() {
    TStringStream stream;
    App.WriteApplicationDocument(nullptr)->WriteToStream(stream);
    return stream.TakeData();
  }
  std::vector<std::string> Search(const std::string& data) { return Outline(App.FindReferences({{"data", data}})); }
  // The booleans are written without quotes, as JSON literals. The UID is not checked, so an empty
  // one can be sent too.
  std::string Attr(const TUID& uid, bool separate, bool virtuals) {
    return std::string(R"({"Active":"Attr","SearchAttribute":")") + uid.ToString() + R"(","SeparateItemGroups":)" +
           (separate ? "true" : "false") + R"(,"AlsoShowVirtual":)" + (virtuals ? "true" : "false") + "}";
  }
  // A text search for the text with every find option false but those given ("Key":value pairs).
  static std::string Text(const std::string& searchText, const std::string& options) {
    // The values are kept as finished JSON text, quotes included, so that they can be joined
    // without knowing their type. The map also sorts the keys, so the request's member order does
    // not follow the order in which options are given.
    std::map<std::string, std::string> members{{"Active", "\"Text\""},
                                               {"SeparateItemGroups", "true"},
                                               {"FindInWholeExpression", "false"},
                                               {"FindInComments", "false"},
                                               {"FindInFunctions", "false"},
                                               {"FindInExpressionConstText", "false"},
                                               {"FindInOtherText", "false"},
                                               {"MatchCase", "false"},
                                               {"MatchRegex", "false"},
                                               {"SearchText", "\"" + searchText + "\""}};
    rapidjson::Document given;
    // Options begin with a comma, as if appended to an object, and that first character is cut
    // off: ,"MatchCase":true becomes {"MatchCase":true}. Empty options give {} and leave the
    // defaults alone.
    ParseJson(given, "{" + options.substr(options.empty() ? 0 : 1) + "}", JsonExpectObject, false);
    for (const auto& member : given.GetObject()) {
      const std::string key = member.name.GetString();
      // A given option replaces its default, and a new key such as FindInProjectSettings is added.
      // Strings are quoted again without escaping, so they must hold no quote or backslash; a
      // value that is not a string must be a boolean.
      members[key] = member.value.IsString() ? "\"" + std::string(member.value.GetString()) + "\""
                                             : (member.value.GetBool() ? "true" : "false");
    }
    std::string data;
    // The first pair opens the object and later ones start with a comma, so the result begins
    // {"Active":"Text","FindInComments":false and lacks only the closing brace.
    for (const auto& [key, value] : members) data += (data.empty() ? "{\"" : ",\"") + key + "\":" + value;
    return data + "}";
  }
};

// Four combinations of two switches over the same uses. With derived items, separate groups give a
// root of 2 for Total and one of 1 for JoinedTotal, while a single root counts 2 + 1 = 3 and takes
// in the Joined branch. Without derived items the grouping makes no difference, since only one
// item is sought.
TEST_F(FindReferences, AnAttributeIsFoundWithWhatDerivesFromItAsAsked) {
  const std::vector<std::string> holderUses{"  table:Events", "    attribute:Holder", "      XMLtag:Attr",
                                            "      XMLtag:Expr"};
  const std::vector<std::string> viewerUses{"  table:Joined", "    attribute:Viewer", "      XMLtag:Attr"};
  // The first list is taken by value and extended, so holderUses and viewerUses stay unchanged for
  // the next row.
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* name;
    bool separate;
    bool virtuals;
    std::vector<std::string> outline;
  } rows[] = {
      {"SeparateWithDerived", true, true,
       join(join({"foundobject:Total#2 'Events/Total'"}, holderUses),
            join({"foundobject:JoinedTotal#1 'Joined/Total'"}, viewerUses))},
      {"OneRootWithDerived", false, true, join(join({"foundobject:Total#3 'Events/Total'"}, holderUses), viewerUses)},
      {"SeparateWithoutDerived", true, false, join({"foundobject:Total#2 'Events/Total'"}, holderUses)},
      {"OneRootWithoutDerived", false, false, join({"foundobject:Total#2 'Events/Total'"}, holderUses)},
  };
  for (const auto& row : rows)
    EXPECT_THAT(Search(Attr(Total, row.separate, row.virtuals)), ElementsAreArray(row.outline)) << row.name;
}

// The root is written with count 0 and no children, so a reader can tell an item without uses from
// a request that sought nothing, which gives an empty list.
TEST_F(FindReferences, ASoughtItemWithoutUsesStillHasItsRoot) {
  EXPECT_THAT(Search(Attr(Unused, true, true)), ElementsAreArray({"foundobject:Unused#0 'Cases/Unused'"}));
  EXPECT_THAT(Search(Attr(Unused, false, false)), ElementsAreArray({"foundobject:Unused#0 'Cases/Unused'"}));
  EXPECT_EQ(App.FindReferences({{"data", Attr(TUID(), true, true)}}), "[]") << "the empty UID seeks nothing";
}

// The whole reply: members in their order, each node's id the first 16 bytes of the SHA-1 of the
// item ids from the root down to it joined by "|" (the digests computed apart from the program), and
// the shared part of the two paths written once.
TEST_F(FindReferences, TheReplyIsAFlatListOfNodesIdentifiedByTheirChain) {
  // The expected digests below hold for exactly these ids. Asserting them first makes a changed
  // fixture stop here instead of appearing as wrong digests.
  ASSERT_EQ(Total.ToString(), "000000000000000A0000000000000001");
  ASSERT_EQ(Events->UID().ToString(), "00000000000000200000000000000002");
  ASSERT_EQ(Holder.ToString(), "000000000000000B0000000000000001");
  // The table's digest, for example, is taken over Total's id, "|" and the id of Events. Holder
  // stands once although both Attr and Expr lie below it, and the slash in the name arrives
  // escaped as \/.
  EXPECT_EQ(App.FindReferences({{"data", Attr(Total, false, false)}}),
            R"([{"itemid":"000000000000000A0000000000000001","nodeid":"A4955921C84FAC8EDF75418C3795B208",)"
            R"("type":"foundobject","parentid":"-1","rootcount":2,"name":"Events\/Total"},)"
            R"({"itemid":"00000000000000200000000000000002","nodeid":"EE0E8C052AC2DE7433BA20C68667596C",)"
            R"("type":"table","parentid":"A4955921C84FAC8EDF75418C3795B208","rootcount":0},)"
            R"({"itemid":"000000000000000B0000000000000001","nodeid":"47390BD455457217712BA2B234C81DE7",)"
            R"("type":"attribute","parentid":"EE0E8C052AC2DE7433BA20C68667596C","rootcount":0},)"
            R"({"itemid":"Attr","nodeid":"74EC87899AF3D3B4D68742B764D445AA",)"
            R"("type":"XMLtag","parentid":"47390BD455457217712BA2B234C81DE7","rootcount":0},)"
            R"({"itemid":"Expr","nodeid":"C11F299F9859D1EAC79A17C2471ADAE4",)"
            R"("type":"XMLtag","parentid":"47390BD455457217712BA2B234C81DE7","rootcount":0}])");
}

// Each row turns on a few options over the defaults of Text. In separate groups the root is the
// piece that matched, not the search text: "rger" yields the comment "// Ärger", and "net" yields
// Net without its quotes. With one root the search text itself is the root, and "er" counts 4:
// DisplayName and Name of both Holder and Viewer.
TEST_F(FindReferences, TextIsFoundWhereTheOptionsLook) {
  const struct {
    const char* name;
    std::string data;
    // A root's count need not equal the lines below it: limited to the tag Name, Holder lists one
    // tag and is still expected to count 2. The tag must match in full, so "Nam" finds nothing.
    std::vector<std::string> outline;
  } rows[] = {
      {"CommentsOnly",
       Text("rger", R"(,"FindInComments":true)"),
       {"foundobject:// Ärger#1", "  table:Events", "    attribute:Holder", "      XMLtag:Expr"}},
      {"StringLiteralsOnly",
       Text("net", R"(,"FindInExpressionConstText":true)"),
       {"foundobject:Net#1", "  table:Events", "    attribute:Holder", "      XMLtag:Expr"}},
      {"FunctionsOnly",
       Text("abs", R"(,"FindInFunctions":true)"),
       {"foundobject:ABS#1", "  table:Events", "    attribute:Holder", "      XMLtag:Expr"}},
      {"WholeExpressionOverridesTheOtherThree",
       Text(
           "net",
           R"(,"FindInWholeExpression":true,"FindInComments":true,"FindInFunctions":true,"FindInExpressionConstText":true)"),
       {"foundobject:ABS(Total) // Ärger\n+ 'Net'#1", "  table:Events", "    attribute:Holder", "      XMLtag:Expr"}},
      {"OtherTextFindsNames",
       Text("VIEW", R"(,"FindInOtherText":true)"),
       {"foundobject:Viewer#2", "  table:Joined", "    attribute:Viewer", "      XMLtag:DisplayName",
        "      XMLtag:Name"}},
      {"OneRootForAllTexts",
       Text("er", R"(,"SeparateItemGroups":false,"FindInOtherText":true)"),
       {"foundobject:er#4", "  table:Events", "    attribute:Holder", "      XMLtag:DisplayName", "      XMLtag:Name",
        "  table:Joined", "    attribute:Viewer", "      XMLtag:DisplayName", "      XMLtag:Name"}},
      {"ProjectSettingsRestrictEveryKind",
       Text("er", R"(,"FindInComments":true,"FindInOtherText":true,"FindInProjectSettings":"Name")"),
       {"foundobject:Holder#2", "  table:Events", "    attribute:Holder", "      XMLtag:Name", "foundobject:Viewer#2",
        "  table:Joined", "    attribute:Viewer", "      XMLtag:Name"}},
      {"ProjectSettingsCompareTheWholeTag",
       Text("Viewer", R"(,"FindInOtherText":true,"FindInProjectSettings":"Nam")"),
       {}},
      {"MatchCase", Text("viewer", R"(,"FindInOtherText":true,"MatchCase":true)"), {}},
      {"MatchCaseExact",
       Text("Viewer", R"(,"FindInOtherText":true,"MatchCase":true)"),
       {"foundobject:Viewer#2", "  table:Joined", "    attribute:Viewer", "      XMLtag:DisplayName",
        "      XMLtag:Name"}},
      {"RegexIgnoresCase",
       Text("^VIEW+ER$", R"(,"FindInOtherText":true,"MatchRegex":true)"),
       {"foundobject:Viewer#2", "  table:Joined", "    attribute:Viewer", "      XMLtag:DisplayName",
        "      XMLtag:Name"}},
      {"RegexWithCase", Text("^view", R"(,"FindInOtherText":true,"MatchRegex":true,"MatchCase":true)"), {}},
      {"EmptyTextFindsNothing", Text("", R"(,"FindInOtherText":true,"FindInComments":true)"), {}},
      {"EmptyRegexFindsNothing", Text("", R"(,"FindInOtherText":true,"MatchRegex":true)"), {}},
      {"AsciiLettersFold",
       Text("ÄRGER", R"(,"FindInComments":true)"),
       {"foundobject:// Ärger#1", "  table:Events", "    attribute:Holder", "      XMLtag:Expr"}},
      {"AccentedLettersDoNotFold", Text("ärger", R"(,"FindInComments":true)"), {}},
  };
  // The last two rows differ in one letter. "ÄRGER" finds "Ärger" because its first letter is
  // already the same and the rest are ASCII, while "ärger" would need ä to equal Ä.
  for (const auto& row : rows) EXPECT_THAT(Search(row.data), ElementsAreArray(row.outline)) << row.name;
}

// A whole expression is shown over the tables of the object the scan is in: a join table's items
// over the join table itself, only its join expression over its source tables.
TEST_F(FindReferences, TheScanKnowsTheJoinTableItIsIn) {
  // The join table needs an expression of its own, for without one the scan would have nothing to
  // report with the join set.
  Join->FJoinExpression.SetText("Cases where true");
  std::map<std::string, const TTableJoin*> joins;
  std::map<std::string, const TTable*> tables;
  // Notes, under the UID of the innermost object on the path, which join and table the context
  // named when a whole expression was reported. Other kinds of use are passed over, and an empty
  // path has to be left out before back() is called on it.
  const auto onUse = [&](const TUID&, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext* context) {
    if (kind != ltWholeExpression || context->ObjectPath.empty()) return;
    joins[context->ObjectPath.back().second] = context->CurrentJoin;
    tables[context->ObjectPath.back().second] = context->CurrentTable;
  };
  ScanSerializedObjectWithCallback(App, MakeISerialize(App), onUse, {roAlsoListUsedStrings}, {});
  // Reading a missing key from the map also gives null. The table checked next is not null, which
  // shows that Viewer's expression was in fact reported.
  EXPECT_EQ(joins[Viewer.ToString()], nullptr);
  EXPECT_EQ(tables[Viewer.ToString()], Join);
  EXPECT_EQ(joins[Join->UID().ToString()], Join);
  EXPECT_EQ(joins[Holder.ToString()], nullptr);
}

// Type 0 goes with a reference to a named colour, and the search follows the UID in ColorRef. The
// colour's name reaches the outline with quotes of its own, hence the doubled ones at the end. An
// unknown "Active" is no error and gives an empty list.
TEST_F(FindReferences, AColourIsFoundByItsReference) {
  EXPECT_THAT(Search(R"({"SeparateItemGroups":true,"Active":"Color","Color":{"Type":0,"ColorRef":")" +
                     Brand.ToString() + R"("}})"),
              ElementsAreArray({"foundobject:Brand#1 'Color 'Brand red''", "  XMLtag:SelectionColor"}));
  EXPECT_EQ(App.FindReferences({{"data", R"({"SeparateItemGroups":true,"Active":"Color","Color":{"Type":1}})"}}), "[]")
      << "an own colour names nothing";
  EXPECT_EQ(App.FindReferences({{"data", R"({"SeparateItemGroups":true,"Active":"Other"})"}}), "[]");
}

// The selection is given as tree items, and the roots follow their "itemid"; the node ids are made
// up and appear nowhere in the result. The selected items come first in their order, and
// JoinedTotal, which was not selected, follows as a root of its own.
TEST_F(FindReferences, SelectedItemsAreFoundWithWhatDerivesFromThem) {
  const std::string items = R"([{"nodeid":")" + TUID(0xF, 1).ToString() + R"(","itemid":")" + Total.ToString() +
                            R"(","type":"attribute"},{"nodeid":")" + TUID(0xF, 2).ToString() + R"(","itemid":")" +
                            Brand.ToString() + R"(","type":"color"}])";
  EXPECT_THAT(Outline(App.FindReferences({{"items", items}})),
              ElementsAreArray({"foundobject:Total#2 'Events/Total'", "  table:Events", "    attribute:Holder",
                                "      XMLtag:Attr", "      XMLtag:Expr", "foundobject:Brand#1",
                                "  XMLtag:SelectionColor", "foundobject:JoinedTotal#1 'Joined/Total'", "  table:Joined",
                                "    attribute:Viewer", "      XMLtag:Attr"}));
  EXPECT_EQ(App.FindReferences({}), "[]") << "no data and no items seek nothing";
}

// The expected texts are mostly taken by calling the parser with the same input, so the rows do
// not repeat its wording. They also fix the order of reading: without AlsoShowVirtual the missing
// UID is reported first, and the missing option only once the UID is valid. An absent boolean
// fails like an empty string.
TEST_F(FindReferences, BadInputFailsTheRequest) {
  const std::string textBase = R"({"Active":"Text","SeparateItemGroups":true,"FindInWholeExpression":true,)"
                               R"("FindInOtherText":true,"MatchCase":false,"MatchRegex":true,"SearchText":)";
  const struct {
    const char* name;
    std::string data;
    std::string error;
  } rows[] = {
      {"MalformedJson", "{\"Active\":", ErrorText([] { ParseJsonObjectNode("{\"Active\":"); })},
      {"NotAnObject", "[1]", ErrorText([] { ParseJsonObjectNode("[1]"); })},
      {"BadBoolean", R"({"SeparateItemGroups":"yes"})", ErrorText([] { StrToBool("yes"); })},
      {"MissingBoolean", R"({"Active":"Attr"})", ErrorText([] { StrToBool(""); })},
      {"MissingUID", R"({"SeparateItemGroups":true,"Active":"Attr"})", "Invalid UID."},
      {"MalformedUID", R"({"SeparateItemGroups":true,"Active":"Attr","SearchAttribute":"Total"})", "Invalid UID."},
      {"MissingOptionAfterTheUID",
       R"({"SeparateItemGroups":true,"Active":"Attr","SearchAttribute":")" + Total.ToString() + "\"}",
       ErrorText([] { StrToBool(""); })},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText([&] { App.FindReferences({{"data", row.data}}); }), row.error) << row.name;
  // The group in "(ab" is never closed. The message comes from the regular expression library, so
  // only a part of it is compared.
  EXPECT_THAT(ErrorText<lu::exception>([&] {
                App.FindReferences({{"data", textBase + R"("(ab"})"}});
              }),
              HasSubstr("parenthes"))
      << "an invalid pattern";
}

// Backtracking over a long name would take longer than the age of the universe; the library's limit
// ends it with an error, and the failed search leaves the application as it was.
TEST_F(FindReferences, ARegularExpressionTooComplexToMatchFailsInsteadOfHanging) {
  // The final "!" keeps (a+)+$ from matching, so every way of dividing the run of a's among the
  // repeated groups would have to be tried. For n letters that is 2^(n-1) ways, with n = 4000
  // here.
  AddItem(Cases, std::string(4000, 'a') + "!", Long);
  // Taken after the long item is added, so that the comparison covers the search alone.
  const std::string before = Document();
  const std::string data = Text("(a+)+$", R"(,"FindInOtherText":true,"MatchRegex":true)");
  EXPECT_THAT(ErrorText<lu::exception>([&] { App.FindReferences({{"data", data}}); }), HasSubstr("complexity"));
  EXPECT_EQ(Document(), before);
}

// The replies are dropped on purpose; the two searches cover references with derived items and a
// text search through whole expressions and names.
TEST_F(FindReferences, TheSearchChangesNothing) {
  const std::string before = Document();
  Search(Attr(Total, true, true));
  Search(Text("e", R"(,"FindInOtherText":true,"FindInWholeExpression":true)"));
  EXPECT_EQ(Document(), before);
}

}  // namespace
