#pragma once

#include "processmining/UComplexityFilteredGraph.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DudizezAzevoz {

// The edges of a mined graph that one position of the complexity or the edge slider shows, between
// the mining and the layout. Made on demand per slider position.
class TTableItemComplexityFilteredGraph
    : public TWithOutput<TTableItemComplexityFilteredGraph,
                         TWithSettings<TTableItemComplexityFilteredGraph, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TUID MineProcessTableItemUUID;
    TUID TableItemComplexitySliderPathsUID;
    bool ShowStartEndNodes = false;
    bool ShowEdgesBelowThreshold = true;
    TPGraphShowAB ShowAB = pgabShowBoth;
    TPGraphColorMode GraphColorMode = pgcmDefault;
    int32_t EdgeStepPercentage = 100;
    // -1: the slider-paths item's initial position.
    double ComplexitySliderPercentage = 100.0;
    TPGraphSliderTypes SliderType = pgstDetail;
    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override;
  };

  struct TOutput : TOutputBase, TFilteredGraph {
    void tofromStream(const TLoadSave& ls, TStream& stream) override { TFilteredGraph::tofromStream(ls, stream); }
  };

  // Documents never hold this item: the table constructor is a broken invariant.
  explicit TTableItemComplexityFilteredGraph(TTable* table);
  TTableItemComplexityFilteredGraph(TTable* table, std::unique_ptr<TSettingsBase> settings);

  // The item for this slider position of the graph: a new one, or the equal one the table holds.
  static TTableItemComplexityFilteredGraph* GetOrCreate(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                        AttributeAvailability availability, const TUID& mineProcessItem,
                                                        const TUID& sliderPathsItem,
                                                        const TProcessGraphSettings& settings,
                                                        TPGraphSliderTypes sliderType);

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
