/*
 * Reduces a mined graph to the nodes and edges that one slider position shows. GetOrCreate
 * condenses the graph settings into a TSettings and asks the table for an item with them;
 * InitializeImpl later resolves the stored UIDs to the mining item and, for the detail slider, the
 * slider-paths item. The edge-activity slider computes compare types here and filters by edge
 * steps. The detail slider copies compare types and the A/B choice from the paths item and filters
 * along its paths.
 */
#include "processmining/items/UTableItemComplexityFilteredGraph.h"

#include "UAssert.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "service/UTimings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <cmath>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Has a return type so that it can stand as the table argument of the base constructor; control
// never comes back from it, so the base is not entered.
[[noreturn]] TTable* RefuseTableConstructor() {
  lu::ReportAssertionFailure(
      "false", "UTableItemComplexityFilteredGraph", 72,
      "The item is not loaded from the application file, so this constructor should never be called");
}

void Lap(const char* event) { Timings().Lap("Miner", "ComplexityFilteredGraph", event, ""); }

}  // namespace

void TTableItemComplexityFilteredGraph::TSettings::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  ls.tofromUID(node, MineProcessTableItemUUID, "MineProcessTableItemUUID");
  ls.tofromUID(node, TableItemComplexitySliderPathsUID, "TableItemComplexitySliderPathsUID");
  ls.tofromBool(node, ShowStartEndNodes, "ShowStartEndNodes", false);
  ls.tofromBool(node, ShowEdgesBelowThreshold, "ShowEdgesBelowThreshold", true);
  ls.tofromEnum(node, ShowAB, "ShowAB", TPGraphShowAB(pgabShowBoth));
  ls.tofromEnum(node, GraphColorMode, "GraphColorMode", TPGraphColorMode(pgcmDefault));
  ls.tofromInt(node, EdgeStepPercentage, "EdgeStepPercentage", 100);
  ls.tofromDouble(node, ComplexitySliderPercentage, "ComplexitySliderPercentage", 100.0);
  ls.tofromEnum(node, SliderType, "SliderType", TPGraphSliderTypes(pgstDetail));
}

TTableItemComplexityFilteredGraph::TTableItemComplexityFilteredGraph(TTable*)
    : TWithOutput(RefuseTableConstructor(), nullptr) {}

TTableItemComplexityFilteredGraph::TTableItemComplexityFilteredGraph(TTable* table,
                                                                     std::unique_ptr<TSettingsBase> settings)
    : TWithOutput(table, std::move(settings)) {}

