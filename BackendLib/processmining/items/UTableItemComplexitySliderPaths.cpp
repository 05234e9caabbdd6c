/*
 * Prepares what the complexity slider of a process graph needs before a position is chosen.
 * GetComplexitySliderPathsItem turns the graph settings into an item's settings; InitializeImpl
 * then reads the mined graph, stores the compare types of its edges and nodes, and computes the
 * paths and the initial position if the slider is in use. The filtered-graph item reads this
 * output for its detail slider, including the A/B choice kept beside the paths.
 */
#include "processmining/items/UTableItemComplexitySliderPaths.h"

#include "UAssert.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "service/UTimings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

[[noreturn]] TTable* RefuseTableConstructor() {
  lu::ReportAssertionFailure(
      "false", "UTableItemComplexitySliderPaths", 301,
      "The item is not loaded from the application file, so this constructor should never be called");
}

void Lap(const char* event) { Timings().Lap("Miner", "ComplexitySliderPaths", event, ""); }

}  // namespace

// Some values passed here differ from the member initialisers: 25, 7.0 and 80 against 0, and true
// against false for ShowEdgesBelowThreshold. GetComplexitySliderPathsItem assigns all the members,
// so the initialisers do not show in the items it makes.
void TTableItemComplexitySliderPaths::TSettings::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  ls.tofromUID(node, MineProcessTableItemUUID, "MineProcessTableItemUUID");
  ls.tofromBool(node, ShowStartEndNodes, "ShowStartEndNodes", false);
  ls.tofromBool(node, ShowEdgesBelowThreshold, "ShowEdgesBelowThreshold", true);
  ls.tofromEnum(node, ShowAB, "ShowAB", TPGraphShowAB(pgabShowBoth));
  ls.tofromEnum(node, GraphColorMode, "GraphColorMode", TPGraphColorMode(pgcmDefault));
  ls.tofromBool(node, IsForPGFilter, "IsForPGFilter", false);
  ls.tofromBool(node, ShowComplexitySlider, "ShowComplexitySlider", false);
  ls.tofromInt(node, CompSliderMinNumEdgesAlwaysVisible, "CompSliderMinNumEdgesAlwaysVisible", 25);
  ls.tofromDouble(node, CompSliderProportionOfMainPath, "CompSliderProportionOfMainPath", 7.0);
  ls.tofromInt(node, CompSliderMaxNumEdgeInitiallyVisible, "CompSliderMaxNumEdgeInitiallyVisible", 80);
}

// One function reads and writes, so the order of these calls is the stored format. Moving a call
// makes data stored earlier unreadable.
void TTableItemComplexitySliderPaths::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  tofromStreamPaths(ls, stream, FPaths);
  ls.tofromBinary64(stream, FInitialSliderPercentage);
  ls.tofromBinaryEnum(stream, FShowAB);
  tofromStreamCompareTypes(ls, stream, FEdgeCompareTypes);
  tofromStreamCompareTypes(ls, stream, FNodeCompareTypes);
}

TTableItemComplexitySliderPaths::TTableItemComplexitySliderPaths(TTable*)
    : TWithOutput(RefuseTableConstructor(), nullptr) {}

TTableItemComplexitySliderPaths::TTableItemComplexitySliderPaths(TTable* table, std::unique_ptr<TSettingsBase> settings)
    : TWithOutput(table, std::move(settings)) {}

void TTableItemComplexitySliderPaths::InitializeImpl() {
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
  const TSettings& settings = TypedSettings();
  auto* mineItem = dynamic_cast<TTableItemMineProcess*>(
      GetDependencyItem(settings.MineProcessTableItemUUID, loSearchAllTables));
  // Reached for a missing item and for one of another type, since the cast gives null in both
  // cases.
  if (!mineItem) throw lu::exception("Graph-hidden edges requires mine process");
  const TTableItemMineProcess::TOutput& mined = *mineItem->TypedInitializedOutput();
  TOutput& output = *TypedEditableOutput();

  Lap("Compare cases");
  // Kept in the output because the filtered graph takes its A/B choice from here; set before the
  // early return, so it holds without paths too.
  output.FShowAB = settings.ShowAB;
  // Has to come before the paths, which take the edge compare types as input.
  ComputeCaseCompare(mined.Result, mined.Graph, mined.ColorMode, output.FEdgeCompareTypes, output.FNodeCompareTypes);
  Lap("After compute case compare");

  // Compare types are wanted even without a slider, so they are done by now. Leaving here keeps
  // FPaths empty and the initial position at its initialiser, 100.0.
  if (settings.IsForPGFilter || mined.Graph.EdgeMetrics.empty() || !settings.ShowComplexitySlider) return;
  TComplexityPathOptions options;
  options.WeightThreshold = mined.WeightThreshold;
  options.IsCompare = mined.IsCompare();
  options.ShowAB = settings.ShowAB;
  options.ShowStartEndNodes = settings.ShowStartEndNodes;
  output.FPaths = ComputeComplexitySliderPaths(mined.Graph, output.FEdgeCompareTypes, options);
  // The proportion is set in percent and passed as a fraction: 7.0 becomes 0.07. The position is
  // derived from the finished paths, hence the order.
  output.FInitialSliderPercentage =
      InitialSliderPercentage(output.FPaths, settings.CompSliderMinNumEdgesAlwaysVisible,
                              settings.CompSliderMaxNumEdgeInitiallyVisible,
                              settings.CompSliderProportionOfMainPath / 100.0);
  Lap("After computing complexity slider paths");
}

// Copies into the item's settings just what its result or its identity depends on, so that two
// requests with equal values can share one item.
TTableItemComplexitySliderPaths* GetComplexitySliderPathsItem(TTable& table, const std::string& name,
                                                              TTmpAttributeUse use, AttributeAvailability availability,
                                                              const TUID& mineProcessItem,
                                                              const TProcessGraphSettings& settings) {
  auto own = std::make_unique<TTableItemComplexitySliderPaths::TSettings>();
  own->MineProcessTableItemUUID = mineProcessItem;
  // Narrows the choice to a yes or no; the ways of showing start and end other than as nodes give
  // the same setting.
  own->ShowStartEndNodes = settings.ShowStartEnd == pgseNodes;
  own->ShowEdgesBelowThreshold = settings.ShowEdgesBelowThreshold;
  own->ShowAB = settings.ShowAB;
  own->GraphColorMode = settings.GraphColorMode;
  own->IsForPGFilter = settings.IsForPGFilter;
  own->ShowComplexitySlider = settings.ShowComplexitySlider;
  own->CompSliderMinNumEdgesAlwaysVisible = settings.CompSliderMinNumEdgesAlwaysVisible;
  own->CompSliderProportionOfMainPath = settings.CompSliderProportionOfMainPath;
  own->CompSliderMaxNumEdgeInitiallyVisible = settings.CompSliderMaxNumEdgeInitiallyVisible;
  return AddCacheableTemporaryItem<TTableItemComplexitySliderPaths>(table, name, use, availability, std::move(own));
}

}  // namespace DudizezAzevoz
