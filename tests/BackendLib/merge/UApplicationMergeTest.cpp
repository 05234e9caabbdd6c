/*
 * Checks the merge of three whole applications, the two-way difference, the difference of two
 * stored containers and the JSON list of conflicts. Most tests save one application, load it three
 * times and pass the copies to MergeApplications, so that the versions share identifiers and a
 * conflict can come only from what the test adds. A merge leaves its conflict root on the merged
 * application if the root holds something, and drops it otherwise. The last test follows that root
 * through a store request until it is empty and gone.
 */
#include "merge/UApplicationMerge.h"

#include "UAssert.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/DesignerCore.h"
#include "merge/UThreewayMerge.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using testing::ElementsAre;
using testing::HasSubstr;

// The fixed seed makes the UIDs generated in a test the same on each run.
class ApplicationMerge : public testing::Test {
 protected:
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

// Each call builds a new tree, so the result can serve as a snapshot to compare a later save with.
TBXMLNodePtr Saved(TApplication& application) {
  const TBXMLNodePtr node = MakeBXMLNode("LumoraProjectFile");
  application.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  return node;
}

void Load(TApplication& application, const TBXMLNodePtr& node) {
  application.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
}

// The application's own section merge, and a warning so that the merged application keeps a root.
void WithNote(const Pointers<TApplication>& p, Nodes& nodes, TApplicationMergeConflict& root) {
  // The sections have to be merged here, because a callback passed to MergeApplications takes the
  // place of the default step. The note is added afterwards and has no nodes, so it changes the
  // conflict tree but not the merged document.
  TApplication::ThreewayMergeSections(p, nodes, root);
  root.AddChildConflict(std::make_unique<TMergeWarning>(&root, "note", nullptr, nullptr, nullptr));
}

TEST_F(ApplicationMerge, IdenticalVersionsMergeWithoutConflicts) {
  // One stored application read three times: the versions share every identifier.
  TApplication first(nullptr), seed(nullptr);
  // The document the versions are read from is saved from a loaded application, not from a newly
  // built one. It has thus already passed through one load when the merge result is compared with
  // it.
  Load(seed, Saved(first));
  const TBXMLNodePtr stored = Saved(seed);
  TApplication base(nullptr), mine(nullptr), thrs(nullptr);
  for (TApplication* version : {&base, &mine, &thrs}) Load(*version, stored);
  const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
  ASSERT_NE(merged, nullptr);
  // Nothing to resolve: the empty root is not kept.
  EXPECT_FALSE(merged->hasConflicts());
  // Beyond the absence of conflicts, the merged content must equal the common source; a section
  // lost by the merge would show up here.
  EXPECT_THAT(CompareDocumentTrees(Saved(*merged), stored), testing::IsEmpty());
}

TEST_F(ApplicationMerge, AConflictedVersionCannotBeMerged) {
  TApplication first(nullptr), seed(nullptr);
  Load(seed, Saved(first));
  const TBXMLNodePtr stored = Saved(seed);
  TApplication base(nullptr), mine(nullptr), thrs(nullptr);
  for (TApplication* version : {&base, &mine, &thrs}) Load(*version, stored);
  for (TApplication* version : {&base, &mine, &thrs}) {
    // The root has no children, and the version still counts as conflicted: the check asks whether
    // a root is present, not whether something is left to resolve.
    version->MergeConflict = std::make_unique<TApplicationMergeConflict>(version, nullptr, nullptr, nullptr, nullptr);
    // The name is spliced into the text of the asserted expression, as in
    // "!p.Mine->hasConflicts()", so each round proves that its own version was the one refused.
    const std::string which = version == &base ? "Base" : version == &mine ? "Mine" : "Thrs";
    const std::string report = AssertionReport([&] { MergeApplications({&base, &mine, &thrs}); });
    EXPECT_THAT(report, HasSubstr("!p." + which + "->hasConflicts()"));
    EXPECT_THAT(report, HasSubstr("Cannot merge conflicted applications."));
    // Without the reset, base would stay conflicted and its check would fire first in the rounds
    // for mine and theirs.
    version->MergeConflict.reset();
  }
}

TEST_F(ApplicationMerge, TheSectionsMergeSeesTheDocumentsAndTheRoot) {
  // Three reads of one stored application, so that the only conflict is the one the callback adds.
  TApplication first(nullptr), seed(nullptr);
  Load(seed, Saved(first));
  const TBXMLNodePtr stored = Saved(seed);
  TApplication base(nullptr), mine(nullptr), thrs(nullptr);
  for (TApplication* version : {&base, &mine, &thrs}) Load(*version, stored);
  // Collects one entry per call of the callback, which lets the test check both the document names
  // and that the call happened exactly once.
  std::vector<std::string> seen;
  const TApplicationSectionsMerge sections = [&](const Pointers<TApplication>& p, Nodes& nodes,
                                                 TApplicationMergeConflict& root) {
    EXPECT_EQ(p.Mine, &mine);
    EXPECT_EQ(nodes.CompareType(), cpMerge);
    // Inside the lambda an ASSERT leaves just the lambda. The test itself goes on and then fails
    // at the check of seen.
    ASSERT_NE(nodes.LoadXml, nullptr);
    EXPECT_EQ(nodes.LoadXml->Mode(), lseLoadXML);
    seen.push_back(nodes.Mine->FName + "/" + nodes.Result->FName);
    root.AddChildConflict(std::make_unique<TMergeWarning>(&root, "note", nullptr, nullptr, nullptr));
    // The callback merges no section by itself, so the generic merge has to handle the whole
    // document. The empty first argument excludes no key.
    nodes.MergeRemainingChildren({}, root);
  };
  const std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs}, sections);
  EXPECT_THAT(seen, ElementsAre("LumoraProjectFile/LumoraProjectFile"));
  // A root with something in it stays on the merged application, over the three version documents.
  ASSERT_TRUE(merged->hasConflicts());
  TApplicationMergeConflict& root = *merged->MergeConflict;
  ASSERT_EQ(root.ChildConflicts.size(), 1u);
  EXPECT_EQ(root.ChildConflicts[0]->FMessage, "note");
  // The root is linked to the application that MergeApplications returns, not to one of the three
  // inputs.
  EXPECT_EQ(root.FMergedApplication, merged.get());
  EXPECT_EQ(root.AllConflicts, &root);
  ASSERT_NE(root.MineRoot, nullptr);
  EXPECT_EQ(root.MineRoot->FName, "LumoraProjectFile");
  // A missing version is refused by an assertion that names the pointer.
  EXPECT_THAT(AssertionReport([&] { MergeApplications({&base, nullptr, &thrs}); }), HasSubstr("p.Mine"));
}

