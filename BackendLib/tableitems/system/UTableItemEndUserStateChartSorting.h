#pragma once

#include "lu/enums.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace DudizezAzevoz {

class IModelReader;
class INativeChartAxes;

LU_ENUM(TUserSortDirection, usdDescending, usdAscending)

// How the end user sorted the rows of one native chart: by which attribute or metric, in which
// direction and, for charts with a column attribute, by the values of which column. Nothing of it
// is saved with the application.
class TEndUserChartSorting
    : public TWithOutput<TEndUserChartSorting, TWithSettings<TEndUserChartSorting, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TDashboardItemRef ForDashboardItem;
    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override;
  };
  struct TChartSortState {
    TUserSortDirection Direction = usdDescending;
    TUID SortItem;
    // -1 when the sorting is not tied to one column.
    int32_t ValueIndex = -1;
    bool operator==(const TChartSortState&) const = default;
  };
  struct TOutput : TOutputBase {
    TChartSortState State;
    // The direction and the value index as 32-bit numbers, then the item's UID text; a direction
    // other than 0 or 1 is refused on reading ("Invalid enum value: ").
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The sorting after a click on the header of the clicked item's column: a second click on the
  // sorting's item (same column, or a sorting of no column) turns the direction; the chart's column
  // and row attributes and numbers start descending, texts ascending. Only a change de-initializes.
  // A dashboard item that is no native chart fails with "Cast failed", a value index that is no
  // integer with StrToInt64's error; either leaves the state as it was.
  void setEndUserState(const TChartSortState& current, const TUID& clicked, const std::string& valueIndexText);
  const std::optional<TChartSortState>& Input() const { return FInput; }
  // A set state becomes what its output holds; an unset state stays unset.
  void RevalidateState();

 protected:
  void InitializeImpl() override;
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  const INativeChartAxes* FindNativeChart() const;
  TUserSortDirection FirstClickDirection(const INativeChartAxes& chart, const TUID& clicked) const;

  std::optional<TChartSortState> FInput;
};

// The one sorting item of the dashboard item in the application's global table, made on first use;
// reports its UID to the callback.
TEndUserChartSorting* GetEndUserChartSorting(const TDashboardItemRef& dashboardItem, IModelReader& application,
                                             const TDependencyCallback& callback);

}  // namespace DudizezAzevoz
