#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

LU_ENUM(TPeriodFilterPrevious, pfpNone, pfpCompare, pfpXPrevious)
// Whether the selection filters of the application act on an item besides its own filters.
LU_ENUM(TFilterBySelectionFilters, fsfFilteredBySelectionFilters, fsfNotFilteredBySelectionFilters)

// The settings every dashboard item has: its table, the filters that act on it and its root filter.
class TDashboardItemSettings {
 public:
  TTableRef TableName;
  std::vector<TControlRef> ActiveFiltersList;
  bool AllowUserFilters = true;
  TExpressionString RootFilter;
  TTableItemRef AlwaysShowComplete;
  std::vector<TControlRef> UserFiltersList;

  TDashboardItemSettings();
  TDashboardItemSettings(const TDashboardItemSettings&) = default;
  TDashboardItemSettings& operator=(const TDashboardItemSettings&) = delete;
  virtual ~TDashboardItemSettings() = default;

  // Active filters, user filters, root filter text, table, always-show-complete, the user-filter flag;
  // UIDs only, so loaded references have no names. A list count that is negative or larger than the
  // stream could hold is refused ("Invalid list length: ") before anything is allocated.
  virtual void tofromStream(const TLoadSave& ToFrom, TStream& stream);
  // The base has no previous periods: pfpNone and an empty expression.
  virtual TExpressionString GetNumPeriodPreviousExpression() const;
  virtual TPeriodFilterPrevious GetPeriodPreviousType() const;
  // Makes the table the context's current one first. "UserFiltersList" is written and read only in a
  // reference-listing pass: the project document does not keep end users' filters.
  virtual void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node);
  virtual void Assign(const TDashboardItemSettings& source);
  // The table of TableName's UID in the application's data set, else its global table (made as
  // "Globals" when it has none); never null. A template so that this folder needs no table header.
  template <class DataSet>
  auto* GetTable(DataSet& dataSet) const {
    if (auto* table = dataSet.Tables.Find(TableName.UID)) return table;
    return dataSet.GetGlobalTable();
  }
  // Compares UIDs and texts only, never names; lists also by order.
  virtual TDashboardItemDifferencesSet GetDifferences(const TDashboardItemSettings& other) const;
  // The filters that act on the item, in this order: its active filters, its user filters when it
  // allows them, and with fsfFilteredBySelectionFilters the given selection filters; a control
  // listed twice counts at its first place.
  std::vector<TControlRef> GetActiveFilters(TFilterBySelectionFilters filterBySelectionFilters,
                                            const std::vector<TControlRef>& selectionFilters) const;

 protected:
  // Whether tofromXML carries "UserFiltersList": only in a reference-listing pass, unless a holder
  // whose stored form identifies the filters that act (a chart's data item) says always.
  virtual bool StoresUserFilters(const TLoadSave& ToFrom) const;
};

// Dashboard-item settings that may compare with, or show, previous periods of a period filter.
class TDashboardItemSettingsWithPreviousPeriods : public TDashboardItemSettings {
 public:
  TPeriodFilterPrevious PeriodPreviousType = pfpNone;
  TExpressionString NumPeriodPreviousExpression;

  TDashboardItemSettingsWithPreviousPeriods();
  TDashboardItemSettingsWithPreviousPeriods(const TDashboardItemSettingsWithPreviousPeriods&) = default;

  // The base form, then the period type (refused outside its range: "Invalid enum value: ") and the
  // text of the number of periods.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  TExpressionString GetNumPeriodPreviousExpression() const override;
  TPeriodFilterPrevious GetPeriodPreviousType() const override;
  // A missing "NumPeriodPrevious" loads "10".
  void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) override;
  // Takes the previous-period settings too when the source has them.
  void Assign(const TDashboardItemSettings& source) override;
  // An independent copy through a fresh project document: everything the document form carries, so
  // the user filters are not copied.
  std::unique_ptr<TDashboardItemSettingsWithPreviousPeriods> Clone() const;

 protected:
  // Copies only the previous-period settings, and only from a source that has them.
  void AssignPreviousPeriods(const TDashboardItemSettings& source);
};

}  // namespace DudizezAzevoz
