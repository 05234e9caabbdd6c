#pragma once

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// What the SAP data source connects with.
struct TR3ConnectionConfig {
  std::string Host;
  int32_t SystemNumber = 0;
  std::string Username;
  std::string Password;
  std::string Client;
  std::string Language;
};

}  // namespace DudizezAzevoz
