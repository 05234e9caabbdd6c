// The program's entry: prepares the process, then runs the start-up routine on the event loop,
// which starts the service threads, runs the command line and stops them again.

#include "CommandLine.h"
#include "Palette/UPalettePresets.h"
#include "UDateTime.h"
#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "dataserver/UBuildDeletion.h"
#include "log/ULogging.h"
#include "model/UColorConversion.h"
#include "osapi/OSApi.h"
#include "service/UCrashHandler.h"
#include "service/UMail.h"
#include "service/UProgressIndicator.h"
#include "service/UTelemetry.h"
#include "storage/USaveCacheThread.h"
#include "superadmin/UDataServerConsole.h"
#include "UTextHelpers.h"
#include "text/UStringRoutines.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>

#include <dlfcn.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

namespace DudizezAzevoz {
namespace {

constexpr auto ShutdownLimit = std::chrono::minutes(5);

// The telemetry sender thread for the run: stopped in order on the normal path, and by the
// destructor when start-up or the command ends in an exception.
class TTelemetrySender {
 public:
  TTelemetrySender() { StartTelemetryThread(); }
  ~TTelemetrySender() {
    if (FRunning) Stop();
  }
  TTelemetrySender(const TTelemetrySender&) = delete;
  TTelemetrySender& operator=(const TTelemetrySender&) = delete;

  // A sender that broke is reported here: the command's result still counts.
  void Stop() {
    FRunning = false;
    try {
      StopTelemetryThread();
    } catch (const std::exception& e) {
      std::cerr << "Exception: Telemetry: " << EscapeControlBytes(e.what()) << std::endl;
    }
  }

 private:
  bool FRunning = true;
};

// A deployment ships Qt's plugins beside Qt's core library.
void AddToolkitPluginFolders() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&qVersion), &info) == 0 || info.dli_fname == nullptr) return;
  const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  QCoreApplication::addLibraryPath(folder + QStringLiteral("/../plugins"));
  QCoreApplication::addLibraryPath(folder + QStringLiteral("/QtPlugins"));
}

// Under a debugger only: warns about a Qt library other than the one built against and about
// the debug heap, and stops there so that the developer sees it.
void CheckDebugSetup() {
  if (!OSApi::IsDebuggerPresent()) return;
  if (std::string_view(qVersion()) != QT_VERSION_STR) {
    std::cerr << "WARNING: QT version mismatch" << std::endl;
    std::raise(SIGTRAP);
  }
  const char* noDebugHeap = std::getenv("_NO_DEBUG_HEAP");
  if (noDebugHeap == nullptr || std::string_view(noDebugHeap) != "1") {
    std::cerr << "WARNING: debug heap enabled? (use _NO_DEBUG_HEAP=1)" << std::endl;
    std::raise(SIGTRAP);
  }
}

// Ends a process whose shut-down hangs (a stuck library, static destruction); a process that
// ends in time takes this thread with it.
void ShutdownWatchdog() {
  std::this_thread::sleep_for(ShutdownLimit);
  std::abort();
}

// The tick thread for the life of the object, or until stopped earlier.
class TTicks {
 public:
  TTicks() { StartTickThread(FHolder); }
  ~TTicks() { StopTickThread(FHolder); }
  TTicks(const TTicks&) = delete;
  TTicks& operator=(const TTicks&) = delete;
  void Stop() { StopTickThread(FHolder); }

 private:
  TTickThreadHolder FHolder;
};

// Starts the service threads, runs the command line and stops them in reverse order; a thread
// that failed to start stops those started before it.
int32_t RunWithServiceThreads() {
  TLogging logging;
  StartLogging(logging);
  TTelemetrySender telemetry;
  TTicks ticks;
  auto fileJobs = std::make_unique<TSaveCacheThread>();
  // Application and attribute-cache files that the application model queues.
  SetSaveApplicationFunction(SaveAttributeCache);
  // Before any request: the palettes' chroma limits are then plain reads of the filled table, and
  // the first palette request does not pay for building the preset catalogue.
  FillHueCuspTable();
  BuildPresetCatalogue();

  const int32_t exitCode = RunCommandLine();

  WaitForAsyncMail();
  fileJobs.reset();
  ticks.Stop();
  telemetry.Stop();
  try {
    StopLogging(logging);
  } catch (const std::exception& e) {
    // The writer thread's failure, passed on by its joiner: the command's result still counts.
    std::cerr << "Exception: Logging: " << EscapeControlBytes(e.what()) << std::endl;
  }
  return exitCode;
}

void StartUp() {
  int32_t exitCode = 1;
  try {
    exitCode = RunWithServiceThreads();
  } catch (const std::exception& e) {
    // The event loop's boundary: a service thread that could not start or stop cleanly.
    std::cerr << "Exception: " << EscapeControlBytes(e.what()) << std::endl;
  }
  QCoreApplication::exit(exitCode);
  std::thread(ShutdownWatchdog).detach();
}

}  // namespace
}  // namespace DudizezAzevoz

int main(int argc, char** argv) {
  using namespace DudizezAzevoz;
  OSApi::KeepStandardInputOpen();
  // Error modes and binary standard streams are Windows matters; here the streams only need to
  // be empty before the program writes its own bytes.
  std::cout.flush();
  std::fflush(stdout);
  AddToolkitPluginFolders();
  // The program never shows a window; painting and fonts work without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  // Numbers and dates are converted locale-neutrally, whatever the user's settings.
  std::setlocale(LC_ALL, "C");
  QLocale::setDefault(QLocale::c());
  try {
    SetInstallLayout(std::make_unique<TInstallLayout>());
  } catch (const std::exception& e) {
    // Before the log files exist: standard error is the only report.
    std::cerr << "Exception: " << EscapeControlBytes(e.what()) << std::endl;
    return 1;
  }
  RegisterDataServerConsole();
  // Keeps the build's folder from being deleted while the program runs.
  const std::unique_ptr<OSApi::TFileUseLock> buildInUse = HoldRunningBuild();
  SetUpLogFiles();
  SetUpCrashReporting(LogFolder() + "crashdumps/", SessionLogFileName());
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  CheckDebugSetup();
  QTimer::singleShot(0, &StartUp);
  return application.exec();
}
