#pragma once

// Helpers of the service tests: the test child program and scoped changes of process-wide state.

#include "TestPrograms.h"
#include "UInstallLayout.h"
#include "storage/USaveCacheThread.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>

namespace lu_test {

// The child program of the service tests, built beside the test program.
inline std::string ProcessTestChild() { return ProgramBesideTest("process_test_child"); }

// Starts and stops the program's one file-job worker, once per test process: from then on the
// process-wide jobs (the deletions of temporary folders) run at once on the caller's thread.
inline void EndProcessFileJobWorker() {
  static const bool ended = [] {
    DudizezAzevoz::TSaveCacheThread worker;
    return true;
  }();
  (void)ended;
}

// Publishes an installation layout for the scope and puts the previous one back.
// A layout with only the executable and the installation root set, as the tests need them.
inline DudizezAzevoz::TInstallLayout LayoutAt(const std::string& executable, const std::string& installDir) {
  DudizezAzevoz::TInstallLayout layout = DudizezAzevoz::TInstallLayout::Unpublished();
  layout.FExecutable = executable;
  layout.FInstallDir = installDir;
  return layout;
}

class TScopedInstallLayout {
 public:
  explicit TScopedInstallLayout(DudizezAzevoz::TInstallLayout layout) : FPrevious(DudizezAzevoz::GetInstallLayout()) {
    DudizezAzevoz::SetInstallLayout(std::make_unique<DudizezAzevoz::TInstallLayout>(std::move(layout)));
  }
  ~TScopedInstallLayout() {
    DudizezAzevoz::SetInstallLayout(std::make_unique<DudizezAzevoz::TInstallLayout>(FPrevious));
  }
  TScopedInstallLayout(const TScopedInstallLayout&) = delete;
  TScopedInstallLayout& operator=(const TScopedInstallLayout&) = delete;

 private:
  DudizezAzevoz::TInstallLayout FPrevious;
};

// Sets (or with no value removes) an environment variable for the scope.
class TScopedEnvironmentVariable {
 public:
  TScopedEnvironmentVariable(const char* name, std::optional<std::string> value) : FName(name) {
    if (qEnvironmentVariableIsSet(name)) FPrevious = qgetenv(name).toStdString();
    Set(value);
  }
  ~TScopedEnvironmentVariable() { Set(FPrevious); }
  TScopedEnvironmentVariable(const TScopedEnvironmentVariable&) = delete;
  TScopedEnvironmentVariable& operator=(const TScopedEnvironmentVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      qputenv(FName, QByteArray::fromStdString(*value));
    } else {
      qunsetenv(FName);
    }
  }

  const char* FName;
  std::optional<std::string> FPrevious;
};

}  // namespace lu_test
