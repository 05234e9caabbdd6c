#pragma once

#include "UEnumerations.h"
#include "model/UExpressionString.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <optional>
#include <string>

namespace DudizezAzevoz {

class IModelReader;
class TDashboardItemSettings;
class TLoadSave;

// What describes a dashboard control well enough to create it, or to recognise an equal one that
// already exists: the attribute it filters on, its kind, a process filter's graph settings and a few
// options. An absent optional member takes no part in comparisons.
struct TUserFilterSettings {
  TTableItemRef AttributeName;
  std::optional<TExpressionString> FilterExpression;
  std::optional<TProcessGraphSettings> GraphSettings;
  std::optional<std::string> ControlTypeName;
  std::optional<TProcessFilterType> ProcessFilterType;
  std::optional<bool> Inverse;
  std::optional<std::string> ActivityStart;
  std::optional<std::string> ActivityEnd;
  std::optional<bool> IncludeEndValue;
  TUserFilterType Type = ufNormal;
  bool ReadOnly = false;
  // Asks for a range control where the attribute's type allows one (binned attributes).
  bool PreferRange = false;
  // Set while the application looks for an existing control with an equal description.
  bool SearchedForControl = false;
  // The control kinds an equal description may have (ControlKindAccepts): 0 any.
  int32_t AcceptedControlKinds = 0;

  TUserFilterSettings(TTableItemRef attribute, TUserFilterType type);
  TUserFilterSettings(const TUserFilterSettings&) = default;
  TUserFilterSettings& operator=(const TUserFilterSettings& other);

  // The description of a process filter on the case attribute of settings, with default graph
  // settings that take the table and, from process-graph settings, the event log. Settings of
  // another kind give only the table and an empty attribute.
  static TUserFilterSettings ForProcessFilter(const TDashboardItemSettings& settings, TUserFilterType type,
                                              std::optional<TProcessFilterType> processFilterType,
                                              std::optional<bool> inverse);

  // "AttributeName", "GraphSettings", "ControlTypeName", "ProcessFilterType", "Inverse", "Type",
  // "ActivityStart", "ActivityEnd", "IncludeEndValue"; the expression and the flags are not stored.
  // A process filter type outside its enumeration fails to load with "Invalid enum value.".
  void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node);

  // Graph settings by their timestamp and activity, the accepted control kinds both ways, the
  // attribute by UID, the read-only flag, the optional members present on both sides, and the type
  // with normal and filtered alike.
  bool operator==(const TUserFilterSettings& other) const;
};

// The reference takes the list name of the application's item with its UID; unchanged when there
// is none.
void RefreshAttributeRefName(const IModelReader& application, TTableItemRef& reference);

}  // namespace DudizezAzevoz
