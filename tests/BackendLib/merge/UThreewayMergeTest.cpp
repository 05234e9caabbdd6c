/*
 * Checks the three-way merge of XML nodes: versions are written as short texts, parsed into trees
 * and merged, and the result tree is written back to text and compared. TNodeText does both
 * conversions, and MergeState puts base, mine, theirs and an empty result into one Nodes, the
 * state the merge functions read and write. Tests then decide a single node through Child and
 * MergeNode, or merge sets of children, whose conflicts are collected below a parent conflict and
 * listed by ConflictNames. Broken preconditions are tested by searching the text that
 * AssertionReport returns.
 */
#include "merge/UThreewayMerge.h"

#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;

// Nodes are written as "k=v" values, "k~=v" values that the merge does not compare, "k{...}" elements
// and "k[v;v]" arrays of values, separated by ";"; "-" is a missing node.
class TNodeText {
 public:
  // Empty text gives an Item without children, whereas "-" gives a null pointer. ReadMembers also
  // stops at a '}', so an unmatched one at the top level leaves text unread and the position check
  // reports the row.
  static TBXMLNodePtr Parse(std::string_view text) {
    if (text == "-") return nullptr;
    TBXMLNodePtr node = MakeBXMLNode("Item");
    TNodeText parser{text};
    parser.ReadMembers(node);
    EXPECT_EQ(parser.FPos, text.size()) << text;
    return node;
  }

  // Writes only the children, so a bare value node gives an empty text. The deleted mark "!"
  // exists in this direction alone; Parse has no notation for it. An element without children
  // comes out as "P{}".
  static std::string Write(const TBXMLNodePtr& node) {
    if (!node) return "-";
    std::string text;
    for (const TBXMLNodePtr& child : node->FChildNodes) {
      if (!text.empty()) text += ";";
      text += child->FName;
      if (child->FType == lutDeleted) {
        text += "!";
      } else if (child->FType == lutString) {
        text += (child->FMergeType == mtDontMerge ? "~=" : "=") + child->FValue;
      } else if (child->isArray()) {
        text += "[";
        for (size_t i = 0; i < child->FChildNodes.size(); ++i) text += (i ? ";" : "") + child->FChildNodes[i]->FValue;
        text += "]";
      } else {
        text += "{" + Write(child) + "}";
      }
    }
    return text;
  }

 private:
  explicit TNodeText(std::string_view text) : FText(text) {}

  // May return an empty word: "D=" gives the key D and then an empty value.
  std::string ReadWord() {
    const size_t start = FPos;
    while (FPos < FText.size() && std::string_view("=~{}[];").find(FText[FPos]) == std::string_view::npos) ++FPos;
    return std::string(FText.substr(start, FPos - start));
  }
  bool Take(char c) {
    if (FPos >= FText.size() || FText[FPos] != c) return false;
    ++FPos;
    return true;
  }
  // Reads until the end or a '}' and leaves that '}' in place for the caller that opened the
  // element. For "E{x=1;y=1}" the outer call reads E and takes '{', the inner call adds x and y to
  // the new node, and the outer call then takes '}'.
  void ReadMembers(const TBXMLNodePtr& node) {
    while (FPos < FText.size() && FText[FPos] != '}') {
      const std::string key = ReadWord();
      if (Take('~') && Take('=')) {
        node->AddChild(key, lutString, mtDontMerge)->SetValue(ReadWord());
      } else if (Take('=')) {
        node->AddChild(key)->SetValue(ReadWord());
      } else if (Take('{')) {
        ReadMembers(node->AddChild(key));
        EXPECT_TRUE(Take('}'));
      } else if (Take('[')) {
        const TBXMLNodePtr array = node->AddChild(key, lutArray);
        // For "[1;2]" the loop reads 1, takes ';', reads 2, finds no ';' and ends at ']'. "[]"
        // ends at once and leaves an array without entries.
        while (!Take(']')) {
          array->AddChild("")->SetValue(ReadWord());
          Take(';');
        }
      }
      Take(';');
    }
  }

  std::string_view FText;
  size_t FPos = 0;
};

