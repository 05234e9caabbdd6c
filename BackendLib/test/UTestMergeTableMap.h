#pragma once
// The fixture's part of the table-map dialog: a join edit or a view's table switch proposes a mapping,
// the test answers with overrides as the dialog would, and the mapping is applied when the edit's
// TJoinState ends, unless a check failed or an exception unwinds.

#include "uid/UUID.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class ISerializeBase;
class PathMapping;
class TTable;
class TTableItem;
class TTableJoin;
class TTester;
class TView;

// The text of the mapping's open question; "TableMapException" for one without text.
std::string TableMapErrorText(const std::exception& error);

// One edit that the dialog plays: every exchange sends MappingText back as "overridemapping".
class TEditTableMapBase {
 public:
  explicit TEditTableMapBase(TTester& tester) : Tester(tester) {}
  TEditTableMapBase(const TEditTableMapBase&) = delete;
  TEditTableMapBase& operator=(const TEditTableMapBase&) = delete;
  virtual ~TEditTableMapBase();

  // One exchange; a second one without Edit fails its check.
  virtual void Simulate() = 0;
  // A new mapping of this edit, owned by the caller.
  virtual std::unique_ptr<PathMapping> CreatePathMapping() = 0;
  // The final, applying exchange and its checks.
  virtual void Apply() = 0;
  // Applies unless a check failed or an exception unwinds; deletes the handle in every case.
  static void ApplyAndDelete(std::unique_ptr<TEditTableMapBase> handle);

  TTester& Tester;
  std::string MappingText = "{}";
  bool ApplyEdit = false;
  bool MappingOpen = true;
};

// A join's new expression onto the join's present attributes.
class TEditTableMapJoinEdit : public TEditTableMapBase {
 public:
  using TEditTableMapBase::TEditTableMapBase;
  ~TEditTableMapJoinEdit() override;
  void Simulate() override;
  std::unique_ptr<PathMapping> CreatePathMapping() override;
  void Apply() override;

  std::unique_ptr<TTableJoin> TempJoin;
  TTableJoin* EditedJoin = nullptr;
  // In the internal form, with UID references.
  std::string NewExpression;
  // The join's attributes saved in the application when the edit began.
  std::vector<TUID> KeptAttributes;

 private:
  void DropTempJoin();
};

// A chart view switched to another table.
class TEditTableMapSwitchTable : public TEditTableMapBase {
 public:
  using TEditTableMapBase::TEditTableMapBase;
  ~TEditTableMapSwitchTable() override;
  void Simulate() override;
  std::unique_ptr<PathMapping> CreatePathMapping() override;
  void Apply() override;

  TView* SwitchedView = nullptr;
  TTable* NewTable = nullptr;
  // What the last mapping scans; it lives as long as that mapping.
  std::unique_ptr<ISerializeBase> ViewObject;
};

// Owns one edit and applies it at its end; the steps return the same state so that they chain.
class TJoinState {
 public:
  explicit TJoinState(std::unique_ptr<TEditTableMapBase> handle) : FHandle(std::move(handle)) {}
  TJoinState(TJoinState&&) = default;
  TJoinState& operator=(TJoinState&&) = delete;
  ~TJoinState() noexcept(false);

  // Reopens the mapping after an exchange without an open question.
  TJoinState& Edit();
  // The same step under the name that reads as a check that nothing is left to decide.
  TJoinState& CheckFinished() { return Edit(); }
  TJoinState& MapAttr(TTableItem* attribute, const std::string& text);
  // "?Path." and the target's name.
  TJoinState& MapAttr(TTableItem* attribute, TTableItem* target);
  TJoinState& MapPath(const std::string& from, const std::string& to);
  // A target that begins with "-" is stored as that number, without a lookup.
  TJoinState& MapAlias(int32_t branch, const std::string& aliasPath, const std::string& targetPath);
  TJoinState& MapAlias(const std::string& alias, const std::string& target) { return MapAlias(1, alias, target); }
  TJoinState& MapUnionBranchIdx(int32_t sourceBranch, int32_t targetBranch);

  TEditTableMapBase& Handle() { return *FHandle; }

 private:
  // A new mapping with the last exchange's overrides, the step, then one exchange.
  TJoinState& ApplyStep(const std::function<void(PathMapping&)>& step);

  std::unique_ptr<TEditTableMapBase> FHandle;
};

}  // namespace DudizezAzevoz
