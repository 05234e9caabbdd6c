/*
 * Checks how keyed lists are merged three ways, from their order down to single items. Lists are
 * written as strings of letters, turned into node trees by helpers, merged through MergeUIDArray
 * or ordered through OrderMergedList, and read back as letters to compare. Expected results come
 * from tables of cases and, for random edits, from a separate diff3 written here. The later tests
 * turn to options, duplicates, pair and reference keys, labels and the outcome when no callback is
 * given. A root conflict collects what a merge reports, so tests that share one root look at its
 * last child or at the growth in count.
 */
#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;

// Items are letters; "A" is TUID(0x100 + 'A', 7), so that UID order is letter order.
TUID Id(char letter) { return TUID(0x100u + static_cast<unsigned char>(letter), 7); }

// Undoes Id: 'A' is 0x41, Id makes 0x141 of it, and taking off 0x100 gives 0x41 again. Only p1 is
// read, so the result means something only for identifiers made by Id.
char LetterOf(const TUID& uid) { return static_cast<char>(uid.p1 - 0x100u); }

std::string Letters(const std::vector<TUID>& list) {
  std::string text;
  for (const TUID& uid : list) text += LetterOf(uid);
  return text;
}

// A list in the stored form: one item per letter with its "UID" and a value "V".
TBXMLNodePtr List(const std::string& letters, const std::string& values = {}) {
  TBXMLNodePtr list = MakeBXMLNode("List");
  // Set by hand, so that an empty string of letters gives an array node as well.
  list->FType = lutArray;
  for (size_t i = 0; i < letters.size(); ++i) {
    TBXMLNodePtr item = list->AddChild("");
    item->AddChild("UID")->SetValue(Id(letters[i]).ToString());
    // A values string shorter than the letters leaves the rest at "v": List("AX", "vw") gives A
    // the value "v" and X the value "w". Lists built without values therefore agree in content and
    // differ only in which items they hold and where.
    item->AddChild("V")->SetValue(i < values.size() ? std::string(1, values[i]) : "v");
  }
  return list;
}

TBXMLNodePtr EmptyResult() {
  TBXMLNodePtr result = MakeBXMLNode("List");
  result->FType = lutArray;
  return result;
}

// The merged list as letters; items marked deleted are left out, as before loading.
std::string Merged(const TBXMLNodePtr& result) {
  // An item without a "UID" child shows as '_' instead of being skipped, so its place in the
  // result can still be checked.
  std::string text;
  for (const TBXMLNodePtr& item : result->FChildNodes) {
    if (item->FType == lutDeleted) continue;
    const TBXMLNodePtr uid = item->FindChild("UID");
    text += uid ? LetterOf(TUID::FromString(uid->FValue)) : '_';
  }
  return text;
}

// Gives the same name for each side and does not throw. Tests that depend on the side asked, or on
// a name that fails, bring their own callback.
const TMergeItemNameCallback LetterNames = [](TMergeResolveOption, const TUID& uid) {
  return std::string(1, LetterOf(uid));
};

// Conflicts draw identifiers: a fixed seed before the fixture's root is made, whatever ran before.
struct TSeeded {
  TSeeded() { SetUUIDSeed(FixedUUIDSeed()); }
};

// TSeeded is a base class because bases are constructed before members. Seeding in the
// constructor's body would come after Root had been built.
class MergeLists : public testing::Test, private TSeeded {
 protected:
  // Merges the lists without a callback for items that need attention.
  std::string MergeOrder(const std::string& base, const std::string& mine, const std::string& thrs,
                         UIdMergeResolution resolution = uidmrIgnoreOrder) {
    // The empty callback leaves each item to the merge's own rules. Root lives as long as the test
    // and is passed to each call, so callers should judge a single call by the returned letters
    // and not by what Root holds.
    Nodes nodes(cpMerge, nullptr, nullptr, List(base), List(mine), List(thrs), EmptyResult());
    nodes.MergeUIDArray(TMergeItemCallback(), "UID", resolution, Root, {}, LetterNames);
    return Merged(nodes.Result);
  }

