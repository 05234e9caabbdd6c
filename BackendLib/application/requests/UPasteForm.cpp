/*
 * Reads a copied application out of the client's buffer, finds what the copied objects use, and
 * lets the client choose how each used object is met in the target. The constructor loads FSource,
 * wraps the copied IDs and builds the tree; each comboboxchange request alters one node and builds
 * it again, with FPrevious carrying earlier choices over by UID. Within a build, tables are mapped
 * before attributes, because a table's mapping decides where its attributes are looked for. ToJSON
 * sends the tree to the client and DoPaste hands over to Paste; once FPasted is set, requests are
 * refused.
 */
#include "StringConvert.h"
#include "UAssert.h"
#include "UStreams.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/requests/UCopyBuffer.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "lu/exception.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <deque>
#include <set>
#include <string>
#include <unordered_set>

namespace DudizezAzevoz {

// The used objects in the order they were found, each once: the tree takes the first, so what the
// pasted objects use is visited breadth first.
struct TFormPasteSpecial::TUses {
  // The queue gives the order and the set answers whether a UID is waiting. Add and Remove change
  // both together, and must, or an entry could be queued twice or become impossible to remove.
  std::deque<std::pair<TUID, TListUsedType>> order;
  std::unordered_set<TUID> held;
  void Add(const TUID& uid, TListUsedType kind) {
    if (held.insert(uid).second) order.emplace_back(uid, kind);
  }
  void Remove(const TUID& uid) {
    if (!held.erase(uid)) return;
    std::erase_if(order, [&](const auto& entry) { return entry.first == uid; });
  }
};

// Children are asked before the node itself, so with equal IDs the deeper node wins. The group
// nodes have an empty ObjectID, so an empty UID can match one of them.
TPasteNode* TPasteNode::FindByObjectID(const TUID& uid) {
  for (TPasteNode& child : Children)
    if (TPasteNode* hit = child.FindByObjectID(uid)) return hit;
  return ObjectID == uid ? this : nullptr;
}

// Gives the table to one node at most: the first hit, children before parents, ends the search in
// every caller up the recursion.
bool TPasteNode::MapFirstUnmappedTable(const TUID& tableUID) {
  for (TPasteNode& child : Children)
    if (child.MapFirstUnmappedTable(tableUID)) return true;
  // A node with an ExistingID is already mapped, whether by the client or by an earlier build, and
  // is passed over.
  if (!IsTable || !ExistingID.empty()) return false;
  ExistingID = tableUID;
  PasteState = psUseExisting;
  return true;
}

void TPasteNode::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild("children", lutArray, mtDefault);
    for (TPasteNode& child : Children) child.tofromXML(ToFrom, array->AddChild(""));
  } else {
    // Old children are cleared first, so loading replaces the subtree and does not add to it.
    Children.clear();
    if (const TBXMLNodePtr array = node->FindChild("children"))
      for (const TBXMLNodePtr& item : ChildNodesOf(array)) Children.emplace_back().tofromXML(ToFrom, item);
  }
  ToFrom.tofromUID(node, ObjectID, "ObjectID");
  ToFrom.tofromUID(node, ExistingID, "ExistingID");
  // The enum goes through an int32_t because the conversion helper reads and writes a number by
  // reference.
  int32_t state = PasteState;
  ToFrom.tofromEnumNumber(node, state, "PasteState", psMakeGhost, 3, "TPasteState");
  PasteState = static_cast<TPasteState>(state);
  // These fields are written but not read back: they are derived from the object when the tree is
  // built. A node that is not a table is labelled "ltAttribute", dashboards and groups included.
  if (ToFrom.isSaving()) {
    std::string typeName = IsTable ? "ltTable" : "ltAttribute";
    ToFrom.tofromString(node, typeName, "TypeName", "");
    ToFrom.tofromBool(node, AllowPaste, "AllowPaste", true);
    ToFrom.tofromBool(node, OnlyPaste, "OnlyPaste", false);
    ToFrom.tofromUID(node, PasteInTableID, "PasteInTableID");
  }
  ToFrom.tofromString(node, Message, "msgstr", "");
  ToFrom.tofromString(node, Name, "name", "");
  ToFrom.tofromString(node, TypeInformation, "typeinformation", "");
}

