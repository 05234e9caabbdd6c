#include "merge/UThreewayMerge.h"

#include "ErrorText.h"
#include "UAssert.h"
#include "application/ULoadSaveContext.h"
#include "storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using testing::ElementsAre;
using testing::HasSubstr;

// Nodes are written as "k=v" values, "k~=v" values that the merge does not compare, "k{...}" elements
// and "k[v;v]" arrays of values, separated by ";"; "-" is a missing node.
class TNodeText {
 public:
  static TBXMLNodePtr Parse(std::string_view text) {
    if (text == "-") return nullptr;
    TBXMLNodePtr node = MakeBXMLNode("Item");
    TNodeText parser{text};
    parser.ReadMembers(node);
    EXPECT_EQ(parser.FPos, text.size()) << text;
    return node;
  }

  static std::string Write(const TBXMLNodePtr& node) {
    if (!node) return "-";
    std::string text;
    for (const TBXMLNodePtr& child : node->FChildNodes) {
      if (!text.empty()) text += ";";
      text += child->FName;
      if (child->FType == lutString) {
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

std::vector<std::string> ConflictNames(const TMergeConflict& conflict) {
  std::vector<std::string> names;
  for (const auto& child : conflict.ChildConflicts()) names.push_back(child->FName);
  return names;
}

Nodes MergeState(std::string_view base, std::string_view mine, std::string_view thrs) {
  Nodes nodes;
  nodes.Base = TNodeText::Parse(base);
  nodes.Mine = TNodeText::Parse(mine);
  nodes.Thrs = TNodeText::Parse(thrs);
  nodes.Result = MakeBXMLNode("Item");
  return nodes;
}

TEST(ThreewayMerge, KeysMergeAgainstTheBase) {
  const struct {
    const char* name;
    const char* base;
    const char* mine;
    const char* thrs;
    const char* result;
    std::vector<std::string> conflicts;
  } rows[] = {
      {"MineChanged", "A=1;B=2", "A=1;B=3", "A=1;B=2", "A=1;B=3", {}},
      {"TheirsChanged", "A=1;B=2", "A=1;B=2", "A=7;B=2", "A=7;B=2", {}},
      {"BothChangedAlike", "A=1", "A=5", "A=5", "A=5", {}},
      {"BothChangedDifferently", "A=1;B=2", "A=5;B=2", "A=6;B=2", "A=5;B=2", {"A"}},
      {"AddedByMine", "A=1", "A=1;N=9", "A=1", "A=1;N=9", {}},
      {"AddedByTheirs", "A=1", "A=1", "A=1;N=9", "A=1;N=9", {}},
      {"AddedOnBothSidesDifferently", "", "N=1", "N=2", "N=1", {"N"}},
      {"DeletedByMine", "A=1;B=2", "A=1", "A=1;B=2", "A=1", {}},
      {"DeletedByTheirs", "A=1;B=2", "A=1;B=2", "B=2", "B=2", {}},
      {"DeletedByMineChangedByTheirs", "A=1;B=2", "A=1", "A=1;B=3", "A=1", {"B"}},
      {"ChangedByMineDeletedByTheirs", "A=1;B=2", "A=1;B=3", "A=1", "A=1;B=3", {"B"}},
      {"ValueBecameElement", "E=1", "E{x=1}", "E=2", "E{x=1}", {"E"}},
      {"OtherKeysOfAnElement", "E{x=1;y=1}", "E{x=2;y=1}", "E{x=1;y=2}", "E{x=2;y=2}", {}},
      {"SameKeyOfAnElement", "E{x=1;y=1}", "E{x=2;y=1}", "E{x=3;y=1}", "E{x=2;y=1}", {"x"}},
      {"NestedElements", "E{F{x=1};y=1}", "E{F{x=2};y=1}", "E{F{x=1};y=3}", "E{F{x=2};y=3}", {}},
      {"ArrayChangedOnBothSides", "L[1;2]", "L[1;2;3]", "L[0;1;2]", "L[1;2;3]", {"L"}},
      {"ArrayChangedOnOneSide", "L[1;2]", "L[1;2]", "L[2;1]", "L[2;1]", {}},
      {"NotComparedKeysNeverDiffer", "", "D~=a", "D~=b", "D~=a", {}},
      {"NotComparedKeyAgainstMissing", "A=1", "A=1;D~=a", "A=2", "A=2;D~=a", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nodes nodes = MergeState(row.base, row.mine, row.thrs);
    TMergeConflict parent;
    nodes.MergeRemainingChildren({}, parent);
    EXPECT_EQ(TNodeText::Write(nodes.Result), row.result);
    EXPECT_EQ(ConflictNames(parent), row.conflicts);
  }
}

TEST(ThreewayMerge, AKeyConflictKeepsTheThreeVersionsAndMergedKeysStayInPlace) {
  Nodes nodes = MergeState("A=1;B=2;C=3", "A=1;B=5;C=4", "A=1;B=6;C=3");
  nodes.Result = TNodeText::Parse("A=1;B=5;C=4");
  TMergeConflict parent;
  nodes.MergeRemainingChildren({"A"}, parent);
  EXPECT_EQ(TNodeText::Write(nodes.Result), "A=1;B=5;C=4");
  ASSERT_EQ(parent.ChildConflicts().size(), 1u);
  const auto* conflict = dynamic_cast<const TBasicXMLMergeConflict*>(parent.ChildConflicts()[0].get());
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->Key, "B");
  EXPECT_EQ(conflict->Base->FValue, "2");
  EXPECT_EQ(conflict->Mine->FValue, "5");
  EXPECT_EQ(conflict->Thrs->FValue, "6");
  EXPECT_EQ(conflict->Parent(), &parent);
}

TEST(ThreewayMerge, OnlyTheGivenOrRemainingKeysMerge) {
  Nodes nodes = MergeState("A=1;B=1;C=1", "A=2;B=2;C=2", "A=3;B=1;C=3");
  TMergeConflict parent;
  nodes.MergeOnlyChildren({"A", "B"}, parent);
  EXPECT_EQ(TNodeText::Write(nodes.Result), "A=2;B=2");
  EXPECT_THAT(ConflictNames(parent), ElementsAre("A"));
  nodes.MergeRemainingChildren({"A", "B"}, parent);
  EXPECT_EQ(TNodeText::Write(nodes.Result), "A=2;B=2;C=2");
  EXPECT_THAT(ConflictNames(parent), ElementsAre("A", "C"));
}

TEST(ThreewayMerge, SameXMLComparesKindValueAndKeys) {
  const struct {
    const char* name;
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"BothMissing", "-", "-", true},
      {"MissingAgainstPresent", "-", "", false},
      {"EmptyElements", "", "", true},
      {"KeyOrderDoesNotMatter", "A=1;B=2", "B=2;A=1", true},
      {"ValueDiffers", "A=1", "A=2", false},
      {"KeyMissingOnOneSide", "A=1", "A=1;B=2", false},
      {"NotComparedKeyMissingOnOneSide", "A=1", "A=1;B~=2", true},
      {"ValueAgainstElement", "A=1", "A{x=1}", false},
      {"ArrayOrderMatters", "L[1;2]", "L[2;1]", false},
      {"RepeatedKeysPairInOrder", "A=1;A=2", "A=1;A=3", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SameXML(TNodeText::Parse(row.a), TNodeText::Parse(row.b)), row.same);
    EXPECT_EQ(SameXML(TNodeText::Parse(row.b), TNodeText::Parse(row.a)), row.same);
  }
}

TEST(ThreewayMerge, AGroupOfKeysIsDecidedAsOne) {
  const std::vector<std::string> keys{"N", "D", "L"};
  const struct {
    const char* name;
    const char* mine;
    const char* thrs;
    bool mergeable;
    const char* result;
  } rows[] = {
      // Base is "N=n;D=d;L=1" in every row.
      {"MineAndTheirsAgree", "N=x;D=y;L=0", "N=x;D=y;L=0", true, ""},
      {"OnlyTheirsChanged", "N=n;D=d;L=1", "N=x;D=y;L=0", true, ""},
      {"OnlyMineChanged", "N=x;D=d;L=1", "N=n;D=d;L=1", true, ""},
      {"OneKeyChangedOnBothSides", "N=x;D=d;L=1", "N=z;D=d;L=1", true, ""},
      {"DifferentKeysChanged", "N=x;D=d;L=1", "N=n;D=y;L=1", false, "N=x;D=d;L=1"},
      {"TwoKeysChangedOnBothSides", "N=x;D=y;L=1", "N=z;D=w;L=1", false, "N=x;D=y;L=1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nodes nodes = MergeState("N=n;D=d;L=1", row.mine, row.thrs);
    TMergeConflict parent;
    TMergeIgnoredKeys ignored{"Other"};
    EXPECT_EQ(nodes.MergeProperties(ignored, keys, "Names", parent), row.mergeable);
    EXPECT_EQ(ignored, (TMergeIgnoredKeys{"Other", "N", "D", "L"}));
    EXPECT_EQ(TNodeText::Write(nodes.Result), row.result);
    if (row.mergeable) {
      EXPECT_TRUE(parent.ChildConflicts().empty());
      continue;
    }
    ASSERT_THAT(ConflictNames(parent), ElementsAre("Names"));
    const auto* conflict = dynamic_cast<const TMultiBasicXMLMergeConflict*>(parent.ChildConflicts()[0].get());
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->Keys, keys);
    EXPECT_EQ(conflict->Mine, nodes.Mine);
    EXPECT_EQ(conflict->Thrs, nodes.Thrs);
  }
}

TEST(ThreewayMerge, AGroupHandledBeforeIsLeftAloneAndAHalfHandledOneIsABrokenInvariant) {
  Nodes nodes = MergeState("N=n;D=d", "N=x;D=d", "N=n;D=y");
  TMergeConflict parent;
  TMergeIgnoredKeys all{"N", "D"};
  EXPECT_FALSE(nodes.MergeProperties(all, {"N", "D"}, "Names", parent));
  EXPECT_TRUE(parent.ChildConflicts().empty());
  EXPECT_EQ(TNodeText::Write(nodes.Result), "");
  TMergeIgnoredKeys half{"N"};
  EXPECT_THAT(AssertionReport([&] {
                nodes.MergeProperties(half, {"N", "D"}, "Names", parent);
              }),
              HasSubstr("Either the properties are handled all or none, but not half of them."));
}

TEST(ThreewayMerge, AConflictTakesItsRootFromItsParentAndItsSubtreeFromTheNewParent) {
  TMergeConflict root;
  TMergeConflict other;
  auto child = std::make_unique<TMergeConflict>(&other);
  TMergeConflict* raw = child.get();
  EXPECT_EQ(raw->Parent(), &other);
  EXPECT_EQ(raw->Root(), &other);
  auto grandchild = std::make_unique<TMergeConflict>(raw);
  TMergeConflict* rawGrandchild = grandchild.get();
  raw->AddChildConflict(std::move(grandchild));
  root.AddChildConflict(std::move(child));
  EXPECT_EQ(raw->Parent(), &root);
  EXPECT_EQ(raw->Root(), &root);
  EXPECT_EQ(rawGrandchild->Parent(), raw);
  EXPECT_EQ(rawGrandchild->Root(), &root);
  EXPECT_TRUE(other.ChildConflicts().empty());
  EXPECT_EQ(root.Root(), &root);
}

TEST(ThreewayMerge, AFakeBaseIsWrittenWithTypeDescriptionsAndCollectsIdentityKeys) {
  Nodes nodes = MergeState("-", "A=1", "A=2");
  nodes.Result = TNodeText::Parse("A=1");
  TMergeIgnoredKeys ignored;
  DiffCreateFakeBaseNode(nodes, ignored, [](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
    ASSERT_NE(ToFrom.Context(), nullptr);
    EXPECT_TRUE(ToFrom.Context()->WriteTypeInfo);
    ToFrom.Context()->IdentityKeyCallback("UID");
    node->AddChild("A")->SetValue("0");
  });
  EXPECT_EQ(TNodeText::Write(nodes.Base), "A=0");
  EXPECT_EQ(nodes.Result->FChildNodes.size(), 0u);
  EXPECT_EQ(ignored, TMergeIgnoredKeys{"UID"});
  EXPECT_EQ(nodes.SaveContext.Context(), nullptr);

  TLoadSaveContext own;
  nodes.SaveContext.SetContext(&own);
  EXPECT_THAT(AssertionReport([&] { DiffCreateFakeBaseNode(nodes, ignored, {}); }),
              HasSubstr("must not carry a context"));
}

}  // namespace
}  // namespace DudizezAzevoz
