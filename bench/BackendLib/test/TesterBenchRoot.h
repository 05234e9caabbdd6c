#pragma once
// The set-up that the fixture benchmarks share: fixed identifiers, file jobs run at once, and a
// throw-away installation root with an empty settings file, which the fixture's core reads.

#include "UInstallLayout.h"
#include "fixtures/service/ServiceTesting.h"
#include "uid/UUID.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

namespace lu_bench {

class TTesterBenchRoot {
public:
  TTesterBenchRoot() : FPublished(Layout(FTemp)) {}

private:
  static DudizezAzevoz::TInstallLayout Layout(const QTemporaryDir& temp) {
    DudizezAzevoz::SetUUIDSeed(DudizezAzevoz::FixedUUIDSeed());
    lu_test::EndProcessFileJobWorker();
    const std::string root = temp.path().toStdString() + "/install/";
    std::filesystem::create_directories(root + "databases");
    std::ofstream(root + "databases/ServerSettings.json") << "{}";
    DudizezAzevoz::TInstallLayout layout = DudizezAzevoz::GetInstallLayout();
    layout.FInstallDir = root;
    return layout;
  }

  QTemporaryDir FTemp;
  lu_test::TScopedInstallLayout FPublished;
};

}  // namespace lu_bench
