#pragma once

#include "UAssert.h"
#include "application/document/USerializationVisitors.h"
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

class TActionStep;
class TApplication;
class TDashboard;
class TDashboardItem;
class TNavInfo;
class TNavInfoGroup;
class TOverlay;
class TTable;
class TTableItem;
class TViewLevel;
struct TUIDColor;

// The choice for one object of the paste-special tree.
enum TPasteState : int32_t { psPaste = 0, psMakeGhost = 1, psUseExisting = 2 };

enum TAllowCycles : int32_t { acAllowCycles = 0, acDisallowCycles = 1 };

// Source table UID to the target table that stands for it.
using TPasteTableMap = std::unordered_map<TUID, TTable*>;
// Old UID to new UID.
using TPasteUIDMap = std::unordered_map<TUID, TUID>;

// Every kind wraps an object of the copied application; none is a broken invariant.
template <class T>
T* PasteObjectNotNull(T* object) {
  LU_ASSERT_MSG(object != nullptr, "Object is nullptr");
  return object;
}

// The type information of a kind that tells no more than its "type".
inline TJSONObject PasteTypeJSON(const char* type) {
  TJSONObject json;
  json.Add("type", type);
  return json;
}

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

// A paste object of one kind: the copied object it wraps (never null) and its serializer. Each kind's
// serializer is instantiated once, in the unit where the kind is complete.
template <class T>
class TPasteObjectOf : public TPasteObject {
 public:
  explicit TPasteObjectOf(T* object) : FObject(PasteObjectNotNull(object)) {}
  ISerialize Serializer() override;

 protected:
  T* FObject;
};

template <class T>
ISerialize TPasteObjectOf<T>::Serializer() {
  return std::make_unique<ISerializableToFrom<T>>(FObject);
}

extern template class TPasteObjectOf<TTable>;
extern template class TPasteObjectOf<TTableItem>;
extern template class TPasteObjectOf<TUIDColor>;
extern template class TPasteObjectOf<TActionStep>;
extern template class TPasteObjectOf<TViewLevel>;
extern template class TPasteObjectOf<TOverlay>;
extern template class TPasteObjectOf<TDashboard>;
extern template class TPasteObjectOf<TNavInfoGroup>;
extern template class TPasteObjectOf<TDashboardItem>;

class TPasteTable : public TPasteObjectOf<TTable> {
 public:
  using TPasteObjectOf::TPasteObjectOf;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TTable* Table() const { return FObject; }
};

class TPasteAttribute : public TPasteObjectOf<TTableItem> {
 public:
  using TPasteObjectOf::TPasteObjectOf;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TTableItem* Item() const { return FObject; }
};

class TPasteColor : public TPasteObjectOf<TUIDColor> {
 public:
  using TPasteObjectOf::TPasteObjectOf;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TUIDColor* Color() const { return FObject; }
};

class TPasteSubAction : public TPasteObjectOf<TActionStep> {
 public:
  using TPasteObjectOf::TPasteObjectOf;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  // After the step with the target UID, else at the end of the action item it names; a step that
  // finds no place is dropped.
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TActionStep* Step() const { return FObject; }
};

class TPasteViewLevel : public TPasteObjectOf<TViewLevel> {
 public:
  using TPasteObjectOf::TPasteObjectOf;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  // First onto first and last onto last overwrite the target level; otherwise a new level goes right
  // after the target level (before it when that is the last one).
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TViewLevel* Level() const { return FObject; }
};

class TPasteOverlay : public TPasteObjectOf<TOverlay> {
 public:
  using TPasteObjectOf::TPasteObjectOf;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  // Right after the target overlay, or at the end of the target level; without either it is dropped.
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TOverlay* Overlay() const { return FObject; }
};

class TPasteDashboard : public TPasteObjectOf<TDashboard> {
 public:
  // tabUID: the copied tab the dashboard came with, else empty.
  TPasteDashboard(TDashboard* dashboard, const TUID& tabUID);
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  // A sibling of a dashboard pasted on, else a child of the navigation node pasted on (the active
  // dashboard's without one: "No paste target found" when there is none).
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TDashboard* Dashboard() const { return FObject; }
  const TUID& TabUID() const { return FTabUID; }

 private:
  TUID FTabUID;
};

class TPasteNavInfoGroup : public TPasteObjectOf<TNavInfoGroup> {
 public:
  // navigation: the copied application's, whose index follows a new UID of the group.
  TPasteNavInfoGroup(TNavInfoGroup* group, const TUID& copiedUID, TNavInfo* navigation);
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  // A new group below the navigation node pasted on (beside it for a dashboard or a tab); false
  // without such a node.
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TNavInfoGroup* Group() const { return FObject; }
  const TUID& CopiedUID() const { return FCopiedUID; }
  // The group PasteInto made; empty before.
  const TUID& PastedUID() const { return FPastedUID; }

 private:
  TNavInfo* FNavigation;
  TUID FCopiedUID;
  TUID FPastedUID;
};

class TPasteDashboardItem : public TPasteObjectOf<TDashboardItem> {
 public:
  using TPasteObjectOf::TPasteObjectOf;
  std::string Name() const override;
  void AssignNewUID(TApplication& target, TPasteUIDMap& map) override;
  // Onto the dashboard pasted on, or into a new "New dashboard" below the group pasted on; false for
  // any other navigation node.
  bool PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) override;
  TJSONObject TypeInfoJSON() const override;
  TDashboardItem* Item() const { return FObject; }
  // The item PasteInto made; empty before.
  const TUID& PastedUID() const { return FPastedUID; }

 private:
  TUID FPastedUID;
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
