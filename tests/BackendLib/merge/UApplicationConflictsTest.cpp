// The merged application's pending conflicts: kept after a merge, stored in the application file, and
// resolved through the designer's "conflictslist" store.

#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/DesignerCore.h"
#include "fixtures/merge/ConflictNodes.h"
#include "merge/UApplicationMerge.h"
#include "merge/UThreewayMerge.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;

// Writes the application in save mode into a node made for this call. Callers can damage or edit
// the returned tree without touching the application or an earlier save, which the tests on
// damaged and removed conflict sections rely on.
TBXMLNodePtr Saved(TApplication& application) {
  const TBXMLNodePtr node = MakeBXMLNode("LumoraProjectFile");
  application.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  return node;
}

// Reads through the same tofromXML call that Saved writes with; the mode in TLoadSave alone
// decides the direction. Stored conflicts that cannot be read surface here as an lu::exception.
void Load(TApplication& application, const TBXMLNodePtr& node) {
  application.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
}

// Three versions of one application whose display setting "NullValueDisplayString" reads "base", "mine" and "thrs": the
// merge cannot decide it.
class ApplicationConflicts : public testing::Test {
 protected:
  // The three versions are read from one stored document, so they share identifiers and start out
  // equal. The differing texts are set after loading, because a load would replace them with the
  // stored value. As neither side equals base and the two sides differ, the merge has to leave a
  // conflict.
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    TApplication first(nullptr), seed(nullptr);
    Load(seed, Saved(first));
    const TBXMLNodePtr stored = Saved(seed);
    for (TApplication* version : {&base, &mine, &thrs}) Load(*version, stored);
    base.DisplaySettings.NullValueDisplayString = "base";
    mine.DisplaySettings.NullValueDisplayString = "mine";
    thrs.DisplaySettings.NullValueDisplayString = "thrs";
  }

  // EXPECT_TRUE is used because the ASSERT macros need a function that returns void. If a merge
  // left no root, the calling test would go on after the failure message and dereference a null
  // MergeConflict.
  std::unique_ptr<TApplication> Merged() {
    std::unique_ptr<TApplication> merged = MergeApplications({&base, &mine, &thrs});
    EXPECT_TRUE(merged->hasConflicts());
    return merged;
  }

  // The application must have a conflict root. The pointers belong to its tree, and resolving
  // removes conflicts from that tree, so tests copy the FUIDs they need before they send a task.
  static std::vector<TMergeConflict*> Leaves(TApplication& application) {
    return application.MergeConflict->LeafConflicts();
  }

  // Packs the UIDs into the request's JSON items and goes through the application's dispatch by
  // storeid rather than calling the conflict root directly. The effects of a task show in the
  // application and in updates.
  static std::string Store(TApplication& application, const std::string& task, const std::vector<TUID>& items,
                           TRequestUpdateSet& updates) {
    return application.HandleStoreRequest(
        {{"storeid", "conflictslist"}, {"task", task}, {"items", lu_test::ConflictItems(items)}}, updates);
  }

  // The store answers sessions with developer rights only.
  std::unique_ptr<TCore> Designer = lu_test::DesignerCore();
  // These take the raw pointer held by Designer, so they must stay declared after it: members are
  // built in declaration order and destroyed in reverse, which keeps the core alive as long as the
  // applications.
  TApplication base{Designer.get()}, mine{Designer.get()}, thrs{Designer.get()};
};

TEST_F(ApplicationConflicts, AMergeKeepsWhatItCouldNotDecide) {
  const std::unique_ptr<TApplication> merged = Merged();
  const std::vector<TMergeConflict*> leaves = Leaves(*merged);
  ASSERT_FALSE(leaves.empty());
  // Every conflict's nodes lie in the three version documents.
  for (TMergeConflict* leaf : leaves) {
    // ASSERT stops the test before the next line dereferences a null node.
    ASSERT_NE(leaf->MineNode, nullptr);
    EXPECT_EQ(leaf->MineNode->FValue, "mine");
    ASSERT_NE(leaf->ThrsNode, nullptr);
    EXPECT_EQ(leaf->ThrsNode->FValue, "thrs");
  }
  EXPECT_EQ(merged->MergeConflict->MergedApplication(), merged.get());
}

