// The join table's versions of the table operations that look through to its source tables, and the
// warnings of its union attributes.

#include "data/UTableJoin.h"

#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "model/UApplicationIssue.h"
#include "storage/streams/UHashStream.h"
#include "tables/UMultiDataSet.h"

#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

namespace DudizezAzevoz {

namespace {

// The halves go in one after the other, so padding in the struct can never reach the hashed bytes.
// They are copied in the machine's byte order.
void AppendHash(std::string& bytes, const THash128& hash) {
  bytes.append(reinterpret_cast<const char*>(&hash.FFirst), sizeof hash.FFirst);
  bytes.append(reinterpret_cast<const char*>(&hash.FSecond), sizeof hash.FSecond);
}

void AppendUInt64(std::string& bytes, uint64_t value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The byte count is narrowed to 32 bits. The callers keep their strings short by appending a
// digest for each path map or source, never the map itself.
THash128 HashOf(const std::string& bytes) { return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size())); }

// Hidden attributes are never found by name; temporary ones only when an editor made them.
bool IsNameCandidate(const TTableItem& item) {
  if (item.Availability() == aaHidden) return false;
  const TTmpAttributeUse use = item.TempAttributeFor;
  return use == taNone || use == taExpressionEditorOldStyle || use == taForJoinEdit || use == taExpressionEditor;
}

// The index of the one candidate that matches, -2 for several, -1 for none.
template <class Matches>
int32_t UniqueMatch(const TAttributeArray& attributes, const Matches& matches) {
  // -1 doubles as "nothing found yet". With matches at 3 and 7 the scan stops at 7 and returns -2,
  // so callers can tell an ambiguous name from an unknown one.
  int32_t found = -1;
  for (size_t i = 0; i < attributes.size(); ++i) {
    const TTableItem& item = *attributes[i];
    if (!IsNameCandidate(item) || !matches(item)) continue;
    if (found != -1) return -2;
    found = static_cast<int32_t>(i);
  }
  return found;
}

// The qualified names that more than one public, saved attribute of the table has (letter case ignored).
std::set<std::string, TCompareTextLess> DuplicatedNames(const TTable& table) {
  std::set<std::string, TCompareTextLess> seen;
  std::set<std::string, TCompareTextLess> duplicated;
  for (const TTableItem* item : table.GetAttributes()) {
    if (item->Availability() != aaPublic || item->TempAttributeFor != taNone) continue;
    std::string name = item->QualifiedShortName();
    // insert copies the name, so it is still whole when moved into the second set. A name held
    // three times is refused twice by the first set and ends up once in the second.
    if (!seen.insert(name).second) duplicated.insert(std::move(name));
  }
  return duplicated;
}

}  // namespace

void TTableJoin::WarningsJson(const TApplicationIssueCallback& callback) {
  TTable::WarningsJson(callback);
  if (!isUnion()) return;
  // Worked out once per source table, since one table can feed a union more than once and many
  // attributes ask about it.
  std::unordered_map<const TTable*, std::set<std::string, TCompareTextLess>> duplicated;
  for (const TTable* source : SourceTables()) {
    if (source != nullptr && !duplicated.contains(source)) duplicated.emplace(source, DuplicatedNames(*source));
  }
  for (TTableItem* item : GetAttributes()) {
    if (item->Typeid != attUnion || item->Availability() == aaHidden) continue;
    const auto* unionItem = dynamic_cast<const TAttributeUnion*>(item);
    if (unionItem == nullptr) continue;
    const std::string name = unionItem->JoinPathDescription() + std::string(unionItem->ShortName());
    for (const TTableItem* input : unionItem->OriginalAttributes()) {
      // Only non-null sources were entered in the map, so a hit here also guarantees that the
      // input has a table whose name the message can use. Each affected input gives its own issue.
      const auto names = duplicated.find(input->Table());
      if (names == duplicated.end() || !names->second.contains(name)) continue;
      TApplicationIssue issue;
      issue.ItemRef.Add("itemid", unionItem->UID());
      issue.ItemRef.Add("itemtype", "attribute");
      issue.ItemRef.GetJSON();
      issue.AlternateRef.GetJSON();
      issue.ItemPath = unionItem->Name();
      issue.Message = "Union attribute has multiple input attributes in table '" + input->Table()->Name() +
                      "' with the same name.";
      issue.Type = pmIncorrectUnionName;
      callback(issue);
    }
  }
}

// Chains the table's own input hash with the output hash of each leaf's source, in lookup order,
// so a changed source result changes this hash too. An empty hash means that none could be formed.
THash128 TTableJoin::CalcInputHash() {
  const THash128 own = TTable::CalcInputHash();
  if (HashIsEmpty(own)) return own;
  std::string bytes;
  AppendHash(bytes, own);
  for (const TTableLookupPathEntry& entry : FLookup->Entries) {
    if (entry.LeftOffset != 0) continue;
    TTable* source = MultiDataSet != nullptr ? MultiDataSet->GetTableByUID(entry.TableName.UID) : nullptr;
    // A source in the middle of initializing, as when tables depend on each other in a circle, has
    // no finished result yet. Giving up here avoids entering its initialization a second time.
    if (source == nullptr || source->Initializing()) return THash128();
    // A source that fails still has a result to compare; the calculation meets the failure itself.
    try {
      source->Initialize();
    } catch (const TableInitializationError&) {
    }
    // Read only after Initialize was tried, so that the hash belongs to the source's current
    // state. A table joined in twice is added twice.
    AppendHash(bytes, source->FOutputHash);
  }
  return HashOf(bytes);
}

