// Writes the native data cache of one table again and again from a process of its own, for the
// tests of writers and readers in several processes: worker <data folder> <writer number> <rounds>.
// Round r of writer w writes 20 + 7 w + r records whose column "Writer" holds w and "Round" r.
// Prints "done" after the last round; a round that does not succeed prints its status and ends
// the worker with 1.

#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: worker data-folder writer rounds\n");
    return 2;
  }
  try {
    using namespace DudizezAzevoz;
    InitializeUUIDSeed();
    const int writer = std::stoi(argv[2]);
    const int rounds = std::stoi(argv[3]);
    TInstallLayout layout = TInstallLayout::Unpublished();
    layout.FInstallDir = std::string(argv[1]) + "/";
    SetInstallLayout(std::make_unique<TInstallLayout>(layout));
    TCore core(atDataServer, std::string(R"({"DefaultEnvironment": "_legacy"})"));
    core.SetWorkspace("_none", "", "");
    TApplication application(&core);
    application.DataDir = argv[1];
    auto owned = std::make_unique<TTableDatasourceGeneric>();
    owned->FUID = TUID(0x5a, 1);
    owned->FName = "Shared";
    auto* table = static_cast<TTableDatasourceGeneric*>(
        application.MultiDataSet().AddTableWithoutNode(std::move(owned), false));
    for (int round = 0; round < rounds; ++round) {
      const int records = 20 + 7 * writer + round;
      auto data = std::make_unique<TVisualizationDataSet>();
      data->AddColumn("Writer")->Values.SetValues(std::vector<std::string>(records, std::to_string(writer)));
      data->AddColumn("Round")->Values.SetValues(std::vector<std::string>(records, std::to_string(round)));
      data->FRecordCount = records;
      table->SetDataSet(std::move(data));
      const std::string status = table->SaveLunCache(table->CacheDir());
      if (!status.empty()) {
        std::cout << "status " << status << std::endl;
        return 1;
      }
    }
    std::cout << "done" << std::endl;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
