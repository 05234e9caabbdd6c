#pragma once

#include "processmining/UComplexitySliderPaths.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The paths behind a process graph's complexity slider, in the order the slider reveals them, the
// position at which the graph is first shown, and the A/B compare types of its nodes and edges.
// Made on demand for the mined graph of one mine-process item.
class TTableItemComplexitySliderPaths
    : public TWithOutput<TTableItemComplexitySliderPaths,
                         TWithSettings<TTableItemComplexitySliderPaths, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TUID MineProcessTableItemUUID;
    bool ShowStartEndNodes = false;
    // Stored and hashed; the computation does not read it.
    bool ShowEdgesBelowThreshold = false;
    TPGraphShowAB ShowAB = pgabShowBoth;
    TPGraphColorMode GraphColorMode = pgcmDefault;
    bool IsForPGFilter = false;
    bool ShowComplexitySlider = false;
    int32_t CompSliderMinNumEdgesAlwaysVisible = 0;
    double CompSliderProportionOfMainPath = 0;
    int32_t CompSliderMaxNumEdgeInitiallyVisible = 0;
    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override;
  };

  struct TOutput : TOutputBase {
    std::vector<TComplexitySliderPath> FPaths;
    double FInitialSliderPercentage = 100.0;
    TPGraphShowAB FShowAB = pgabShowBoth;
    TEdgeCompareTypes FEdgeCompareTypes;
    TNodeCompareTypes FNodeCompareTypes;
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  // Documents never hold this item: the table constructor is a broken invariant.
  explicit TTableItemComplexitySliderPaths(TTable* table);
  TTableItemComplexitySliderPaths(TTable* table, std::unique_ptr<TSettingsBase> settings);

 protected:
  void InitializeImpl() override;
};

// The complexity-slider paths item of a mine-process item's graph under these graph settings: a new
// one, or the equal one the table holds already.
TTableItemComplexitySliderPaths* GetComplexitySliderPathsItem(TTable& table, const std::string& name,
                                                              TTmpAttributeUse use, AttributeAvailability availability,
                                                              const TUID& mineProcessItem,
                                                              const TProcessGraphSettings& settings);

}  // namespace DudizezAzevoz