// Covers the row count and the path maps, not the attribute values; what the sources contain
// enters through CalcInputHash. The table must be initialized, as both are read as they stand.
THash128 TTableJoin::CalcOutputHash() const {
  LU_ASSERT(Initialized());
  std::string bytes;
  AppendUInt64(bytes, static_cast<uint64_t>(DataCount()));
  AppendUInt64(bytes, 1);
  for (const auto& original : FPathOriginals) {
    AppendUInt64(bytes, original->Map.size());
    AppendUInt64(bytes, 1);
    // Widened before multiplying. The longest map hashed in one call has 536,870,911 elements, or
    // 2,147,483,644 bytes; one element more gives 2^31 bytes, just past INT32_MAX, and takes the
    // stream.
    const size_t size = static_cast<size_t>(original->Map.size()) * sizeof(int32_t);
    // HashBytes takes a 32-bit count: a map of more than 2^29 elements is hashed in its stream form.
    if (size > static_cast<size_t>(INT32_MAX)) {
      THashStream stream;
      stream.Write(original->Map.data(), size);
      AppendHash(bytes, stream.Finalize());
    } else {
      AppendHash(bytes, HashBytes(original->Map.data(), static_cast<int32_t>(size)));
    }
  }
  return HashOf(bytes);
}

// The attributes go first because join attributes point into the maps of FPathOriginals. The
// lookup is left empty, so ValidateJoinExpression assigns its new lookup after this call, not
// before.
void TTableJoin::RemoveAllAttributes() {
  TTable::RemoveAllAttributes();
  FPathOriginals.clear();
  FLookup->Clear();
}

// Join attributes borrow their map and do not own it, so this has to run again whenever
// FPathOriginals is rebuilt. An attribute whose path has no original gets null.
void TTableJoin::AttachPathMaps() {
  for (const auto& attribute : FAttributeArray) {
    auto* joinItem = dynamic_cast<TTableItemJoin*>(attribute.get());
    if (joinItem == nullptr) continue;
    const TJoinPathOriginal* original = GetPathOriginal(joinItem->OriginalAttribute.Path.UID);
    joinItem->FPathMap = original != nullptr ? &original->Map : nullptr;
  }
}

// The pointers are reset before the originals are dropped, so that no attribute is left with the
// address of a destroyed map.
void TTableJoin::ClearPathMaps() {
  for (const auto& attribute : FAttributeArray) {
    if (auto* joinItem = dynamic_cast<TTableItemJoin*>(attribute.get())) joinItem->FPathMap = nullptr;
  }
  FPathOriginals.clear();
}

// Nested joins ask their own sources in turn; the walk keeps its own stack and enters each table once,
// so a join that reaches itself ends.
TAttributeGroup* TTableJoin::GetAttributeGroup(const TUID& groupUID) const {
  // The table itself comes first, so its own group wins over one in a source. With sources A and
  // B, everything A reaches is searched before B.
  std::vector<const TTable*> pending{this};
  std::set<const TTable*> entered;
  while (!pending.empty()) {
    const TTable* table = pending.back();
    pending.pop_back();
    if (!entered.insert(table).second) continue;
    // The qualified call keeps to the base version. A virtual call would make a nested join start
    // a walk of its own with an empty entered set, and a circle of joins would never end.
    if (TAttributeGroup* found = table->TTable::GetAttributeGroup(groupUID)) return found;
    const auto* join = dynamic_cast<const TTableJoin*>(table);
    if (join == nullptr) continue;
    const std::vector<TTable*> sources = join->SourceTables();
    // Reversed, so that the stack hands the sources out in lookup order.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
      if (*it != nullptr) pending.push_back(*it);
    }
  }
  return nullptr;
}