TFormPasteSpecial::TFormPasteSpecial(TApplication& target, const std::string& buffer, TTable* pasteInTable,
                                     const TUID& pasteTarget)
    : FTarget(target), FPasteInTable(pasteInTable), FPasteTarget(pasteTarget) {
  // An empty buffer leaves FSource null and the tree without children, a state that BuildTree and
  // NothingToChoose both allow for.
  if (buffer.empty()) return;
  bool noted = false;
  TBXMLNodePtr copied;
  // The buffer comes back from the client: whatever is wrong with reading it, the same answer, and
  // the target is not touched.
  try {
    TStringStream stream(buffer);
    const TBXMLDocumentPtr document = ReadBXMLContainer(stream, "");
    if (!document || !document->DocumentElement()) return;
    auto source = std::make_unique<TApplication>(nullptr);
    TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
    ToFrom.FromVersionInfo(*document);
    source->tofromXML(ToFrom, document->DocumentElement());
    source->Opened = true;
    // FSource is set only after the whole document was read, so a failure halfway leaves no partly
    // loaded application behind.
    FSource = std::move(source);
    copied = document->DocumentElement()->FindChild("XMLTagCopiedIDs");
  } catch (const std::exception&) {
    throw lu::exception("Could not paste the copied data.");
  }
  // A bad copied id is refused as what it is.
  for (const TBXMLNodePtr& child : copied ? ChildNodesOf(copied) : std::vector<TBXMLNodePtr>())
    noted = FindCopied(TUID::FromString(child->Value())) || noted;
  // The table pasted into matters only when an attribute, overlay or level was copied. For tables,
  // dashboards or colors alone it is dropped, so BuildTree does not map a used table to it.
  if (!noted) FPasteInTable = nullptr;
  // Outside the try block, so an exception from mapping keeps its own message.
  BuildTree();
}

TFormPasteSpecial::~TFormPasteSpecial() = default;

// Every kind the UID names is taken, a later one replacing an earlier one under the same key.
// Whether an attribute, overlay or level was found.
bool TFormPasteSpecial::FindCopied(const TUID& uid) {
  // Set for attributes, overlays and levels only; the other kinds are collected without affecting
  // the result.
  bool noted = false;
  TMultiDataSet& data = FSource->MultiDataSet();
  TNavInfo& navigation = FSource->NavInfo();
  if (TTable* table = data.GetTableByUID(uid)) SetCopied(uid, std::make_shared<TPasteTable>(table));
  if (TDashboardItem* item = navigation.FindDashboardItem(uid))
    SetCopied(uid, std::make_shared<TPasteDashboardItem>(item));
  if (TDashboard* dashboard = navigation.FindDashboard(uid))
    SetCopied(uid, std::make_shared<TPasteDashboard>(dashboard, TUID()));
  if (TTableItem* item = data.GetAttributeByUIDNoCreate(uid)) {
    // The copied attribute is wrapped after union attributes have been resolved for its own table,
    // so the wrapper may hold a different item than the one the UID names.
    SetCopied(uid, std::make_shared<TPasteAttribute>(item->ResolveForTable(boResolveUnionAttributes, item->Table())));
    noted = true;
  }
  if (TUIDColor* color = FSource->ColorManager().FindColor(uid)) SetCopied(uid, std::make_shared<TPasteColor>(color));
  if (TNavInfoGroup* group = navigation.FGroups.Find(uid); group && group->Type == niDashboardTab) {
    SetCopied(uid, std::make_shared<TPasteNavInfoGroup>(group, uid, &navigation));
    // The tab's dashboards come with it and go into its pasted copy.
    if (const TSmallGroupedListItem* node = navigation.FTree.FindNode(uid))
      for (const TSmallGroupedListItem* below : navigation.FTree.Children(node->NodeId))
        if (TDashboard* dashboard = below->Type == glDashboard ? navigation.FindDashboard(below->Item.UID) : nullptr)
          SetCopied(dashboard->UID(), std::make_shared<TPasteDashboard>(dashboard, uid));
  }
  for (TView* view : navigation.FDashboards.GetAllViewItems()) {
    if (TOverlay* overlay = view->FindOverlay(uid)) {
      SetCopied(uid, std::make_shared<TPasteOverlay>(overlay));
      noted = true;
    }
    if (TViewLevel* level = view->FindLevel(uid)) {
      SetCopied(uid, std::make_shared<TPasteViewLevel>(level));
      noted = true;
    }
  }
  // Action steps are held by their actions, so finding one means asking each action attribute of
  // each table.
  for (const std::unique_ptr<TTable>& table : data.Tables)
    for (TTableItem* item : table->GetAttributes())
      if (const auto* action = dynamic_cast<const TTableItemAction*>(item))
        if (TActionStep* step = action->FindActionStep(uid)) SetCopied(uid, std::make_shared<TPasteSubAction>(step));
  return noted;
}