TEST_F(ApplicationConflicts, StoredConflictsReadBackOverTheStoredDocuments) {
  const std::unique_ptr<TApplication> merged = Merged();
  const TBXMLNodePtr file = Saved(*merged);
  ASSERT_NE(file->FindChild("Conflicts"), nullptr);
  TApplication opened(nullptr);
  Load(opened, file);
  ASSERT_TRUE(opened.hasConflicts());
  TApplicationMergeConflict& root = *opened.MergeConflict;
  EXPECT_EQ(root.MergedApplication(), &opened);
  // The root names itself as the root of its tree. A loaded tree must be linked to the new objects
  // and not to those of the merge it was saved from.
  EXPECT_EQ(root.AllConflicts, &root);
  EXPECT_EQ(root.CountConflicts(), merged->MergeConflict->CountConflicts());
  ASSERT_NE(root.MineRoot, nullptr);
  // CompareDocumentTrees returns a list of differences, so an empty list means that both documents
  // are equal.
  EXPECT_THAT(CompareDocumentTrees(root.MineRoot, merged->MergeConflict->MineRoot), testing::IsEmpty());
  const std::vector<TMergeConflict*> before = Leaves(*merged), after = root.LeafConflicts();
  // The loop below indexes both lists by position, so their sizes must agree first. Reading back
  // has to keep the order of the leaves as well as their content.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i]->FUID, before[i]->FUID);
    EXPECT_EQ(after[i]->DisplayName(), before[i]->DisplayName());
    // The nodes lie in two separate sets of documents, so they are compared by content and not by
    // pointer.
    EXPECT_TRUE(SameXML(after[i]->BaseNode, before[i]->BaseNode));
    EXPECT_TRUE(SameXML(after[i]->MineNode, before[i]->MineNode));
    EXPECT_TRUE(SameXML(after[i]->ThrsNode, before[i]->ThrsNode));
  }
  // Saved again, the file holds the same conflicts; loaded without them, the application has none.
  EXPECT_THAT(CompareDocumentTrees(Saved(opened)->FindChild("Conflicts"), file->FindChild("Conflicts")),
              testing::IsEmpty());
  file->RemoveChild(file->FindChild("Conflicts"));
  // The application still holds its conflicts from the first load. Reading a document without the
  // section must drop them instead of leaving the old tree behind.
  opened.LoadFromDocument(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), file);
  EXPECT_FALSE(opened.hasConflicts());
}

// Every element of that name below the node, at any depth.
void ForEachNamed(const TBXMLNodePtr& node, const std::string& name, const std::function<void(TBXMLNode&)>& visit) {
  // The visitor runs before the descent into the same child. It may change the element it is
  // given, but must not add or remove siblings, because the loop is running over their parent's
  // list.
  for (const TBXMLNodePtr& child : node->FChildNodes) {
    if (child->FName == name) visit(*child);
    ForEachNamed(child, name, visit);
  }
}