// Conflicts draw identifiers: a fixed seed, whatever ran before.
class ThreewayMerge : public testing::Test {
 protected:
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

// The tag path of each XML conflict below the conflict ("A.x"), else its message.
std::vector<std::string> ConflictNames(const TMergeConflict& conflict) {
  std::vector<std::string> names;
  for (const auto& child : conflict.ChildConflicts) {
    const auto* xml = dynamic_cast<const TBasicXMLMergeConflict*>(child.get());
    std::string name;
    // A message wins over the tags, so a conflict that carries one is listed by it whatever its
    // type.
    if (xml && child->FMessage.empty()) {
      for (const std::string& tag : xml->XmlTagsToConflict) name += (name.empty() ? "" : ".") + tag;
    } else {
      name = child->FMessage;
    }
    names.push_back(name);
  }
  return names;
}

// The result starts without children, so what it holds afterwards was put there by the merge. The
// cpDiff rows of the tables below pass the same text as mine and theirs, which makes them a
// comparison of base with one new version.
Nodes MergeState(std::string_view base, std::string_view mine, std::string_view thrs,
                 TMergeCompareType mode = cpMerge) {
  Nodes nodes;
  nodes.FCompareType = mode;
  nodes.Base = TNodeText::Parse(base);
  nodes.Mine = TNodeText::Parse(mine);
  nodes.Thrs = TNodeText::Parse(thrs);
  nodes.Result = MakeBXMLNode("Item");
  return nodes;
}

TBXMLNodePtr Value(const std::string& text, TMergeType mergeType = mtDefault) {
  TBXMLNodePtr node = MakeBXMLNode("V");
  node->SetValue(text);
  node->FMergeType = mergeType;
  return node;
}

// A missing node equals another missing one or an mtDontMerge node, but no ordinary value. Between
// two present nodes mtDontMerge hides a difference only if both carry it: ignored 1 against plain
// 2 still differs.
TEST_F(ThreewayMerge, SameXMLComparesKindCountValueNameAndChildrenInOrder) {
  const std::string esc = "\x1b";
  const std::string uid = TUID(1, 2).ToString();
  // refA and refB hold the same UID and differ only in the text after the second marker, which
  // counts in a plain text but not under mtMergeAsExpression.
  const std::string refA = esc + "A" + uid + esc + "A" + "Sales";
  const std::string refB = esc + "A" + uid + esc + "A" + "Revenue";
  const struct {
    const char* name;
    TBXMLNodePtr a, b;
    bool same, reversed;
  } rows[] = {
      {"BothMissing", nullptr, nullptr, true, true},
      {"MissingAgainstValue", nullptr, Value("1"), false, false},
      {"MissingAgainstIgnored", nullptr, Value("1", mtDontMerge), true, true},
      {"IgnoredAgainstIgnored", Value("1", mtDontMerge), Value("2", mtDontMerge), true, true},
      {"IgnoredAgainstPlainGoesOnComparing", Value("1", mtDontMerge), Value("1"), true, true},
      {"IgnoredAgainstPlainOfAnotherValue", Value("1", mtDontMerge), Value("2"), false, false},
      {"EqualValues", Value("a"), Value("a"), true, true},
      {"TrailingBlankCounts", Value("a"), Value("a "), false, false},
      {"LetterCaseCounts", Value("a"), Value("A"), false, false},
      {"ExpressionsDifferingInADisplayName", Value("1+" + refA, mtMergeAsExpression),
       Value("1+" + refB, mtMergeAsExpression), true, true},
      {"PlainTextsDifferingInADisplayName", Value("1+" + refA), Value("1+" + refB), false, false},
      {"ChildOrderCounts", TNodeText::Parse("A=1;B=2"), TNodeText::Parse("B=2;A=1"), false, false},
      {"ChildCountCounts", TNodeText::Parse("A=1"), TNodeText::Parse("A=1;B~=2"), false, false},
      {"ValueAgainstElement", TNodeText::Parse("A=1"), TNodeText::Parse("A{x=1}"), false, false},
      {"ArrayOrderCounts", TNodeText::Parse("L[1;2]"), TNodeText::Parse("L[2;1]"), false, false},
      {"EqualTrees", TNodeText::Parse("E{F{x=1};L[1;2]}"), TNodeText::Parse("E{F{x=1};L[1;2]}"), true, true},
      {"DeepDifference", TNodeText::Parse("E{F{x=1}}"), TNodeText::Parse("E{F{x=2}}"), false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SameXML(row.a, row.b), row.same);
    EXPECT_EQ(SameXML(row.b, row.a), row.reversed);
  }
  EXPECT_FALSE(SameXML(MakeBXMLNode("A"), MakeBXMLNode("B")));
}

// One row per rule of the node decision, in the order the rules apply.
TEST_F(ThreewayMerge, TheNodeDecisionRules) {
  // The number in a row's name is the rule that decides it. Rule 2 takes a value both sides agree
  // on, but is skipped in cpDiff: with base a and b on both sides a merge succeeds, while a
  // difference reports mrModifyModify. Rules 3 and 4 find one side equal to base and take the
  // other, so base a, mine a, theirs c gives c, and a missing other side gives "D!". From rule 5
  // on no side is unchanged and the row ends in a conflict.
  const struct {
    const char* name;
    TMergeCompareType mode;
    const char* base;
    const char* mine;
    const char* thrs;
    MergeResult result;
    const char* written;  // the result node, "!" when marked deleted, "D=" when left empty
  } rows[] = {
      {"1 NotMergedIsDeleted", cpMerge, "D~=a", "D~=b", "D~=c", mrSucces, "D!"},
      {"2 SameOnBothSides", cpMerge, "D=a", "D=b", "D=b", mrSucces, "D=b"},
      {"2 SkippedInADifference", cpDiff, "D=a", "D=b", "D=b", mrModifyModify, "D="},
      {"3 MineUnchangedTakesTheirs", cpMerge, "D=a", "D=a", "D=c", mrSucces, "D=c"},
      {"3 MineUnchangedTakesTheirsDeletion", cpMerge, "D=a", "D=a", "-", mrSucces, "D!"},
      {"3 OnlyTheirsAdded", cpMerge, "-", "-", "D=c", mrSucces, "D=c"},
      {"3 UnchangedInADifference", cpDiff, "D=a", "D=a", "D=a", mrSucces, "D=a"},
      {"4 TheirsUnchangedTakesMine", cpMerge, "D=a", "D=b", "D=a", mrSucces, "D=b"},
      {"4 OnlyMineAdded", cpMerge, "-", "D=b", "-", mrSucces, "D=b"},
      {"4 MineDeletedTheirsUnchanged", cpMerge, "D=a", "-", "D=a", mrSucces, "D!"},
      {"5 DeleteModify", cpMerge, "D=a", "-", "D=c", mrDeleteModify, "D="},
      {"5 RemovedInADifference", cpDiff, "D=a", "-", "-", mrDeleteModify, "D="},
      {"6 ModifyDelete", cpMerge, "D=a", "D=b", "-", mrModifyDelete, "D="},
      {"7 InsertInsert", cpMerge, "-", "D=b", "D=c", mrInsertInsert, "D="},
      {"7 AddedInADifference", cpDiff, "-", "D=b", "D=b", mrInsertInsert, "D="},
      {"10 ModifyModify", cpMerge, "D=a", "D=b", "D=c", mrModifyModify, "D="},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nodes item = MergeState(row.base, row.mine, row.thrs, row.mode);
    // After Child and MergeNode the result has a D in each row. On a conflict it is an empty
    // value, written "D=", still open for the caller to fill.
    Nodes child = item.Child("D");
    EXPECT_EQ(child.MergeNode(), row.result);
    EXPECT_EQ(TNodeText::Write(item.Result), row.written);
  }
}

// A list that versions only append to, once the node decision leaves it open: base's entries, then
// what mine appended, then what theirs appended; a side without the list appends nothing.
TEST_F(ThreewayMerge, AppendNewChildrenKeepsBasesEntriesThenMinesThenTheirsAdditions) {
  // Additions are found by position, not by content. With base "x;w" the first two entries of mine
  // "v;x;y" are skipped and only y is added; theirs "x;w;z" adds z, which gives "x;w;y;z".
  const struct {
    const char* name;
    const char* base;
    const char* mine;
    const char* thrs;
    MergeResult decision;
    const char* written;
  } rows[] = {
      {"both sides appended", "H[x]", "H[x;y]", "H[x;z]", mrModifyModify, "H[x;y;z]"},
      {"no base entries", "H[]", "H[y]", "H[z]", mrModifyModify, "H[y;z]"},
      {"entries beyond base's count, whatever they hold", "H[x;w]", "H[v;x;y]", "H[x;w;z]", mrModifyModify,
       "H[x;w;y;z]"},
      {"mine without the list", "H[x]", "-", "H[x;z]", mrDeleteModify, "H[x;z]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nodes item = MergeState(row.base, row.mine, row.thrs);
    Nodes list = item.Child("H");
    EXPECT_EQ(list.MergeNode(), row.decision);
    // The copy works on the same result node as list, which is why the entries it appends show up
    // in item.Result.
    Nodes copy(list);
    copy.AppendNewChildren();
    EXPECT_EQ(TNodeText::Write(item.Result), row.written);
  }
}

TEST_F(ThreewayMerge, AReferenceIsDecidedByItsUIDAlone) {
  const auto reference = [](const char* name, const char* uid) {
    TBXMLNodePtr item = MakeBXMLNode("Item");
    TBXMLNodePtr ref = item->AddChild("R", lutKeyValueList, mtBaseRef);
    ref->AddChild("Name")->SetValue(name);
    ref->AddChild("UID")->SetValue(uid);
    return item;
  };
  // All three UIDs are 1, so the names n, m and t cause no conflict, and the result gets the UID
  // without a name.
  Nodes item(cpMerge, nullptr, nullptr, reference("n", "1"), reference("m", "1"), reference("t", "1"),
             MakeBXMLNode("Item"));
  Nodes child = item.Child("R");
  EXPECT_EQ(child.MergeNode(), mrSucces);
  EXPECT_EQ(TNodeText::Write(item.Result), "R{UID=1}");

  // Theirs has base's UID 1 and mine has 2, so mine is the changed side and its reference is taken
  // whole, name included.
  Nodes oneSide(cpMerge, nullptr, nullptr, reference("n", "1"), reference("m", "2"), reference("n", "1"),
                MakeBXMLNode("Item"));
  Nodes changed = oneSide.Child("R");
  EXPECT_EQ(changed.MergeNode(), mrSucces);
  EXPECT_EQ(TNodeText::Write(oneSide.Result), "R{Name=m;UID=2}");
}

TEST_F(ThreewayMerge, ExpressionValuesMergeAsExpressions) {
  const std::string esc = "\x1b";
  const std::string ref = esc + "A" + TUID(1, 2).ToString() + esc + "A";
  const auto state = [](const std::string& b, const std::string& m, const std::string& t) {
    return Nodes(cpMerge, nullptr, nullptr, Value(b, mtMergeAsExpression), Value(m, mtMergeAsExpression),
                 Value(t, mtMergeAsExpression), MakeBXMLNode("V"));
  };
  // Mine and theirs differ only in the display name behind the reference, so they count as
  // agreeing although both differ from base.
  Nodes same = state("1", "2+" + ref + "Sales", "2+" + ref + "Revenue");
  EXPECT_EQ(same.MergeNode(), mrSucces);
  Nodes different = state("1", "2", "3");
  EXPECT_EQ(different.MergeNode(), mrModifyModify);
  // An expression conflict leaves mine's value in the result, where a plain value in the rule
  // table leaves it empty.
  EXPECT_EQ(different.Result->FValue, "2");
}

TEST_F(ThreewayMerge, CopiesChildrenAndPaths) {
  const TBXMLNodePtr source = TNodeText::Parse("E{x=1};L[1;2]");
  const TBXMLNodePtr target = MakeBXMLNode("Target");
  // Takes over the children but not the name, and the copied children are new nodes, so the first
  // child differs by pointer. The target has to be empty, which is why the same call fails once it
  // is filled.
  CopyNode(source, target, false);
  EXPECT_EQ(TNodeText::Write(target), "E{x=1};L[1;2]");
  EXPECT_EQ(target->FName, "Target");
  EXPECT_NE(target->FChildNodes[0], source->FChildNodes[0]);
  EXPECT_THAT(AssertionReport([&] { CopyNode(source, target, false); }), HasSubstr("Assertion failed: target->empty()."));
  // A missing source with the last argument true stands for a deletion: here the filled target is
  // accepted, loses its children and becomes lutDeleted.
  CopyNode(nullptr, target, true);
  EXPECT_EQ(target->FType, lutDeleted);
  EXPECT_TRUE(target->FChildNodes.empty());

  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr element = document->DocumentElementByName("LumoraProjectFile");
  const TBXMLNodePtr colors = element->AddChild("ColorManager");
  const TBXMLNodePtr item = colors->AddChild("List", lutArray)->AddChild("");
  EXPECT_EQ(NodePath(colors), "<root>.LumoraProjectFile.ColorManager");
  EXPECT_EQ(NodePath(item), "<root>.LumoraProjectFile.ColorManager.List.[]");
  EXPECT_THAT(AssertionReport([] { NodePath(nullptr); }), HasSubstr("AnyNode"));
}

TEST_F(ThreewayMerge, AChildOfOnlyBaseTakesBasesKindAndANameNoVersionHasIsABrokenInvariant) {
  // Only base has L, so the child's result can take its kind from nowhere else and becomes an
  // array, even though both sides dropped the node.
  Nodes nodes = MergeState("L[1]", "A=1", "A=1");
  EXPECT_TRUE(nodes.HasChild("L"));
  Nodes child = nodes.Child("L");
  EXPECT_TRUE(child.Result->isArray());
  EXPECT_EQ(child.Mine, nullptr);
  EXPECT_FALSE(nodes.HasChild("Z"));
  EXPECT_THAT(AssertionReport([&] { nodes.Child("Z"); }), HasSubstr("rsltBase || rsltMine || rsltThrs"));
}

TEST_F(ThreewayMerge, RemainingChildrenMergeAgainstTheBase) {
  // On a conflict the result keeps mine, or theirs if mine deleted the node: B=2 deleted by mine
  // and set to 3 by theirs gives B=3 and the conflict B. Elements are descended into, so separate
  // changes to x and y combine into E{x=2;y=2}; an array changed on both sides is one conflict. A
  // deletion by one side leaves B!, by both sides nothing, while cpDiff marks it C! and lists it.
  const struct {
    const char* name;
    TMergeCompareType mode;
    const char* base;
    const char* mine;
    const char* thrs;
    const char* result;
    std::vector<std::string> conflicts;
  } rows[] = {
      {"MineChanged", cpMerge, "A=1;B=2", "A=1;B=3", "A=1;B=2", "A=1;B=3", {}},
      {"TheirsChanged", cpMerge, "A=1;B=2", "A=1;B=2", "A=7;B=2", "A=7;B=2", {}},
      {"BothChangedAlike", cpMerge, "A=1", "A=5", "A=5", "A=5", {}},
      {"BothChangedDifferently", cpMerge, "A=1;B=2", "A=5;B=2", "A=6;B=2", "A=5;B=2", {"A"}},
      {"AddedByMine", cpMerge, "A=1", "A=1;N=9", "A=1", "A=1;N=9", {}},
      {"AddedOnBothSidesDifferently", cpMerge, "", "N=1", "N=2", "N=1", {"N"}},
      {"DeletedByMine", cpMerge, "A=1;B=2", "A=1", "A=1;B=2", "A=1;B!", {}},
      {"DeletedOnBothSidesLeavesNothing", cpMerge, "A=1;B=2", "A=1", "A=1", "A=1", {}},
      {"DeletedByMineChangedByTheirs", cpMerge, "A=1;B=2", "A=1", "A=1;B=3", "A=1;B=3", {"B"}},
      {"ChangedByMineDeletedByTheirs", cpMerge, "A=1;B=2", "A=1;B=3", "A=1", "A=1;B=3", {"B"}},
      {"ValueBecameElement", cpMerge, "E=1", "E{x=1}", "E=2", "E{x=1}", {"E"}},
      {"OtherGrandchildren", cpMerge, "E{x=1;y=1}", "E{x=2;y=1}", "E{x=1;y=2}", "E{x=2;y=2}", {}},
      {"SameGrandchild", cpMerge, "E{x=1;y=1}", "E{x=2;y=1}", "E{x=3;y=1}", "E{x=2;y=1}", {"E.x"}},
      {"NestedElements", cpMerge, "E{F{x=1};y=1}", "E{F{x=2};y=1}", "E{F{x=1};y=3}", "E{F{x=2};y=3}", {}},
      {"ArrayChangedOnBothSidesIsOneConflict", cpMerge, "L[1;2]", "L[1;2;3]", "L[0;1;2]", "L[1;2;3]", {"L"}},
      {"NotMergedKeysAreDropped", cpMerge, "", "D~=a", "D~=b", "D!", {}},
      {"DifferenceListsChangesAndRemovals", cpDiff, "A=1;B=2;C=3", "A=1;B=5", "A=1;B=5", "A=1;B=5;C!",
       {"B", "C"}},
      {"DifferenceDescendsIntoElements", cpDiff, "E{x=1;y=1}", "E{x=2;y=1}", "E{x=2;y=1}", "E{x=2;y=1}", {"E.x"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nodes nodes = MergeState(row.base, row.mine, row.thrs, row.mode);
    TApplicationMergeConflict parent;
    nodes.MergeRemainingChildren({}, parent);
    EXPECT_EQ(TNodeText::Write(nodes.Result), row.result);
    EXPECT_EQ(ConflictNames(parent), row.conflicts);
  }
}

TEST_F(ThreewayMerge, AnXMLConflictKeepsTheThreeVersionsAndThePath) {
  Nodes nodes = MergeState("A=1;E{B=2}", "A=1;E{B=5}", "A=1;E{B=6}");
  TApplicationMergeConflict parent;
  nodes.MergeRemainingChildren({"A"}, parent);
  // The nested conflict hangs directly below parent, without a level for E; its place is kept in
  // the tags E and B. The check has to stop the test on failure, since entry 0 is read next.
  ASSERT_EQ(parent.ChildConflicts.size(), 1u);
  const auto* conflict = dynamic_cast<const TBasicXMLMergeConflict*>(parent.ChildConflicts[0].get());
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->XmlTagsToConflict, (std::vector<std::string>{"E", "B"}));
  EXPECT_EQ(conflict->BaseNode->FValue, "2");
  EXPECT_EQ(conflict->MineNode->FValue, "5");
  EXPECT_EQ(conflict->ThrsNode->FValue, "6");
  EXPECT_EQ(conflict->ParentConflict, &parent);
  EXPECT_EQ(TNodeText::Write(nodes.Result), "E{B=5}");
}

TEST_F(ThreewayMerge, IgnoredKeysMustExistInSomeVersion) {
  Nodes nodes = MergeState("A=1;B=1", "A=1", "A=1");
  TApplicationMergeConflict parent;
  nodes.MergeRemainingChildren({"B"}, parent);  // only base has it: deleted on both sides
  EXPECT_THAT(AssertionReport([&] { MergeState("A=1", "A=1", "A=1").MergeRemainingChildren({"Z"}, parent); }),
              HasSubstr("Some keys cannot be ignored, because they do not exist"));
  // Children are matched by name, so a name that occurs twice in one version, here A in mine,
  // raises the assertion.
  EXPECT_THAT(AssertionReport([&] { MergeState("A=1", "A=1;A=2", "A=1").MergeRemainingChildren({}, parent); }),
              HasSubstr("!result.count(item->NodeName())"));
}

TEST_F(ThreewayMerge, OnlyTheNamedChildrenMerge) {
  // A becomes 2 and 3, conflicts and keeps mine's 2; B is changed by mine alone. C would conflict
  // as well but is not named, so it appears neither in the result nor among the conflicts. Z
  // exists nowhere and is passed over, unlike an unknown ignored key.
  Nodes nodes = MergeState("A=1;B=1;C=1", "A=2;B=2;C=2", "A=3;B=1;C=3");
  TApplicationMergeConflict parent;
  nodes.MergeNamedChildren({"A", "B", "Z"}, parent);
  EXPECT_EQ(TNodeText::Write(nodes.Result), "A=2;B=2");
  EXPECT_THAT(ConflictNames(parent), ElementsAre("A"));
}

TEST_F(ThreewayMerge, AGroupOfPropertiesIsDecidedAsOne) {
  const std::set<std::string> keys{"P", "Q"};
  // Merged one by one, mine "P=x;Q=q" and theirs "P=p;Q=y" would give x with y, a pair neither
  // side had. The group therefore conflicts as a whole when the sides disagree, both changed
  // something and their changes together touch more than one property. If both changed only P, the
  // function still returns true.
  const struct {
    const char* name;
    const char* mine;
    const char* thrs;
    bool mergeable;
    const char* result;
  } rows[] = {
      // Base is "P=p;Q=q;R=r" in every row.
      {"MineAndTheirsAgree", "P=x;Q=y;R=r", "P=x;Q=y;R=r", true, ""},
      {"OnlyTheirsChanged", "P=p;Q=q;R=r", "P=x;Q=y;R=r", true, ""},
      {"OnlyMineChangedBoth", "P=x;Q=y;R=r", "P=p;Q=q;R=r", true, ""},
      {"BothChangedTheSameOne", "P=x;Q=q;R=r", "P=z;Q=q;R=r", true, ""},
      {"EachChangedAnother", "P=x;Q=q;R=r", "P=p;Q=y;R=r", false, "P=x;Q=q"},
      {"BothChangedBoth", "P=x;Q=y;R=r", "P=z;Q=w;R=r", false, "P=x;Q=y"},
      // The all-or-none conflict gives mine the missing property as an empty element first.
      {"MineDeletedOneTheirsChangedTheOther", "Q=q;R=r", "P=p;Q=y;R=r", false, "P{};Q=q"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nodes nodes = MergeState("P=p;Q=q;R=r", row.mine, row.thrs);
    TApplicationMergeConflict parent;
    TMergeIgnoredKeys ignored{"Other"};
    // On true nothing has been written, yet the keys are already in ignored, so merging the
    // properties is left to the caller. Keys that were ignored before, here Other, must survive.
    EXPECT_EQ(nodes.MergePropertyGroup(ignored, keys, "Names", parent), row.mergeable);
    EXPECT_EQ(ignored, (TMergeIgnoredKeys{"Other", "P", "Q"}));
    EXPECT_EQ(TNodeText::Write(nodes.Result), row.result);
    if (row.mergeable) {
      EXPECT_TRUE(parent.ChildConflicts.empty());
      continue;
    }
    ASSERT_THAT(ConflictNames(parent), ElementsAre("Names"));
    const auto* conflict = dynamic_cast<const TMultiBasicXMLMergeConflict*>(parent.ChildConflicts[0].get());
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->Settings, keys);
    // The group conflict holds the node that contains the properties, not a property, and has a
    // child conflict for each key, even for one that mine left unchanged.
    EXPECT_EQ(conflict->MineNode, nodes.Mine);
    EXPECT_EQ(ConflictNames(*conflict), (std::vector<std::string>{"P", "Q"}));
  }
  Nodes nodes = MergeState("P=p;Q=q", "P=x;Q=q", "P=p;Q=y");
  TApplicationMergeConflict parent;
  // P is already ignored but Q is not, so the group can no longer be decided as one.
  TMergeIgnoredKeys half{"P"};
  EXPECT_THAT(AssertionReport([&] { nodes.MergePropertyGroup(half, keys, "Names", parent); }),
              HasSubstr("Either the properties are handled all or none, but not half of them."));
}

TEST_F(ThreewayMerge, AFakeBaseCollectsIdentityKeysUnderAFreshContext) {
  // Base is missing, and the function builds one from what the callback writes. The result gets a
  // child beforehand to show that it is emptied.
  Nodes nodes = MergeState("-", "A=1", "A=2", cpDiff);
  nodes.Result = TNodeText::Parse("A=1");
  TMergeIgnoredKeys ignored;
  DiffCreateFakeBaseNode(nodes, ignored, [](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
    ASSERT_NE(ToFrom.Context(), nullptr);
    EXPECT_TRUE(ToFrom.Context()->WriteTypeInfo);
    // A name passed to IdentityKeyCallback ends up in ignored, so a later merge with that set
    // passes it over.
    ToFrom.Context()->IdentityKeyCallback("UID");
    node->AddChild("A")->SetValue("0");
  });
  EXPECT_EQ(nodes.Base->FName, "<tempnode>");
  EXPECT_EQ(TNodeText::Write(nodes.Base), "A=0");
  EXPECT_TRUE(nodes.Result->FChildNodes.empty());
  EXPECT_EQ(ignored, TMergeIgnoredKeys{"UID"});

  TLoadSaveContext own;
  TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // A state whose SaveXml already has a context is refused: the callback is meant to run under one
  // made for this call.
  save.SetContext(&own);
  nodes.SaveXml = &save;
  EXPECT_THAT(AssertionReport([&] { DiffCreateFakeBaseNode(nodes, ignored, {}); }),
              AllOf(HasSubstr("Assertion failed: false."), HasSubstr("need to make a copy of context")));
}

}  // namespace
}  // namespace DudizezAzevoz
