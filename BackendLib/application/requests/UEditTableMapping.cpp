// The mapping object: construction, the texts derived from lookup trees, and the editor's document form.

#include "application/requests/UEditTableMapping.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "storage/document/UBXMLContainer.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace DudizezAzevoz {

namespace {

// Shared by ToEditorJson and LoadEditorJson, so both directions use the same root element.
const char* const EditorRootName = "root";

// The container forms of the editor document: a map is an element with one child per entry, named by
// the key's text; keys read back through the same conversion.
std::string KeyText(const std::string& key) { return key; }
// The overloads for the key types stand before tofromMap, because for a plain integer key the
// template finds only what is declared ahead of it.
std::string KeyText(int32_t key) { return std::to_string(key); }
std::string KeyText(const TUID& key) { return key.ToString(); }
void KeyFromText(const std::string& text, std::string& key) { key = text; }
void KeyFromText(const std::string& text, int32_t& key) { key = StrToInt32(text); }
// Each KeyFromText is the inverse of the KeyText for its type; a change to one must be matched in
// the other, or saved maps no longer read back.
void KeyFromText(const std::string& text, TUID& key) { key = TUID::FromString(text); }

// An index element; missing or unreadable text reads as idxUnreadable.
void tofromIndex(const TLoadSave& ToFrom, const TBXMLNodePtr& node, int32_t& value, const std::string& name) {
  // Writes or reads by the direction of the context, as the other helpers here do, so one call
  // site describes both directions.
  if (ToFrom.isSaving()) {
    node->AddChild(name)->SetValue(std::to_string(value));
    return;
  }
  const TBXMLNodePtr child = node->FindChild(name);
  // Assigned after the failed attempt, so no earlier value survives an element that is missing or
  // is not a number.
  if (!child || !TryStrToInt32(child->Value(), value)) value = idxUnreadable;
}

// The plain text case: the value is the element's own text, without children.
void tofromValue(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::string& value) {
  if (ToFrom.isSaving()) {
    node->SetValue(value);
  } else {
    value = node->Value();
  }
}

// Declared ahead of the template because the calls are mutual: tofromMap reads and writes these
// types through tofromValue, and they hold maps that go through tofromMap again.
void tofromValue(const TLoadSave& ToFrom, const TBXMLNodePtr& node, LeafInfo& value);
void tofromValue(const TLoadSave& ToFrom, const TBXMLNodePtr& node, UnionBranchInfo& value);

// An entry with key 7 and value x under the name M is saved as an element M with a child named 7
// whose text is x.
template <class Key, class Value>
void tofromMap(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::map<Key, Value>& map, const std::string& name) {
  // On loading, a missing element is added empty, so the map comes out empty rather than failing.
  const TBXMLNodePtr element = node->GetOrAddChild(name);
  if (ToFrom.isSaving()) {
    // Saving two maps under one name would mix their entries, so the element must still be unused.
    LU_ASSERT_REPORT(element->FChildNodes.empty() && element->Value().empty(), "x->empty() && x->Text().empty()",
                     __LINE__, name);
    for (auto& [key, value] : map) tofromValue(ToFrom, element->AddChild(KeyText(key)), value);
    return;
  }
  // Loading replaces the map; entries it held before are not merged with the document's.
  map.clear();
  for (const TBXMLNodePtr& child : element->FChildNodes) {
    Key key{};
    KeyFromText(child->Name(), key);
    // The entry is created first and read in place. If two names convert to the same key, the
    // later child overwrites the earlier one.
    tofromValue(ToFrom, child, map[key]);
  }
}

void tofromIntList(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<int32_t>& list,
                   const std::string& name) {
  const TBXMLNodePtr array = ToFrom.tofromList(node, name);
  if (ToFrom.isSaving()) {
    // The children have no name, as the list is defined by their order alone.
    for (const int32_t value : list) array->AddChild("")->SetValue(std::to_string(value));
    return;
  }
  list.clear();
  for (const TBXMLNodePtr& child : array->FChildNodes) list.push_back(StrToInt32(child->Value()));
}

// The nested map becomes a child element beside the index, so a map of these values is saved as a
// tree of elements.
void tofromValue(const TLoadSave& ToFrom, const TBXMLNodePtr& node, LeafInfo& value) {
  tofromIndex(ToFrom, node, value.PathIdx, "PathIdx");
  tofromMap(ToFrom, node, value.BaseAttrMap, "BaseAttrMap");
}

void tofromValue(const TLoadSave& ToFrom, const TBXMLNodePtr& node, UnionBranchInfo& value) {
  tofromIndex(ToFrom, node, value.TargetBranchIdx, "TargetBranchIdx");
  // The member names are the format of the document: the same strings are used to write and to
  // read, and the editor sees them too.
  tofromMap(ToFrom, node, value.LeafPathIdxMap, "LeafPathIdxMap");
  tofromIntList(ToFrom, node, value.PossibleTargetIdxList, "PossibleTargetIdxList");
}

// Attaches JSON text that is already built. The type mark keeps it from being treated as an
// ordinary string, so the caller must pass a complete JSON value.
void AddRawMember(const TBXMLNodePtr& node, const std::string& name, std::string json) {
  const TBXMLNodePtr child = node->AddChild(name);
  child->FValue = std::move(json);
  child->FType = lutJSON;
}

// Branch labels of one list; equal descriptions get their branch numbers.
std::vector<std::pair<const TTableLookupPathEntry*, std::string>> BranchLabels(const TTableLookupInfo& list) {
  // The returned pairs point into the list, so the list must stay unchanged while the labels are
  // in use.
  bool allDistinct = true;
  std::vector<std::pair<const TTableLookupPathEntry*, std::string>> labels;
  for (const TTableLookupPathEntry* entry : CollectBranchEntries(list, allDistinct)) {
    std::string label = PathDescription(*entry);
    labels.emplace_back(entry, std::move(label));
  }
  // One repeated description is enough to number all labels of the list: for Orders, Orders and
  // Returns, the label of Returns gets its number as well.
  if (!allDistinct) {
    for (auto& [entry, label] : labels) label += " (" + std::to_string(entry->UnionBranchNumber()) + ")";
  }
  return labels;
}

// Gives the table name, followed by the table path in brackets when there is one.
std::string LeafLabel(const TTableLookupPathEntry& entry) {
  std::string label = entry.GetTableName();
  const std::string path = entry.TablePath();
  if (!path.empty()) label += " (" + path + ")";
  return label;
}

// The prefix ?Path. has six characters, so ?Path.Sales. becomes Sales. and the editor shows
// Orders.Sales.* for a table Orders. A key that starts with ?Ghost. keeps its prefix.
std::string FolderText(const std::string& key) { return key.starts_with("?Path.") ? key.substr(6) : key; }

}  // namespace

