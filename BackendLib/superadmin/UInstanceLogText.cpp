#include "superadmin/UInstanceLogText.h"

#include "text/UTextLists.h"

#include <string>

namespace DudizezAzevoz {

std::string DemoteInstanceErrors(const std::string& text) {
  return ReplaceAll(text, "] Error: Instance: ", "] Instance: ");
}

std::string DemoteInstanceWarnings(const std::string& text) {
  return ReplaceAll(text, "] Warning: Instance: ", "] Instance: ");
}

}  // namespace DudizezAzevoz
