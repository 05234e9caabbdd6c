#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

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

  // UIDs only: the names of the references are not in the binary form.
  virtual void tofromStream(const TLoadSave& ToFrom, TStream& stream);
  // The base has no previous periods: pfpNone and an empty expression.
  virtual TExpressionString GetNumPeriodPreviousExpression() const;
  virtual TPeriodFilterPrevious GetPeriodPreviousType() const;
  virtual void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node);
  virtual void Assign(const TDashboardItemSettings& source);
  virtual TDashboardItemDifferencesSet GetDifferences(const TDashboardItemSettings& other) const;
  // The filters that act on the item, in this order: its active filters, its user filters when it
  // allows them, and with fsfFilteredBySelectionFilters the given selection filters; a control
  // listed twice counts at its first place.
  std::vector<TControlRef> GetActiveFilters(TFilterBySelectionFilters filterBySelectionFilters,
                                            const std::vector<TControlRef>& selectionFilters) const;
};

// Dashboard-item settings that may compare with, or show, previous periods of a period filter.
class TDashboardItemSettingsWithPreviousPeriods : public TDashboardItemSettings {
 public:
  TPeriodFilterPrevious PeriodPreviousType = pfpNone;
  TExpressionString NumPeriodPreviousExpression;

  TDashboardItemSettingsWithPreviousPeriods();
  TDashboardItemSettingsWithPreviousPeriods(const TDashboardItemSettingsWithPreviousPeriods&) = default;

  TExpressionString GetNumPeriodPreviousExpression() const override;
  TPeriodFilterPrevious GetPeriodPreviousType() const override;
  void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) override;
  // Takes the previous-period settings too when the source has them.
  void Assign(const TDashboardItemSettings& source) override;
  TDashboardItemDifferencesSet GetDifferences(const TDashboardItemSettings& other) const override;

 protected:
  // Copies only the previous-period settings, and only from a source that has them.
  void AssignPreviousPeriods(const TDashboardItemSettings& source);
};

}  // namespace DudizezAzevoz
