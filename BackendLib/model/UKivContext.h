#pragma once

// What the Kiv functions of dashboards and controls ask of the application: the kind and the state
// of a control, the dashboards and their items, translations. The expression engine knows neither
// controls nor dashboards; the application answers for them (IModelReader::KivContext).

#include "UEnumerations.h"
#include "storage/arrays/UValueIndex.h"
#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TDashboardItem;
struct TDashboardItemOrSettings;
struct TFormatSettings;
class TTable;
class TTableItem;
struct TDependencyCallback;
class TViewSettings;

// The kinds of control that the functions tell apart; every filtering kind that lists values (list
// box, search box, process filter, single select) is a value list.
enum class TKivControlKind : uint8_t { ValueList, EditBox, CheckBox, DatePicker, ComboBox, Selector, Range, Period };

// The end user's range of a range selector.
struct TKivRangeSelection {
  double Minimum = 0;
  double Maximum = 0;
  bool IncludeEnd = false;
};

// What the period functions read of a period filter: whether a sub-period is selected, whether the
// period ends exactly at its end value, whether a compare period is asked for, and the current and
// compare bounds of its selected value indexes.
struct TKivPeriodSelection {
  bool Selected = false;
  bool EndExclusive = false;
  bool CompareRange = false;
  double CurrentBegin = 0;
  double CurrentEnd = 0;
  double CompareBegin = 0;
  double CompareEnd = 0;
};

// A group of texts of a value map: its name and the source value texts it gathers, the reserved
// markers of the empty and the error value among them.
struct TKivMapGroup {
  std::string Name;
  std::vector<std::string> Values;
};

// Whether an item is an aggregate attribute that applyaggregate may copy.
enum class TKivAggregateUse : uint8_t { NotAggregate, NotEnabled, Enabled };

class IKivContext {
 public:
  // --- Controls; every item given is a control (TTableItem::AsControl) ---
  virtual TKivControlKind ControlKind(const TTableItem& control) const = 0;
  virtual bool HasAnySelectedValue(TTableItem& control, const TDependencyCallback& callback) = 0;
  // The selector's labels of its selected attributes, in its order; none for another kind.
  virtual std::vector<std::string> SelectedLabels(TTableItem& control, const TDependencyCallback& callback) = 0;
  // The selector's selected attributes as they apply to the item; none for another kind.
  virtual std::vector<TUID> SelectedAttributeUIDsFor(TTableItem& control, TTableItem* item,
                                                     const TDependencyCallback& callback) = 0;
  // The states of the table's records carried over the join path from the control's table: 0 for a
  // record linked to a selected record, 1 for one linked only to others, 2 for one linked to none.
  // False when no join path relates the tables.
  virtual bool FilteredByStates(TTableItem& control, const TTable& table, std::vector<int16_t>& states,
                                const TDependencyCallback& callback) = 0;
  // Whether the control's selected value indexes contain v.
  virtual bool SelectedValueIndexesContain(TTableItem& control, TValueIndex v,
                                           const TDependencyCallback& callback) = 0;
  // Whether the end user selected v explicitly: a control with nothing selected selects no value.
  virtual bool ExplicitlySelects(TTableItem& control, TValueIndex v, const TDependencyCallback& callback) = 0;
  virtual TAttributeDataType ValueDataType(TTableItem& control, const TDependencyCallback& callback) = 0;
  virtual int32_t AvailableValueCount(TTableItem& control, const TDependencyCallback& callback) = 0;
  virtual bool HasValuesExpression(const TTableItem& control) const = 0;
  virtual TTableItem* FilterAttribute(const TTableItem& control) const = 0;
  virtual std::string ValueIndexToString(TTableItem& control, TValueIndex v, const TDependencyCallback& callback) = 0;
  // The end-user states; each one is registered with the callback.
  virtual std::string EditBoxText(TTableItem& control, const TDependencyCallback& callback) = 0;
  virtual bool CheckBoxChecked(TTableItem& control, const TDependencyCallback& callback) = 0;
  virtual double DatePickerDate(TTableItem& control, const TDependencyCallback& callback) = 0;
  virtual bool ComboBoxShowsClear(const TTableItem& control) const = 0;
  virtual TKivRangeSelection RangeSelection(TTableItem& control, const TDependencyCallback& callback) = 0;
  virtual TKivPeriodSelection PeriodSelection(TTableItem& control, const TDependencyCallback& callback) = 0;
  // The controls of the application that filter the table.
  virtual bool TableHasFilteringControls(const TTable& table) = 0;
  // Their UIDs, in the order of the application's filters.
  virtual std::vector<TUID> FilteringControlUIDs(const TTable& table) = 0;
  // The table's generated filter attribute, made for every table when this one has none yet.
  virtual TTableItem& TableFilterAttribute(TTable& table) = 0;
  // The item whose record values the control stands for in an expression: a selector itself, any
  // other control the records it lets through.
  virtual TTableItem* SelectionOf(TTableItem& control, const TDependencyCallback& callback) = 0;
  // The control among the selection filters acting on the context's dashboard item whose description
  // as a filter equals the control's; null without an item or when none does. The filters' item is
  // reported to the callback.
  virtual TTableItem* EqualActiveSelectionFilter(const TDashboardItemOrSettings& context, TTableItem& control,
                                                 const TDependencyCallback& callback) = 0;