void TTableItemComplexityFilteredGraph::InitializeImpl() {
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
  const TSettings& settings = TypedSettings();
  TOutput& output = *TypedEditableOutput();
  TTableItemComplexitySliderPaths* pathsItem = nullptr;
  // The edge-activity slider works from the mined graph alone, so a paths item is looked up and
  // demanded just for the detail slider.
  if (settings.SliderType == pgstDetail) {
    pathsItem = dynamic_cast<TTableItemComplexitySliderPaths*>(
        GetDependencyItem(settings.TableItemComplexitySliderPathsUID, loSearchAllTables));
    // dynamic_cast also turns an item of another type into null, so a missing item and a wrong one
    // both end here.
    if (!pathsItem) throw lu::exception("Graph-hidden edges requires complexity slider paths");
  }
  auto* mineItem =
      dynamic_cast<TTableItemMineProcess*>(GetDependencyItem(settings.MineProcessTableItemUUID, loSearchAllTables));
  if (!mineItem) {
    throw lu::exception(settings.SliderType == pgstDetail ? "Graph-hidden edges requires mine process"
                                                          : "TTableItemComplexityFilteredGraph requires mine process");
  }
  const TTableItemMineProcess::TOutput& mined = *mineItem->TypedInitializedOutput();
  TGraphFilterInput input;
  // Borrowed, not copied: the graph stays owned by the mining item's output.
  input.Graph = &mined.Graph;
  input.WeightThreshold = mined.WeightThreshold;
  input.IsCompare = mined.IsCompare();
  input.ShowStartEndNodes = settings.ShowStartEndNodes;
  input.ShowEdgesBelowThreshold = settings.ShowEdgesBelowThreshold;
  input.ShowAB = settings.ShowAB;

  if (settings.SliderType == pgstEdgeActivity) {
    Lap("Compare cases");
    ComputeCaseCompare(mined.Result, mined.Graph, settings.GraphColorMode, output.EdgeCompareTypes,
                       output.NodeCompareTypes);
    Lap("After compute case compare");
    FilterByEdgeSteps(input, settings.EdgeStepPercentage, output);
    // Must leave here: pathsItem is null for this slider and is dereferenced below.
    return;
  }
  const TTableItemComplexitySliderPaths::TOutput& paths = *pathsItem->TypedInitializedOutput();
  output.EdgeCompareTypes = paths.FEdgeCompareTypes;
  output.NodeCompareTypes = paths.FNodeCompareTypes;
  Lap("Filter visual complexity slider");
  // Replaces the value from the settings, so the filter applies the A/B choice under which the
  // paths were computed.
  input.ShowAB = paths.FShowAB;
  // -1 asks for the paths item's initial position: with an initial position of 42, -1 gives 42
  // while 60 stays 60. The exact comparison works because GetOrCreate stores whole numbers.
  const double percentage =
      settings.ComplexitySliderPercentage == -1 ? paths.FInitialSliderPercentage : settings.ComplexitySliderPercentage;
  FilterByComplexityPaths(input, paths.FPaths, percentage, output);
  Lap("After filter visual complexity slider");
}

TTableItemComplexityFilteredGraph* TTableItemComplexityFilteredGraph::GetOrCreate(
    TTable& table, const std::string& name, TTmpAttributeUse use, AttributeAvailability availability,
    const TUID& mineProcessItem, const TUID& sliderPathsItem, const TProcessGraphSettings& settings,
    TPGraphSliderTypes sliderType) {
  auto own = std::make_unique<TSettings>();
  own->MineProcessTableItemUUID = mineProcessItem;
  own->TableItemComplexitySliderPathsUID = sliderPathsItem;
  own->ShowStartEndNodes = settings.ShowStartEnd == pgseNodes;
  own->ShowEdgesBelowThreshold = settings.ShowEdgesBelowThreshold;
  own->ShowAB = settings.ShowAB;
  own->GraphColorMode = settings.GraphColorMode;
  own->SliderType = sliderType;
  if (sliderType == pgstDetail) {
    // The detail branch does not read this value; a constant keeps the edge slider's position out
    // of the item's settings.
    own->EdgeStepPercentage = -1;
  } else if (!settings.ShowEdgePercentageSlider) {
    own->EdgeStepPercentage = 100;
  } else {
    // -1 means that the user has set no position: with a default of 80, -1 gives 80 and 35 stays
    // 35.
    const int32_t user = settings.SliderState.EdgeFreqPercentage;
    own->EdgeStepPercentage = user == -1 ? settings.DefaultEdgeSliderPercentage : user;
  }
  double complexity = 100.0;
  if (settings.ShowComplexitySlider) {
    if (settings.SliderState.ComplexitySliderAuto) {
      // The automatic position is not known yet; InitializeImpl replaces -1 once the paths exist.
      complexity = -1;
    } else {
      const double user = settings.SliderState.ComplexitySliderPercentage;
      complexity = user == -1 ? settings.DefaultComplexitySliderPercentage : user;
    }
  }
  // Positions within the same whole percent share one item: 37.2 and 37.9 both become 37, and -1
  // stays -1.
  own->ComplexitySliderPercentage = std::trunc(complexity);
  return AddCacheableTemporaryItem<TTableItemComplexityFilteredGraph>(table, name, use, availability, std::move(own));
}

}  // namespace DudizezAzevoz
