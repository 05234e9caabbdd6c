#include "application/document/UQuickstartApplication.h"

#include "UFileStreams.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UQuickstartTemplates.h"
#include "core/UCore.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"

#include <QDir>

#include <mutex>
#include <string>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it cannot be called from inside
// one. The back end is a static library: its resources are registered only when asked for.
static void InitQuickstartResources() { Q_INIT_RESOURCE(QuickstartResources); }

namespace DudizezAzevoz {

namespace {

const std::string QuickstartFile = "Quickstart.lup";

}  // namespace

std::unique_ptr<TApplication> CreateQuickstartApplication(TCore* core) {
  auto quickstart = std::make_unique<TApplication>(nullptr);
  std::string text;
  // The core's resource reading falls back to the built-in customisation resources itself.
  if (core != nullptr && core->ConfigurationMode() == cmWorkspace) text = core->GetResourceText(QuickstartFile);
  if (!text.empty()) {
    TStringStream stream(std::move(text));
    quickstart->ReadFromStream(stream);
    Log("Log: Opened Quickstart application from workspace.");
  } else {
    static std::once_flag registered;
    std::call_once(registered, InitQuickstartResources);
    TResourceStream stream(":/" + QuickstartFile);
    quickstart->ReadFromStream(stream);
    // The built-in document holds no chart templates of its own; a workspace's catalogue brings its own.
    AddChartTemplates(*quickstart);
  }
  quickstart->MultiDataSet().Clear();
  return quickstart;
}

}  // namespace DudizezAzevoz