void TFormPasteSpecial::SetCopied(const TUID& uid, TPasteObjectPtr object) {
  // The order list gets a UID once. When a later kind replaces the object under that key, the
  // first position stays and BuildTree still meets the UID a single time.
  if (!FCopied.contains(uid)) FCopiedOrder.push_back(uid);
  FCopied[uid] = std::move(object);
}

TPasteNode* TFormPasteSpecial::FindPrevious(const TUID& uid) { return FPrevious.FindByObjectID(uid); }

TPasteNode& TFormPasteSpecial::AddNode(TPasteNode& parent, const std::string& name, const TUID& uid,
                                       TPasteObjectPtr object) {
  TPasteNode& node = parent.Children.emplace_back();
  // What the client chose, or an earlier build found, survives a rebuild through this copy. It
  // comes first, since the rules below may overrule the state it brings.
  if (const TPasteNode* previous = FindPrevious(uid)) {
    node.ExistingID = previous->ExistingID;
    node.PasteState = previous->PasteState;
  }
  node.AllowPaste = true;
  if (dynamic_cast<TPasteTable*>(object.get())) {
    // A table cannot stay a ghost: it is turned into the use of an existing one, the target's
    // global table.
    if (node.PasteState == psMakeGhost) {
      node.PasteState = psUseExisting;
      node.ExistingID = FTarget.MultiDataSet().GetGlobalTable()->UID();
    }
    node.IsTable = true;
  } else if (const auto* attribute = dynamic_cast<TPasteAttribute*>(object.get())) {
    const TTableItem* item = attribute->Item();
    // Joins and unions are not offered for pasting. One that arrives as psPaste becomes a ghost,
    // or uses the existing attribute if one is already known.
    node.AllowPaste = !dynamic_cast<const TTableItemJoin*>(item) && !dynamic_cast<const TAttributeUnion*>(item);
    if (node.PasteState == psPaste && !node.AllowPaste)
      node.PasteState = node.ExistingID.empty() ? psMakeGhost : psUseExisting;
  }
  node.OnlyPaste = dynamic_cast<TPasteDashboard*>(object.get()) || dynamic_cast<TPasteDashboardItem*>(object.get());
  // Overrules a state carried over from the previous tree, as dashboards and their items have no
  // other choice.
  if (node.OnlyPaste) node.PasteState = psPaste;
  node.ObjectID = uid;
  node.Name = name;
  if (object) {
    std::string info = object->TypeInfoJSON().GetJSON();
    node.TypeInformation = info;
  }
  node.Object = std::move(object);
  return node;
}

void TFormPasteSpecial::AddUsedObjectsFrom(const TUID& uid, const TPasteObjectPtr& object, TUses& uses) {
  // An object that was not to be pasted in the last tree brings nothing along, so what it uses
  // stays out of the queue. Without a previous node, as on the first build, its uses are gathered.
  if (const TPasteNode* previous = FindPrevious(uid); previous && previous->PasteState != psPaste) return;
  TMultiDataSet& data = FSource->MultiDataSet();
  // The table an attribute belongs to is queued explicitly, ahead of whatever the scan below
  // reports.
  if (const auto* attribute = dynamic_cast<TPasteAttribute*>(object.get()); attribute && attribute->Item()->Table())
    uses.Add(attribute->Item()->Table()->UID(), ltTable);
  // An overlay depends on the table of the view it sits in, which is reached through its level;
  // either link may be null.
  if (const auto* overlay = dynamic_cast<TPasteOverlay*>(object.get()))
    if (const TView* view = overlay->Overlay()->FLevel ? overlay->Overlay()->FLevel->View : nullptr)
      if (const TTable* table = view->GetTable()) uses.Add(table->UID(), ltTable);
  const auto* asTable = dynamic_cast<TPasteTable*>(object.get());
  const TOnUseCallback onUse = [&](const TUID& used, std::string&, TListUsedType kind, const std::string&,
                                   TLoadSaveContext*) {
    if (used.empty()) return;
    if (kind == ltAttribute || kind == ltBaseref) {
      const TTableItem* item = data.GetAttributeByUIDNoCreate(used);
      if (!item) return;
      // A table's own attributes are part of it and are not listed as separate used objects.
      // Attributes of other tables are.
      if (asTable && (used == TUID::BrokenReference() || item->Table() == asTable->Table())) return;
      uses.Add(used, kind);
    } else if (kind == ltTable || kind == ltDashboard || kind == ltDashboardItem) {
      // A reference left broken by a deletion names nothing that could be pasted; taken into the tree,
      // such a use of the client's buffer would stop the build at the assertion for an unknown object.
      if (used != TUID::BrokenReference()) uses.Add(used, kind);
    }
  };
  // Serializing the object reports each reference it holds to onUse, so the uses are found without
  // separate code for each kind of object.
  ScanSerializedObjectWithCallback(*FSource, object->Serializer(), onUse, {}, {});
}

