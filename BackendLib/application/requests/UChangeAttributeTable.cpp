#include "application/requests/UChangeAttributeTable.h"

#include "UAssert.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "dashboards/UUsesList.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UViewTaskItems.h"

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace DudizezAzevoz {

namespace {

const char* const DocumentElementName = "root";

// The change document's enumeration is described to the designer by its whole descriptor, so that it
// can offer the value names.
void DescribeUseState(const TBXMLNodePtr& node) {
  const TBXMLNodePtr description = node->FindChild("UseState-$type");
  if (description) description->GetOrAddChild("name")->SetValue(std::string(enums::Descriptor<TChangeAttrUseStateDef>));
}

// A front-end JSON object text as a document under "root", and the load context of its version header.
struct TFrontEndDocument {
  TBXMLDocument Document;
  TBXMLNodePtr Root;
  TLoadSave Load = FrontEndLoad();

  explicit TFrontEndDocument(const std::string& text) {
    rapidjson::Document json;
    ParseJson(json, text, JsonExpectObject, false);
    Root = Document.DocumentElementByName(DocumentElementName);
    JSONToBXML(json, Root);
    Load.FromVersionInfo(Document);
    Load.SetMode(lseLoadFrontEndJson);
  }
};

TTable* TableOfText(TMultiDataSet& dataSet, const std::string& uidText) {
  TTable* table = dataSet.GetTableByUID(TUID::FromString(uidText));
  if (!table) throw lu::exception("Object is nullptr");
  return table;
}

// The attribute a request names stands for: a join item for its original, anything else for itself.
TTableItem* BaseOf(TTableItem& item) { return lu::assert_not_null(item.ResolveForTable(0, nullptr)); }

bool IsUnion(const TTableItem& item) { return item.Typeid == attUnion; }

// Calls f with the UID of every attribute use in the item's stored form, in the order met.
void ForEachAttributeUse(TApplication& application, TTableItem& item, const std::function<void(const TUID&)>& f) {
  const auto onUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext*) {
    if (kind == ltAttribute) f(uid);
  };
  ScanSerializedObjectWithCallback(application, std::make_unique<ISerializableToFrom<TTableItem>>(&item), onUse, {},
                                   {});
}

// The attributes of the table, and the broken reference, that the item uses; each once, first use first.
std::vector<TUID> UsedAttributesOfTable(TApplication& application, TTableItem& item, const TTable* table) {
  const TMultiDataSet& dataSet = application.MultiDataSet();
  std::vector<TUID> used;
  std::set<TUID> seen;
  ForEachAttributeUse(application, item, [&](const TUID& uid) {
    const TTableItem* attribute = dataSet.GetAttributeByUIDNoCreate(uid);
    const bool kept = uid == TUID::BrokenReference() || (attribute && attribute->Table() == table);
    if (kept && seen.insert(uid).second) used.push_back(uid);
  });
  return used;
}

// What the target offers in place of the used attribute: its visible attribute of the same short name;
// an attribute of a global table is reachable from everywhere and stays itself unless the target has
// an attribute of its name.
TUID ProposedReplacement(const TTable& target, const TTableItem& used) {
  const TTableItem* candidate = nullptr;
  if (!used.ShortName().empty()) {
    const int32_t index = target.IndexOfAttributeName(afUser, std::string(used.ShortName()));
    if (index >= 0 && target.AttributeAt(index)->Availability() != aaHidden) candidate = target.AttributeAt(index);
  }
  if (used.Table() && used.Table()->IsGlobal()) candidate = candidate == nullptr || candidate == &used ? &used : nullptr;
  return candidate ? candidate->UID() : TUID();
}

// The display names of the chain's entries, outermost join first.
std::string PathName(const TJoinLookupChain& chain) {
  std::string name;
  for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
    if (!name.empty()) name += "-";
    name += step->Entry->DisplayName();
  }
  return name;
}

// One step of a chosen path by its identities: the lookup entries may be rebuilt while the move adds
// join attributes.
struct TPathStep {
  const TTableJoin* Join = nullptr;
  TUID PathId;
};