  TApplicationMergeConflict Root;
};

// Each entry holds the UID of the item before it and its position. For "BAC", B gets an empty
// predecessor and 0, A gets B and 1, C gets A and 2. A letter given twice would overwrite its
// first entry.
TMergeListTable Table(const std::string& letters) {
  TMergeListTable table;
  for (size_t i = 0; i < letters.size(); ++i)
    table[Id(letters[i])] = {nullptr, TUID(), i ? Id(letters[i - 1]) : TUID(), static_cast<int32_t>(i)};
  return table;
}

// Each row is checked three times: OrderMergedList under both resolutions, then the whole merge.
// The order has to be the same each time, deletions aside; the resolution only decides whether a
// warning is recorded.
TEST_F(MergeLists, TheMergedOrderKeepsBothSidesChanges) {
  // The rotation row can be followed pair by pair. Mine "BCA" moves A behind B and C, theirs "CAB"
  // moves C before A and B. Together that asks for B before A, C before A and C before B, which
  // "CBA" satisfies.
  const struct {
    const char* name;
    const char* base;
    const char* mine;
    const char* thrs;
    const char* merged;
    // In the cycle row mine puts B before A, theirs puts C before B, and both keep A before C. No
    // order satisfies all three, so mine's "BAC" stands and the warning names the three items.
    const char* warning;  // with uidmrConflictOnOrder; empty for none
  } rows[] = {
      {"MineSwapped", "ABC", "BAC", "ABC", "BAC", ""},
      {"ContradictingSwapsAreACycleInMinesOrder", "ABC", "BAC", "ACB", "BAC",
       "Order could not be determined for B, C, A"},
      {"RotationsWithoutACycle", "ABC", "BCA", "CAB", "CBA", ""},
      {"MineMovedToTheFrontTheirsSwappedTheEnd", "ABCD", "DABC", "ABDC", "DABC", ""},
      {"InsertionsAtOnePlaceMinesFirst", "AB", "AXB", "AYB", "AXYB", ""},
      {"TheirsInsertedAtTheFront", "AB", "AB", "YAB", "YAB", ""},
      {"DeletedByMineUnchangedByTheirs", "ABC", "AC", "ABC", "AC", ""},
      {"NoCommonItems", "", "PQ", "TU", "PQTU", ""},
      {"InsertedByBothIsPlacedByTheirs", "AB", "XAB", "ABX", "ABX", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The union of both sides, without base: an item that both sides deleted would not be placed
    // at all, while one deleted by a single side still is.
    std::set<TUID> visit;
    for (const char* side : {row.mine, row.thrs})
      for (const char* c = side; *c; ++c) visit.insert(Id(*c));
    for (UIdMergeResolution resolution : {uidmrIgnoreOrder, uidmrConflictOnOrder}) {
      // A new root for each resolution, so that the warnings counted below come from this call
      // alone.
      TApplicationMergeConflict root;
      const std::vector<TUID> order = OrderMergedList(visit, Table(row.base), Table(row.mine), Table(row.thrs), root,
                                                      resolution, LetterNames);
      // Items deleted on one side are placed, then dropped by the item merge.
      const bool deletion = std::string(row.name) == "DeletedByMineUnchangedByTheirs";
      EXPECT_EQ(Letters(order), deletion ? "ABC" : row.merged);
      std::vector<std::string> warnings;
      for (const auto& child : root.ChildConflicts) warnings.push_back(child->FMessage);
      if (resolution == uidmrConflictOnOrder && *row.warning)
        EXPECT_THAT(warnings, ElementsAre(row.warning));
      else
        EXPECT_TRUE(warnings.empty());
    }
    // The item merge runs here too, so in the deletion row B is gone and the result is "AC".
    EXPECT_EQ(MergeOrder(row.base, row.mine, row.thrs), row.merged);
  }
}

// Every item of a cycle is in mine, so the warning asks mine for its name, and a failing name ends the merge.
TEST_F(MergeLists, ANameThatFailsForAnItemOfACycleEndsTheMerge) {
  const TMergeItemNameCallback names = [](TMergeResolveOption, const TUID& uid) {
    if (LetterOf(uid) == 'C') throw std::runtime_error("x");
    return std::string(1, LetterOf(uid));
  };
  // These are the lists of the cycle row above. The resolution matters: under uidmrIgnoreOrder
  // they merge without a warning.
  Nodes nodes(cpMerge, nullptr, nullptr, List("ABC"), List("BAC"), List("ACB"), EmptyResult());
  EXPECT_EQ(ErrorText([&] { nodes.MergeUIDArray(TMergeItemCallback(), "UID", uidmrConflictOnOrder, Root, {}, names); }),
            "x");
}

TEST_F(MergeLists, ComponentsComeInTopologicalOrder) {
  // D has no outgoing edge and no entry in the edge map, so a missing key has to count as no
  // edges.
  const std::set<TUID> nodes{Id('A'), Id('B'), Id('C'), Id('D')};
  // A -> B <-> C -> D
  const std::map<TUID, std::set<TUID>> edges{
      {Id('A'), {Id('B')}}, {Id('B'), {Id('C')}}, {Id('C'), {Id('B'), Id('D')}}};
  std::vector<std::string> components;
  for (const auto& component : SCCTarjan(nodes, edges)) components.push_back(Letters(component));
  // Tarjan's algorithm completes D first, then the cycle, then A, so the expected order is the
  // reverse of that. Inside the cycle C stands before B because B was reached first and therefore
  // leaves the stack last.
  EXPECT_THAT(components, ElementsAre("A", "CB", "D"));
}

// ---- An independent three-way merge of sequences: the classic diff3 over longest common
// subsequences, which keeps the stable runs and takes the one side that changed each unstable run.

std::vector<std::pair<size_t, size_t>> LongestCommon(const std::string& a, const std::string& b) {
  // length[i][j] is the length of the longest common subsequence of a from i on and b from j on.
  // The additional row and column of zeros stand for the empty rests, and filling from the end
  // lets the walk below go forwards.
  std::vector<std::vector<size_t>> length(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      length[i][j] = a[i] == b[j] ? length[i + 1][j + 1] + 1 : std::max(length[i + 1][j], length[i][j + 1]);
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    // On a tie the letter of a is skipped. For "ABC" and "ACB" the walk pairs A, finds B against C
    // with 1 either way, skips B and pairs C, giving (0,0) and (2,1).
    if (a[i] == b[j]) {
      pairs.emplace_back(i++, j++);
    } else if (length[i + 1][j] >= length[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

// Nothing when the sides change the same run differently.
std::optional<std::string> Diff3(const std::string& base, const std::string& mine, const std::string& thrs) {
  // For each base letter its position in that side, or nothing when the letter is not part of the
  // common subsequence, which is also the case for some moved letters.
  std::vector<std::optional<size_t>> inMine(base.size()), inThrs(base.size());
  for (const auto& [b, m] : LongestCommon(base, mine)) inMine[b] = m;
  for (const auto& [b, t] : LongestCommon(base, thrs)) inThrs[b] = t;
  std::string merged;
  size_t b0 = 0, m0 = 0, t0 = 0;
  // Settles the run between the last stable letter and the given ends. An unchanged side yields to
  // the other, and equal changes are taken once. "AB" with "AXB" and "AYB" has the run "" against
  // "X" and "Y" and fails, whereas the list merge accepts it as "AXYB".
  const auto chunk = [&](size_t b1, size_t m1, size_t t1) -> bool {
    const std::string b = base.substr(b0, b1 - b0), m = mine.substr(m0, m1 - m0), t = thrs.substr(t0, t1 - t0);
    if (m == b)
      merged += t;
    else if (t == b || m == t)
      merged += m;
    else
      return false;
    return true;
  };
  // Base "ABC", mine "BAC", theirs unchanged: A is not paired in mine, so it stays in the open
  // run. At B the run is "A" against "" and "A", so mine's deletion is taken and B added. At C the
  // run is "" against "A" and "", which adds A, then C: "BAC".
  for (size_t b = 0; b < base.size(); ++b) {
    if (!inMine[b] || !inThrs[b]) continue;
    if (!chunk(b, *inMine[b], *inThrs[b])) return std::nullopt;
    merged += base[b];
    // The next run starts just behind the stable letter in all three sequences. Letters skipped
    // above leave these starts alone and so remain in the run.
    b0 = b + 1;
    m0 = *inMine[b] + 1;
    t0 = *inThrs[b] + 1;
  }
  // The rest behind the last stable letter, or the whole of the sequences when there is none.
  if (!chunk(base.size(), mine.size(), thrs.size())) return std::nullopt;
  return merged;
}

// One random edit of the letters within [from, to): an insertion of a new letter, a deletion, or a move.
std::string Edit(std::string list, size_t from, size_t to, char& fresh, std::mt19937& random) {
  // Draws from [low, high), while the distribution includes its upper bound, hence the minus one.
  // low must be less than high.
  const auto pick = [&](size_t low, size_t high) {
    return std::uniform_int_distribution<size_t>(low, high - 1)(random);
  };
  switch (pick(0, 3)) {
    case 0:
      // to + 1 lets the new letter go behind the last one of the range too. fresh is shared by the
      // caller's edits of both sides, so no letter is inserted twice.
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(pick(from, to + 1)), fresh++);
      break;
    case 1:
      list.erase(pick(from, to), 1);
      break;
    default: {
      const size_t at = pick(from, to);
      const char moved = list[at];
      list.erase(at, 1);
      // After the erase the range holds one letter less, so pick(from, to) covers each gap in it,
      // including its end. Drawing the old position puts the letter back and leaves the list
      // unchanged.
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(pick(from, to)), moved);
    }
  }
  return list;
}

TEST_F(MergeLists, TheMergedOrderAgreesWithAThreeWayMergeOfTheSequences) {
  // A fixed seed repeats the same cases on each run, although another standard library's
  // uniform_int_distribution may draw different ones.
  std::mt19937 random(20261229);
  int32_t compared = 0;
  for (int32_t run = 0; run < 300; ++run) {
    SCOPED_TRACE(run);
    const std::string base = "ABCDEFGHIJKLMNOPQRST";
    char fresh = 'a';
    // Mine edits the front, theirs the back; the middle stays, so the edits never touch one run.
    std::string mine = base, thrs = base;
    const int32_t edits = 1 + run % 3;
    for (int32_t i = 0; i < edits; ++i) mine = Edit(mine, 0, 7, fresh, random);
    for (int32_t i = 0; i < edits; ++i) thrs = Edit(thrs, thrs.size() - 7, thrs.size(), fresh, random);
    const std::optional<std::string> expected = Diff3(base, mine, thrs);
    if (!expected) continue;
    ++compared;
    EXPECT_EQ(MergeOrder(base, mine, thrs), *expected) << base << " / " << mine << " / " << thrs;
  }
  // Runs that Diff3 cannot settle are skipped, so this keeps the test from passing with hardly
  // anything compared.
  EXPECT_GT(compared, 250);
}

// ---- The options of the list merge

struct TCall {
  char Item;
  MergeResult Result;
  std::string Label;
};

TEST_F(MergeLists, TheOptionBits) {
  // The first rows share a case: B is missing on one side and unchanged on the other. Without the
  // option it is dropped, giving "AC"; with uvmoKeepOnDelete it stays and is recorded, whichever
  // side deleted it.
  const struct {
    const char* name;
    TUIDVectorMergeOptions options;
    TMergeCompareType mode;
    const char* base;
    const char* mine;
    const char* thrs;
    // In the difference rows mine and theirs are the same list, compared with base. C goes to a
    // callback that only notes its letter, so its result item has no UID and reads '_'. With
    // uvmoDiffOnlyList no items are produced.
    const char* merged;
    const char* calls;  // the items handed to the callback
    bool kept;          // B recorded as kept on delete
    bool listed;        // a "uidarray" difference was added
  } rows[] = {
      {"None", {}, cpMerge, "ABC", "AC", "ABC", "AC", "", false, false},
      {"KeepOnDelete", {uvmoKeepOnDelete}, cpMerge, "ABC", "AC", "ABC", "ABC", "", true, false},
      {"KeepOnDeleteInTheirs", {uvmoKeepOnDelete}, cpMerge, "ABC", "ABC", "AC", "ABC", "", true, false},
      {"DoNotAutoMerge", {uvmoDoNotAutoMerge}, cpMerge, "AB", "AB", "AB", "AB", "AB", false, false},
      {"DifferenceListsTheChange", {}, cpDiff, "AB", "ABC", "ABC", "AB_", "C", false, true},
      {"DiffSkipList", {uvmoDiffSkipList}, cpDiff, "AB", "ABC", "ABC", "AB_", "C", false, false},
      {"DiffOnlyList", {uvmoDiffOnlyList}, cpDiff, "AB", "ABC", "ABC", "", "", false, true},
      {"UnchangedDifferenceIsNotListed", {}, cpDiff, "AB", "AB", "AB", "AB", "", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TApplicationMergeConflict root;
    Nodes nodes(row.mode, nullptr, nullptr, List(row.base), List(row.mine), List(row.thrs), EmptyResult());
    std::string calls;
    nodes.MergeUIDArray([&](Nodes&, const TUID& uid, MergeResult) { calls += LetterOf(uid); }, "UID",
                        uidmrIgnoreOrder, root, row.options, LetterNames);
    EXPECT_EQ(Merged(nodes.Result), row.merged);
    EXPECT_EQ(calls, row.calls);
    EXPECT_EQ(root.KeptOnDelete.contains(Id('B')), row.kept);
    bool listed = false;
    for (const auto& child : root.ChildConflicts)
      if (const auto* difference = dynamic_cast<const TTextBasedDifference*>(child.get()))
        listed = listed || difference->Kind == "uidarray";
    EXPECT_EQ(listed, row.listed);
  }
}

TEST_F(MergeLists, DuplicatesPairsAndReferencesAsKeys) {
  TApplicationMergeConflict root;
  const TBXMLNodePtr twice = List("AB");
  // Mine now reads A, B, A, with different content in the second A.
  twice->AddChild("")->AddChild("UID")->SetValue(Id('A').ToString());
  twice->FChildNodes.back()->AddChild("V")->SetValue("later");
  Nodes refused(cpMerge, nullptr, nullptr, List("AB"), twice, List("AB"), EmptyResult());
  EXPECT_THAT(AssertionReport([&] {
                refused.MergeUIDArray(TMergeItemCallback(), "UID", uidmrIgnoreOrder, root, {}, LetterNames);
              }),
              HasSubstr("(uvmoIgnoreDuplicates & options) || !result.count(id)"));
  Nodes allowed(cpMerge, nullptr, nullptr, List("AB"), twice, List("AB"), EmptyResult());
  allowed.MergeUIDArray(TMergeItemCallback(), "UID", uidmrIgnoreOrder, root, {uvmoIgnoreDuplicates}, LetterNames);
  // The last occurrence counts for both place and content: A, B, A becomes B, A, which differs
  // from the unchanged "AB" of theirs and so wins.
  EXPECT_EQ(Merged(allowed.Result), "BA");
  EXPECT_EQ(allowed.Result->FChildNodes[1]->FindChild("V")->FValue, "later");
  // A difference visits the items where they first occur, the later duplicate's content standing in.
  const TBXMLNodePtr baseTwice = List("AB");
  baseTwice->AddChild("")->AddChild("UID")->SetValue(Id('A').ToString());
  // Base reads A, B, A, and A is still visited before B. uvmoDoNotAutoMerge is what brings the
  // unchanged B to the callback as well.
  Nodes visited(cpDiff, nullptr, nullptr, baseTwice, List("BC"), List("BC"), EmptyResult());
  std::string calls;
  visited.MergeUIDArray([&](Nodes&, const TUID& uid, MergeResult) { calls += LetterOf(uid); }, "UID",
                        uidmrIgnoreOrder, root, {uvmoIgnoreDuplicates, uvmoDoNotAutoMerge, uvmoDiffSkipList},
                        LetterNames);
  EXPECT_EQ(calls, "ABC");

  // Pairs carry the key under "First"; a pair without one gets it added, empty, and fails.
  const auto pairs = [](const std::string& letters, const std::string& second) {
    TBXMLNodePtr list = MakeBXMLNode("Pairs");
    list->FType = lutArray;
    for (char letter : letters) {
      TBXMLNodePtr pair = list->AddChild("");
      pair->AddChild("First")->AddChild("FUID")->SetValue(Id(letter).ToString());
      pair->AddChild("Second")->SetValue(second);
    }
    return list;
  };
  Nodes diff(cpDiff, nullptr, nullptr, pairs("A", "x"), pairs("AB", "y"), pairs("AB", "y"), EmptyResult());
  diff.MergeUIDArray(TMergeItemCallback(), "FUID", uidmrConflictOnOrder, root, {uvmoIsPairArray, uvmoDiffOnlyList},
                     LetterNames);
  // root is shared with the merges above, so only its last child belongs to this one. Each text
  // has one line per pair: the label, a colon and the value of "Second".
  const auto* listed = dynamic_cast<const TTextBasedDifference*>(root.ChildConflicts.back().get());
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->BaseText, ItemReferenceLabel(Id('A'), "A") + ": x\n");
  EXPECT_EQ(listed->MineText, ItemReferenceLabel(Id('A'), "A") + ": y\n" + ItemReferenceLabel(Id('B'), "B") + ": y\n");
  const TBXMLNodePtr broken = pairs("A", "x");
  // This list is changed by the merge itself, which is why the check after the failure looks at
  // the input.
  broken->AddChild("")->AddChild("Second");
  Nodes bad(cpMerge, nullptr, nullptr, pairs("A", "x"), broken, pairs("A", "x"), EmptyResult());
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              bad.MergeUIDArray(TMergeItemCallback(), "FUID", uidmrIgnoreOrder, root, {uvmoIsPairArray});
            }),
            "Invalid UID.");
  EXPECT_NE(broken->FChildNodes.back()->FindChild("First"), nullptr);

  // References as keys: the UID is the reference's "UID" child.
  const auto refs = [](const std::string& letters) {
    TBXMLNodePtr list = MakeBXMLNode("Refs");
    list->FType = lutArray;
    for (char letter : letters) {
      TBXMLNodePtr key = list->AddChild("")->AddChild("Ref", lutKeyValueList, mtBaseRef);
      key->AddChild("Name")->SetValue(std::string(1, letter));
      key->AddChild("UID")->SetValue(Id(letter).ToString());
    }
    return list;
  };
  Nodes byRef(cpMerge, nullptr, nullptr, refs("AB"), refs("BA"), refs("AB"), EmptyResult());
  byRef.MergeUIDArray(TMergeItemCallback(), "Ref", uidmrIgnoreOrder, root, {uvmoIsBaseRefArray});
  ASSERT_EQ(byRef.Result->FChildNodes.size(), 2u);
  // Mine's swap wins, so B comes first, and its "Name" shows that the reference was taken over
  // with more than its UID.
  EXPECT_EQ(byRef.Result->FChildNodes[0]->FindChild("Ref")->FindChild("Name")->FValue, "B");
}

