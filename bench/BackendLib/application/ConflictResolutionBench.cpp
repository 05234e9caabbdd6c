// The designer's resolutions of attribute conflicts in a merged application of 10,000 attributes in 100
// tables with 100 attribute conflicts: one "ResolveMine" and one "ResolveAllMine" over all 100, beside
// one save and reload of the same application (Clone), timed in the same run. Each result is checked
// against the application expected: the resolved attributes carry mine's display name, the others
// base's, and the resolved conflicts are gone.
// Usage: conflict_resolution_bench [--rounds N]

#include "BenchTiming.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeMergeConflict.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/merge/ConflictNodes.h"
#include "merge/UMergeConflict.h"
#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::Fail;
using lu_bench::Median;
using lu_bench::TimeMs;

constexpr int Tables = 100;
constexpr int AttributesPerTable = 100;

TUID TableUID(int t) { return TUID(0x7B00, static_cast<uint64_t>(t + 1)); }
TUID AttributeUID(int t, int a) { return TUID(0x7B01 + static_cast<uint64_t>(t), static_cast<uint64_t>(a + 1)); }
// The conflicting attribute of each table is its first.
TUID ConflictAttribute(int t) { return AttributeUID(t, 0); }

void Fill(TApplication& application) {
  for (int t = 0; t < Tables; ++t) {
    auto table = std::make_unique<TTableGlobal>();
    table->FUID = TableUID(t);
    table->SetName("T" + std::to_string(t));
    TTable* added = application.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    for (int a = 0; a < AttributesPerTable; ++a) {
      auto item = std::make_unique<TAttributeExpression>(nullptr);
      item->FUID = AttributeUID(t, a);
      item->SetName("A" + std::to_string(a));
      item->FDisplayName = "base";
      item->SetExpression(std::to_string(a));
      added->AddAttributeWithNode(std::move(item), false, false, TUID::TreeRootId(), 0);
    }
  }
}

// Every element of the document with a child "UID", by that child's text; the first in pre-order wins.
// The references of tree nodes are not items.
void IndexByUID(const TBXMLNodePtr& node, std::map<std::string, TBXMLNodePtr>& index) {
  if (node->FName == "itemid" || node->FName == "parentid") return;
  if (const TBXMLNodePtr uid = node->FindChild("UID")) index.emplace(uid->FValue, node);
  for (const TBXMLNodePtr& child : node->FChildNodes) IndexByUID(child, index);
}

std::string UIDText(const TUID& uid) {
  const TBXMLNodePtr text = MakeBXMLNode("UID");
  TUID copy = uid;
  copy.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), text);
  return text->FValue;
}

// The three version documents: mine gives each conflicting attribute the display name "mine", theirs
// "thrs".
struct TVersions {
  TBXMLNodePtr Base, Mine, Thrs;
  std::map<std::string, TBXMLNodePtr> BaseIndex, MineIndex, ThrsIndex;

  TVersions() {
    TApplication base(nullptr);
    Fill(base);
    Base = lu_test::SavedApplication(base);
    for (auto [doc, text] : {std::pair{&Mine, "mine"}, std::pair{&Thrs, "thrs"}}) {
      TApplication version(nullptr);
      lu_test::LoadApplication(version, Base);
      for (int t = 0; t < Tables; ++t)
        version.MultiDataSet().GetAttributeByUIDNoCreate(ConflictAttribute(t))->FDisplayName = text;
      *doc = lu_test::SavedApplication(version);
    }
    IndexByUID(Base, BaseIndex);
    IndexByUID(Mine, MineIndex);
    IndexByUID(Thrs, ThrsIndex);
  }
};

