#pragma once
// The fixture of the three-way merge tests: one standard base application in one of eight table
// structures, its copies mine and theirs that a test edits, the merged application, and the checks of
// the merged application's conflicts and of resolving them.

#include "model/UMergeTypes.h"
#include "test/UTestFramework.h"
#include "test/UTestMergeTableMap.h"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz {

class PathMapping;
class TApplication;
class TAttribute;
class TDashboard;
class TMergeConflict;
class TTable;
class TTableItem;
class TTableJoin;
class TView;

// The extra tables of the base and the standard edit that Merge makes, in this order.
enum TTestTableStructure : int32_t {
  ttT1 = 0,
  ttT1J1,
  ttT1J1J2,
  ttT1U1,
  ttT1T2U1,
  ttT1J1Edit,
  ttT1J1EditT2,
  ttJ1J1EditT2,
};

// The cached standard items of one kind for base, mine, theirs and merged.
template <class T>
struct TMergeVersions {
  T* Base = nullptr;
  T* Mine = nullptr;
  T* Thrs = nullptr;
  T* Merged = nullptr;
};

// The item lines of D1 in base, mine, theirs and merged, as CheckDashboardItems reads them.
struct TDashboardItemLines {
  std::vector<std::string> Base;
  std::vector<std::string> Mine;
  std::vector<std::string> Thrs;
  std::vector<std::string> Merged;
};

// Base, mine, theirs and merged applications with the cache of their standard items (T1 ... U1, the
// dashboard D1, its view V1 and T1's attributes A1, A2, F1). Every operation that replaces or
// restores an application ends with LookupItems.
class MergeTester : public TTester {
 public:
  std::unique_ptr<TApplication> PBase;
  std::unique_ptr<TApplication> PMine;
  std::unique_ptr<TApplication> PThrs;
  std::unique_ptr<TApplication> PMerged;

  TMergeVersions<TTable> T1, T2, T3, T4, J1, J2, U1;
  TMergeVersions<TDashboard> D1;
  TMergeVersions<TView> V1;
  TTestTableStructure BaseVariant = ttT1;
  // The structure as the later tests name it.
  TTestTableStructure& Mode = BaseVariant;
  TMergeVersions<TTableItem> A1, A2, F1;
  std::string A1Name;
  std::string A2Name;
  std::string B2Name;
  std::string T1Name;

  MergeTester();
  ~MergeTester() override;


  // Builds PBase with T1 of the attributes, one dashboard per name (one empty name keeps the new
  // application's own) and the variant's tables, then copies it to mine and theirs.
  void SetupBaseMineTheirs(std::vector<std::string> attributes, std::vector<std::string> dashboards);
  // The variant's extra tables, in PBase.
  void SetupTableStructure(const std::vector<std::string>& attributes);
  void CopyBaseToMineTheirs();
  // The variant's standard edit, the merge into PMerged and the three differences, computed so that
  // their failures fail the test.
  void Merge();
  // Test fixtures that cache items of their own override it and call this one first.
  virtual void LookupItems();
  // The view of the dashboard item whose ID is "V1"; null for none or another kind.
  static TView* FindView(TDashboard* dashboard);
  // The kinds of the leaf conflicts below the application's root, compared as multisets.
  void CheckConflicts(TApplication* application, const std::vector<std::type_index>& expected);
  // Resolution 0 takes mine everywhere, 1 theirs; the check runs on the resolved PMerged, which then
  // returns to the unresolved state.
  void CheckResolveAll(int32_t resolution, const std::function<void()>& check);
  void CheckResolve(TMergeConflict* conflict, TMergeResolveOption option, const std::function<void()>& check);
  void CheckResolve(TMergeConflict* conflict, int32_t resolution, const std::function<void()>& check);
  // The edit run on the application with D1 active; an empty edit is not made.
  void EditOnD1(TApplication* application, const std::function<void()>& edit);
  // One sub-test of edits of D1 on a fresh base with D1: the base edit copied to mine and theirs
  // first, then the edits of mine and theirs, the three item lists checked, the merge, the merged list
  // checked and the merged check run with D1 active. The caller checks the conflicts.
  void MergeEditsOnD1(const std::string& subTest, const std::function<void()>& base, const std::function<void()>& mine,
                      const std::function<void()>& theirs, const TDashboardItemLines& lines,
                      const std::function<void()>& mergedCheck);
  // T1 of PMerged, and the variant's joins or unions, hold the attributes in order.
  void CheckMergedAttributeLists(std::vector<std::string> expected);

  // The unqualified class name of the type.
  static std::string ConflictKindName(const std::type_index& kind);
  // The leaves below the root in depth-first order; empty without a pending conflict.
  static std::vector<TMergeConflict*> LeafConflictsOf(TApplication* application);

 private:
  void ResolveInUndoBlock(const std::string& task, const TUID& conflict, const std::function<void()>& check);
  void LookupVersion(TApplication* application, TTable*& t1, TTable*& t2, TTable*& t3, TTable*& t4, TTable*& j1,
                     TTable*& j2, TTable*& u1, TDashboard*& d1, TView*& v1);
  void BuildBaseDashboards(const std::vector<std::string>& dashboards);
  void EditJ1(TApplication* application, const std::string& expression);
};

}  // namespace DudizezAzevoz
