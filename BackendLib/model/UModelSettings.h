#pragma once

// The application's folders and settings, and the colours that colour references resolve to; the
// colour catalogue itself stays with the application. The application implements it and a table
// hands it out (TTable::ModelSettings).

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/ULoadSaveContext.h"
#include "model/URenderSettings.h"
#include "model/UUIDColor.h"
#include "storage/UStreamCollection.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

struct TDisplaySettings;
struct TLUColor;

class IModelSettings {
 public:
  // The application's own display settings, which items override with theirs.
  virtual const TDisplaySettings& ApplicationDisplaySettings() const = 0;
  // Whether end users may add filters to the charts of the application.
  virtual bool UserFiltersAllowed() const = 0;
  // Whether the end-user filters made on a numeric attribute are range selectors (the application
  // setting UserFilterEnableRangeSlider); the viewer may then change a control the application made.
  virtual bool UserFilterRangeSlidersEnabled() const = 0;
  // Whether the nodes of a chart's deepest level merge, so that selections are drawn on a level above it.
  virtual bool MergesDeepestLevelNodes() const = 0;
  // What a chart that has nothing to show displays when its view names no message of its own.
  virtual const std::string& NoTilesMessage() const = 0;
  // The colour's ARGB value, a reference to a named colour resolved through the colour catalogue.
  virtual uint32_t ResolveColor(const TLUColor& color) const = 0;
  // The project file, the data folder, the workspace's data folder and the application's code.
  virtual const std::string& GetFileName() const = 0;
  virtual const std::string& GetDataDir() const = 0;
  virtual const std::string& GetWorkspaceDataDir() const = 0;
  virtual const std::string& GetApplicationCode() const = 0;
  // Data-source tables that unite organisations also read their own sources.
  virtual bool GetLoadOwnData() const = 0;
  // Attributes the application makes by itself start private.
  virtual bool GetNewAttributesPrivate() const = 0;
  // Expressions show their error instead of a value.
  virtual bool ShowExpressionError() const = 0;
  // The application settings' message of a chart that has nothing to show.
  virtual const std::string& SettingsNoTilesMessage() const = 0;
  // The settings' colour of selections, a reference to resolve.
  virtual const TLUColor& SelectionColor() const = 0;
  // The name and ARGB value of the catalogue colour with that UID; none when the catalogue has none.
  virtual std::optional<std::pair<std::string, uint32_t>> NamedColor(const TUID& uid) const = 0;
  // The most values a list filter sends to the viewer (the application setting MaxFilterUVCount).
  virtual int32_t MaxFilterUVCount() const = 0;
  // The application settings a render reads.
  virtual TRenderSettings RenderSettings() const = 0;
  // The colours of the colour catalogue, by UID.
  virtual const std::unordered_map<TUID, TUIDColor>& CatalogueColors() const = 0;

 protected:
  IModelSettings() = default;
  IModelSettings(const IModelSettings&) = default;
  IModelSettings& operator=(const IModelSettings&) = default;
  ~IModelSettings() = default;
};

}  // namespace DudizezAzevoz