TEST_F(MergeLists, LabelsAndTheRuleWithoutCallback) {
  TApplicationMergeConflict root;
  // Mine lacks X, theirs names it; nobody names Y.
  const TMergeItemNameCallback names = [](TMergeResolveOption which, const TUID& uid) -> std::string {
    if (uid == Id('X') && which == mroTheirs) return "theirs X";
    throw std::runtime_error("no such item");
  };
  std::vector<std::string> labels;
  // X is deleted by mine but changed from "v" to "w" by theirs, and Y is new in mine.
  Nodes nodes(cpMerge, nullptr, nullptr, List("AX"), List("AY"), List("AX", "vw"), EmptyResult());
  nodes.MergeUIDArray(
      [&](Nodes& item, const TUID&, MergeResult, const std::string& label) {
        labels.push_back(label);
        // For an item that mine lacks, such as X, the content is taken from theirs.
        CopyNode(item.Mine ? item.Mine : item.Thrs, item.Result, true);
      },
      "UID", uidmrIgnoreOrder, root, {uvmoDoNotAutoMerge}, names);
  // After the common A, mine's new Y comes before theirs' X.
  EXPECT_THAT(labels, ElementsAre(ItemReferenceLabel(Id('A'), "?"), ItemReferenceLabel(Id('Y'), "?"),
                                  ItemReferenceLabel(Id('X'), "theirs X")));

  Nodes same(cpMerge, nullptr, nullptr, List(""), List("N"), List("N"), EmptyResult());
  same.MergeUIDArray(TMergeItemCallback(), "UID", uidmrIgnoreOrder, root, {});
  EXPECT_EQ(Merged(same.Result), "N");
  // Both sides insert N, which passes above when the contents are equal and fails here because "a"
  // and "b" differ and no callback can choose.
  Nodes different(cpMerge, nullptr, nullptr, List(""), List("N", "a"), List("N", "b"), EmptyResult());
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              different.MergeUIDArray(TMergeItemCallback(), "UID", uidmrIgnoreOrder, root, {});
            }),
            "Error while merging.");
  // Now base holds N too and all three values differ. Without a callback this ends in an assertion
  // and not in the exception of the case before.
  Nodes modified(cpMerge, nullptr, nullptr, List("N", "a"), List("N", "b"), List("N", "c"), EmptyResult());
  EXPECT_THAT(AssertionReport([&] {
                modified.MergeUIDArray(TMergeItemCallback(), "UID", uidmrIgnoreOrder, root, {});
              }),
              HasSubstr("nodes.CompareType() != cpMerge"));
  // The merges above used the same root, so only the growth is checked. uvmoDiffSkipList keeps the
  // entry for the list out, leaving the one for the changed item.
  const size_t before = root.ChildConflicts.size();
  Nodes changed(cpDiff, nullptr, nullptr, List("N", "a"), List("N", "b"), List("N", "b"), EmptyResult());
  changed.MergeUIDArray(TMergeItemCallback(), "UID", uidmrIgnoreOrder, root, {uvmoDiffSkipList});
  ASSERT_EQ(root.ChildConflicts.size(), before + 1);
  EXPECT_EQ(root.ChildConflicts.back()->FMessage, "Added");
}

