/*
 * Writes an application issue as JSON, compares two issues, and reads the item UID back out of a
 * reference object by parsing its text.
 */
#include "model/UApplicationIssue.h"

#include "UEnumTables.h"
#include "json/UJSONRoutines.h"

namespace DudizezAzevoz {

TJSONObject TApplicationIssue::ToJSON() const {
  // Both lookups first: a bad type must not leave half an object behind.
  const std::string& typeText = IssueTypeTexts.Lookup(Type);
  // The severity is not a field of the issue but follows from its type, so the two cannot
  // disagree.
  const std::string severityText = EnumName(IssueSeverityOfIssueType.Lookup(Type));
  TJSONObject result;
  result.AddObject("itemref", ItemRef);
  result.Add("itempath", ItemPath);
  result.Add("message", Message);
  result.Add("type", typeText);
  result.Add("severity", severityText);
  if (!AlternateRef.IsEmpty()) result.AddObject("alternateref", AlternateRef);
  return result;
}

bool TApplicationIssue::operator==(const TApplicationIssue& other) const {
  return ItemRef.Finished == other.ItemRef.Finished && ItemRef.Buffer == other.ItemRef.Buffer &&
         AlternateRef.Finished == other.AlternateRef.Finished && AlternateRef.Buffer == other.AlternateRef.Buffer &&
         ItemPath == other.ItemPath && Message == other.Message && Type == other.Type;
}

TUID ItemIdOfReference(const TJSONObject& reference) {
  // GetJSON is called on a copy, which leaves the caller's const reference as it was.
  TJSONObject copy = reference;
  const TStringMap members = ParseJSONToStringMap(copy.GetJSON());
  const auto it = members.find("itemid");
  return it == members.end() ? TUID() : TUID::FromString(it->second);
}

}  // namespace DudizezAzevoz