// The move into a global table under the requested UID, decided before anything changes.
struct TGlobalMove {
  TTableItem* Base = nullptr;
  TUID Requested;
  // The join and union items that stand for the base; their references follow the moved attribute.
  std::vector<TUID> Collected;
  std::unique_ptr<TTableItem> Moved;
};

// Everything a move does, decided and checked before it changes the application.
struct TMovePlan {
  TTable* Target = nullptr;
  TTableItem* Base = nullptr;
  std::map<TUID, TUID> Mapping;
  std::vector<std::unique_ptr<TTableItemGhost>> Ghosts;
  std::optional<TGlobalMove> Global;
  // The ordinary move: the copy with its new UID, and the path the old identity takes, if chosen.
  std::unique_ptr<TTableItem> Moved;
  std::optional<std::vector<TPathStep>> Path;
};

void CheckMovable(const TTableItem& base) {
  if (IsUnion(base)) throw lu::exception("Cannot switch table for union attributes.");
  // Its copy could not be placed in the target's tree: only saved attributes have nodes. Refused here,
  // before anything moved: the placing's assertion would come after the ghosts were added and the base
  // removed, so a client's request would reach an assertion with the application already changed.
  if (!base.SaveInApplication()) throw lu::exception("A temporary attribute cannot change its table.");
}

// The copy that moves, with a new UID unless one is requested, re-pointed at what the target offers.
std::unique_ptr<TTableItem> MovedCopy(TApplication& application, const TTableItem& base, const TUID& uid,
                                      const std::map<TUID, TUID>& map) {
  std::unique_ptr<TTableItem> moved = base.CreateNewOfSameType(false);
  moved->SetUID(uid);
  ReplaceUIDs(application, std::make_unique<ISerializableToFrom<TTableItem>>(moved.get()), map, {});
  return moved;
}

std::optional<TGlobalMove> PlanGlobalMove(TApplication& application, TTableItem& item, TTable& target,
                                          const std::map<TUID, TUID>& map) {
  LU_ASSERT_REPORT(target.IsGlobal(), "To->IsGlobal()", __LINE__, "");
  TMultiDataSet& dataSet = application.MultiDataSet();
  TGlobalMove move;
  move.Requested = item.UID();
  move.Base = BaseOf(item);
  if (IsUnion(*move.Base)) return std::nullopt;
  CheckMovable(*move.Base);
  for (TTable* table : dataSet.GetTables()) {
    for (TTableItem* a : table->GetAttributes()) {
      if (dynamic_cast<TTableItemJoin*>(a)) {
        if (BaseOf(*a) == move.Base) move.Collected.push_back(a->UID());
      } else if (IsUnion(*a)) {
        bool standsOnBase = false;
        ForEachAttributeUse(application, *a, [&](const TUID& uid) {
          TTableItem* original = dataSet.GetAttributeByUIDNoCreate(uid);
          if (original && original != a && BaseOf(*original) == move.Base) standsOnBase = true;
        });
        if (!standsOnBase) continue;
        // A union elsewhere would lose its original.
        if (BaseOf(*a) != move.Base) return std::nullopt;
        move.Collected.push_back(a->UID());
      }
    }
  }
  move.Moved = MovedCopy(application, *move.Base, move.Requested, map);
  return move;
}

void ApplyGlobalMove(TApplication& application, TGlobalMove& move, TTable& target) {
  std::map<TUID, TUID> followers{{move.Base->UID(), move.Requested}};
  for (const TUID& uid : move.Collected) followers[uid] = move.Requested;
  lu::assert_not_null(move.Base->Table())->RemoveAttribute(move.Base, adRemoveUnusedAttributeAndDescendents, catUnknown);
  move.Base = nullptr;
  ReplaceUIDs(application, MakeISerialize(application), std::move(followers), {});
  target.AddAttributeWithNode(std::move(move.Moved), true, true, TUID::TreeRootId(), 0);
}

std::vector<TPathStep> ChosenPath(const TTableItem& base, const TTable& target, int32_t index) {
  const auto* join = dynamic_cast<const TTableJoin*>(base.Table());
  if (!join) throw lu::exception("Cast failed");
  const std::vector<TJoinLookupChain> paths = join->FindLookupPathsTo(target.UID());
  if (index >= static_cast<int32_t>(paths.size())) throw lu::exception("Index not in range.");
  std::vector<TPathStep> steps;
  for (const TJoinLookupStep& step : paths[static_cast<size_t>(index)]) steps.push_back({step.Join, step.Entry->PathId});
  return steps;
}