TEST_F(MergeLists, ADifferenceOfOrderAloneIsListedButIgnoredUnlessOrderCounts) {
  const struct {
    const char* name;
    UIdMergeResolution resolution;
    bool textsDiffer, ignore;
  } rows[] = {{"IgnoreOrder", uidmrIgnoreOrder, false, true}, {"OrderCounts", uidmrConflictOnOrder, true, false}};
  // Both rows compare "AB" with "BA". When order is ignored the two texts come out equal and the
  // entry is marked Ignore; when order counts they differ and it is not. The entry is added in
  // both cases.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TApplicationMergeConflict root;
    Nodes nodes(cpDiff, nullptr, nullptr, List("AB"), List("BA"), List("BA"), EmptyResult());
    nodes.MergeUIDArray(TMergeItemCallback(), "UID", row.resolution, root, {uvmoDiffOnlyList}, LetterNames);
    ASSERT_EQ(root.ChildConflicts.size(), 1u);
    const auto* difference = dynamic_cast<const TTextBasedDifference*>(root.ChildConflicts[0].get());
    ASSERT_NE(difference, nullptr);
    EXPECT_EQ(difference->TextsDiffer(), row.textsDiffer);
    EXPECT_EQ(difference->Ignore, row.ignore);
    EXPECT_EQ(ErrorText<lu::exception>([&] { root.ChildConflicts[0]->Resolve(mroMine); }), "TODO");
  }
}

}  // namespace
}  // namespace DudizezAzevoz
