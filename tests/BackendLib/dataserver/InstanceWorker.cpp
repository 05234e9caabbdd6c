// A process of its own in a generation run, for the tests of the run's records and of the
// instance folders that other processes hold:
//   instance_worker takeover <shared data root> <config root> <org> <parent ProcId> <run id>
//     takes over the organisation's loop record and prints "taken <ProcId>";
//   instance_worker select <config root> <environment> <org> <instance id>
//     selects the instance as a request server does and prints "selected";
//   instance_worker exit <code>
//     ends at once with the code, as a child that fails before its take-over.
// After its line it keeps what it holds until a line arrives on standard input (or it ends).

#include "UInstallLayout.h"
#include "core/UCore.h"
#include "dataserver/URunRecords.h"
#include "service/UCommandLineParams.h"
#include "uid/UUID.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

void PublishInstallDir(const std::string& configRoot) {
  TInstallLayout layout = TInstallLayout::Unpublished();
  layout.FInstallDir = configRoot;
  SetInstallLayout(std::make_unique<TInstallLayout>(layout));
}

void WaitForLine() {
  std::string line;
  std::getline(std::cin, line);
}

int Run(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "exit") return std::atoi(args[1].c_str());
  if (args.size() == 6 && args[0] == "takeover") {
    PublishInstallDir(args[2]);
    TCore core(atDataServer, "{\"SharedDataRoot\": \"" + args[1] + "\"}");
    lu::NamedCommandlineParams params(lu::CommandLineParams({"datarun=" + args[5]}));
    TakeOverOrganizationLoop(core, args[3], args[4], params);
    params.TakeAll();
    std::cout << "taken " << core.AcquireRunningLock() << std::endl;
    WaitForLine();
    return 0;
  }
  if (args.size() == 5 && args[0] == "select") {
    PublishInstallDir(args[1]);
    TCore core(atWebLive, "{\"Environments\": [\"" + args[2] + "\"]}");
    core.SetInstance(args[2], args[3], args[4]);
    std::cout << "selected" << std::endl;
    WaitForLine();
    return 0;
  }
  std::fprintf(stderr, "usage: instance_worker takeover|select|exit ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    InitializeUUIDSeed();
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
