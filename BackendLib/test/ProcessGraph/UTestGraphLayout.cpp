// Random event logs of many shapes rendered as process graphs in vertical and horizontal layout,
// with start and end as icons, nodes or none, for the web client and for export, after a node
// selection and a node move, and with the separate activity and edge sliders; every render must
// have what the web client needs to draw it.
#include "test/ProcessGraph/UTestGraphLayout.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "data/UTableEdit.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UProcessSelections.h"
#include "rendering/UHTMLwrite.h"
#include "service/URequestUpdate.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>

namespace DudizezAzevoz::UTestGraphLayout {

namespace {

// These variants run in this order on one loaded log, so a new entry renders in whatever state the
// entries before it left the application. RunVariants passes over the pglCircular entries.
const std::vector<GraphVariant> Phase1Variants = {
    {pglVertical, ttRegular, pgseIcons},     {pglVertical, ttNodeDelta, pgseIcons},
    {pglVertical, ttForExport, pgseIcons},   {pglVertical, ttSelection, pgseIcons},
    {pglVertical, ttRegular, pgseNodes},     {pglVertical, ttForExport, pgseNodes},
    {pglVertical, ttRegular, pgseNone},      {pglVertical, ttForExport, pgseNone},
    {pglHorizontal, ttRegular, pgseIcons},   {pglHorizontal, ttForExport, pgseIcons},
    {pglHorizontal, ttSelection, pgseIcons}, {pglHorizontal, ttRegular, pgseNodes},
    {pglHorizontal, ttForExport, pgseNodes}, {pglHorizontal, ttRegular, pgseNone},
    {pglHorizontal, ttForExport, pgseNone},  {pglCircular, ttRegular, pgseIcons},
    {pglCircular, ttForExport, pgseIcons},
};

// With pgseNone the render holds activity nodes only. PrepareActivitySliderTest depends on that:
// it subtracts activities from the node count, and start or end nodes would throw its step count
// off.
const std::vector<GraphVariant> Phase2Variants = {{pglVertical, ttSliders, pgseNone}};

// There are 62 characters, so the name generator draws indexes from 0 to 61; the two must change
// together. No comma or quote is among them, which lets the names go into CSV text unquoted.
constexpr const char* NameCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The TDateTime of 1970-01-01.
constexpr double UnixEpoch = 25569;

}  // namespace

TTableItemRef ItemRefOf(TTableItem* item) {
  TTableItemRef ref;
  ref.UID = item->UID();
  return ref;
}

void AddEventLogAttributes(TTester& tester, TTable* table, const std::vector<Case>& Cases) {
  // The three lists grow in step, because entry i of each makes up row i of the table. Two cases
  // with 2 and 3 activities give 5 rows, the case id repeated on each row of its case.
  std::vector<std::string> ids, activities, times;
  for (const Case& entry : Cases) {
    // Times are either absent or matched one to one with the activities; a shorter list would be
    // read past its end in the loop below.
    if (!(entry.TimestampStarts.empty() || entry.Activities.size() == entry.TimestampStarts.size()))
      lu::ReportAssertionFailure("Case.TimestampStarts.empty() || Case.Activities.size() == Case.TimestampStarts.size()",
                                 __FILE__, __LINE__, {});
    for (std::size_t i = 0; i < entry.Activities.size(); ++i) {
      ids.push_back(std::to_string(entry.CaseId));
      activities.push_back(entry.Activities[i]);
      times.push_back(entry.TimestampStarts.empty() ? "" : std::to_string(entry.TimestampStarts[i]));
    }
  }
  tester.AddDataAttribute(table, "CaseID", ids, adtString);
  tester.AddDataAttribute(table, "Activity", activities, adtString);
  tester.AddDataAttribute(table, "Timestamp", times, adtDouble);
}

void PointSettingsAtEventLog(TTester& tester, TProcessGraphSettings& settings) {
  // The table and its attributes are looked up in the current application, so this must run after
  // CreateEventLogApplication, and again after each new application, whose items are different
  // ones.
  TTable* table = lu::assert_not_null(tester.FApplication->MultiDataSet().GetTableByName("T1"));
  // The reference is emptied first so that nothing but the new UID remains from an earlier log.
  settings.TableName = TTableRef{};
  settings.TableName.UID = table->UID();
  settings.EventLogSettings.Activity = ItemRefOf(tester.FindAttr("T1:Activity"));
  settings.EventLogSettings.CaseId = ItemRefOf(tester.FindAttr("T1:CaseID"));
  settings.EventLogSettings.Timestamp = ItemRefOf(tester.FindAttr("T1:Timestamp"));
}

void CopyGraphSettings(TProcessGraphSettings& target, const TProcessGraphSettings& source) {
  // Assign leaves the end user's part and the selection right as they were; a copy takes them too.
  target.Assign(source);
  target.AllowSelections = source.AllowSelections;
  target.SliderState = source.SliderState;
}

// The parsed document is handed to the caller's holder, which has to stay in scope for as long as
// the caller walks the nodes below the returned element.
TBXMLNodePtr GraphDocumentElement(TJSONObject json, std::shared_ptr<TBXMLDocument>& holder) {
  holder = JsonTextToDocument(json.GetJSON());
  return holder->DocumentElement();
}

// A member the graph lacks would be dereferenced: the case fails, naming it, instead of crashing.
TBXMLNodePtr RequiredMember(const TBXMLNodePtr& node, const std::string& name, const std::string& path) {
  TBXMLNodePtr child = node->FindChild(name);
  if (!child) throw std::runtime_error("missing member: " + path);
  return child;
}

double NumberOf(const TBXMLNodePtr& node, const std::string& name, const std::string& path) {
  const std::string text = RequiredMember(node, name, path)->Value();
  // The conversion's own errors, with the texts that name them on every platform: libstdc++ says
  // only "stod" for both.
  try {
    // The conversion also accepts "nan" and "inf", so such a coordinate gets through here; a nan
    // is then caught by the "> 0" checks in CheckRender, since every comparison with nan is false.
    return std::stod(text);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stod argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stod argument out of range");
  }
}

std::string NumberText(double value) {
  // The C library's spelling of these values differs between platforms, so they are written by
  // hand and the messages stay the same everywhere.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[40];
  // Seventeen significant digits identify a double uniquely, so 0.1 is written as
  // 0.10000000000000001. The longest result has 24 characters, well within the buffer.
  std::snprintf(buffer, sizeof buffer, "%.*g", 17, value);
  return buffer;
}

void GenericGraphTester::CreateEventLogApplication(const std::vector<Case>& Cases, TCore* core) {
  if (Cases.empty()) lu::ReportAssertionFailure("!Cases.empty()", __FILE__, __LINE__, {});
  // The order is fixed: the table is created in the new application, and the dashboard needs the
  // UID of the finished table.
  NewApplication(core);
  TTable* table = CreateEditTable("T1", {});
  AddEventLogAttributes(*this, table, Cases);
  CreateProcessGraphDashboard(nullptr, "Dashboard", "", table->UID());
}

// Splits the 32-bit draws into equal buckets, one per value, and draws again when a draw falls
// behind the last bucket, so each value is equally likely. For 0 to 61 a bucket holds 69273666
// draws; the four draws from 4294967292 up give 62 and are rejected. Needs lo <= hi.
int32_t GraphTester::UniformInt(int32_t lo, int32_t hi) {
  // This returns without a draw, so the generator does not advance and later values stay where
  // they are in the sequence.
  if (lo == hi) return lo;
  // The difference is taken in 64 bits because hi - lo can exceed the int32_t range. It is the
  // number of possible values less one.
  const uint32_t range = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
  constexpr uint32_t top = 4294967295u;
  // For the full 32-bit range, range + 1 would wrap to 0 and the division below would fail; here
  // every draw is already a valid value.
  if (range == top) return static_cast<int32_t>(static_cast<int64_t>(lo) + Random());
  uint32_t bucket = top / (range + 1);
  // When range + 1 divides 2^32 evenly, the division of top comes out one too small. For 0 to 1 it
  // gives 2147483647, and the correction to 2147483648 makes the result the top bit of the draw,
  // with nothing rejected.
  if (top % (range + 1) == range) ++bucket;
  uint32_t value = 0;
  do {
    value = static_cast<uint32_t>(Random()) / bucket;
  } while (value > range);
  return static_cast<int32_t>(static_cast<int64_t>(lo) + value);
}

double GraphTester::UniformReal() {
  double value = 0;
  do {
    // Scales a 32-bit draw to the range from 0 up to but not including 1: 2147483648 becomes 0.5.
    // Even the largest draw, 4294967295, stays below 1, so the first pass ends the loop.
    value = static_cast<double>(Random()) * (1.0 / 4294967296.0);
  } while (!(value < 1.0));
  return value;
}

// Every list must hold at least one entry, and every entry must be an index into successors,
// because the walk may move on to it. GenerateRandomEventLog fills the lists with 1 to 4 such
// indexes.
int32_t GraphTester::NextActivity(int32_t activity, const std::vector<std::vector<int32_t>>& successors) {
  for (;;) {
    const std::vector<int32_t>& list = successors[static_cast<std::size_t>(activity)];
    const auto count = static_cast<int32_t>(list.size());
    for (int32_t i = 0; i < count; ++i)
      if (UniformInt(0, 1) == 0) return list[0];
    // When none of the coin flips ends the walk, it moves to a random successor and starts
    // flipping again there. The activity passed through on the way is not recorded in the
    // variation.
    activity = list[static_cast<std::size_t>(UniformInt(0, count - 1))];
  }
}

// Draws the successor graph, the variations, the extra cases, the names and the times, in that
// order, from the one seeded generator. Adding, dropping or moving a draw changes everything
// generated after it, later logs included.
RandomEventLog GraphTester::GenerateRandomEventLog(const RandomGraphProperties& randomGraphProperties) {
  const int32_t activityCount = randomGraphProperties.NumActivities;
  const int32_t caseLength = randomGraphProperties.AvgCaseLength;
  std::vector<std::vector<int32_t>> successors(static_cast<std::size_t>(std::max(activityCount, 0)));
  for (auto& list : successors) {
    const int32_t k = UniformInt(1, 4);
    for (int32_t i = 0; i < k; ++i) list.push_back(UniformInt(0, activityCount - 1));
  }
  std::vector<Variation> Variations;
  int64_t events = 0;
  for (int32_t v = 0; v < randomGraphProperties.NumVariations; ++v) {
    Variation variation;
    if (caseLength >= 2) {
      // The walk contributes length activities and the closing one below adds one more, hence
      // length + 1 events. With caseLength 10 a variation has 1 to 10 events, and each one with a
      // walk starts at activity 0.
      const int32_t length = UniformInt(0, caseLength - 1);
      events += length + 1;
      int32_t activity = 0;
      for (int32_t i = 0; i < length; ++i) {
        variation.ActivityIndexes.push_back(activity);
        activity = NextActivity(activity, successors);
      }
    } else {
      events += 1;
    }
    // Each variation closes with one of the two highest indexes, 3 or 4 when there are 5
    // activities. It is therefore never empty, which the loop that fills up to MinEvents needs in
    // order to finish.
    variation.ActivityIndexes.push_back(activityCount - 1 - UniformInt(0, 1));
    Variations.push_back(std::move(variation));
  }
  if (!(static_cast<int32_t>(Variations.size()) == randomGraphProperties.NumVariations &&
        randomGraphProperties.NumVariations >= 1))
    lu::ReportAssertionFailure(
        "Variations.size() == randomGraphProperties.NumVariations && randomGraphProperties.NumVariations >= 1",
        __FILE__, __LINE__, {});
  const int32_t variationCount = randomGraphProperties.NumVariations;
  // Each variation already counts one case. Further cases go to random variations until the
  // minimum is reached, and the last may overshoot: with 97 of 100 events, a variation of 6 brings
  // the total to 103.
  while (events < randomGraphProperties.MinEvents) {
    Variation& picked = Variations[static_cast<std::size_t>(variationCount == 1 ? 0 : UniformInt(0, variationCount - 1))];
    ++picked.NumCases;
    events += static_cast<int64_t>(picked.ActivityIndexes.size());
  }
  std::map<int32_t, std::string> names;
  for (const Variation& variation : Variations)
    for (const int32_t activity : variation.ActivityIndexes) {
      // Only activities that occur get a name, drawn at their first appearance; repeats draw
      // nothing.
      if (names.contains(activity)) continue;
      std::string name(static_cast<std::size_t>(UniformInt(1, 50)), ' ');
      for (char& c : name) c = NameCharacters[UniformInt(0, 61)];
      names.emplace(activity, std::move(name));
    }
  // The clock is the one input that does not come from the seed: the cases and names repeat from
  // run to run, while the timestamps move with the current time.
  const double start = QDateTimeToDateTime(QDateTime::currentDateTime());
  RandomEventLog log;
  log.CsvText = "CaseId,Activity,Timestamp\n";
  int32_t caseNumber = 0;
  for (const Variation& variation : Variations)
    for (int32_t c = 0; c < variation.NumCases; ++c) {
      Case entry;
      entry.CaseId = ++caseNumber;
      std::vector<double> times;
      double t = start;
      for (std::size_t i = 0; i < variation.ActivityIndexes.size(); ++i) {
        // Times are drawn backwards from the start, each less than a day before the last, and
        // taken from the back of the list below, so they ascend. Draws of 0.5, 0.25 and 0.5 are
        // read as start - 1.25, start - 0.75 and start - 0.5.
        t -= UniformReal();
        times.push_back(t);
      }
      for (const int32_t activity : variation.ActivityIndexes) {
        const double time = times.back();
        times.pop_back();
        const std::string& name = names.at(activity);
        entry.Activities.push_back(name);
        // Turns days into whole milliseconds since 1970: 25570.5 is 1.5 days after the epoch and
        // gives 129600000. The cast drops any fraction of a millisecond.
        entry.TimestampStarts.push_back(static_cast<int64_t>((time - UnixEpoch) * 86400000.0));
        log.CsvText += "Case" + std::to_string(entry.CaseId) + "," + name + "," +
                       DateTimeToStr(TDateTime(time), StandardFormatSettings) + "\n";
      }
      log.Cases.push_back(std::move(entry));
    }
  return log;
}

// Sizes 5 to 9 give 20 to 36 minimum events, 5 to 9 activities and variations, and a case length
// setting of 10 to 18. The log is kept in EventLog because the slider test counts its cases and a
// failed render prints it.
RandomGraphProperties GraphTester::LoadRandomLog(int32_t minSize, int32_t maxSize, TCore* core) {
  RandomGraphProperties properties;
  properties.MinEvents = 4 * UniformInt(minSize, maxSize);
  properties.NumActivities = UniformInt(minSize, maxSize);
  properties.NumVariations = UniformInt(minSize, maxSize);
  properties.AvgCaseLength = 2 * UniformInt(minSize, maxSize);
  EventLog = GenerateRandomEventLog(properties);
  CreateEventLogApplication(EventLog.Cases, core);
  // Settings outlives the application just replaced, so its references have to be pointed at the
  // new "T1" before anything is rendered.
  PointSettingsAtEventLog(*this, Settings);
  return properties;
}

void GraphTester::RunGraphTests(int32_t minSize, int32_t maxSize, int32_t count) {
  if (!(minSize <= maxSize)) lu::ReportAssertionFailure("minSize <= maxSize", __FILE__, __LINE__, {});
  std::cerr << count << (maxSize <= 10 ? " small" : " big") << " tests... " << std::flush;
  for (int32_t i = 0; i < count; ++i) {
    const RandomGraphProperties properties = LoadRandomLog(minSize, maxSize, nullptr);
    RunVariants(i, Phase1Variants, *FCore, properties);
  }
  // The sliders of a core that offers the separate activity and edge sliders.
  auto core = std::make_unique<TCore>(atDataServer, R"({"UseEdgeActivitySliders": true})");
  // The second core must be set up before LoadRandomLog creates the first application on it.
  SetUpTestCore(*core);
  // The generator runs on from the first phase, so these are new logs and not the ones rendered
  // above.
  for (int32_t i = 0; i < count; ++i) {
    const RandomGraphProperties properties = LoadRandomLog(minSize, maxSize, core.get());
    RunVariants(i, Phase2Variants, *core, properties);
  }
  // The application goes before the core that owns it.
  NewApplication();
}

void GraphTester::RunVariants(int32_t iteration, const std::vector<GraphVariant>& variants, TCore& core,
                              const RandomGraphProperties&) {
  for (const GraphVariant& variant : variants) {
    // Skipped before Settings is touched, so a circular entry has no effect on the variants around
    // it.
    if (variant.Layout == pglCircular) continue;
    Settings.GraphLayout = variant.Layout;
    Settings.ShowStartEnd = variant.ShowStartEnd;
    RunVariant(iteration, core, variant.TestType);
    CheckRender(iteration, variant.TestType);
    // CheckRender looks at the two flags whatever the test type, so a slider expectation left
    // standing would be applied to the next variant's render.
    ActivitySliderTestActive = false;
    EdgeSliderTestActive = false;
    ExpectedSliderNodes.clear();
    ExpectedEdgeCount = 0;
    ExpectedDeltaX = 0.0;
    ExpectedDeltaY = 0.0;
  }
}

void GraphTester::RunVariant(int32_t iteration, TCore& core, TTestType type) {
  try {
    TJSONObject result = RenderGraph(core, type);
    // An empty result leaves Render as it was, and CheckRender still runs on it. In a slider test
    // without edge steps, that is the render made with the activity slider applied.
    if (result.IsEmpty()) {
      std::cout << "Warning: test " << iteration << "of type" << enums::EnumName(type) << " was aborted" << std::endl;
    } else {
      Render = ReadRenderInfo(std::move(result), type);
    }
  } catch (const std::exception& e) {
    // The log is printed as CSV so that the failing input can be reproduced. CheckRender runs
    // outside this try block, so its failures do not print it.
    std::cout << "Process graph test failed: " << e.what() << "\n" << EventLog.CsvText << std::flush;
    throw;
  }
}

TJSONObject GraphTester::RenderGraph(TCore& core, TTestType type) {
  TJSONObject result;
  TDashboardItemRef reference;
  reference.UID = TUID::TempId();
  // The miner works on the tester's own Settings through a pointer. The slider test depends on
  // this, since it changes the slider state between runs of the same miner.
  THeuristicMiner miner(reference, &Settings, FApplication);
  auto* item = lu::assert_cast<TDashboardItemProcessGraph>(FindDashboardItem("processgraph1"));
  const auto reset = [this] { FApplication->ResetAllControls(true); };
  switch (type.ToInt()) {
    case ttRegular:
    case ttForExport:
      reset();
      miner.RunAlgorithm(result, item, type == ttForExport);
      break;
    case ttSelection:
      // This variant renders the dashboard, not the miner's result, so the item's own settings
      // must first match the variant's layout and start and end display.
      CopyGraphSettings(*item->Settings, Settings);
      SelectNodeThroughTask(miner, item, core, "1");
      FHTMLwrite->RenderDashboard(result, {}, *FNoDependencies);
      break;
    // Takes up to three renders: a plain one for the step counts, one with the activity slider
    // moved, and one with the edge slider moved as well. When the activity slider has nothing to
    // remove, the second render already tests the edge slider and is the result.
    case ttSliders: {
      TJSONObject plain;
      miner.RunAlgorithm(plain, item, false);
      Render = ReadRenderInfo(std::move(plain), type);
      PrepareActivitySliderTest();
      if (ActivitySliderTestActive || EdgeSliderTestActive) {
        reset();
        TJSONObject first;
        miner.RunAlgorithm(first, item, false);
        if (ActivitySliderTestActive) {
          // The edge expectation has to be taken from the graph that remains after the activity
          // slider, which has its own edges and its own number of edge steps.
          Render = ReadRenderInfo(std::move(first), type);
          PrepareEdgeSliderTest();
          if (EdgeSliderTestActive) {
            reset();
            miner.RunAlgorithm(result, item, false);
          }
        } else {
          result = std::move(first);
        }
      }
      // Settings is shared by all variants and logs, so the positions chosen here are put back to
      // -1 before the next render.
      Settings.SliderState.ActivityFreqPercentage = -1;
      Settings.SliderState.EdgeFreqPercentage = -1;
      break;
    }
    case ttNodeDelta: {
      reset();
      TJSONObject before;
      miner.RunAlgorithm(before, item, false);
      std::shared_ptr<TBXMLDocument> document;
      const TBXMLNodePtr root = GraphDocumentElement(std::move(before), document);
      const TBXMLNodePtr node = RequiredMember(RequiredMember(root, "snapPoints", "snapPoints"), "1", "snapPoints.1");
      // The expectation is the position of snap point 1 before the move plus the offsets passed to
      // SetNodeDelta below; a node at x 120 must end up at 130. The offsets in both places must
      // agree.
      ExpectedDeltaX = NumberOf(node, "x", "snapPoints.1.x") + 10.0;
      ExpectedDeltaY = NumberOf(node, "y", "snapPoints.1.y") + 15.0;
      miner.SetNodeDelta(1, 10.0, 15.0);
      miner.RunAlgorithm(result, item, false);
      break;
    }
    default:
      break;
  }
  return result;
}

void GraphTester::SelectNodeThroughTask(THeuristicMiner& miner, TDashboardItemProcessGraph* item, TCore&,
                                        const std::string& nodeId) {
  TJSONObject scratch;
  // Only the effect of this run on the miner is wanted before the task is handled; its JSON is
  // dropped.
  miner.RunAlgorithm(scratch, item, false);
  TRequestUpdateSet updates;
  miner.HandleProcessGraphTask({{"dashboardItemId", item->UID().ToString()},
                                {"task", "processselection"},
                                {"type", "handleProcessGraphTask"},
                                {"elemtype", "node"},
                                {"nodeid", nodeId}},
                               updates, item, nullptr);
  const std::vector<TTableItemControl*> controls = FApplication->GetSelectionFilterControls(*FNoDependencies);
  lu::assert_cast<TTableItemControl>(controls.empty() ? nullptr : controls.front());
}

GraphRenderInfo GraphTester::ReadRenderInfo(TJSONObject json, TTestType type) {
  std::shared_ptr<TBXMLDocument> document;
  TBXMLNodePtr graph = GraphDocumentElement(std::move(json), document);
  // A selection render is a whole dashboard, so the graph sits under "renderinfo", below the UID
  // of the dashboard item. In the other variants the document element is the graph itself.
  if (type == ttSelection) {
    const TBXMLNodePtr info = lu::assert_not_null(graph->FindChild("renderinfo"));
    const auto* item = lu::assert_not_null(FindDashboardItem("processgraph1"));
    graph = lu::assert_not_null(lu::assert_not_null(info->FindChild(item->UID().ToString()))->FindChild("graph"));
  }
  GraphRenderInfo render;
  if (const TBXMLNodePtr settings = graph->FindChild("settings")) {
    // Step counts are read only for slider type 1. Otherwise they stay at -1, which
    // PrepareEdgeSliderTest takes as no edge slider.
    if (const TBXMLNodePtr sliderType = settings->FindChild("sliderType"); sliderType && StrToInt32(sliderType->Value()) == 1) {
      if (const TBXMLNodePtr steps = settings->FindChild("ActivitySliderSteps"))
        render.ActivitySliderSteps = StrToInt32(steps->Value());
      if (const TBXMLNodePtr steps = settings->FindChild("EdgeSliderSteps"))
        render.EdgeSliderSteps = StrToInt32(steps->Value());
    }
  }
  if (const TBXMLNodePtr edges = graph->FindChild("edges")) {
    for (const TBXMLNodePtr& edge : edges->FChildNodes) {
      GraphEdgeInfo info;
      const std::string tail = RequiredMember(edge, "tail", "edges.tail")->Value();
      const std::string head = RequiredMember(edge, "head", "edges.head")->Value();
      info.LabelX = NumberOf(edge, "labelx", "edges.labelx");
      info.HasLabel = edge->FindChild("label") != nullptr;
      const TBXMLNodePtr points = RequiredMember(edge, "controlpoints", "edges.controlpoints");
      info.NumControlPoints = static_cast<int64_t>(points->FChildNodes.size());
      for (std::size_t k = 0; k < points->FChildNodes.size(); ++k) {
        // In a chain of cubic Bezier curves each third point lies on the curve and the two between
        // are handles. Of 7 points, 0, 3 and 6 are kept, so handles that coincide are not reported
        // as duplicates. NumControlPoints still counts all 7.
        if (k % 3 != 0 && type != ttForExport) continue;
        const TBXMLNodePtr& point = points->FChildNodes[k];
        info.ControlPoints.emplace_back(NumberOf(point, "x", "edges.controlpoints.x"),
                                        NumberOf(point, "y", "edges.controlpoints.y"));
      }
      // The multimap keeps a second edge between the same two nodes, so that CheckRender can find
      // and report it.
      render.Edges.emplace(std::make_pair(tail, head), std::move(info));
    }
  }
  if (const TBXMLNodePtr nodes = graph->FindChild("nodes")) {
    for (const TBXMLNodePtr& node : nodes->FChildNodes) {
      GraphNodeInfo info;
      const std::string name = RequiredMember(node, "name", "nodes.name")->Value();
      info.CaseFreq = StrToInt32(RequiredMember(node, "caseFreq", "nodes.caseFreq")->Value());
      if (const TBXMLNodePtr selection = node->FindChild("selectiontypeN")) {
        const int32_t value = StrToInt32(selection->Value());
        // A number outside the enum is an error and not an unselected node; a missing member, by
        // contrast, leaves the node unselected.
        if (value < slnNone || value > slnInvertedSelected)
          throw std::runtime_error("Failed to parse '" + selection->Value() + "' as enum type 'TSelectionTypeNormal'");
        info.Selected = value == slnSelected;
      }
      info.X = NumberOf(node, "x", "nodes.x");
      info.Y = NumberOf(node, "y", "nodes.y");
      info.W = NumberOf(node, "w", "nodes.w");
      info.H = NumberOf(node, "h", "nodes.h");
      const TBXMLNodePtr label = node->FindChild("label");
      info.HasLabel = label && !label->Value().empty();
      const TBXMLNodePtr shape = node->FindChild("shape");
      info.HasShape = shape && !shape->Value().empty();
      // The presence of either member is enough; its value is not read.
      info.IsStartOrEnd = node->FindChild("isstartnode") || node->FindChild("isendnode");
      render.Nodes.emplace(name, info);
    }
    if (const TBXMLNodePtr snapPoints = graph->FindChild("snapPoints")) {
      for (const TBXMLNodePtr& point : snapPoints->FChildNodes) {
        const std::string path = "snapPoints." + point->Name();
        render.SnapPoints.emplace(StrToInt32(point->Name()),
                                  std::make_pair(NumberOf(point, "x", path + ".x"), NumberOf(point, "y", path + ".y")));
      }
    }
  }
  return render;
}

void GraphTester::CheckRender(int32_t iteration, TTestType type) {
  const std::string prefix = "Error at iteration" + std::to_string(iteration) + ": ";
  std::pair<std::string, std::string> previousKey;
  for (const auto& [key, edge] : Render.Edges) {
    // The multimap is ordered by key, so equal edges are neighbours and comparing with the
    // previous key finds every duplicate.
    Check(key != previousKey, prefix + "duplicate edge: " + key.first + " --> " + key.second);
    previousKey = key;
    Check(edge.LabelX > 0, prefix + "Invalid LabelX: " + NumberText(edge.LabelX));
    Check(edge.NumControlPoints != 0, "Error: Empty controlpoints");
    // A chain of n cubic curves has 3n + 1 points, such as 4, 7 or 10, so the remainder must be 1.
    // Export renders are exempt from this rule.
    if (type != ttForExport)
      CheckEqualNumber(static_cast<int32_t>(edge.NumControlPoints % 3), 1,
                       prefix + "controlpoints not valid bezier: size = " + std::to_string(edge.NumControlPoints));
    std::pair<double, double> previous{-1.0, -1.0};
    for (const auto& point : edge.ControlPoints) {
      // Only neighbouring stored points are compared, so a curve may come back to an earlier
      // point, but a segment may not start and end at the same place.
      Check(point.first != previous.first || point.second != previous.second,
            prefix + "duplicate controlpoint:" + NumberText(previous.first) + ", " + NumberText(previous.second));
      previous = point;
    }
    Check(!edge.HasLabel, prefix + "we're not writing edge labels anymore; so we shouldn't find any label.");
  }
  int32_t selected = 0;
  for (const auto& [name, node] : Render.Nodes) {
    CheckEqualNumber(static_cast<int32_t>(Render.Nodes.count(name)), 1, prefix + "duplicate node: " + name);
    Check(node.X > 0, prefix + "invalid node X: " + NumberText(node.X));
    Check(node.Y > 0, prefix + "invalid node Y: " + NumberText(node.Y));
    Check(node.W > 0, prefix + "invalid node width: " + NumberText(node.W));
    Check(node.H > 0, prefix + "invalid node height: " + NumberText(node.H));
    // Start and end nodes may do without a label, but they still need a shape and a valid position
    // and size.
    Check(node.HasLabel || node.IsStartOrEnd, prefix + "invalid node  label");
    Check(node.HasShape, prefix + "invalid node shape");
    if (node.Selected) ++selected;
  }
  // Exactly one node must be selected after the selection task, and none in any other variant, so
  // a selection that leaks between variants is caught too.
  CheckEqualNumber(selected, type == ttSelection ? 1 : 0, prefix + "selection test failed");
  if (type == ttNodeDelta) {
    // Snap point 1 must exist, or at throws. The coordinates are compared exactly, without a
    // tolerance.
    const std::pair<double, double>& moved = Render.SnapPoints.at(1);
    Check(moved.first == ExpectedDeltaX, "Not equal mismatch. " + prefix + "delta test x");
    Check(moved.second == ExpectedDeltaY, "Not equal mismatch. " + prefix + "delta test y");
  }
  if (ActivitySliderTestActive) {
    std::vector<std::string> names;
    for (const auto& entry : Render.Nodes) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    CheckContainerEqual(names, ExpectedSliderNodes, prefix + "mismatched nodes at slider test");
  }
  if (EdgeSliderTestActive)
    CheckEqualNumber(static_cast<int32_t>(Render.Edges.size()), ExpectedEdgeCount,
                     prefix + "bad number of edges at slider test");
}

// Works out which nodes remain when the least frequent level is removed. With 8 nodes, 3 of them
// in the main variant, there must be 5 steps; if the others occur 1, 1, 2, 4 and 6 times, two go,
// 6 nodes are expected and the slider is set to 60 percent.
void GraphTester::PrepareActivitySliderTest() {
  const auto nodeCount = static_cast<int32_t>(Render.Nodes.size());
  // The rendered frequencies are replaced by counts of events in the log, so an activity that
  // occurs twice in a case counts twice.
  for (auto& entry : Render.Nodes) entry.second.CaseFreq = 0;
  std::map<std::vector<std::string>, int32_t> variantCounts;
  for (const Case& entry : EventLog.Cases) {
    // Cases are grouped by their list of activity names, so two generated variations that came out
    // equal count as one variant here.
    ++variantCounts[entry.Activities];
    for (const std::string& activity : entry.Activities)
      if (auto found = Render.Nodes.find(activity); found != Render.Nodes.end()) ++found->second.CaseFreq;
  }
  int32_t maxCount = 1;
  for (const auto& entry : variantCounts) maxCount = std::max(maxCount, entry.second);
  std::set<std::string> mainSet;
  for (const Case& entry : EventLog.Cases)
    if (variantCounts[entry.Activities] == maxCount) {
      // The activities of the most frequent variant are never removed. Among equally frequent
      // variants, the one whose case comes first in the log is taken.
      mainSet.insert(entry.Activities.begin(), entry.Activities.end());
      break;
    }
  CheckEqualNumber(nodeCount - static_cast<int32_t>(mainSet.size()), Render.ActivitySliderSteps,
                   "Unexpected number of steps in activity slider!");
  // From here on Render.Nodes is a work list and no longer the rendered graph; the edges and step
  // counts stay intact for PrepareEdgeSliderTest.
  std::erase_if(Render.Nodes, [&](const auto& entry) { return mainSet.contains(entry.first); });
  if (!Render.Nodes.empty()) {
    int32_t least = Render.Nodes.begin()->second.CaseFreq;
    for (const auto& entry : Render.Nodes) least = std::min(least, entry.second.CaseFreq);
    // All nodes at the lowest frequency go together, because the slider cannot separate equal
    // frequencies.
    std::erase_if(Render.Nodes, [&](const auto& entry) { return entry.second.CaseFreq <= least; });
  }
  std::vector<std::string> expected(mainSet.begin(), mainSet.end());
  for (const auto& entry : Render.Nodes) expected.push_back(entry.first);
  std::sort(expected.begin(), expected.end());
  const int32_t removed = nodeCount - static_cast<int32_t>(expected.size());
  // When the main variant covers every node, there is nothing to remove and the steps are 0.
  // Returning here avoids the division by zero below and tests the edge slider alone.
  if (removed == 0) {
    ExpectedSliderNodes.clear();
    ActivitySliderTestActive = false;
    PrepareEdgeSliderTest();
    return;
  }
  const int32_t steps = Render.ActivitySliderSteps;
  Settings.SliderState.ActivityFreqPercentage = static_cast<int32_t>(std::round((steps - removed) * 100.0 / steps));
  ExpectedSliderNodes = std::move(expected);
  ActivitySliderTestActive = true;
}

void GraphTester::PrepareEdgeSliderTest() {
  const int32_t steps = Render.EdgeSliderSteps;
  if (steps <= 0) {
    EdgeSliderTestActive = false;
    return;
  }
  EdgeSliderTestActive = true;
  // Aims one step below the full range, cut to a whole percentage. With 7 steps, 85.7 becomes 85,
  // which rounds back to 6 kept steps and one removed edge; with 300 steps, 99 percent keeps 297
  // and removes 3.
  const auto percentage = static_cast<int32_t>((steps - 1) * 100.0 / steps);
  Settings.SliderState.EdgeFreqPercentage = percentage;
  const double kept = std::round(percentage / 100.0 * steps);
  const auto removedEdges = static_cast<int32_t>(steps - kept);
  LU_ASSERT_MSG(removedEdges > 0, "At least one edge should have been removed.");
  // Render must still hold all edges of the graph the edge slider will act on, since the removed
  // ones are subtracted from their number.
  ExpectedEdgeCount = static_cast<int32_t>(Render.Edges.size()) - removedEdges;
}

void RunTests(TTestRunner& runner) {
  TestHelper<GraphTester> helper(runner);
  helper([](GraphTester& tester) {
    // Both calls draw from the same tester's generator, so swapping them or changing a count gives
    // the later call different logs. Each count applies once per phase: 2 logs for the first phase
    // and 2 more for the sliders.
    tester.RunGraphTests(25, 45, 2);
    tester.RunGraphTests(5, 9, 10);
  });
}

}  // namespace DudizezAzevoz::UTestGraphLayout