// --- Construction ---

PathMapping::PathMapping(TMapPurpose mapPurpose, TTable& from, TTable& to, TApplication& application)
    : purpose(mapPurpose), FApplication(&application), From(&from), To(&to) {}

PathMapping::~PathMapping() = default;

// Called from the bodies of the derived constructors and not from the base constructor, because
// GetFolderKeys is supplied by the derived class and cannot be reached while the base is being
// built.
void PathMapping::Init() {
  LoadTablePathEntries(FromTableInfo, *From);
  LoadTablePathEntries(ToTableInfo, *To);
  // A plain table always gets one entry, so this concerns a join whose lookup is empty. An empty
  // source is let through, and tofromXML allows for it.
  if (ToTableInfo.size() == 0) throw lu::exception(To->Name() + " Is not correctly defined.");
  SourcePathSet = GetFolderKeys(*From, true);
}

PathMappingForJoinEdit::PathMappingForJoinEdit(TTable& from, TTable& to, TApplication& application)
    : PathMapping(mpJoinEdit, from, to, application) {
  // The target of a join edit must be a fresh table without attributes that the data set does not
  // know; both conditions are checked before Init reads anything from it.
  LU_ASSERT_REPORT(to.AttributeCount() == 0, "To->size() == 0", __LINE__, "");
  LU_ASSERT_REPORT(application.MultiDataSet().Tables.Find(to.UID()) == nullptr,
                   "!FApplication->MultiDataSet.GetTableByUID(To->UID())", __LINE__,
                   "should use a temp table as target for join edit");
  Init();
}

