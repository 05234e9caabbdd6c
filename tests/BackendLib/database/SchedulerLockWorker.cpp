// Holds resources of a shared data root from a process of its own, for the tests of processes
// that contend for them: worker <shared data root> <configuration root> <request>.
// Prints "granted <ProcId>" once the resources are held, then holds them until a line arrives
// on standard input (or the input ends), returns them and prints "released".

#include "UInstallLayout.h"
#include "core/UCore.h"
#include "database/UResourcesLock.h"
#include "uid/UUID.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: worker shared-data-root config-root request\n");
    return 2;
  }
  try {
    using namespace DudizezAzevoz;
    InitializeUUIDSeed();
    TInstallLayout layout = TInstallLayout::Unpublished();
    layout.FInstallDir = std::string(argv[2]) + "/";
    SetInstallLayout(std::make_unique<TInstallLayout>(layout));
    TCore core(atDataServer, "{\"SharedDataRoot\": \"" + std::string(argv[1]) + "\"}");
    {
      const std::unique_ptr<TResourcesLock> lock = TResourcesLock::LockResources(core, argv[3], "Worker");
      std::cout << (lock ? "granted " : "not locked ") << core.AcquireRunningLock() << std::endl;
      std::string line;
      std::getline(std::cin, line);
    }
    std::cout << "released" << std::endl;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