void TFormPasteSpecial::BuildTree() {
  // The old tree is kept before its children are cleared, because AddNode and AddUsedObjectsFrom
  // look up earlier choices in it.
  FPrevious = FCurrent;
  FCurrent.Children.clear();
  if (!FSource) return;
  TUses uses;
  // The root gets two groups, copied objects first and used objects second. The order is relied
  // on: the used group is reached as Children.back() here and as Children[1] in NothingToChoose.
  TPasteNode& copied = AddNode(FCurrent, "", TUID(), nullptr);
  for (const TUID& uid : FCopiedOrder) {
    const TPasteObjectPtr& object = FCopied.at(uid);
    // Set after AddNode, so a copied object is pasted whatever state AddNode gave it.
    AddNode(copied, object->Name(), uid, object).PasteState = psPaste;
    AddUsedObjectsFrom(uid, object, uses);
  }
  AddNode(FCurrent, "", TUID(), nullptr);
  TMultiDataSet& data = FSource->MultiDataSet();
  std::unordered_set<TUID> processed;
  bool pasteInTableGiven = false;
  while (!uses.order.empty()) {
    TUID uid = uses.order.front().first;
    // A table goes before its attributes. With attribute A of table T in front, this round handles
    // T and leaves A queued; the next round finds T processed and handles A, whose target can then
    // be looked for in T's mapping.
    if (const TTableItem* item = data.GetAttributeByUIDNoCreate(uid);
        item && item->Table() && !processed.contains(item->Table()->UID()))
      uid = item->Table()->UID();
    uses.Remove(uid);
    // Marking happens before the test for copied objects. A copied table is thus processed too,
    // and its attributes get their turn instead of being exchanged for the table again and again.
    if (!processed.insert(uid).second || FCopied.contains(uid)) continue;
    TPasteObjectPtr object;
    std::string name;
    if (TTableItem* item = data.GetAttributeByUIDNoCreate(uid)) {
      object = std::make_shared<TPasteAttribute>(item);
      name = item->ListName();
    } else if (TTable* table = data.GetTableByUID(uid)) {
      object = std::make_shared<TPasteTable>(table);
      name = table->Name();
    } else if (TDashboard* dashboard = FSource->NavInfo().FindDashboard(uid)) {
      object = std::make_shared<TPasteDashboard>(dashboard, TUID());
      name = FSource->NavInfo().GetItemPath(uid);
    } else if (TDashboardItem* dashel = FSource->NavInfo().FindDashboardItem(uid)) {
      object = std::make_shared<TPasteDashboardItem>(dashel);
      name = FSource->NavInfo().GetDashboardItemPath(uid, "/", false);
    } else {
      LU_ASSERT_MSG(false, "false");
      continue;
    }
    // The used-items group is the last child; a reference into it would not survive the append.
    TPasteNode& node = AddNode(FCurrent.Children.back(), name, uid, object);
    const TPasteState state = node.PasteState;
    // Runs before MapTables searches for a match, so the table pasted into takes precedence for
    // the first unmapped used table. It is given out once per build.
    if (FPasteInTable && !pasteInTableGiven)
      pasteInTableGiven = FCurrent.Children.back().MapFirstUnmappedTable(FPasteInTable->UID());
    // The map is made afresh each round because the node just added may have changed what the
    // tables map to.
    TPasteTableMap map;
    MapTables(FCurrent.Children.back(), map, true);
    UpdateAttributeTargets(FCurrent.Children.back(), map);
    // Uses are followed only if the node was to be pasted and still is after mapping. A table that
    // turned out to exist in the target switches to psUseExisting, and nothing it refers to is
    // added.
    if (state == psPaste && FCurrent.Children.back().Children.back().PasteState == psPaste)
      AddUsedObjectsFrom(uid, object, uses);
  }
  // One more pass over the finished group, which also yields the map that decides what is dropped.
  // Dropping waits until here, when no further table can be added.
  TPasteTableMap map;
  MapTables(FCurrent.Children.back(), map, true);
  UpdateAttributeTargets(FCurrent.Children.back(), map);
  DropUnmappedAttributes(FCurrent.Children.back(), map);
}