std::set<std::string> PathMappingForJoinEdit::GetFolderKeys(const TTable& table, bool forSource) const {
  // The result is not used: the cast only checks that the table is a join.
  lu::assert_cast<const TTableJoin>(&table);
  std::set<std::string> keys;
  for (const TTableItem* item : table.GetAttributes()) {
    const TTmpAttributeUse use = item->TempAttributeFor;
    // Lasting attributes pass for both sides. A temporary one passes only on the target side, and
    // only when it was made for the join edit.
    if (use != taNone && (forSource || use != taForJoinEdit)) continue;
    std::string prefix;
    if (dynamic_cast<const TTableItemGhost*>(item) != nullptr) {
      prefix = "?Ghost.";
    } else if (dynamic_cast<const TAttributeUnion*>(item) != nullptr ||
               dynamic_cast<const TTableItemJoin*>(item) != nullptr) {
      prefix = "?Path.";
    } else {
      // Attributes of other kinds contribute no folder.
      continue;
    }
    if (forSource) {
      AddFolderKeys(keys, prefix, item->Name());
    } else {
      // Target folders are offered under both spellings of the name; the set drops those that
      // coincide.
      AddFolderKeys(keys, prefix, item->ListName());
      AddFolderKeys(keys, prefix, item->QualifiedShortName());
    }
  }
  return keys;
}

PathMappingForViewTable::PathMappingForViewTable(TTable& from, TTable& to, TApplication& application,
                                                 ISerializeBase& object)
    : PathMapping(mpTableSwitch, from, to, application) {
  // Init comes first and fills the path entries and source folders; the scan below then adds what
  // is specific to a view.
  Init();
  std::set<TUID> used;
  // The scan serves only to read: the callback notes the attribute references found in the object
  // and replaces none of them.
  ScanSerializedObject(
      application, object,
      [&used](const TUID& uid, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext*) {
        if (kind == ltAttribute) used.insert(uid);
      },
      TReplaceOptions(), {});
  UnusedAttrSet.clear();
  for (const TTableItem* item : From->GetAttributes()) {
    // If From has the attributes a, b and c and the object uses b, the set holds a and c.
    // References to attributes of other tables have no effect.
    if (!used.contains(item->UID())) UnusedAttrSet.insert(item->UID());
  }
}

// Source and target are treated alike, so the second argument is ignored. Temporary attributes are
// left out, and there is no separate folder for ghosts.
std::set<std::string> PathMappingForViewTable::GetFolderKeys(const TTable& table, bool) const {
  std::set<std::string> keys;
  for (const TTableItem* item : table.GetAttributes()) {
    if (item->TempAttributeFor == taNone) AddFolderKeys(keys, "?Path.", item->Name());
  }
  return keys;
}

// --- Texts of the path structure ---

void LoadTablePathEntries(TTableLookupInfo& list, const TTable& table) {
  // A join brings its own lookup tree, which is copied, so later changes to the list do not touch
  // the join.
  if (const auto* join = dynamic_cast<const TTableJoin*>(&table)) {
    list.Assign(join->Lookup());
    list.GlobalTable = join->Lookup().GlobalTable;
    return;
  }
  list.Clear();
  list.DataSet = table.MultiDataSet;
  // One leaf that stands for the whole table; its stored path text marks it as made up here.
  TTableLookupPathEntry& entry = list.AddPathEntry();
  entry.TableName.UID = table.UID();
  entry.PathLabel = "?Fake";
  // The editor's SourceLeafInfo is keyed by PathId, so the made-up leaf needs one as well.
  entry.PathId = TUID::TreeRootId();
}

