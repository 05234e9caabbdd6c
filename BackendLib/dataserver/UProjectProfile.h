#pragma once

// The project profile run of a data-server process: every visible dashboard rendered as the web
// client would, with its views, native charts and process graphs, every table and attribute
// initialised, the issue scan and the output-hash check, measured into the profiler's result files.

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TProfileResultFiles;
class THTMLwrite;
class TRenderView;
class TTableItemControl;

// The render calls the run makes; tests put a recording one in place.
class TProjectProfileSteps {
 public:
  virtual ~TProjectProfileSteps() = default;
  // The active dashboard rendered into a JSON text (not kept), then the end-user states checked.
  virtual void RenderDashboardJson(TApplication& application, THTMLwrite& writer);
  // One render of the view with the selection layer and a scroll offset.
  virtual void ScrollRender(TRenderView& view, int32_t width, int32_t height);
  virtual void SelectFilterTexts(TTableItemControl& filter, const std::vector<std::string>& texts);
};

struct TProjectProfileRun {
  // Ends in "/".
  std::string Folder;
  std::string RunName;
  std::string RunId;
  // Steady-clock nanoseconds when the command started and when the timed opening started.
  int64_t CommandStartNanoseconds = 0;
  int64_t TimedStartNanoseconds = 0;
};

// Writes the four result files and the images folder of the run. Outside workspace mode it fails
// with "Dataset only valid when using workspace." once the folders are made; an instance made from a
// data set is refused before anything is made. A failure leaves no result file (rendered items
// already written stay). steps may be null.
void RunProjectProfile(TApplication& application, const TProjectProfileRun& run,
                       std::vector<std::string>& timingLines, TProjectProfileSteps* steps = nullptr);

// The rendering pass of the run alone: every dashboard in set order, its view rows into files and its
// rendered items into the run's images folder, which must exist.
void RenderProfiledDashboards(TApplication& application, const TProjectProfileRun& run, TProfileResultFiles& files,
                              TProjectProfileSteps& steps);
// Drops every attribute's cached output, de-initialises all tables and initialises each attribute
// again from its partial state: an attribute whose full output hash then differs ends the check with
// the assertion failure of its initialisation.
void CheckProfiledOutputHashes(TApplication& application);

}  // namespace DudizezAzevoz