// The merged application in base's state with the 100 conflicts below its root.
std::unique_ptr<TApplication> MergedWithConflicts(const TVersions& versions, std::vector<TUID>& conflicts) {
  auto merged = std::make_unique<TApplication>(nullptr);
  merged->Opened = true;
  lu_test::LoadApplication(*merged, versions.Base);
  merged->MergeConflict = std::make_unique<TApplicationMergeConflict>(
      merged.get(), versions.Base, versions.Mine, versions.Thrs,
      std::make_unique<TLoadSave>(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion));
  conflicts.clear();
  const auto node = [](const std::map<std::string, TBXMLNodePtr>& index, const std::string& key) {
    const auto found = index.find(key);
    if (found == index.end()) Fail("no node for " + key);
    return found->second;
  };
  for (int t = 0; t < Tables; ++t) {
    const std::string key = UIDText(ConflictAttribute(t));
    auto conflict = std::make_unique<TAttributeMergeConflict>(merged->MergeConflict.get());
    conflict->FMessage = "Attribute";
    conflict->AttrID = ConflictAttribute(t);
    conflict->TableID = TableUID(t);
    conflict->BaseNode = node(versions.BaseIndex, key);
    conflict->MineNode = node(versions.MineIndex, key);
    conflict->ThrsNode = node(versions.ThrsIndex, key);
    conflicts.push_back(conflict->FUID);
    merged->MergeConflict->AddChildConflict(std::move(conflict));
  }
  return merged;
}

// The display names of the conflicting attributes must be mine's for the first resolved tables and
// base's for the rest; every other attribute keeps base's.
void Check(TApplication& merged, int resolved, const char* what) {
  if (merged.MultiDataSet().GetTables().size() < static_cast<size_t>(Tables)) Fail(std::string(what) + ": tables lost");
  for (int t = 0; t < Tables; ++t) {
    for (int a = 0; a < AttributesPerTable; a += 33) {
      const TTableItem* item = merged.MultiDataSet().GetAttributeByUIDNoCreate(AttributeUID(t, a));
      const std::string expected = a == 0 && t < resolved ? "mine" : "base";
      if (!item || item->FDisplayName != expected)
        Fail(std::string(what) + ": attribute " + std::to_string(t) + "." + std::to_string(a) + " is not " + expected);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  SetUUIDSeed(FixedUUIDSeed());
  const TVersions versions;
  std::vector<double> reload, one, all;
  std::vector<TUID> conflicts;
  for (int round = 0; round < rounds; ++round) {
    {
      std::unique_ptr<TApplication> merged = MergedWithConflicts(versions, conflicts);
      std::unique_ptr<TApplication> copy;
      reload.push_back(TimeMs([&] { copy = merged->Clone(); }));
      Check(*copy, 0, "the reload");
    }
    {
      std::unique_ptr<TApplication> merged = MergedWithConflicts(versions, conflicts);
      TRequestUpdateSet updates;
      const TRequestParameters params{{"task", "ResolveMine"}, {"items", lu_test::ConflictItems({conflicts[0]})}};
      one.push_back(TimeMs([&] { merged->MergeConflict->GetReplyStore(params, updates); }));
      Check(*merged, 1, "one ResolveMine");
      if (merged->MergeConflict->ChildConflicts.size() != static_cast<size_t>(Tables - 1))
        Fail("one ResolveMine left " + std::to_string(merged->MergeConflict->ChildConflicts.size()) + " conflicts");
    }
    {
      std::unique_ptr<TApplication> merged = MergedWithConflicts(versions, conflicts);
      TRequestUpdateSet updates;
      const TRequestParameters params{{"task", "ResolveAllMine"},
                                      {"items", lu_test::ConflictItems({merged->MergeConflict->FUID})}};
      all.push_back(TimeMs([&] { merged->MergeConflict->GetReplyStore(params, updates); }));
      Check(*merged, Tables, "ResolveAllMine");
      if (!merged->MergeConflict->ChildConflicts.empty()) Fail("ResolveAllMine left conflicts");
    }
  }
  std::printf(
      "%d attributes in %d tables, %d conflicts: reload (Clone) %.1f ms, one ResolveMine %.1f ms "
      "(ratio %.2f, target at most 4), ResolveAllMine over %d %.1f ms (ratio %.2f), %d rounds\n",
      Tables * AttributesPerTable, Tables, Tables, Median(reload), Median(one), Median(one) / Median(reload), Tables,
      Median(all), Median(all) / Median(reload), rounds);
  return 0;
}
