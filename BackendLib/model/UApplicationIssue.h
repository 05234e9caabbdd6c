#pragma once

#include "UEnumerations.h"
#include "json/UJSONBuilder.h"
#include "uid/UUID.h"

#include <functional>
#include <string>

namespace DudizezAzevoz {

// One finding of the application check or of an item's design warnings, as the designer lists it.
struct TApplicationIssue {
  // The item the issue is about: "itemid", "itemtype" and, where the designer opens no dialog,
  // "doNotOpenDialog".
  TJSONObject ItemRef;
  // A second item, or an empty object.
  TJSONObject AlternateRef;
  std::string ItemPath;
  std::string Message;
  TApplicationIssueType Type = pmGenericWarning;

  // "itemref", "itempath", "message", "type", "severity", and "alternateref" only when it holds a
  // member. A type outside its values is "Invalid enum value.".
  TJSONObject ToJSON() const;
  // Both references by finished flag and text, then path, message and type; collections keep each
  // issue once by it.
  bool operator==(const TApplicationIssue& other) const;
};

// Receives the issues that a table and its items report.
using TApplicationIssueCallback = std::function<void(const TApplicationIssue&)>;

// The "itemid" of a reference object, finished or not; the empty UID when it has none. An "itemid"
// that is no UID fails with "Invalid UID.".
TUID ItemIdOfReference(const TJSONObject& reference);

}  // namespace DudizezAzevoz
