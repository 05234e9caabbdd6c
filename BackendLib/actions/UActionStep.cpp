#include "actions/UActionStep.h"

#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "log/ULogging.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <typeinfo>

namespace DudizezAzevoz {

namespace {

bool CollectsIdentityKeys(const TLoadSave& ToFrom) {
  return ToFrom.Context() != nullptr && static_cast<bool>(ToFrom.Context()->IdentityKeyCallback);
}

void ReportIdentityKey(const TLoadSave& ToFrom) {
  if (CollectsIdentityKeys(ToFrom)) ToFrom.Context()->IdentityKeyCallback("UID");
}

bool IsJsonSave(const TLoadSave& ToFrom) {
  return ToFrom.Mode() == lseSaveJson || ToFrom.Mode() == lseSaveFrontEndJson;
}

}  // namespace

const TActionStep::TTypeList& TActionStep::TypeList() {
  static const TTypeList list = BuildActionStepTypes();
  return list;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool ActionStepTypesChecked = (TActionStep::TypeList(), true);

}  // namespace

TActionStep::TActionStep() { FUID = TUID::TempId(); }

TActionStep::~TActionStep() = default;

lu::owning_ptr<TActionStep> TActionStep::Clone() const {
  lu::owning_ptr<TActionStep> result = TypeList().CreateByType(this);
  const TActionStep& made = *result;
  LU_ASSERT_REPORT(typeid(*this) == typeid(made), "typeid(*this) == typeid(*result)", __LINE__, "");
  result->CopyFrom(*this);
  return result;
}

void TActionStep::CopyFrom(const TActionStep&) {}

void TActionStep::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (!CollectsIdentityKeys(ToFrom)) ToFrom.SaveTypeName(node, TypeList().TypeNameOf(this), TypeList());
  ToFrom.tofromUID(node, FUID, "UID");
  ReportIdentityKey(ToFrom);
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorStoredActionStepUIDs)) FUID = TUID::CreateUnique();
}

void TActionStep::Execute(const TActionAndScope&, TActionExecutionContext&) {}

std::string TActionStep::RegisteredName() const { return TypeList().TypeNameOf(this); }

std::string TActionStep::StepName() const {
  const int32_t index = FOwner != nullptr ? FOwner->IndexOfActionStep(FUID) : -1;
  return "Step " + std::to_string(index + 1);
}

TJSONObject TActionStep::LocationJSON() const {
  TJSONObject location;
  location.Add("itemid", FUID);
  return location;
}

void TActionStep::ThreewayMerge(const Pointers<TActionStep>& ptrs, Nodes& nodes, MergeResult result,
                                TMergeConflict& conflict) {
  if (result == mrSucces) return;
  if (ptrs.Mine && ptrs.Thrs) {
    TMergeIgnoredKeys ignored;
    if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
      // A step new on both sides is listed against a new step of its kind, so that what both left at
      // the kind's defaults shows no difference.
      const std::string kind = ptrs.Mine->RegisteredName();
      DiffCreateFakeBaseNode(nodes, ignored, [&kind](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
        TypeList().CreateByTypeName(kind)->tofromXML(ToFrom, node);
      });
    }
    nodes.MergeRemainingChildren(std::move(ignored), conflict);
    return;
  }
  // One side removed the step that the other changed: the change stays until the user decides.
  conflict.AddChildConflict(std::make_unique<TBasicXMLMergeConflict>(
      &conflict, std::vector<std::string>(), "Action step, Modify/Delete", nodes.Base, nodes.Mine, nodes.Thrs));
  CopyNode(nodes.Mine ? nodes.Mine : nodes.Thrs, nodes.Result, true);
}

void TActionStepUnsupportedGUI::KeepUnknownStep(const TLoadSave& ToFrom, const std::string& typeName,
                                                const TBXMLNodePtr& node) {
  FOldType = typeName;
  FStoredNode = CopyBXMLNode(*node);
  // The stored id, not a temporary one: the step is saved back as it was read, and a temporary id
  // would lose its identity there (merges and references find steps by it). Read from the copy, so
  // that the caller's element stays untouched.
  if (FStoredNode->FindChild("UID")) ToFrom.tofromUID(FStoredNode, FUID, "UID");
  if (ToFrom.excludesMinor(MinorStoredActionStepUIDs)) FUID = TUID::CreateUnique();
}

void TActionStepUnsupportedGUI::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // A step of a kind a newer version made is saved as it was read: saving here must not lose it.
  if (ToFrom.isSaving() && FStoredNode && !IsJsonSave(ToFrom)) {
    for (const TBXMLNodePtr& child : FStoredNode->FChildNodes) node->FChildNodes.push_back(CopyBXMLNode(*child, node));
    // The step's own id, which its action may have renewed since.
    ToFrom.tofromUID(node, FUID, "UID");
    ReportIdentityKey(ToFrom);
    return;
  }
  TActionStep::tofromXML(ToFrom, node);
  ToFrom.tofromString(node, FOldType, "Oldtype", "unknown type");
}

void TActionStepUnsupportedGUI::CopyFrom(const TActionStep& other) {
  const auto* a = dynamic_cast<const TActionStepUnsupportedGUI*>(&other);
  LU_ASSERT(a);
  if (a == this) return;
  FOldType = a->FOldType;
  FStoredNode = a->FStoredNode ? CopyBXMLNode(*a->FStoredNode) : nullptr;
}

void TActionStepUnsupportedGUI::Execute(const TActionAndScope&, TActionExecutionContext&) { FExecuted = true; }

lu::owning_ptr<TActionStep> LoadActionStep(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TBXMLNodePtr typeNode = node->FindChild("$type");
  const std::string typeName = typeNode ? typeNode->FValue : std::string();
  const TActionStep::TTypeList& types = TActionStep::TypeList();
  if (const TActionStep::TTypeList::Entry* entry = types.FindByName(typeName)) {
    lu::owning_ptr<TActionStep> step = entry->creator();
    step->tofromXML(ToFrom, node);
    return step;
  }
  auto placeholder = std::make_unique<TActionStepUnsupportedGUI>();
  placeholder->KeepUnknownStep(ToFrom, typeName, node);
  Log("Unsupported action step type: " + typeName + ".");
  return placeholder;
}

}  // namespace DudizezAzevoz
