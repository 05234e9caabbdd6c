/*
 * Gives Kiv functions their answers about one application, which this object reaches through a
 * reference bound at construction. It holds no other state, so whatever two calls have in common
 * lives in the application. Many queries take the caller's TDependencyCallback, which belongs to
 * that one call and is not kept here.
 */
#pragma once

// The application's answers to the Kiv functions of dashboards and controls.

#include "model/UKivContext.h"

namespace DudizezAzevoz {

// A forward declaration is enough while only a reference is stored; code that uses members of the
// application needs the full header.
class TApplication;

// Copies refer to the same application, and the reference member rules out assigning one context
// to another. A signature that changes in IKivContext stops the build here, because the methods
// are marked override.
class TApplicationKivContext final : public IKivContext {
 public:
  // Only binds the reference and reads nothing from the application, so it can run while the
  // application is still being constructed. The application must outlive this object.
  explicit TApplicationKivContext(TApplication& application) : FApplication(application) {}

  TKivControlKind ControlKind(const TTableItem& control) const override;
  bool HasAnySelectedValue(TTableItem& control, const TDependencyCallback& callback) override;
  std::vector<std::string> SelectedLabels(TTableItem& control, const TDependencyCallback& callback) override;
  std::vector<TUID> SelectedAttributeUIDsFor(TTableItem& control, TTableItem* item,
                                             const TDependencyCallback& callback) override;
  // The answer can come in two parts: the returned bool and the states vector, which is passed by
  // non-const reference.
  bool FilteredByStates(TTableItem& control, const TTable& table, std::vector<int16_t>& states,
                        const TDependencyCallback& callback) override;
  bool SelectedValueIndexesContain(TTableItem& control, TValueIndex v, const TDependencyCallback& callback) override;
  bool ExplicitlySelects(TTableItem& control, TValueIndex v, const TDependencyCallback& callback) override;
  TAttributeDataType ValueDataType(TTableItem& control, const TDependencyCallback& callback) override;
  int32_t AvailableValueCount(TTableItem& control, const TDependencyCallback& callback) override;
  bool HasValuesExpression(const TTableItem& control) const override;
  TTableItem* FilterAttribute(const TTableItem& control) const override;
  std::string ValueIndexToString(TTableItem& control, TValueIndex v, const TDependencyCallback& callback) override;
  std::string EditBoxText(TTableItem& control, const TDependencyCallback& callback) override;
  bool CheckBoxChecked(TTableItem& control, const TDependencyCallback& callback) override;
  double DatePickerDate(TTableItem& control, const TDependencyCallback& callback) override;
  bool ComboBoxShowsClear(const TTableItem& control) const override;
  TKivRangeSelection RangeSelection(TTableItem& control, const TDependencyCallback& callback) override;
  TKivPeriodSelection PeriodSelection(TTableItem& control, const TDependencyCallback& callback) override;
  bool TableHasFilteringControls(const TTable& table) override;
  std::vector<TUID> FilteringControlUIDs(const TTable& table) override;
  // Returns a reference, so unlike FilterAttribute and SelectionOf it has no way to answer "none"
  // with a null pointer.
  TTableItem& TableFilterAttribute(TTable& table) override;
  TTableItem* SelectionOf(TTableItem& control, const TDependencyCallback& callback) override;
  TTableItem* EqualActiveSelectionFilter(const TDashboardItemOrSettings& context, TTableItem& control,
                                         const TDependencyCallback& callback) override;

  std::string ApplicationName() const override;
  // The optional keeps "no current dashboard" apart from a TUID that merely has its default value.
  std::optional<TUID> CurrentDashboard(const TDependencyCallback& callback) override;
  bool DashboardExists(const TUID& uid) const override;
  // An empty optional differs from an empty string, so a missing name and a blank one can be told
  // apart.
  std::optional<std::string> DashboardName(const TUID& uid) const override;
  std::optional<TUID> FindDashboardByName(const std::string& name) const override;
  bool DashboardItemExists(const TUID& uid) const override;
  std::optional<TUID> FindDashboardItemByName(const std::string& name) const override;
  std::vector<std::string> DashboardPath(const TUID& dashboard, const TDependencyCallback& callback) override;
  std::vector<TUID> VisibleDashboardItems(const TUID& dashboard) override;
  std::string DashboardItemReferenceName(const TUID& item) const override;
  TUID ChartSizeAttributeUID(const TUID& item) const override;
  TUID DashboardItemUID(const TDashboardItem& item) const override;
  std::string DashboardItemName(const TDashboardItem& item) const override;
  // The const covers this context only: the settings come back through a non-const pointer, so a
  // caller can change them.
  TViewSettings* ViewSettingsOf(TDashboardItem& item) const override;

  std::string Translate(const std::string& text, const std::map<std::string, std::string>& placeholders,
                        const TDependencyCallback& callback) override;
  TTableItem* ComparePeriodFilter(const TDashboardItemOrSettings& context, TTable* table, bool skipWhenNone,
                                  const TDependencyCallback& callback) override;

  bool IsValueMap(const TTableItem& item) const override;
  bool IsBinAttribute(const TTableItem& item) const override;
  std::string BinLabel(TTableItem& bin, TValueIndex valueIndex) override;
  std::optional<std::string> MapGroupName(TTableItem& map, const std::string& key,
                                          const TFormatSettings* format) override;
  std::vector<TKivMapGroup> MapTextGroups(TTableItem& map, const TFormatSettings* format) override;
  TKivAggregateUse AggregateUse(const TTableItem& item) const override;
  TTableItem* AggregateOverRecords(TTableItem& aggregate, const std::vector<int32_t>& records) override;

 private:
  // Not owned and never rebound. Const methods can still call non-const members of the application
  // through it, since const does not extend to the object a reference names.
  TApplication& FApplication;
};

}  // namespace DudizezAzevoz
