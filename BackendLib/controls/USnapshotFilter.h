#pragma once

// One filter control as a dashboard-state snapshot captured it: the description that finds or creates
// an equal control, the control itself and its selected values.

#include <string>
#include <vector>

#include "controls/UUserFilterSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

namespace DudizezAzevoz {

class TLoadSave;

struct TSnapshotFilter : TUserFilterSettings {
  TControlRef FilterName;
  std::string FilterDisplayName;
  // In the standard format settings, so that a favourite reads the same under every locale.
  std::vector<std::string> Values;
  // The same selection as the user saw it.
  std::vector<std::string> DisplayableValues;
  bool ValuesAreDefault = false;
  bool IsOnCurrentDashboard = true;
  TTableRef FilterTable;
  // false: the control had no selection of the end user, and Values says nothing.
  bool SelectedValuesHveBeenSet = true;

  TSnapshotFilter();
  explicit TSnapshotFilter(const TUserFilterSettings& settings);

  // Older documents knew only the attribute and the filter's type of the description; they had no
  // displayable values and could lack the display name.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

}  // namespace DudizezAzevoz
