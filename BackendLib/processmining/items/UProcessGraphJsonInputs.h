#pragma once

#include "processmining/UAnimationJson.h"
#include "processmining/UGraphSettingsJson.h"
#include "processmining/items/UTableItemGraphLayout.h"
#include "processmining/items/UTableItemMineProcess.h"

namespace DudizezAzevoz {

class TTableItem;
struct TDisplaySettings;

// The settings object's input from the graph settings, the layout output and the application's
// display settings. What the graph settings do not hold yet (actions, animation button, legend,
// hint types, "AlwaysShowComplete", colours, the animation state) keeps its default for the
// render to set; so do the run's numbers and the size name.
TGraphSettingsJsonInput GraphSettingsJsonInputOf(const TProcessGraphSettings& settings,
                                                 const TTableItemGraphLayout::TOutput& layout,
                                                 const TDisplaySettings& applicationDisplay,
                                                 TPGraphSliderTypes sliderType);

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