// Returns an index, -1 for no match or -2 for several. A full name is reduced to a path name and
// compared with Name(); a user's name is tried on the table's own attributes first, then on union
// attributes or through the lookup.
int32_t TTableJoin::IndexOfAttributeName(TAttributeFind find, const std::string& name) const {
  if (FInitializing) return -1;
  std::string_view rest = name;
  if (find == afFull) {
    const std::string prefix = FName + ".";
    // For a table "Sales", "Sales.Region" goes on as "Region". A name shorter than the prefix is
    // simply cut short by substr and fails the comparison.
    if (!SameText(rest.substr(0, prefix.size()), prefix)) return -1;
    rest.remove_prefix(prefix.size());
    find = afPath;
  }
  if (find != afUser) {
    LU_ASSERT_REPORT(find == afPath, "false", __LINE__, "");
    return UniqueMatch(FAttributeArray, [&](const TTableItem& item) { return SameText(item.Name(), rest); });
  }

  const int32_t own = UniqueMatch(FAttributeArray, [&](const TTableItem& item) {
    return item.Typeid == attOther && SameText(item.FName, name);
  });
  // An own attribute hides a source attribute of the same name. An ambiguous -2 ends the search
  // here as well.
  if (own != -1) return own;
  if (FLookup->Entries.empty()) return -1;
  const auto unionMatch = [&](std::string_view text) {
    return UniqueMatch(FAttributeArray,
                       [&](const TTableItem& item) { return item.Typeid == attUnion && SameText(item.FName, text); });
  };
  if (isUnion()) {
    if (name.starts_with("?U.")) {
      // "?U.Region" is first looked up as "Region"; only if nothing has that name is the text
      // tried again with its prefix.
      const int32_t prefixed = unionMatch(std::string_view(name).substr(3));
      if (prefixed != -1) return prefixed;
    }
    return unionMatch(name);
  }

  std::vector<TTable*> candidates;
  for (TTable* table : SourceTables()) {
    if (table != nullptr) candidates.push_back(table);
  }
  int32_t leaf = -1;
  const TTableItem* original = nullptr;
  try {
    original = FindLookupAttribute(candidates, *FLookup, 0, name, leaf);
  } catch (const AmbiguityError&) {
    // Ambiguity between sources is reported as -1, unlike the -2 for own and union attributes.
    return -1;
  }
  if (original == nullptr || leaf < 0 || leaf >= FLookup->size()) return -1;
  const TUID& path = FLookup->Entry(leaf).PathId;
  for (size_t i = 0; i < FAttributeArray.size(); ++i) {
    const auto* joinItem = dynamic_cast<const TTableItemJoin*>(FAttributeArray[i].get());
    if (joinItem == nullptr || joinItem->Typeid != attJoin) continue;
    // The path is compared too, because a table joined in twice gives two join attributes with the
    // same original, and only the leaf's PathId tells them apart.
    if (joinItem->OriginalAttribute.Attribute.UID == original->UID() && joinItem->OriginalAttribute.Path.UID == path) {
      LU_ASSERT_REPORT(joinItem->Table() == this, "!JoinA || JoinA->Table() == this", __LINE__, "");
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Maps the UID of an item shown by a source, or by the base version, to that item and the
// attribute of this table that stands for it. The source maps are collected first, once per table
// even when it is joined in repeatedly.
std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>> TTableJoin::ViewerAttributeMap(int32_t useKind) {
  std::unordered_map<TUID, std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>>> sourceMaps;
  for (TTable* source : SourceTables()) {
    if (source != nullptr && !sourceMaps.contains(source->FUID))
      sourceMaps.emplace(source->FUID, source->ViewerAttributeMap(useKind));
  }
  std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>> result = TTable::ViewerAttributeMap(useKind);
  for (const auto& attribute : FAttributeArray) {
    auto* joinItem = dynamic_cast<TTableItemJoin*>(attribute.get());
    if (joinItem == nullptr || joinItem->Availability() == aaHidden) continue;
    // A join item whose original is gone shows nothing a viewer could refer to.
    TTableItem* original = joinItem->FoundOriginal();
    if (original == nullptr || original->Table() == nullptr) continue;
    const auto sourceMap = sourceMaps.find(original->Table()->FUID);
    if (sourceMap == sourceMaps.end()) continue;
    const auto shown = sourceMap->second.find(original->UID());
    if (shown == sourceMap->second.end() || !original->IsUsableFor(useKind)) continue;
    TTableItem* item = shown->second.first;
    const auto present = result.find(item->UID());
    if (present == result.end()) {
      // When several attributes lead to the same item, the one with the shortest path description
      // is kept: 7 characters beat 16, and on a tie the earlier one stays.
      result.emplace(item->UID(), std::make_pair(item, joinItem));
    } else if (joinItem->JoinPathDescription().size() < present->second.second->JoinPathDescription().size()) {
      present->second = {item, joinItem};
    }
  }
  return result;
}

// Takes the stamp of the first path's table alone. Without path originals, as after ClearPathMaps,
// it is 0.
TDateTime TTableJoin::CreationStamp() const {
  if (FPathOriginals.empty() || FPathOriginals.front()->Table == nullptr) return TDateTime(0);
  return FPathOriginals.front()->Table->CreationStamp();
}

// Builds a private expression attribute for the table passed in, which need not be this one, and
// hands its ownership to the returned wrapper.
std::unique_ptr<ScopedTableItem> TTableJoin::CreateHelperAttribute(TTable& table, const std::string& name,
                                                                   TTmpAttributeUse use,
                                                                   const TDependencyCallback& callback) {
  auto attribute = std::make_unique<TAttributeExpression>(&table);
  attribute->SetUID(TUID::CreateUnique());
  attribute->TempAttributeFor = use;
  attribute->SetName(name);
  attribute->FDisplayName = name;
  attribute->FAvailability = aaPrivate;
  auto scoped = std::make_unique<ScopedTableItem>(table, std::move(attribute), callback);
  // The UID is read through the wrapper, since the local pointer is empty after the move.
  callback(scoped->get()->UID());
  return scoped;
}

}  // namespace DudizezAzevoz
