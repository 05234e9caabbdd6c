#pragma once
// Process graphs of event logs built in a fresh application: the fixture that loads a list of cases
// as the table "T1" under a process-graph dashboard, and the graph-layout namespace that renders
// seeded random logs in many variants and checks what every valid render has.

#include "graphlayout/UGraphLayoutEngine.h"
#include "json/UJSONBuilder.h"
#include "lu/enums.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "test/UTestFramework.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TTestRunner;
class THeuristicMiner;
class TDashboardItemProcessGraph;

namespace UTestGraphLayout {

// One case of an event log; TimestampStarts is empty or holds one time per activity.
struct Case {
  int32_t CaseId = 0;
  std::vector<std::string> Activities;
  std::vector<int64_t> TimestampStarts;
};

// Adds "CaseID" and "Activity" as texts and "Timestamp" as numbers to the table, one record per
// activity of every case in order; a case without times gets empty Timestamp texts.
void AddEventLogAttributes(TTester& tester, TTable* table, const std::vector<Case>& Cases);
// A reference to the item by its UID alone, as the tests point settings at attributes.
TTableItemRef ItemRefOf(TTableItem* item);
// Points the settings' table and event-log references at "T1" and its three attributes by UID.
void PointSettingsAtEventLog(TTester& tester, TProcessGraphSettings& settings);
// Makes the target a copy of the source, its end user's slider state and selection right included.
void CopyGraphSettings(TProcessGraphSettings& target, const TProcessGraphSettings& source);

// The document element of the JSON text of the object, finished first when it is not.
TBXMLNodePtr GraphDocumentElement(TJSONObject json, std::shared_ptr<TBXMLDocument>& holder);
// The named child of a node that a well-formed render always has; "missing member: <path>" otherwise.
TBXMLNodePtr RequiredMember(const TBXMLNodePtr& node, const std::string& name, const std::string& path);
// The required member's text as a double; "invalid stod argument" or "stod argument out of range"
// when it does not convert.
double NumberOf(const TBXMLNodePtr& node, const std::string& name, const std::string& path);
// A double as the checks write it: 17 significant digits, "nan" and "inf" for the special values.
std::string NumberText(double value);

struct GenericGraphTester : TTesterDatabase {
  // A new application (on the core, the fixture's when null) with the cases as table "T1" and the
  // dashboard "Dashboard" holding the process graph "processgraph1" on it.
  void CreateEventLogApplication(const std::vector<Case>& Cases, TCore* core);
};

struct RandomGraphProperties {
  int32_t MinEvents = 0;
  int32_t NumActivities = 0;
  int32_t NumVariations = 0;
  int32_t AvgCaseLength = 0;
};

struct Variation {
  std::vector<int32_t> ActivityIndexes;
  int32_t NumCases = 1;
};

struct RandomEventLog {
  std::vector<Case> Cases;
  std::string CsvText;
};

LU_ENUM(TTestType, ttRegular, ttForExport, ttSelection, ttSliders, ttNodeDelta)

struct GraphVariant {
  TPGraphLayout Layout = pglVertical;
  TTestType TestType = ttRegular;
  TPGraphShowStartEnd ShowStartEnd = pgseIcons;
};

struct GraphEdgeInfo {
  double LabelX = 0;
  bool HasLabel = false;
  int64_t NumControlPoints = 0;
  std::vector<std::pair<double, double>> ControlPoints;
};

struct GraphNodeInfo {
  double X = 0, Y = 0, W = 0, H = 0;
  int32_t CaseFreq = 0;
  bool Selected = false;
  bool HasLabel = false;
  bool HasShape = false;
  bool IsStartOrEnd = false;
};

struct GraphRenderInfo {
  std::multimap<std::pair<std::string, std::string>, GraphEdgeInfo> Edges;
  std::multimap<std::string, GraphNodeInfo> Nodes;
  std::map<int32_t, std::pair<double, double>> SnapPoints;
  int32_t EdgeSliderSteps = -1;
  int32_t ActivitySliderSteps = -1;
};

struct GraphTester : GenericGraphTester {
  std::mt19937 Random{[] {
    std::seed_seq seed{42};
    return std::mt19937(seed);
  }()};
  RandomEventLog EventLog;
  TProcessGraphSettings Settings;
  GraphRenderInfo Render;
  std::vector<std::string> ExpectedSliderNodes;
  bool ActivitySliderTestActive = false;
  bool EdgeSliderTestActive = false;
  int32_t ExpectedEdgeCount = 0;
  double ExpectedDeltaX = 0.0;
  double ExpectedDeltaY = 0.0;

  // Draws on Random, the same on every standard library.
  int32_t UniformInt(int32_t lo, int32_t hi);
  double UniformReal();

  RandomEventLog GenerateRandomEventLog(const RandomGraphProperties& randomGraphProperties);
  int32_t NextActivity(int32_t activity, const std::vector<std::vector<int32_t>>& successors);

  void RunGraphTests(int32_t minSize, int32_t maxSize, int32_t count);
  void RunVariants(int32_t iteration, const std::vector<GraphVariant>& variants, TCore& core,
                   const RandomGraphProperties& properties);
  void RunVariant(int32_t iteration, TCore& core, TTestType type);

  TJSONObject RenderGraph(TCore& core, TTestType type);
  void SelectNodeThroughTask(THeuristicMiner& miner, TDashboardItemProcessGraph* item, TCore& core,
                             const std::string& nodeId);
  GraphRenderInfo ReadRenderInfo(TJSONObject json, TTestType type);

  void CheckRender(int32_t iteration, TTestType type);
  void PrepareActivitySliderTest();
  void PrepareEdgeSliderTest();

 private:
  // Draws the properties and loads a new random log on the core (the fixture's when null).
  RandomGraphProperties LoadRandomLog(int32_t minSize, int32_t maxSize, TCore* core);
};

void RunTests(TTestRunner& runner);

}  // namespace UTestGraphLayout
}  // namespace DudizezAzevoz