// The target's join items that stand for the item of that UID.
std::vector<TTableItem*> JoinItemsFor(const TTable& target, const TUID& uid) {
  std::vector<TTableItem*> items;
  for (TTableItem* a : target.GetAttributes())
    if (dynamic_cast<TTableItemJoin*>(a) && BaseOf(*a)->UID() == uid) items.push_back(a);
  return items;
}

void CheckJoinItemStandsForGhost(const TTableItem& resolved) {
  LU_ASSERT_REPORT(dynamic_cast<const TTableItemGhost*>(&resolved), "dynamic_cast<TTableItemGhost*>(JA->BaseAttribute())",
                   __LINE__, "");
}

TMovePlan PlanMove(TApplication& application, const TChangeAttributeTableData& data) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  TMovePlan plan;
  plan.Target = dataSet.GetTableByUID(data.Table);
  TTableItem* item = dataSet.GetAttributeByUIDNoCreate(data.Item);
  if (!plan.Target || !item) throw lu::exception("Object is nullptr");
  plan.Base = BaseOf(*item);
  if (plan.Base->Table() == plan.Target) return plan;
  CheckMovable(*plan.Base);

  for (const TChangeAttrUse& use : data.attrs) {
    if (use.UseState == usReuse) {
      const TTableItem* existing = dataSet.GetAttributeByUIDNoCreate(use.existingid);
      const bool reachable = existing && existing->Table() &&
                             (existing->Table() == plan.Target || existing->Table()->IsGlobal());
      if (reachable || use.existingid == TUID::BrokenReference()) {
        plan.Mapping[use.uid] = use.existingid;
        continue;
      }
    } else if (use.UseState != usGhost) {
      continue;
    }
    auto ghost = std::make_unique<TTableItemGhost>(plan.Target, dataSet.GetAttributeByUIDNoCreate(use.uid), catUnknown);
    ghost->SetUID(TUID::CreateUnique());
    plan.Mapping[use.uid] = ghost->UID();
    plan.Ghosts.push_back(std::move(ghost));
  }

  if (plan.Target->IsGlobal()) plan.Global = PlanGlobalMove(application, *item, *plan.Target, plan.Mapping);
  if (plan.Global) return plan;
  plan.Moved = MovedCopy(application, *plan.Base, TUID::CreateUnique(), plan.Mapping);
  if (data.ReuseNewAttrPathNameIndex >= 0) {
    plan.Path = ChosenPath(*plan.Base, *plan.Target, data.ReuseNewAttrPathNameIndex);
  } else {
    // After the move these join items meet the ghost that takes the base's place.
    for (TTableItem* joinItem : JoinItemsFor(*plan.Target, data.Item)) {
      const TTableItem* resolved = BaseOf(*joinItem);
      if (resolved != plan.Base) CheckJoinItemStandsForGhost(*resolved);
    }
  }
  return plan;
}

// Without a chosen path a join item of the target that stood for the old attribute takes over the moved
// one's place, so that what referred to it meets the moved attribute.
void JoinItemTakesOldIdentity(TApplication& application, TTable& target, TTableItem& moved, const TUID& itemUID,
                              bool quiet) {
  const std::vector<TTableItem*> joinItems = JoinItemsFor(target, itemUID);
  for (TTableItem* joinItem : joinItems) CheckJoinItemStandsForGhost(*BaseOf(*joinItem));
  if (joinItems.size() == 1) {
    TTableItem& joinItem = *joinItems.front();
    if (joinItem.Availability() == moved.Availability()) {
      target.SwapUIDs(joinItem.UID(), moved.UID(), true);
      ReplaceUIDs(application, MakeISerialize(application), {{itemUID, moved.UID()}},
                  TReplaceOptions{roSkipMappingHistoryLogging, roOnlyMapBaseRefs});
    } else {
      Log("Warning: Could not automatically replace the moved attribute with the join table's join table item, "
          "because the join table item's visibility does not match the moved one.");
    }
  }
  application.RemoveUnusedGhosts();
  if (joinItems.size() >= 2 && !quiet && application.MultiDataSet().GetAttributeByUIDNoCreate(itemUID))
    Log("Warning: Move from base table to join table: Multiple join table items found in the target table which "
        "could be merged/switched with the newly added attribute.");
}