  // --- The application, its dashboards and their items ---
  // The application's name, else its project file's name without extension.
  virtual std::string ApplicationName() const = 0;
  virtual std::optional<TUID> CurrentDashboard(const TDependencyCallback& callback) = 0;
  virtual bool DashboardExists(const TUID& uid) const = 0;
  virtual std::optional<TUID> FindDashboardByName(const std::string& name) const = 0;
  // The internal name of the dashboard with the UID; none when no dashboard has it.
  virtual std::optional<std::string> DashboardName(const TUID& uid) const = 0;
  virtual bool DashboardItemExists(const TUID& uid) const = 0;
  // An item by "dashboard.item", or by a name only one dashboard has.
  virtual std::optional<TUID> FindDashboardItemByName(const std::string& name) const = 0;
  // The group names above the dashboard, top first and translated, then its internal name.
  virtual std::vector<std::string> DashboardPath(const TUID& dashboard, const TDependencyCallback& callback) = 0;
  // The visible items of the dashboard, in its order.
  virtual std::vector<TUID> VisibleDashboardItems(const TUID& dashboard) = 0;
  // The name by which a reference shows the item: its identifier, led by its dashboard's identifier
  // and a point while another item has the same identifier; empty for an item that is gone.
  virtual std::string DashboardItemReferenceName(const TUID& item) const = 0;
  virtual TUID DashboardItemUID(const TDashboardItem& item) const = 0;
  // The attribute by which the chart item with the UID sizes its nodes, unless its size is a custom
  // expression; empty for that, for another kind of item and for none.
  virtual TUID ChartSizeAttributeUID(const TUID& item) const = 0;
  virtual std::string DashboardItemName(const TDashboardItem& item) const = 0;
  // The settings of the item's view when it is a chart item with a view; null for any other item.
  virtual TViewSettings* ViewSettingsOf(TDashboardItem& item) const = 0;

  // --- Translation ---
  // The text in the end user's language with the placeholders filled in; the locale item is
  // registered with the callback. Without a core the text as it is.
  virtual std::string Translate(const std::string& text, const std::map<std::string, std::string>& placeholders,
                                const TDependencyCallback& callback) = 0;

  // --- Compare period ---
  // The period filter an expression's dashboard context compares against in the table: the first
  // period filter among the active filters of the context's item as its settings are now (the
  // context's own copy where it has no item), or the end user's equal selection filter where the
  // context's item is the active dashboard item; null when there is none, or when skipWhenNone and the
  // context has no previous-period type.
  virtual TTableItem* ComparePeriodFilter(const TDashboardItemOrSettings& context, TTable* table, bool skipWhenNone,
                                          const TDependencyCallback& callback) = 0;

  // --- Value maps, bins and aggregate attributes ---
  virtual bool IsValueMap(const TTableItem& item) const = 0;
  virtual bool IsBinAttribute(const TTableItem& item) const = 0;
  // The label of the bin that the value index of the bin attribute stands for.
  virtual std::string BinLabel(TTableItem& bin, TValueIndex valueIndex) = 0;
  // The name of the map's group that takes the key, the key read and the name written in format
  // (null: the plain stored texts); a map with a text index gives its rest group to a key that no
  // group lists. None when no group takes the key.
  virtual std::optional<std::string> MapGroupName(TTableItem& map, const std::string& key,
                                                  const TFormatSettings* format) = 0;
  // The map's groups of texts, in the map's order, their names written in format (null: plain).
  virtual std::vector<TKivMapGroup> MapTextGroups(TTableItem& map, const TFormatSettings* format) = 0;
  // Of an aggregate attribute, or of an item of a join that stands for one.
  virtual TKivAggregateUse AggregateUse(const TTableItem& item) const = 0;
  // A copy of the aggregate computed over the given records of its table only (ascending): a
  // temporary item that the table keeps among its cacheable ones (an equal one already there is
  // reused), initialized. None for an item that is no aggregate itself.
  virtual TTableItem* AggregateOverRecords(TTableItem& aggregate, const std::vector<int32_t>& records) = 0;

 protected:
  IKivContext() = default;
  IKivContext(const IKivContext&) = default;
  IKivContext& operator=(const IKivContext&) = default;
  ~IKivContext() = default;
};

}  // namespace DudizezAzevoz