// Adds each folder above the name, from the innermost out. The prefix ?Path. with the name
// Sales.Region.City adds ?Path.Sales.Region., then ?Path.Sales. and last ?Path. itself. A name
// without a dot adds just the prefix.
void AddFolderKeys(std::set<std::string>& set, const std::string& prefix, const std::string& name) {
  std::string rest = name;
  for (;;) {
    const auto dot = rest.rfind('.');
    if (rest.empty() || dot == std::string::npos) {
      set.insert(prefix);
      return;
    }
    rest.resize(dot);
    set.insert(prefix + rest + ".");
  }
}

// Describes the subtree at index as text, so that two lookup trees can be compared as strings. A
// join j of the leaves a and b gives j:J(a:UID+b:UID), with U in place of J for a union.
std::string PathSignature(const TTableLookupInfo& list, int32_t index) {
  // Also the result for an empty list at index 0, so the caller needs no check of its own.
  if (index < 0 || index >= list.size()) return "()";
  const TTableLookupPathEntry& entry = list.Entry(index);
  if (entry.LeftOffset == 0) return entry.TableAlias + ":" + entry.TableName.UID.ToString();
  // The offsets are relative to the entry's own index, and an offset of 0 means that there is no
  // such child.
  std::string text =
      entry.TableAlias + (entry.isUnion ? ":U" : ":J") + "(" + PathSignature(list, index + entry.LeftOffset);
  if (entry.RightOffset != 0) text += "+" + PathSignature(list, index + entry.RightOffset);
  return text + ")";
}

// The readable counterpart of PathSignature. Leaves Orders with alias o and Customers with alias c
// give "Orders o join Customers c". It holds no UIDs, so different branches can read alike.
std::string PathDescription(const TTableLookupPathEntry& entry) {
  const std::string alias = entry.TableAlias.empty() ? std::string() : " " + entry.TableAlias;
  const TTableLookupPathEntry* left = entry.Left();
  if (left == nullptr) return entry.GetTableName() + alias;
  if (const TTableLookupPathEntry* right = entry.Right())
    return PathDescription(*left) + " join " + PathDescription(*right) + alias;
  // An entry with one child is shown as a condition on that child, without the condition itself.
  return PathDescription(*left) + " where ..." + alias;
}

// The pointers lead into list.Entries and stay valid only while the list is unchanged.
std::vector<const TTableLookupPathEntry*> CollectBranchEntries(const TTableLookupInfo& list, bool& allDistinct) {
  allDistinct = true;
  std::vector<const TTableLookupPathEntry*> entries;
  std::set<std::string> descriptions;
  for (const TTableLookupPathEntry& entry : list.Entries) {
    if (!entry.isUnionBranch()) continue;
    entries.push_back(&entry);
    // A repeated description clears the flag, but its entry is still returned, since the caller
    // needs all the branches.
    if (!descriptions.insert(PathDescription(entry)).second) allDistinct = false;
  }
  return entries;
}

// --- The editor's document ---

