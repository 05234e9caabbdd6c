/*
 * Merges the module lists of three versions by UID and carries out the decision on a module that
 * could not be merged. ThreewayMerge makes a conflict for each module reported as unmerged, lets
 * it merge the remaining keys, and keeps it when a child conflict is left. The other methods act
 * on the merged application's own list and find their module through ItemID, so that must be set
 * before they are used.
 */
#include "application/merge/UApplicationModulesMerge.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "merge/UMergeSerializers.h"
#include "merge/UThreewayMerge.h"
#include "model/USerializableToFrom.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz {

void TApplicationModules::ThreewayMerge(const Pointers<TApplicationModules>& modules, Nodes& nodes,
                                        TMergeConflict& parent) {
  auto list = std::make_unique<TBasicXMLMergeConflictNamed>(&parent, "Modules", nodes,
                                                            std::vector<std::string>{"ModulesInfo"});
  // A version may be absent or lack the module; both give null, and the conflict then works with
  // the versions that remain.
  const auto find = [](TApplicationModules* version, const TUID& uid) -> TModuleSettings* {
    return version ? const_cast<TModuleSettings*>(version->ModuleFromUID(uid)) : nullptr;
  };
  TUIDVectorMergeOptions options;
  options.Include(uvmoDiffSkipList);
  if (nodes.HasChild("Modules")) {
  Nodes array = nodes.Child("Modules");
  array.MergeUIDArray(
      [&](Nodes& item, const TUID& uid, MergeResult mergeresult) {
        LU_ASSERT(mergeresult != mrSucces);
        const Pointers<TModuleSettings> found{find(modules.Base, uid), find(modules.Mine, uid),
                                              find(modules.Thrs, uid)};
        // At least one version must hold the UID, as the key came from one of the three arrays. A
        // module deleted in mine is therefore still named, from theirs or base.
        const TModuleSettings* shown = found.Mine ? found.Mine : found.Thrs ? found.Thrs : found.Base;
        LU_ASSERT(shown);
        auto conflict = std::make_unique<TApplicationModuleConflict>(list.get());
        conflict->ItemID = uid;
        conflict->FMessage = "Module '" + shown->Name + "'";
        // The conflict is owned here until it proves necessary; when the merge settles the module,
        // it is destroyed without having entered the list.
        if (conflict->ProcessMergeResult(item, mergeresult, found)) list->AddChildConflict(std::move(conflict));
      },
      "UID", uidmrIgnoreOrder, parent, options);
  }
  // A section new to both sides is shown even without conflicts: there is no base to fall back to.
  if (!list->ChildConflicts.empty() || !nodes.Base) parent.AddChildConflict(std::move(list));
}

std::string TApplicationModuleConflict::ItemTypeName(const TModuleSettings&) const { return "TModuleSettings"; }

bool TApplicationModuleConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result,
                                                       const Pointers<TModuleSettings>&) {
  TMergeIgnoredKeys ignored;
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    ignored.insert("UID");
    TModuleSettings fresh;
    DiffCreateFakeBaseNode(nodes, ignored, FakeBaseWriter(fresh));
  }
  nodes.MergeRemainingChildren(ignored, *this);
  return !ChildConflicts.empty();
}

std::unique_ptr<ISerializeBase> TApplicationModuleConflict::ItemSerializer() {
  TApplication* application = MergedApplication();
  LU_ASSERT(application);
  // Searched anew on each call, so a module that has been removed gives null and not a stale
  // pointer.
  for (TModuleSettings& module : application->Modules.Modules)
    if (module.FUID == ItemID) return std::make_unique<ISerializableToFrom<TModuleSettings>>(&module);
  return nullptr;
}

void TApplicationModuleConflict::Recreate(const TBXMLNodePtr& node) {
  TApplication* application = MergedApplication();
  LU_ASSERT(application);
  TModuleSettings module;
  // Reading fills in the UID from the version's XML, so the module returns under its old identity.
  module.tofromXML(RootOf(*this).LoadCopy(), node);
  application->Modules.AddModule(std::move(module));
}

void TApplicationModuleConflict::RemoveItem() {
  TApplication* application = MergedApplication();
  LU_ASSERT(application);
  application->Modules.RemoveModule(ItemID);
}

}  // namespace DudizezAzevoz
