// One organisation's process of a cache generation run, for the tests of organisation unions:
// worker <shared data root> <configuration root> <organisation> <run id> <table> <codes, comma-separated>
//        [<poll factor> <time-out minutes> [<run id of the own part>]]
// Registers the organisation loop, writes its own part of the table (two records whose column
// "Org" holds the organisation) under the share id "S", runs the scheduled union load and prints
// "loaded <Org of every record, comma-separated>" or "error <message>". Then it stays alive, so
// that its entries stay valid for the others, until its standard input ends.

#include "UInstallLayout.h"
#include "SysUtils.h"
#include "core/UCore.h"
#include "data/UOrganizationUnion.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

std::vector<std::string> SplitCodes(const std::string& text) {
  std::vector<std::string> codes;
  std::stringstream stream(text);
  std::string code;
  while (std::getline(stream, code, ',')) codes.push_back(code);
  return codes;
}

void WriteOwnPart(const TSharedDataLayout& layout, const std::string& org, const std::string& runId) {
  ForceDirectories(layout.Root + layout.ShareId + "/" + org);
  const std::string folder = SharedDataFolder(layout, org);
  ForceDirectories(layout.Root + folder);
  TVisualizationDataSet part;
  part.FRecordCount = 2;
  part.AddColumn("Org")->Values.SetValues({org, org});
  part.FRunInformation.DataRunId = runId;
  part.FRunInformation.OrganizationCode = org;
  part.SaveNativeFile(layout.Root + folder + layout.TableName + ".lun");
}

// Read without a core: the worker's run context is that of the data server's organisation loop.
class TWorkerRun : public IDataRunContext {
 public:
  TWorkerRun(std::string org, std::string runId) : FOrg(std::move(org)), FRunId(std::move(runId)) {}
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return FOrg; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return FRunId; }

 private:
  std::string FOrg;
  std::string FRunId;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 9 && argc != 10) {
    std::fprintf(stderr, "usage: worker shared-root config-root org runid table codes [poll minutes [partrunid]]\n");
    return 2;
  }
  const std::string org = argv[3];
  const std::string runId = argv[4];
  const std::string table = argv[5];
  try {
    InitializeUUIDSeed();
    TInstallLayout layout = TInstallLayout::Unpublished();
    layout.FInstallDir = std::string(argv[2]) + "/";
    SetInstallLayout(std::make_unique<TInstallLayout>(layout));
    TCore core(atDataServer, "{\"SharedDataRoot\": \"" + std::string(argv[1]) + "\", \"Environments\": [\"env\"]}");
    core.SetEnvironment("env", "tag");
    core.RunId = runId;
    core.UserSession.OrganizationCode = org;
    const std::string procId = core.AcquireRunningLock();
    UpdateSchedulerDatabase(core, [&](SchedulerDatabaseEntries* db) {
      db->Entries.push_back({runId, procId, org, core.InstallId(), "orgloop", "", false});
    });

    TOrganizationUnionLoad load;
    const TWorkerRun run(org, runId);
    load.Scheduler = &core;
    load.Run = &run;
    load.Self = {runId, org, core.InstallId(), "S/" + table};
    load.Layout = {core.DataRoot("S"), "S", "env", "app", table};
    if (argc >= 9) load.Limits = {std::stod(argv[7]), std::stod(argv[8])};
    WriteOwnPart(load.Layout, org, argc == 10 ? argv[9] : runId);

    std::string line;
    try {
      const TOrganizationUnionData united = LoadOrganizationUnionScheduled(load, SplitCodes(argv[6]));
      const TDataSetColumn* column = united.Data->FindAttributeValues("Org");
      for (int32_t r = 0; r < united.Data->FRecordCount; ++r) {
        line += (r == 0 ? "" : ",") + std::string(column ? column->Values.ValueString(r) : "?");
      }
      std::cout << "loaded " << line << std::endl;
    } catch (const std::exception& e) {
      std::cout << "error " << e.what() << std::endl;
    }
    std::getline(std::cin, line);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
