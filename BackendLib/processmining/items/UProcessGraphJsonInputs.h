#pragma once

#include "processmining/UAnimationJson.h"
#include "processmining/UGraphSettingsJson.h"
#include "processmining/items/UTableItemGraphLayout.h"
#include "processmining/items/UTableItemMineProcess.h"

namespace DudizezAzevoz {

class IModelSettings;
class TTableItem;
struct TDisplaySettings;

// The settings object's input from the graph settings, the layout output and the application's
// display settings. Colours of the catalogue are resolved through the application's catalogue
// (colors); without one a colour's own value is taken. The run's numbers, the background, the size
// name and the legend labels are the render's to set.
TGraphSettingsJsonInput GraphSettingsJsonInputOf(const TProcessGraphSettings& settings,
                                                 const TTableItemGraphLayout::TOutput& layout,
                                                 const TDisplaySettings& applicationDisplay,
                                                 TPGraphSliderTypes sliderType, const IModelSettings* colors = nullptr);
// The legend's label expressions of the settings.
TLegendLabelExpressions LegendLabelExpressionsOf(const TProcessGraphSettings& settings);

// The resolved attributes of the event log that the animation data reads; activity, timestamp and
// case id must be there, the others may be null.
struct TAnimationAttributes {
  const TTableItem* CaseId = nullptr;
  const TTableItem* Activity = nullptr;
  const TTableItem* Timestamp = nullptr;
  const TTableItem* TimestampStart = nullptr;
  // Found through "SizeAttributeName"; null: no "formattedSize".
  const TTableItem* Size = nullptr;
};

// The animation input over the mining and layout outputs and the attributes; the readers borrow
// the outputs and items, which must outlive the input. The ellipse hints and case colours are
// the render's to set.
TAnimationJsonInput AnimationJsonInputOf(const TTableItemMineProcess::TOutput& mined,
                                         const TTableItemGraphLayout::TOutput& layout,
                                         const TProcessGraphSettings& settings,
                                         const TAnimationAttributes& attributes);

}  // namespace DudizezAzevoz