TEST_F(ApplicationConflicts, ADamagedConflictsSectionIsAnInvalidApplication) {
  const std::unique_ptr<TApplication> merged = Merged();
  // Each row breaks one thing in the stored section: a reference out of range at either end, or a
  // version document that is gone, unreadable or cut. They must end in the same error, so a caller
  // sees one kind of failure for a damaged file.
  const struct {
    const char* name;
    std::function<void(const TBXMLNodePtr& conflicts)> damage;
  } rows[] = {
      {"NegativeNodeNumber",
       [](const TBXMLNodePtr& c) { ForEachNamed(c, "MineRef", [](TBXMLNode& n) { n.SetValue("-1"); }); }},
      {"NodeNumberPastTheDocuments",
       [](const TBXMLNodePtr& c) { ForEachNamed(c, "ThrsRef", [](TBXMLNode& n) { n.SetValue("99999999"); }); }},
      {"MissingDocuments", [](const TBXMLNodePtr& c) { c->RemoveChild(c->FindChild("ThrsRoot")); }},
      {"UnreadableDocument", [](const TBXMLNodePtr& c) { c->FindChild("MineRoot")->SetValue("not a document"); }},
      {"CutDocument",
       [](const TBXMLNodePtr& c) {
         // Half of the stored text keeps a valid beginning, so this row reaches a reader that runs
         // out of data, unlike the row whose text is wrong from its first character.
         const TBXMLNodePtr root = c->FindChild("BaseRoot");
         root->SetValue(root->FValue.substr(0, root->FValue.size() / 2));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Saved anew for each row, so that the damage of one row does not reach the next.
    const TBXMLNodePtr file = Saved(*merged);
    row.damage(file->FindChild("Conflicts"));
    TApplication opened(nullptr);
    EXPECT_EQ(ErrorText<lu::exception>([&] { Load(opened, file); }), "Invalid application.");
  }
}

TEST_F(ApplicationConflicts, ResolvingThroughTheStore) {
  // The version column is the text expected in the setting afterwards. It is null for
  // MarkResolved, which removes the conflict and leaves the merged value alone; that is also why
  // this row expects ruSettings without ruClearRenderViews.
  const struct {
    const char* name;
    const char* task;
    const char* version;
    TRequestUpdateSet updates;
  } rows[] = {
      {"Mine", "ResolveMine", "mine", {ruClearRenderViews, ruSettings}},
      {"Theirs", "ResolveThrs", "thrs", {ruClearRenderViews, ruSettings}},
      {"Base", "ResolveBase", "base", {ruClearRenderViews, ruSettings}},
      {"AllMine", "ResolveAllMine", "mine", {ruClearRenderViews, ruSettings}},
      {"MarkedResolved", "MarkResolved", nullptr, {ruSettings}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Resolving empties the tree, so each row needs a merge of its own.
    const std::unique_ptr<TApplication> merged = Merged();
    const std::string before = merged->DisplaySettings.NullValueDisplayString;
    std::vector<TUID> ids;
    for (TMergeConflict* leaf : Leaves(*merged)) ids.push_back(leaf->FUID);
    // "ResolveAll..." takes every leaf below the named conflict: name the whole application.
    if (std::string(row.task) == "ResolveAllMine") ids = {merged->MergeConflict->FUID};
    TRequestUpdateSet updates;
    EXPECT_EQ(Store(*merged, row.task, ids, updates), "");
    // A null version selects the text read before the request, so MarkResolved is checked to have
    // changed nothing.
    EXPECT_EQ(merged->DisplaySettings.NullValueDisplayString, row.version ? row.version : before);
    EXPECT_EQ(updates, row.updates);
    // The last conflict gone, the application drops the root and the list is empty.
    EXPECT_FALSE(merged->hasConflicts());
    EXPECT_EQ(ConflictListJSON(merged->MergeConflict.get()), "[]");
    // The same request a second time finds no conflict root and is refused with an exception; it
    // does not pass as an empty success.
    EXPECT_EQ(ErrorText<lu::exception>([&] { Store(*merged, row.task, ids, updates); }), "Object is nullptr");
  }
}

TEST_F(ApplicationConflicts, ResolvingAfterReopeningTheFile) {
  const std::unique_ptr<TApplication> merged = Merged();
  // Built with the designer's core, unlike the opened applications of the other tests, because
  // this one has to answer a store request after loading.
  TApplication opened(Designer.get());
  Load(opened, Saved(*merged));
  std::vector<TUID> ids;
  for (TMergeConflict* leaf : opened.MergeConflict->LeafConflicts()) ids.push_back(leaf->FUID);
  TRequestUpdateSet updates;
  Store(opened, "ResolveThrs", ids, updates);
  EXPECT_EQ(opened.DisplaySettings.NullValueDisplayString, "thrs");
  EXPECT_FALSE(opened.hasConflicts());
}

TEST_F(ApplicationConflicts, RequestsTheStoreRefuses) {
  const std::unique_ptr<TApplication> merged = Merged();
  TRequestUpdateSet updates;
  EXPECT_EQ(ErrorText<lu::exception>([&] { merged->HandleStoreRequest({{"storeid", "nosuchstore"}}, updates); }),
            "Unknown store.");
  const std::vector<TUID> ids{Leaves(*merged).front()->FUID};
  // Task names are matched with their case: "ResolveMine" is known, "resolvemine" is not. The
  // error repeats the name as it was sent.
  EXPECT_EQ(ErrorText<lu::exception>([&] { Store(*merged, "resolvemine", ids, updates); }),
            "Query type 'resolvemine' unknown for merge conflicts.");
  // A refused task changes nothing.
  EXPECT_TRUE(merged->hasConflicts());
  EXPECT_TRUE(updates.Empty());
  // An application that was not merged has no root, so even a well-formed task is refused here.
  TApplication plain(Designer.get());
  EXPECT_EQ(ErrorText<lu::exception>([&] { Store(plain, "ResolveMine", ids, updates); }), "Object is nullptr");
}

}  // namespace
}  // namespace DudizezAzevoz
