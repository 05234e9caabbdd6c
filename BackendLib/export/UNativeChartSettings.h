#pragma once

#include "lu/typelist.h"

namespace DudizezAzevoz {

// The settings of one kind of native chart; a chart item holds one and replaces it when its kind changes.
class TNativeChartSettingsBase {
 public:
  TNativeChartSettingsBase() = default;
  TNativeChartSettingsBase(const TNativeChartSettingsBase&) = delete;
  TNativeChartSettingsBase& operator=(const TNativeChartSettingsBase&) = delete;
  virtual ~TNativeChartSettingsBase();
};

// The native chart kinds by registered name; the creators take nothing.
using TNativeChartSettingsTypeList = lu::TypeList<TNativeChartSettingsBase>;

// The program's native chart kinds, built and checked once at start-up from UNativeChartSettingsTypes.def.
const TNativeChartSettingsTypeList& NativeChartSettingsRegistry();

}  // namespace DudizezAzevoz
