// Runs updates of a marked JSON file from its own process, for the tests of
// concurrent updates: worker <folder> <name> <count> <key>.
// Each update increments the number stored under "counter" and appends the key
// to "log", so a lost update shows as a count or a log that is short.

#include "storage/UJsonMarkedFile.h"
#include "uid/UUID.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: worker folder name count key\n");
    return 2;
  }
  try {
    DudizezAzevoz::InitializeUUIDSeed();
    const int count = std::stoi(argv[3]);
    const std::string key = argv[4];
    for (int i = 0; i < count; ++i) {
      DudizezAzevoz::UpdateJsonMarkedFile(argv[1], argv[2], [&](std::map<std::string, std::string>& map) {
        const auto it = map.find("counter");
        map["counter"] = std::to_string((it == map.end() ? 0 : std::stoi(it->second)) + 1);
        map["log"] += key;
      });
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