// Along the chosen path the join item of the old join table that shows the moved attribute takes the old
// attribute's identity, and the ghost goes.
void PathItemTakesOldIdentity(TApplication& application, TTableItem& moved, TTableItemGhost& ghost,
                              const std::vector<TPathStep>& path) {
  moved.SetAvailability(aaPublic);
  TTableItem* current = &moved;
  for (const TPathStep& step : path) {
    if (!current) throw lu::exception("Object is nullptr");
    current = step.Join->FindItemByOriginAndPath(current->UID(), step.PathId);
    if (current) current->SetAvailability(aaPublic);
  }
  if (!current) return;
  TTable* table = ghost.Table();
  LU_ASSERT_REPORT(current->Table() == table, "VirtualAttributeWhichShouldBeReplaced->Table() == Ghost->Table()",
                   __LINE__, "");
  {
    const TUsesList uses(application);
    LU_ASSERT_REPORT(!uses.AttrIsUsed(current->UID()), "!Uses.AttrIsUsed(VirtualAttributeWhichShouldBeReplaced->UID())",
                     __LINE__, "");
  }
  const TUID oldUID = ghost.UID();
  table->SwapUIDs(oldUID, current->UID(), false);
  table->AttributeTree.RemoveNode(oldUID);
  table->RemoveAttribute(&ghost, adRemoveAndDescendents, catUnknown);
}

void ApplyMove(TApplication& application, const TChangeAttributeTableData& data, TMovePlan& plan, bool quiet) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  for (auto& ghost : plan.Ghosts) plan.Target->AddAttributeWithNode(std::move(ghost), true, true, TUID::TreeRootId(), 0);
  if (plan.Global) {
    ApplyGlobalMove(application, *plan.Global, *plan.Target);
    return;
  }
  lu::assert_not_null(plan.Base->Table())->RemoveAttribute(plan.Base, adLeaveGhost, catUnknown);
  plan.Base = nullptr;
  TTableItem& moved = *plan.Target->AddAttributeWithNode(std::move(plan.Moved), true, true, TUID::TreeRootId(), 0);
  auto& ghost = *lu::assert_cast<TTableItemGhost>(BaseOf(*lu::assert_not_null(dataSet.GetAttributeByUID(data.Item))));
  if (plan.Path) {
    PathItemTakesOldIdentity(application, moved, ghost, *plan.Path);
  } else {
    JoinItemTakesOldIdentity(application, *plan.Target, moved, data.Item, quiet);
  }
}

}  // namespace

void TChangeAttrUse::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDOrNull(node, uid, "uid");
  ToFrom.tofromUIDOrNull(node, existingid, "existingid");
  if (ToFrom.isSaving()) {
    ToFrom.tofromEnum(node, UseState, "UseState", TChangeAttrUseState(usGhost));
    DescribeUseState(node);
    return;
  }
  // Kept as read: a number outside the enumeration makes the entry add nothing.
  int32_t state = UseState.ToInt();
  ToFrom.tofromInt(node, state, "UseState", usGhost);
  UseState = static_cast<TChangeAttrUseStateDef>(state);
}

void TReuseNewAttrPathName::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromString(node, name, "name", "");
  ToFrom.tofromInt(node, id, "id", 1);
}

namespace {

template <class T>
void tofromArray(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<T>& items, const std::string& name) {
  const TBXMLNodePtr array = MemberChild(ToFrom, node, name, lutArray);
  if (ToFrom.isSaving()) {
    for (T& item : items) item.tofromXML(ToFrom, array->AddChild(""));
    return;
  }
  items.clear();
  for (const TBXMLNodePtr& element : ChildNodesOf(array)) items.emplace_back().tofromXML(ToFrom, element);
}

}  // namespace

void TChangeAttributeTableData::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDOrNull(node, Table, "Table");
  ToFrom.tofromUIDOrNull(node, Item, "Item");
  tofromArray(ToFrom, node, attrs, "attrs");
  tofromArray(ToFrom, node, ReuseNewAttrPathNames, "ReuseNewAttrPathNames");
  ToFrom.tofromInt(node, ReuseNewAttrPathNameIndex, "ReuseNewAttrPathNameIndex", 1);
}

