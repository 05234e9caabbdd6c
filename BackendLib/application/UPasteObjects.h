#pragma once

#include "application/USerializationVisitors.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The objects a paste special can carry from a copied application into the open one, and the
// dependency order the paste follows.

namespace DudizezAzevoz {

class TApplication;
class TTable;
class TTableItem;
struct TUIDColor;

// The choice for one object of the paste-special tree.
enum TPasteState : int32_t { psPaste = 0, psMakeGhost = 1, psUseExisting = 2 };

enum TAllowCycles : int32_t { acAllowCycles = 0, acDisallowCycles = 1 };

// Source table UID to the target table that stands for it.
using TPasteTableMap = std::unordered_map<TUID, TTable*>;
// Old UID to new UID.
using TPasteUIDMap = std::unordered_map<TUID, TUID>;

// The target table of a source table; a required entry that is missing fails "!mustExist".
TTable* LookupMappedTable(const TPasteTableMap& map, const TUID& sourceTable, bool mustExist);

// One object of the copied application. PasteInto adds a copy to the target; it answers false when
// the object found no place and later objects must not be pasted either.
class TPasteObject {
 public:
  TPasteObject() = default;
  TPasteObject(const TPasteObject&) = delete;
  TPasteObject& operator=(const TPasteObject&) = delete;
  virtual ISerialize Serializer() = 0;
  virtual std::string Name() const = 0;
  virtual void AssignNewUID(TApplication& target, TPasteUIDMap& map) = 0;
  virtual bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) = 0;
  virtual ~TPasteObject() = default;
  // Unfinished: the caller closes it.
  virtual TJSONObject TypeInfoJSON() const = 0;
};
using TPasteObjectPtr = std::shared_ptr<TPasteObject>;

class TPasteTable : public TPasteObject {
 public:
  explicit TPasteTable(TTable* table);
  ISerialize Serializer() override;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TTable* Table() const { return FTable; }

 private:
  TTable* FTable;
};

class TPasteAttribute : public TPasteObject {
 public:
  explicit TPasteAttribute(TTableItem* item);
  ISerialize Serializer() override;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TTableItem* Item() const { return FItem; }

 private:
  TTableItem* FItem;
};

class TPasteColor : public TPasteObject {
 public:
  explicit TPasteColor(TUIDColor* color);
  ISerialize Serializer() override;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TUIDColor* Color() const { return FColor; }

 private:
  TUIDColor* FColor;
};

// A new table read from a document text of the given mode ("root" with the table's "$type").
std::unique_ptr<TTable> LoadTableFromString(const std::string& text, TLoadSaveEnum mode);

// Orders values so that for every pair with a true edge test (a, b) a stands before b; values
// without a path between them keep their input order. A cycle throws "cycle detected" unless cycles
// are allowed, when the closing edge is ignored.
template <class T, class Edge>
std::vector<T> TarjanTopoSortStable(std::vector<T> values, TAllowCycles allowCycles, Edge edge) {
  std::reverse(values.begin(), values.end());
  enum Mark : uint8_t { unvisited, onPath, finished };
  std::vector<Mark> marks(values.size(), unvisited);
  std::vector<T> output;
  output.reserve(values.size());
  // An explicit stack: a long chain of edges must not exhaust the call stack.
  struct Frame {
    size_t at;
    size_t next;
  };
  std::vector<Frame> stack;
  for (size_t start = 0; start < values.size(); ++start) {
    if (marks[start] != unvisited) continue;
    marks[start] = onPath;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      bool descended = false;
      while (frame.next < values.size()) {
        const size_t i = frame.next++;
        if (i == frame.at || marks[i] == finished || !edge(values[frame.at], values[i])) continue;
        if (marks[i] == onPath) {
          if (allowCycles == acDisallowCycles) throw lu::exception("cycle detected");
          continue;
        }
        marks[i] = onPath;
        stack.push_back({i, 0});
        descended = true;
        break;
      }
      if (descended) continue;
      marks[frame.at] = finished;
      output.push_back(std::move(values[frame.at]));
      stack.pop_back();
    }
  }
  std::reverse(output.begin(), output.end());
  return output;
}

}  // namespace DudizezAzevoz