TUID TFormPasteSpecial::FindExisting(const TPasteObject& object, const TPasteTableMap& map) {
  TMultiDataSet& target = FTarget.MultiDataSet();
  if (const auto* table = dynamic_cast<const TPasteTable*>(&object)) {
    // The same UID beats the same name, so a table renamed in the target is still recognised.
    if (target.GetTableByUID(table->Table()->UID())) return table->Table()->UID();
    if (const TTable* named = target.GetTableByName(table->Table()->Name())) return named->UID();
    return TUID();
  }
  const auto* attribute = dynamic_cast<const TPasteAttribute*>(&object);
  if (!attribute || !attribute->Item()->Table()) return TUID();
  const TTableItem* copied = attribute->Item();
  // An attribute is matched only once its table is mapped; until then there is no table to look
  // in.
  TTable* mapped = LookupMappedTable(map, copied->Table()->UID(), false);
  if (!mapped) return TUID();
  // The same UID counts only in the mapped table or a global one, and only with the same category.
  // Otherwise the search goes on by name.
  if (const TTableItem* same = target.GetAttributeByUIDNoCreate(copied->UID());
      same && (same->Table() == mapped || (same->Table() && same->Table()->IsGlobal())) &&
      same->Category() == copied->Category())
    return same->UID();
  // The mapped table is asked first and the whole target only if the name is missing there. A
  // hidden attribute in the mapped table ends this lookup without a hit and without the wider
  // search. The category must agree in either case.
  const auto byName = [&](TAttributeFind find, const std::string& name) -> const TTableItem* {
    const TTableItem* hit = nullptr;
    if (const int32_t index = mapped->IndexOfAttributeName(find, name); index >= 0) {
      const TTableItem* candidate = mapped->GetAttributes()[static_cast<size_t>(index)];
      if (candidate->Availability() != aaHidden) hit = candidate;
    } else {
      hit = target.FindAttribute(find, name);
    }
    return hit && hit->Category() == copied->Category() ? hit : nullptr;
  };
  // From strict to loose: the name as a path, the name as the user sees it, and last the short
  // name, if there is one.
  const TTableItem* hit = byName(afPath, copied->Name());
  if (!hit) hit = byName(afUser, copied->Name());
  if (!hit && !copied->ShortName().empty()) hit = byName(afUser, std::string(copied->ShortName()));
  return hit ? hit->UID() : TUID();
}

// Fills map from the UID of each copied table to the target table that takes its place. With
// search set, tables without a choice first get one from FindExisting. Tables in another state
// than psUseExisting get no entry, so lookups for their attributes come back null.
void TFormPasteSpecial::MapTables(TPasteNode& node, TPasteTableMap& map, bool search) {
  for (TPasteNode& child : node.Children) MapTables(child, map, search);
  if (!node.IsTable || !node.Object) return;
  if (node.ExistingID.empty() && search) {
    node.ExistingID = FindExisting(*node.Object, map);
    if (!node.ExistingID.empty()) node.PasteState = psUseExisting;
  }
  if (node.PasteState != psUseExisting) return;
  TTable* existing = FTarget.MultiDataSet().GetTableByUID(node.ExistingID);
  if (!existing) return;
  if (static_cast<TPasteTable&>(*node.Object).Table()->IsGlobal() && !existing->IsGlobal()) {
    // The choice is put back to the target's global table before the throw, so the refused mapping
    // does not remain in the node.
    node.ExistingID = FTarget.MultiDataSet().GetGlobalTable()->UID();
    throw lu::exception("Cannot map a global table, use 'duplicate' and 'move to table' instead.");
  }
  map[node.ObjectID] = existing;
}