std::string TChangeAttributeTableData::ToText() {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName(DocumentElementName);
  tofromXML(WriteVersionInfo(document, lseSaveFrontEndJson), root);
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  return stream.TakeData();
}

TChangeAttributeTableData TChangeAttributeTableData::FromText(const std::string& text) {
  TFrontEndDocument document(text);
  TChangeAttributeTableData data;
  data.tofromXML(document.Load, document.Root);
  return data;
}

std::string InitChangeAttributeTable(const TUID& itemUID, const TRequestParameters& params, TApplication& application) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  const TTable* target = TableOfText(dataSet, RequestParameter(params, "Table"));
  TChangeAttributeTableData data;
  data.Table = target->UID();
  data.Item = itemUID;
  if (TTableItem* item = dataSet.GetAttributeByUIDNoCreate(itemUID)) {
    TTableItem* base = BaseOf(*item);
    if (IsUnion(*base)) throw lu::exception("Cannot switch table for union attributes.");
    for (const TUID& uid : UsedAttributesOfTable(application, *base, base->Table())) {
      const TTableItem* used = dataSet.GetAttributeByUIDNoCreate(uid);
      // The broken reference stands for itself everywhere; looking it up would make its ghost.
      const TUID proposal = used ? ProposedReplacement(*target, *used) : uid;
      data.attrs.push_back({uid, proposal, usReuse});
    }
    if (const auto* join = dynamic_cast<const TTableJoin*>(base->Table())) {
      int32_t id = 1;
      for (const TJoinLookupChain& chain : join->FindLookupPathsTo(target->UID()))
        data.ReuseNewAttrPathNames.push_back({PathName(chain), id++});
    }
  }
  data.ReuseNewAttrPathNameIndex = data.ReuseNewAttrPathNames.size() == 1 ? 0 : -1;
  return data.ToText();
}

std::string ExecuteChangeAttributeTable(const TRequestParameters& params, TApplication& application, bool quiet) {
  try {
    const TChangeAttributeTableData data = TChangeAttributeTableData::FromText(RequestParameter(params, "data"));
    TMovePlan plan = PlanMove(application, data);
    if (plan.Base->Table() == plan.Target) return "";
    ApplyMove(application, data, plan, quiet);
    application.RemoveUnusedGhosts();
    return "";
  } catch (const std::runtime_error& e) {
    // The request boundary of the designer's move: the caller abandons the pending changes.
    throw lu::AbandonChangesError(std::string("Change attribute Table: ") + e.what());
  }
}

std::string UpdateNewAttributeTable(const TRequestParameters& params, TApplication& application) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  TTable* target = TableOfText(dataSet, RequestParameter(params, "TableId"));
  std::unique_ptr<TTableItem> item =
      TableItemFromXMLString(RequestParameter(params, "data"), target, lseLoadFrontEndJson);
  if (dataSet.GetAttributeByUIDNoCreate(item->FUID))
    throw lu::exception("attribute is already placed in a table, we aren't mapping attributes, so this should not "
                        "be possible.");
  ForEachAttributeUse(application, *item, [&](const TUID& uid) {
    const TTableItem* used = dataSet.GetAttributeByUIDNoCreate(uid);
    if (used && used->Table() && !used->Table()->IsGlobal())
      throw lu::exception("Attribute uses other attribute '" + used->ListName() + "', cannot change its table.");
  });
  TJSONObject reply;
  reply.Add("succes", true);
  reply.AddRaw("attr", TableItemToJsonText(*item, lseSaveFrontEndJson));
  return reply.GetJSON();
}

bool MoveAttributeToGlobalTable(TApplication& application, TTableItem* item, TTable* target,
                                const std::map<TUID, TUID>& map) {
  std::optional<TGlobalMove> move =
      PlanGlobalMove(application, *lu::assert_not_null(item), *lu::assert_not_null(target), map);
  if (!move) return false;
  ApplyGlobalMove(application, *move, *target);
  return true;
}

}  // namespace DudizezAzevoz
