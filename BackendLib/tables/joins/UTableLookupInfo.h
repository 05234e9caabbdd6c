#pragma once

#include "lu/enums.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TMultiDataSet;
class TTable;
class TTableItem;
class TTableLookupInfo;

// The join side an attribute reference belongs to.
LU_ENUM(TJoinDirection, jdLeft, jdRight, jdGlobal, jdPersistent, jdUnknown)

// A name that two lookup paths answer equally; the text is shown to the user.
class AmbiguityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Stored lookup paths that do not form a tree; the application file is refused.
class DamagedLookupInfo : public lu::exception {
 public:
  using lu::exception::exception;
};

// One node of a join's lookup tree: a source table (a leaf) or a join, where, order-by or union over
// one or two child entries, linked by offsets relative to the entry's own index (0 for none).
struct TTableLookupPathEntry {
  // Not owned; kept by assignment, so an entry is read through the info that holds it.
  TTableLookupInfo* Container = nullptr;
  TTableRef TableName;
  // "?Root", "?" for an only child, "?L" and "?R" for the first and second of two.
  std::string PathLabel;
  bool BreaksLinks = false;
  std::string TableAlias;
  bool isUnion = false;
  int32_t LeftOffset = 0;
  int32_t RightOffset = 0;
  int32_t ParentOffset = 0;
  // Identity of the path to a leaf: one attribute reached through two leaves gives two join items.
  TUID PathId;
  // While the join table is built, the table that holds the entry's records; never stored.
  TTableRef DataTable;

  // Every member but Container.
  void Assign(const TTableLookupPathEntry& other);
  // Loading takes an offset key that is missing or no 32-bit integer as 1.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

  // The position in Container; an entry outside it is the assertion "ret >= 0 && ret < Container.size()".
  int32_t Index() const;
  // The label of an inner entry; the name of a leaf's table, empty when the data set has none of its UID.
  std::string GetTableName() const;
  // The alias when there is one, else the table name.
  std::string DisplayName() const;
  // The display names of the entry and its ancestors below the root, outer first, each followed by ".".
  std::string PathPrefix() const;
  // The aliases of the entry and its ancestors below the root, outer first, each followed by ".".
  std::string TablePath() const;
  // A leaf gives itself; an inner entry the leaves of its first child, then of its second.
  std::vector<const TTableLookupPathEntry*> Leaves() const;
  // Not a union, and the root or a child of a union.
  bool isUnionBranch() const;
  bool BreaksLinksOnPath() const;
  // The index of the entry right below the nearest union above (0 without one).
  int32_t UnionBranchIndex() const;
  // The 1-based position among the union branches of the container.
  int32_t UnionBranchNumber() const;
  const TTableLookupPathEntry* Parent() const;
  const TTableLookupPathEntry* Left() const;
  const TTableLookupPathEntry* Right() const;

 private:
  const TTableLookupPathEntry* Relative(int32_t offset) const;
};

// The lookup tree of a join expression in one array, root first; the data set resolves the leaves'
// table UIDs.
class TTableLookupInfo {
 public:
  std::vector<TTableLookupPathEntry> Entries;
  TTable* GlobalTable = nullptr;
  TMultiDataSet* DataSet = nullptr;

  TTableLookupInfo() = default;
  // Entries point at their container: a copy would leave them pointing at the original.
  TTableLookupInfo(const TTableLookupInfo&) = delete;
  TTableLookupInfo& operator=(const TTableLookupInfo&) = delete;

  void Clear() { Entries.clear(); }
  TTableLookupPathEntry& AddPathEntry();
  // The first entry with that path identity; none for the empty UID.
  const TTableLookupPathEntry* FindByPathId(const TUID& pathId) const;
  // The entries as array items of node. Loading checks that they form one tree rooted at entry 0 (offsets
  // inside the array, children after and parents before their entry, each child's parent its entry) and
  // throws DamagedLookupInfo otherwise, leaving no entries.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // The entries and the data set of other, each entry held by this info.
  void Assign(const TTableLookupInfo& other);
  TTableLookupPathEntry& Entry(int32_t index) { return Entries.at(static_cast<size_t>(index)); }
  const TTableLookupPathEntry& Entry(int32_t index) const { return Entries.at(static_cast<size_t>(index)); }
  int32_t size() const { return static_cast<int32_t>(Entries.size()); }

  // The attribute that name reaches through the paths from entry lookupIndex, and in path the index of
  // the leaf entry it was reached through; null when none (path then -1). Throws AmbiguityError when
  // two paths answer.
  TTableItem* FindAttributeByName(int32_t lookupIndex, const std::string& name, int32_t& path) const;
};

// What a leaf answers for an attribute its table found: the attribute, or null where the caller's view
// does not show it (a join table shows only some).
using TLookupLeafFilter = std::function<TTableItem*(const TTableLookupPathEntry& leaf, TTableItem* attribute)>;

// The attribute of a leaf table that name reaches from entry startIndex, with the leaf's index in
// leafIndex (written only when an attribute is found, and for a leaf start). Candidates are the tables
// the leaves may name; a leaf whose table is not among them finds nothing. Names compare ignoring
// ASCII letter case; throws AmbiguityError when both children of a join answer alike. A hidden
// attribute finds nothing; with a filter, neither does one the filter drops, so the other side of a
// join may answer alone.
TTableItem* FindLookupAttribute(const std::vector<TTable*>& candidates, const TTableLookupInfo& info,
                                int32_t startIndex, const std::string& name, int32_t& leafIndex,
                                const TLookupLeafFilter& shown = {});

}  // namespace DudizezAzevoz