TEST_F(ApplicationMerge, AnApplicationDiffersInNothingFromItself) {
  TApplication app(nullptr);
  // The same object stands on both sides, so a reported difference could come only from the
  // comparison itself.
  const std::unique_ptr<TApplicationMergeConflict> root = DiffApplications(app, app, cpDiff);
  EXPECT_TRUE(root->ChildConflicts.empty());
  // A difference has two sides, and the second one fills the places of both mine and theirs with
  // one and the same node.
  EXPECT_EQ(root->MineNode, root->ThrsNode);
  // The merge mode needs three versions, so the two-way function refuses it.
  EXPECT_THAT(AssertionReport([&] { DiffApplications(app, app, cpMerge); }), HasSubstr("CompareType != cpMerge"));
}

// Lets fill build the content below the root element, then returns the written container as bytes,
// the form in which InternalDifference takes its two inputs.
std::string Container(const std::function<void(const TBXMLNodePtr&)>& fill) {
  TBXMLDocument document;
  fill(document.DocumentElementByName("LumoraProjectFile"));
  TStringStream stream;
  WriteBXMLContainer(document, stream, "BPLN", "");
  return stream.TakeData();
}

TEST_F(ApplicationMerge, TheInternalDifferenceListsTheFirstDifferenceOfEachNode) {
  // Builds root{A, E{B}} with the two values. With extra set, E also gets a child C, so that the
  // number of E's children differs from the older document.
  const auto document = [](const char* a, const char* b, bool extra) {
    return Container([&](const TBXMLNodePtr& root) {
      root->AddChild("A")->SetValue(a);
      const TBXMLNodePtr e = root->AddChild("E");
      e->AddChild("B")->SetValue(b);
      if (extra) e->AddChild("C")->SetValue("c");
    });
  };
  // The older document is the same for each row: A is "1" and B is "2". In the last row B differs
  // too (2 against 3), but E already differs in its number of children; the text then says "size"
  // for E and does not go down to B.
  const struct {
    const char* name;
    std::string newer;
    std::string text;
  } rows[] = {
      {"Identical", document("1", "2", false), ""},
      {"OneValue", document("1", "3", false), "<root>.LumoraProjectFile.E.B: 2 != 3"},
      {"TwoValues", document("0", "3", false), "<root>.LumoraProjectFile.A: 1 != 0\n<root>.LumoraProjectFile.E.B: 2 != 3"},
      {"ACountOfChildren", document("1", "3", true), "<root>.LumoraProjectFile.E: size"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TApplicationMergeConflict root;
    InternalDifference(root, document("1", "2", false), row.newer);
    // Equal documents add no child at all, rather than one with an empty text.
    if (row.text.empty()) {
      EXPECT_TRUE(root.ChildConflicts.empty());
      continue;
    }
    // The differences of one comparison are gathered in one conflict, a line for each, so there is
    // a single child even in the row with two changed values.
    ASSERT_EQ(root.ChildConflicts.size(), 1u);
    const auto* difference = dynamic_cast<const TTextBasedDifference*>(root.ChildConflicts[0].get());
    ASSERT_NE(difference, nullptr);
    EXPECT_EQ(difference->Kind, "internaldiff");
    EXPECT_EQ(difference->BaseText, row.text);
    EXPECT_EQ(difference->MineText, "");
  }
  // Input that is not a container ends in an exception, not in an empty list of differences.
  TApplicationMergeConflict root;
  EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { InternalDifference(root, "nonsense", "nonsense"); }),
              HasSubstr("Invalid format tag"));
}


