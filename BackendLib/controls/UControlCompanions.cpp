/*
 * Holds the parts of the shared control helpers that need no template: merging the display
 * settings, logging a value sent by the viewer, and finding the table and registry for a
 * companion. The templates in the header build a companion and pass it through KeepCompanion.
 */
#include "controls/UControlCompanions.h"

#include "UAssert.h"
#include "log/ULogging.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "tableitems/UWithOutput.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

namespace DudizezAzevoz {

void InitializeControlKind(TTableItemControl& control, const TDependencyCallback& deps, const char* source) {
  TTable* table = control.Table();
  const IModelSettings* contextSettings = table != nullptr ? table->ModelSettings() : nullptr;
  if (contextSettings == nullptr) lu::ReportAssertionFailure("Table() && Table()->Application()", source, __LINE__, "");
  TTableItem* attribute = control.GetFilterAttribute(deps);
  TDisplaySettings settings;
  if (attribute != nullptr) {
    // The attribute's computed settings are read next, so it must have been initialized by then.
    if (!attribute->Initialized()) attribute->EnsureInitialized();
    settings = attribute->FComputedDisplaySettings.OverrideWith(control.FDisplaySettings);
  } else {
    settings = contextSettings->ApplicationDisplaySettings().OverrideWith(control.FDisplaySettings);
  }
  // Applied after the merge, so a null text set at either level wins over "NULL".
  if (settings.NullValueDisplayString.empty()) settings.NullValueDisplayString = "NULL";
  control.SetComputedDisplaySettings(settings);
}

void LogSetFilterValue(const TTableItemControl& control, std::string_view newValue) {
  // Encoding keeps a separator inside a name or value from splitting the line: "a&b" is written as
  // "a%26b".
  Log("Info: SetFilterValue: &filtername=" + URLEncode(control.UID().ToString()) +
      "&displayname=" + URLEncode(control.DisplayName()) + "&newvalue=" + URLEncode(newValue));
}

namespace control_companion_detail {

TTable& GlobalTableOf(const TTableItemControl& control) {
  TTable* table = control.Table();
  LU_ASSERT(table != nullptr && table->MultiDataSet != nullptr);
  return *table->MultiDataSet->GetGlobalTable();
}

TTable& OwnTableOf(const TTableItemControl& control) {
  TTable* table = control.Table();
  LU_ASSERT(table != nullptr);
  return *table;
}

TTableItem* KeepCompanion(TTable& table, std::unique_ptr<TTableItem> item, const std::string& name,
                          TTmpAttributeUse use) {
  // Ownership moves to the table, which may answer with an equal item it already holds. Callers
  // must therefore go on with the returned pointer, not the one they passed.
  return with_output_detail::KeepCacheableTemporary(table, std::move(item), name, use, aaPrivate);
}

TCachedReferenceRegistry* RegistryOf(const TTableItemControl& control) {
  const TTable* table = control.Table();
  // Gives null when there is no table or data set, where GlobalTableOf asserts instead.
  return table != nullptr && table->MultiDataSet != nullptr ? &table->MultiDataSet->CachedReferences : nullptr;
}

}  // namespace control_companion_detail

}  // namespace DudizezAzevoz
