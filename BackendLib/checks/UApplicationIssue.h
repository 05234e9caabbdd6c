#pragma once

#include "UEnumerations.h"

#include <string>

namespace DudizezAzevoz {

// One issue of the application issue scan: what it concerns (JSON texts), its name and message.
struct TApplicationIssue {
  // A JSON object text: "itemid", "itemtype" and, where the designer opens no dialog, "doNotOpenDialog".
  std::string ItemDescription;
  std::string Details = "{}";
  bool Flag = false;
  std::string Name;
  std::string Message;
  TApplicationIssueType Type = pmGenericWarning;
};

}  // namespace DudizezAzevoz