void TFormPasteSpecial::UpdateAttributeTargets(TPasteNode& node, const TPasteTableMap& map) {
  for (TPasteNode& child : node.Children) UpdateAttributeTargets(child, map);
  const auto* attribute = dynamic_cast<TPasteAttribute*>(node.Object.get());
  if (!attribute || !attribute->Item()->Table()) return;
  TTable* mapped = LookupMappedTable(map, attribute->Item()->Table()->UID(), false);
  // Nothing more to do when the attribute already goes to this table. BuildTree calls this after
  // every node it adds, and the early return spares repeated searches.
  if (!mapped || node.PasteInTableID == mapped->UID()) return;
  node.PasteInTableID = mapped->UID();
  // A ghost that could also be pasted keeps its state and is not matched to an existing attribute.
  if (node.PasteState == psMakeGhost && node.AllowPaste) return;
  if (!node.ExistingID.empty()) {
    const TTableItem* existing = FTarget.MultiDataSet().GetAttributeByUIDNoCreate(node.ExistingID);
    // An earlier match is kept if it lies in the newly mapped table or in a global one. If the
    // client maps the table elsewhere, a match in the former table is cleared and searched for
    // again.
    const bool fits = existing && (existing->Table() == mapped || (existing->Table() && existing->Table()->IsGlobal()) ||
                                   node.ExistingID == TUID::BrokenReference());
    if (!fits) node.ExistingID = TUID();
  }
  if (node.ExistingID.empty()) {
    node.ExistingID = FindExisting(*node.Object, map);
    if (!node.ExistingID.empty()) node.PasteState = psUseExisting;
  }
}

void TFormPasteSpecial::DropUnmappedAttributes(TPasteNode& node, const TPasteTableMap& map) {
  // Attributes whose table has no entry in the map are removed, for instance when that table is
  // itself to be pasted. Erasing comes before the recursion, so removed subtrees are not visited.
  std::erase_if(node.Children, [&](const TPasteNode& child) {
    const auto* attribute = dynamic_cast<TPasteAttribute*>(child.Object.get());
    return attribute && attribute->Item()->Table() &&
           !LookupMappedTable(map, attribute->Item()->Table()->UID(), false);
  });
  for (TPasteNode& child : node.Children) DropUnmappedAttributes(child, map);
}

std::string TFormPasteSpecial::ToJSON() const {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  const TLoadSave ToFrom = WriteVersionInfo(document, lseSaveFrontEndJson);
  // tofromXML serves loading as well as saving and is not const, so a copy of the tree is written.
  TPasteNode tree = FCurrent;
  tree.tofromXML(ToFrom, root->AddChild("Tree"));
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  return stream.TakeData();
}

bool TFormPasteSpecial::NothingToChoose() const {
  // Fewer than two groups means that no tree was built, as after an empty buffer.
  if (FCurrent.Children.size() < 2) return true;
  for (const TPasteNode& used : FCurrent.Children[1].Children)
    if (used.PasteState != psUseExisting || used.ExistingID != used.ObjectID) return false;
  return true;
}

std::string TFormPasteSpecial::HandleRequest(const TRequestParameters& params, bool& pasted) {
  const std::string task = RequestParameter(params, "task");
  // The paste made ghosts and new UIDs in the copied application, and its references now name the
  // target's objects: a tree rebuilt from it meets a used table that the copied application lacks and
  // stops at the assertion for an unknown object, so a client's request after the paste is refused.
  if (FPasted) throw lu::exception("This paste has been done; copy the items again to paste once more.");
  if (task == "comboboxchange") {
    TPasteNode* node = FCurrent.FindByObjectID(TUID::FromString(RequestParameter(params, "ObjectID")));
    if (!node) throw lu::exception("node not in the tree");
    if (RequestParameter(params, "subtask") == "existingid") {
      node->ExistingID = TUID::FromString(RequestParameter(params, "value"));
      if (FSource) {
        const TTableItem* mine = FSource->MultiDataSet().GetAttributeByUIDNoCreate(node->ObjectID);
        const TTableItem* other = FSource->MultiDataSet().GetAttributeByUIDNoCreate(node->ExistingID);
        if (mine && other && mine->Category() != other->Category()) node->ExistingID = TUID();
      }
    } else if (!node->OnlyPaste) {
      // Any integer is kept: a state outside the three choices pastes nothing of the object.
      node->PasteState = static_cast<TPasteState>(StrToInt32(RequestParameter(params, "value")));
    }
    // One choice can affect others: a remapped table moves its attributes, and an object no longer
    // pasted takes what only it used out of the tree. The whole tree is therefore built and sent
    // again.
    BuildTree();
    return ToJSON();
  }
  if (task == "DoPaste") {
    pasted = true;
    return Paste();
  }
  throw lu::exception("Invalid URL parameters: " + RequestParameter(params, "type") + ": " + task);
}

}  // namespace DudizezAzevoz