void PathMapping::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Only the three maps the user can edit are read back. The rest of the document is derived on
  // saving, so values the client sends for it are ignored.
  if (ToFrom.isLoading()) {
    tofromMap(ToFrom, node, UnionBranchPathIdMap, "UnionBranchPathIdMap");
    tofromMap(ToFrom, node, OverridePathMap, "OverridePathMap");
    tofromMap(ToFrom, node, OverrideAttrMap, "OverrideAttrMap");
    // The id -9 is the "Auto" choice offered in PossibleTargetAttrList. Choosing it means having
    // no override, so such entries are dropped and do not block autoapply.
    std::erase_if(OverrideAttrMap, [](const auto& entry) { return entry.second == "-9"; });
    return;
  }
  const std::vector<std::pair<const TTableLookupPathEntry*, std::string>> targetBranches = BranchLabels(ToTableInfo);
  TJSONArray branches;
  // Dropping the branch is always offered, ahead of the real branches, and also when the target
  // has none.
  branches.AddObject(TJSONObject().Add("id", idxRemoved).Add("pathidx", idxRemoved).Add("label", "Removed"));
  for (const auto& [entry, label] : targetBranches)
    branches.AddObject(TJSONObject().Add("id", entry->Index()).Add("pathidx", entry->Index()).Add("label", label));
  AddRawMember(node, "PossibleTargetBranches", branches.GetJSON());

  TJSONObject sourceBranches;
  for (const auto& [entry, label] : BranchLabels(FromTableInfo))
    sourceBranches.Add(std::to_string(entry->Index()), label);
  AddRawMember(node, "FromUnionBranchNames", sourceBranches.GetJSON());

  // The branch section is hidden when neither root is a union. The size checks come first because
  // Entry(0) needs an entry; with an empty side the result is 0.
  const bool hide = FromTableInfo.size() > 0 && ToTableInfo.size() > 0 && !FromTableInfo.Entry(0).isUnion &&
                    !ToTableInfo.Entry(0).isUnion;
  node->AddChild("hideunionbranches")->SetValue(hide ? "1" : "0");

  TJSONObject targetLeaves;
  for (const TTableLookupPathEntry& entry : ToTableInfo.Entries) {
    // A left offset of 0 marks a leaf, as in PathSignature; joins and unions are not offered.
    if (entry.LeftOffset != 0) continue;
    targetLeaves.AddObject(std::to_string(entry.Index()), TJSONObject()
                                                              .Add("id", entry.Index())
                                                              .Add("pathidx", entry.Index())
                                                              .Add("label", LeafLabel(entry))
                                                              .Add("tableid", entry.TableName.UID.ToString()));
  }
  AddRawMember(node, "PossibleTargetLeafs", targetLeaves.GetJSON());

  TJSONObject sourceLeaves;
  for (const TTableLookupPathEntry& entry : FromTableInfo.Entries) {
    if (entry.LeftOffset != 0) continue;
    // Source leaves are keyed by their path id, while the target leaves above are keyed by their
    // index.
    sourceLeaves.AddObject(entry.PathId.ToString(), TJSONObject()
                                                        .Add("label", LeafLabel(entry))
                                                        .Add("id", entry.Index())
                                                        .Add("tableid", entry.TableName.UID.ToString()));
  }
  AddRawMember(node, "SourceLeafInfo", sourceLeaves.GetJSON());

  TJSONObject sourcePaths;
  // The source folders shown are the keys of OverridePathMap, each with the table's name in front
  // and a star at the end.
  for (const auto& [key, value] : OverridePathMap)
    sourcePaths.AddObject(key, TJSONObject().Add("label", From->Name() + "." + FolderText(key) + "*").Add("id", key));
  AddRawMember(node, "SourcePathInfo", sourcePaths.GetJSON());

  TJSONObject sourceAttributes;
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  for (const auto& [uid, target] : FinalMap) {
    // The UID for broken references goes through the ordinary lookup; any other UID uses the
    // lookup that creates nothing, so an unknown attribute gives null and is skipped.
    TTableItem* item =
        uid == TUID::BrokenReference() ? dataSet.GetAttributeByUID(uid) : dataSet.GetAttributeByUIDNoCreate(uid);
    // FinalMap holds attributes of From only; anything else has no place in the editor.
    if (item == nullptr || (uid != TUID::BrokenReference() && item->Table() != From)) continue;
    sourceAttributes.AddObject(
        uid.ToString(),
        TJSONObject().Add("label", item->ListName()).Add("name", item->Name()).Add("id", uid.ToString()));
  }
  AddRawMember(node, "SourceAttrInfo", sourceAttributes.GetJSON());

  TJSONArray targetPaths;
  targetPaths.AddObject(TJSONObject().Add("label", "Auto").Add("id", "?Auto."));
  targetPaths.AddObject(TJSONObject().Add("label", "Ghost").Add("id", "?Ghost."));
  for (const std::string& key : GetFolderKeys(*To, false))
    targetPaths.AddObject(TJSONObject().Add("label", To->Name() + "." + FolderText(key) + "*").Add("id", key));
  AddRawMember(node, "PossibleTargetPathList", targetPaths.GetJSON());

  TJSONArray targetAttributes;
  // This id must stay the same as the one removed on loading, or "Auto" would come back as an
  // override.
  targetAttributes.AddObject(TJSONObject().Add("label", "Auto").Add("id", "-9"));
  targetAttributes.AddObject(TJSONObject().Add("label", "Ghost").Add("id", "?Ghost."));
  // Only a table switch can leave an attribute unused; a join edit does not offer it.
  if (purpose == mpTableSwitch) targetAttributes.AddObject(TJSONObject().Add("label", "Unused").Add("id", "?Unused."));
  std::vector<std::pair<std::string, std::string>> offered;
  for (const TTableItem* item : To->GetAttributes()) {
    if (item->TempAttributeFor == taNone || item->TempAttributeFor == taForJoinEdit)
      offered.emplace_back(item->ListName(), "?Path." + item->Name());
  }
  // Sorted by the label the user sees; attributes with equal labels keep the order they have in
  // the table.
  std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [label, id] : offered) targetAttributes.AddObject(TJSONObject().Add("label", label).Add("id", id));
  AddRawMember(node, "PossibleTargetAttrList", targetAttributes.GetJSON());

  AddRawMember(node, "forjoinedit", purpose == mpJoinEdit ? "1" : "0");
  node->AddChild("success")->SetValue(Errors.empty() ? "True" : "False");
  tofromMap(ToFrom, node, FinalMap, "FinalMap");
  tofromMap(ToFrom, node, Errors, "Errors");
  // An empty source has no shape to differ from and counts as equal.
  const bool sameShape = FromTableInfo.size() == 0 || PathSignature(FromTableInfo, 0) == PathSignature(ToTableInfo, 0);
  // Allowed only when nothing is left to decide: a join edit without errors or attribute
  // overrides, an unchanged path structure and a final entry for each source attribute. With 12
  // attributes and 11 entries the editor must be shown.
  const bool autoApply = purpose == mpJoinEdit && Errors.empty() && OverrideAttrMap.empty() &&
                         FinalMap.size() == static_cast<size_t>(From->AttributeCount()) && sameShape;
  node->AddChild("autoapply")->SetValue(autoApply ? "True" : "False");
  // Written under the names the loading branch reads, so the client can send the document back
  // with its edits.
  tofromMap(ToFrom, node, UnionBranchPathIdMap, "UnionBranchPathIdMap");
  tofromMap(ToFrom, node, OverridePathMap, "OverridePathMap");
  tofromMap(ToFrom, node, OverrideAttrMap, "OverrideAttrMap");
}

// Builds the document in memory and returns the JSON of its root; the version information gives
// the save context its mode.
std::string PathMapping::ToEditorJson(TLoadSaveEnum mode) {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName(EditorRootName);
  tofromXML(WriteVersionInfo(document, mode), root);
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  return stream.TakeData();
}

void PathMapping::LoadEditorJson(const std::string& text, TLoadSaveEnum mode) {
  rapidjson::Document json;
  // An object is expected, because its members become the children of the root that tofromXML
  // looks up by name.
  ParseJson(json, text, JsonExpectObject, false);
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName(EditorRootName);
  JSONToBXML(json, root);
  TLoadSave load = FrontEndLoadContext(document, mode);
  load.SetMode(mode);
  // Replaces the three override maps only. FinalMap and Errors still hold the result from before
  // the load until the mapping is worked out again.
  tofromXML(load, root);
}

}  // namespace DudizezAzevoz
