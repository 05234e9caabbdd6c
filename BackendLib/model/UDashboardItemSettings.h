#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class IModelSession;
class TFilterPeriod;
class TLoadSave;
class TStream;
class TTable;
class TTableItem;
struct TDependencyCallback;

LU_ENUM(TPeriodFilterPrevious, pfpNone, pfpCompare, pfpXPrevious)
// Whether the selection filters of the application act on an item besides its own filters.
LU_ENUM(TFilterBySelectionFilters, fsfFilteredBySelectionFilters, fsfNotFilteredBySelectionFilters)

// The period filter an item is compared against and how many previous periods it shows.
struct TPreviousPeriodInfo {
  TPeriodFilterPrevious type = pfpNone;
  // 0 unless type is pfpXPrevious and the number of periods evaluated.
  int32_t count = 0;
  // The item's own table.
  TTable* table = nullptr;
  TFilterPeriod* comparePeriodFilter = nullptr;
  // The filter's item: the filter itself or the selection filter that stands for it.
  TTableItem* compareItem = nullptr;

  // compareItem carried to table along the cheapest join path; itself when it lives there, none
  // without an item or a path.
  TTableItem* CompareItemInTable() const;
};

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
  // The period type for a table: native charts decide it from their axis and report what they read to
  // the callback; every other kind gives GetPeriodPreviousType().
  virtual TPeriodFilterPrevious GetPeriodPreviousType(const TTable& table, const TDependencyCallback& callback) const;
  // The period type and its compare-to period filter: the first of the item's active filters that is
  // a period filter and no end-user selection filter (or, unless ignoreSelectionFilters, the equal
  // selection filter in the item's table); with skipWhenNone and pfpNone none is looked for. For
  // pfpXPrevious the number of periods is the expression's value.
  virtual TPreviousPeriodInfo GetNumPeriodPrevious(IModelReader& reader, IModelSession& session,
                                                   bool ignoreSelectionFilters, bool skipWhenNone,
                                                   const TDependencyCallback& callback) const;
  // The search of GetNumPeriodPrevious: the compare-to filter's item, or none. A second period filter
  // is logged as ambiguous and the first one kept.
  TTableItem* WarnAmbiguousComparePeriod(IModelReader& reader, IModelSession& session, bool ignoreSelectionFilters,
                                         const TDependencyCallback& callback) const;
  // GetNumPeriodPrevious for previous-period settings given apart from an item (an expression's
  // dashboard context): the period type, the number of periods, the table and the compare-to filter.
  // The end user's selection filters stand for equal filters of the item only where it is the active
  // dashboard item.
  static TPreviousPeriodInfo ResolveComparePeriod(IModelReader& reader, IModelSession& session, bool isActiveItem,
                                                  bool skipWhenNone,
                                                  const TDependencyCallback& callback,
                                                  const std::vector<TControlRef>& activeFilters,
                                                  TPeriodFilterPrevious type,
                                                  const TExpressionString& numPeriodPrevious, TTable* table);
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
  // The filters that act on the item, in this order: its active filters, its user filters, and with
  // fsfFilteredBySelectionFilters the given selection filters; a control listed twice counts at its
  // first place.
  std::vector<TControlRef> GetActiveFilters(TFilterBySelectionFilters filterBySelectionFilters,
                                            const std::vector<TControlRef>& selectionFilters) const;
  // The controls of the data set that filter the item, each once and in first-occurrence order: the
  // item's own filters as above, each passed over when it names no control or when an equal control
  // among the given selection filters stands for it (FindControlWithSettings of the controls, found
  // when the template is expanded where they are complete), then, with
  // fsfFilteredBySelectionFilters, those selection filters that exist.
  template <class DataSet>
  std::vector<TTableItem*> GetActiveFilters(DataSet& dataSet, TFilterBySelectionFilters filterBySelectionFilters,
                                            const std::vector<TControlRef>& selectionFilters) const {
    std::vector<TTableItem*> result;
    const auto add = [&result](TTableItem* item) {
      for (const TTableItem* held : result)
        if (held == item) return;
      result.push_back(item);
    };
    for (const TControlRef& ref : GetActiveFilters(fsfNotFilteredBySelectionFilters, {})) {
      auto* item = dataSet.GetAttributeByUIDNoCreate(ref.UID);
      if (item == nullptr) continue;
      auto* resolved = item->ResolveForTable(0, nullptr);
      const auto* control = resolved != nullptr ? resolved->AsControl() : nullptr;
      if (control == nullptr) continue;
      // The selection filter takes the place of the item's own equal control.
      if (FindControlWithSettings(dataSet, control, selectionFilters) != nullptr) continue;
      add(item);
    }
    if (filterBySelectionFilters == fsfFilteredBySelectionFilters)
      for (const TControlRef& ref : selectionFilters)
        if (auto* item = dataSet.GetAttributeByUIDNoCreate(ref.UID)) add(item);
    return result;
  }
  // The same over the end user's selection filters of the application. With ignoreSelectionFilters
  // the selection filters neither replace nor join. When colourAttribute names an item, a control
  // that shows a chart's colour attribute gives way to its clone on that attribute
  // (TTableItemControl::ColorFilterFor). A template so that this folder needs no table or control
  // header (the roles' types are not deduced: the application converts to them).
  template <class Reader = IModelReader, class Session = IModelSession>
  std::vector<TTableItem*> GetActiveFilters(std::type_identity_t<Reader>& reader,
                                            std::type_identity_t<Session>& session,
                                            TFilterBySelectionFilters filterBySelectionFilters,
                                            bool ignoreSelectionFilters, const TDependencyCallback& callback,
                                            const TUID& colourAttribute = TUID()) const {
    std::vector<TControlRef> selection;
    if (!ignoreSelectionFilters) selection = session.GetSelectionFilters(callback);
    auto& dataSet = reader.MultiDataSet();
    std::vector<TTableItem*> result = GetActiveFilters(dataSet, filterBySelectionFilters, selection);
    auto* colour = colourAttribute.empty() ? nullptr : dataSet.GetAttributeByUIDNoCreate(colourAttribute);
    if (colour == nullptr) return result;
    // The item type as the data set names it, so that its members are looked up where it is complete.
    using Item = std::remove_pointer_t<decltype(colour)>;
    std::vector<TTableItem*> coloured;
    for (Item* item : result) {
      auto* control = item->AsControl();
      TTableItem* clone = control != nullptr ? control->ColorFilterFor(*colour) : nullptr;
      // Two controls on the colour attribute may share one clone; it counts once.
      TTableItem* kept = clone != nullptr ? clone : item;
      if (std::find(coloured.begin(), coloured.end(), kept) == coloured.end()) coloured.push_back(kept);
    }
    return coloured;
  }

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
  using TDashboardItemSettings::GetPeriodPreviousType;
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
