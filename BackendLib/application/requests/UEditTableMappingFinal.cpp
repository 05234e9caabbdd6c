// The final map of a mapping: one target per source attribute, its validation, and for a table switch
// the UID map with the ghosts it needs.

#include "UAssert.h"
#include "application/requests/UEditTableMapping.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "lu/assert_not_null.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UTable.h"

#include <memory>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr std::string_view PathMarker = "?Path.";
constexpr std::string_view GhostMarker = "?Ghost.";
constexpr std::string_view AutoMarker = "?Auto.";

bool IsGhost(const TTableItem& item) { return dynamic_cast<const TTableItemGhost*>(&item) != nullptr; }

std::string AttributeKey(const TTableItem& item) {
  return std::string(IsGhost(item) ? GhostMarker : PathMarker) + item.Name();
}

// A visible attribute of the table itself by path naming.
TTableItem* VisibleByPath(const TTable& table, const std::string& name) {
  TTableItem* found = table.FindAttribute(afPath, name, loSearchCurrentTableOnly);
  return found != nullptr && found->Availability() != aaHidden ? found : nullptr;
}

}  // namespace

TFinalMap PathMapping::BuildFinalMap() const {
  TFinalMap ret;
  for (const TTableItem* attribute : From->GetAttributes()) {
    const TUID uid = attribute->UID();
    LU_ASSERT_REPORT(!ret.contains(uid), "!ret.count(uid)", __LINE__, attribute->LogName());
    if (const auto chosen = OverrideAttrMap.find(uid); chosen != OverrideAttrMap.end()) {
      ret[uid] = chosen->second;
      continue;
    }
    if (attribute->TempAttributeFor != taNone) {
      ret[uid] = "?Internal";
      continue;
    }
    if (purpose == mpJoinEdit && dynamic_cast<const TTableItemJoin*>(attribute) == nullptr &&
        dynamic_cast<const TAttributeUnion*>(attribute) == nullptr && !IsGhost(*attribute)) {
      // The join table's own attributes stay with the edited table.
      ret[uid] = "?Skip";
      continue;
    }
    const std::string key = AttributeKey(*attribute);
    std::string target = key;
    // Deepest folder first: an automatic result for a deeper folder beats a choice for an outer one.
    for (std::string rest = key;;) {
      const auto dot = rest.rfind('.');
      if (dot == std::string::npos) break;
      rest.resize(dot);
      const std::string folder = rest + ".";
      const auto choice = OverridePathMap.find(folder);
      if (choice == OverridePathMap.end() || choice->second.starts_with("?Auto.-") || choice->second.starts_with("-"))
        continue;
      target = choice->second + key.substr(folder.size());
      break;
    }
    if (target.starts_with(AutoMarker)) target.erase(0, AutoMarker.size());
    std::string result;
    if (target.starts_with(GhostMarker)) {
      result = target;
    } else if (target.starts_with(PathMarker)) {
      const std::string name = target.substr(PathMarker.size());
      if (VisibleByPath(*To, name) != nullptr) {
        result = target;
      } else if (const TTableItem* byUser = To->FindAttribute(afUser, name, loSearchCurrentTableOnly)) {
        result = std::string(PathMarker) + byUser->Name();
      }
    }
    if (result.empty()) {
      if (purpose == mpJoinEdit && IsGhost(*attribute)) {
        result = std::string(GhostMarker) + attribute->Name();
      } else if (purpose == mpTableSwitch && UnusedAttrSet.contains(uid)) {
        result = "?Unused.";
      } else {
        result = "-1";
      }
    }
    ret[uid] = std::move(result);
  }
  return ret;
}

void PathMapping::ValidateFinalMap() {
  std::map<std::string, TUID> seen;
  for (const auto& [uid, value] : FinalMap) {
    try {
      if (value == "?Skip") continue;
      const TTableItem* attribute = From->FindAttributeByUID(uid, loSearchCurrentTableOnly);
      if (attribute == nullptr) throw TableMapException("Source attribute not found");
      std::string name;
      if (value.starts_with(GhostMarker)) {
        name = value.substr(GhostMarker.size());
        if (seen.contains(value)) throw TableMapException("Ghost already exists in target table (as ghost): " + value);
        if (!name.empty() && To->IndexOfAttributeName(afPath, name) >= 0)
          throw TableMapException("Ghost already exists in target table (as non-ghost): " + value);
        seen[value] = uid;
      } else if (value.starts_with(PathMarker)) {
        name = value.substr(PathMarker.size());
        if (VisibleByPath(*To, name) == nullptr) throw TableMapException("Target attribute not found: " + value);
      } else if (purpose == mpTableSwitch && value == "?Unused." && UnusedAttrSet.contains(uid)) {
      } else if (value == "?Internal") {
        if (attribute->TempAttributeFor == taNone)
          throw TableMapException("not internal: " + attribute->Name() + ": " + value);
      } else {
        throw TableMapException("Unfinished mapping: " + attribute->Name() + ": " + value);
      }
      if (purpose == mpJoinEdit && !name.empty()) {
        if (const auto earlier = seen.find(name); earlier != seen.end()) {
          Errors[earlier->second] = "Duplicate mapping: " + name;
          throw TableMapException("Duplicate mapping: " + name);
        }
        seen[name] = uid;
      }
    } catch (const TableMapException& e) {
      // Every entry is examined, so that the editor shows all failures at once.
      Errors[uid] = e.what();
    }
  }
}

std::unordered_map<TUID, TUID> PathMappingForViewTable::FinalMapping() {
  struct TGhostToMake {
    const TTableItem* Source;
    std::string Name;
  };
  std::unordered_map<TUID, TUID> map;
  std::vector<TGhostToMake> ghosts;
  // Everything is checked before the first ghost is made, so that a refused entry leaves To as it was.
  // Kept although ghosts could be made entry by entry: To is the application's own table, and the
  // ghosts of a failed request would stay in it and block the retry (a failed request that changes
  // the stored application).
  for (const auto& [uid, value] : FinalMap) {
    const TTableItem* attribute = From->FindAttributeByUID(uid, loSearchCurrentTableOnly);
    LU_ASSERT_REPORT(attribute != nullptr, "A", __LINE__, uid.ToString());
    if (value.starts_with(GhostMarker)) {
      ghosts.push_back({attribute, value.substr(GhostMarker.size())});
    } else if (value.starts_with(PathMarker)) {
      map[uid] = lu::assert_not_null(VisibleByPath(*To, value.substr(PathMarker.size())))->UID();
    } else if (!(value == "?Unused." && UnusedAttrSet.contains(uid)) &&
               !(value == "?Internal" && attribute->TempAttributeFor != taNone)) {
      throw TableMapException("Failed finalmap");
    }
  }
  for (const TGhostToMake& make : ghosts) {
    auto ghost = std::make_unique<TTableItemGhost>(To, make.Source, catUnknown);
    ghost->SetUID(TUID::CreateUnique());
    ghost->SetName(make.Name);
    const auto dot = make.Name.rfind('.');
    ghost->FDisplayName = dot == std::string::npos ? make.Name : make.Name.substr(dot + 1);
    map[make.Source->UID()] = ghost->UID();
    To->AddAttributeWithNode(std::move(ghost), true, true, TUID::TreeRootId(), 0);
  }
  return map;
}

}  // namespace DudizezAzevoz