TEST_F(ApplicationMerge, TheConflictListOfAMergedApplication) {
  TApplication first(nullptr), seed(nullptr);
  Load(seed, Saved(first));
  const TBXMLNodePtr stored = Saved(seed);
  TApplication base(nullptr), mine(nullptr), thrs(nullptr);
  for (TApplication* version : {&base, &mine, &thrs}) Load(*version, stored);
  const std::unique_ptr<TApplication> application = MergeApplications({&base, &mine, &thrs}, WithNote);
  TApplicationMergeConflict& conflicts = *application->MergeConflict;
  const std::string list = ConflictListJSON(&conflicts);
  // The root's own entry comes with the zero UID as its parent, which marks it as the top of the
  // list.
  EXPECT_THAT(list, HasSubstr("\"parentid\":\"" + TUID().ToString() + "\",\"type\":\"mergeconflict\",\"subtype\":"
                              "\"MergeProject\",\"name\":\"Application\""));
  EXPECT_THAT(list, HasSubstr("\"name\":\"note\""));
  // A missing root gives an empty array, so callers can list an application without conflicts
  // without testing for null.
  EXPECT_EQ(ConflictListJSON(nullptr), "[]");
}


TEST_F(ApplicationMerge, TakingBaseForTheWholeApplicationEmptiesTheTree) {
  TApplication first(nullptr), seed(nullptr);
  Load(seed, Saved(first));
  const TBXMLNodePtr stored = Saved(seed);
  // The store answers sessions with developer rights only.
  const std::unique_ptr<TCore> designer = lu_test::DesignerCore();
  TApplication base(designer.get()), mine(designer.get()), thrs(designer.get());
  for (TApplication* version : {&base, &mine, &thrs}) Load(*version, stored);
  const std::unique_ptr<TApplication> application = MergeApplications({&base, &mine, &thrs}, WithNote);
  TApplicationMergeConflict& conflicts = *application->MergeConflict;
  // The "Application" entry names the root itself.
  TSmallGroupedListItem entry;
  entry.Item.UID = conflicts.FUID;
  const TBXMLNodePtr node = MakeBXMLNode("item");
  // Writes the item in the front end's JSON form, so that the request below carries what a client
  // would send.
  entry.tofromXML(TLoadSave(lseSaveFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  // The whole application's XML carries the mark that keeps the live conflict tree on a reload.
  EXPECT_EQ(conflicts.GetParentXml()->FindChild("SkipConflicts")->FValue, "1");
  TRequestUpdateSet updates;
  // The single item is wrapped in brackets because the store expects an array. The task names the
  // root, so base is taken for the application as a whole.
  EXPECT_EQ(application->HandleStoreRequest(
                {{"storeid", "conflictslist"}, {"task", "ResolveBase"}, {"items", "[" + node->WriteJSONText() + "]"}},
                updates),
            "");
  // The emptied root is dropped: the application has no conflicts any more.
  EXPECT_FALSE(application->hasConflicts());
  EXPECT_TRUE(updates.Contains(ruSettings));
  // Base was read from stored, so after base has been taken the saved application must equal that
  // document again.
  EXPECT_THAT(CompareDocumentTrees(Saved(*application), stored), testing::IsEmpty());
}

}  // namespace
}  // namespace DudizezAzevoz
