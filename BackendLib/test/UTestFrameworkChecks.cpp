// The fixture's equality, container and model checks.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "lu/assert_not_null.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFramework.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

namespace DudizezAzevoz {

namespace {

// The separator goes only between texts: a and b give "a, b" with the separator ", ", one text
// stays bare, and an empty list gives an empty text.
std::string JoinTexts(const std::vector<std::string>& texts, const std::string& separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

// The leading space lets the text follow another message. Without a message index 2 gives " index:
// 2 is different.", with the message rows it gives " index: 2 is different: rows".
std::string ElementMessage(size_t index, const std::string& message) {
  return " index: " + std::to_string(index) + " is different" + (message.empty() ? "." : ": " + message);
}

}  // namespace

std::string JoinWithComma(const std::vector<std::string>& texts) { return JoinTexts(texts, ", "); }

// As decided for the suite, a failed comparison names both values, so a check whose text gives only
// a message still shows what differed.
std::string TTester::ComparedText(const std::string& message, const std::string& left, const std::string& right) {
  const std::string values = left + " != " + right;
  // A message that is empty or ends in a space already leads into the values, so no colon is put
  // in. "Not equal mismatch. " with 3 and 4 gives "Not equal mismatch. 3 != 4", while the message
  // "rows" gives "rows: 3 != 4".
  if (message.empty() || message.ends_with(' ')) return message + values;
  return message + ": " + values;
}

std::string TTester::ComparedValue(bool value) { return value ? "true" : "false"; }

std::string TTester::ComparedValue(double value) {
  // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
  // so 32 always suffice and the error code need not be looked at. The result does not depend on
  // the locale, and 0.1 shows as 0.1.
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// The colon is always written here, even after an empty message, unlike in ComparedText. The
// location is handed on so that a failure points at the test's line and not at this helper.
void TTester::CheckEqualText(const std::string& left, const std::string& right, const std::string& message,
                             std::source_location where) {
  Check(left == right, message + ": " + left + " != " + right, where);
}

void TTester::CheckEqualNumber(int32_t left, int32_t right, const std::string& message, std::source_location where) {
  Check(left == right, message + ": " + std::to_string(left) + " != " + std::to_string(right), where);
}

// The wide overload takes sizes and counts without narrowing them. Its message is put behind the
// fixed opening text, then ComparedText decides on the colon.
void TTester::CheckEqual(int64_t left, int64_t right, const std::string& message, std::source_location where) {
  Check(left == right, ComparedText("Not equal mismatch. " + message, std::to_string(left), std::to_string(right)),
        where);
}

void TTester::CheckEqual(const TUID& left, const TUID& right, const std::string& message, std::source_location where) {
  Check(left == right, ComparedText("Not equal mismatch. " + message, left.ToString(), right.ToString()), where);
}

// Without a message the opening text ends in a space, so the values follow it directly.
void TTester::CheckEqual(int32_t left, int32_t right, std::source_location where) {
  Check(left == right, ComparedText("Not equal mismatch. ", std::to_string(left), std::to_string(right)), where);
}

void TTester::CheckContainerEqual(const std::vector<std::string>& left, const std::vector<std::string>& right,
                                  const std::string& message, std::source_location where) {
  // The sizes must be compared before the elements: the loop runs over the left side and uses the
  // same index on the right, which is valid only when both are equally long.
  CheckEqual(static_cast<int64_t>(left.size()), static_cast<int64_t>(right.size()),
             "Container size mismatch. " + message, where);
  for (size_t i = 0; i < left.size(); ++i) CheckEqualText(left[i], right[i], ElementMessage(i, message), where);
}

void TTester::CheckContainerEqual(const std::vector<std::string>& left, const std::vector<std::string>& right,
                                  std::source_location where) {
  CheckContainerEqual(left, right, "", where);
}

void TTester::CheckContainerEqual(const std::vector<std::vector<std::string>>& left,
                                  const std::vector<std::vector<std::string>>& right, const std::string& message,
                                  std::source_location where) {
  CheckEqual(static_cast<int64_t>(left.size()), static_cast<int64_t>(right.size()),
             "Container size mismatch. " + message, where);
  // Each row is compared as a list of its own, with the row's index handed down as the message. A
  // difference at row 0, column 2 therefore reads " index: 2 is different:  index: 0 is
  // different.", the inner index first.
  for (size_t i = 0; i < left.size(); ++i) CheckContainerEqual(left[i], right[i], ElementMessage(i, message), where);
}

void TTester::CheckContainerEqual(const std::map<std::string, int32_t>& left,
                                  const std::map<std::string, int32_t>& right, const std::string& message,
                                  std::source_location where) {
  // A std::map is walked in key order, so equal maps always give equal lists. The counts a=1 and
  // b=2 become "a: 1" and "b: 2", and a failure shows the key together with its count.
  const auto entries = [](const std::map<std::string, int32_t>& counts) {
    std::vector<std::string> texts;
    for (const auto& [key, count] : counts) texts.push_back(key + ": " + std::to_string(count));
    return texts;
  };
  CheckContainerEqual(entries(left), entries(right), message, where);
}

// A record number is first turned into a value index and then into text. The standard format
// settings are passed in, so the attribute's own formatting does not affect the expected texts.
std::string TTester::ValueText(TTableItem* attribute, int32_t record) {
  TTableItem* item = lu::assert_not_null(attribute);
  // A deleted attribute's readers show the text of the ghost that took its place.
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  // The resolved item is used only when it is a ghost. In every other case the attribute itself is
  // read, even if it resolves to something else.
  if (dynamic_cast<TTableItemGhost*>(resolved)) item = resolved;
  return item->ValueToString(item->ValueIndexOfRecord(record), StandardFormatSettings);
}

std::string TTester::ValueText(const std::string& name, int32_t record) { return ValueText(FindAttr(name), record); }

void TTester::CheckAttributeValues(TTableItem* attribute, const std::vector<std::string>& expected) {
  lu::assert_not_null(attribute);
  // The expected list covers the whole table, one text for each record in record order, so the
  // counts must agree before single values are compared.
  Check(attribute->Table()->DataCount() == static_cast<int32_t>(expected.size()), "datacount mismatch");
  const std::string deleted = UsesDeletedAttributeText("");
  const std::string ghost = UsesGhostText("");
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string value = ValueText(attribute, static_cast<int32_t>(i));
    // These texts follow a name that the test need not spell out.
    if (expected[i] == deleted || expected[i].find(ghost) != std::string::npos) {
      // Only the end is compared, so "City: Uses deleted attribute." would satisfy the expected
      // text "Uses deleted attribute.". The other texts must match in full.
      Check(value.ends_with(expected[i]), "");
    } else {
      CheckEqualText(value, expected[i], "");
    }
  }
}

void TTester::CheckAttributeValues(const std::string& name, const std::vector<std::string>& expected) {
  CheckAttributeValues(FindAttr(name), expected);
}

// The argument is ignored because this text carries no name. Taking one keeps the call alike to
// UsesGhostText.
std::string TTester::UsesDeletedAttributeText(const std::string&) { return "Uses deleted attribute."; }

std::string TTester::UsesGhostText(const std::string& name) { return "Uses ghost: " + name + "."; }

std::string TTester::IncompatibleTypesText(const std::string& first, const std::string& second) {
  return "Incompatible types: " + first + " and " + second + ".";
}

void TTester::CheckGhost(TApplication* application, const std::string& name) {
  // A missing attribute and one that is still live both give a null cast, so the check passes only
  // for a ghost that can be found under this name.
  Check(dynamic_cast<TTableItemGhost*>(FindAttr(application, name)) != nullptr, name + " is not a ghost");
}

void TTester::CheckExpression(TApplication* application, const std::string& name) {
  Check(dynamic_cast<TAttributeExpression*>(FindAttr(application, name)) != nullptr, name + " is not an expression");
}

// The list is taken by value because it is used up: every source of the union crosses off one
// entry written as table:attribute. The order does not matter, but the number does, so a source
// that occurs twice must be listed twice.
void TTester::CheckAttrUnion(const std::string& name, std::vector<std::string> expected) {
  auto* unionAttribute = dynamic_cast<TAttributeUnion*>(FindAttr(name));
  if (!unionAttribute) throw std::runtime_error("Cast failed");
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  for (const TOriginalAttribute& source : unionAttribute->FOriginalAttributes) {
    // A source the data set does not know would be dereferenced as null: the check fails instead.
    TTableItem* attribute = lu::assert_not_null(dataSet.GetAttributeByUID(source.Attribute.UID));
    const std::string text = attribute->Table()->Name() + ":" + attribute->Name();
    const auto it = std::find(expected.begin(), expected.end(), text);
    // This has to stand before the erase, since erasing the end iterator is undefined. It fails
    // when the union has a source that the test did not expect.
    Check(it != expected.end(), "CheckAttrUnion");
    expected.erase(it);
  }
  // Whatever is left was expected but is not a source. With A:x and B:x expected and only B:x in
  // the union, A:x remains and the check fails.
  Check(expected.empty(), "CheckAttrUnion");
}

void TTester::CheckAttrJoin(const std::string& name, const std::string& expected) {
  auto* join = dynamic_cast<TTableItemJoin*>(FindAttr(name));
  if (!join) throw std::runtime_error("Cast failed");
  TTableItem* target = FindAttr(expected);
  // The comparison is by object and not by name: the attribute found under the expected name must
  // be the very one that the join's stored UID leads to.
  Check(target == FApplication->MultiDataSet().GetAttributeByUID(join->OriginalAttribute.Attribute.UID),
        "CheckAttrJoin");
}

// Flattens the table tree depth first. A group G holding T1, followed by a table T2, gives the
// lines +G, T1, -G, T2, so nesting can be compared as plain text.
std::vector<std::string> TTester::TableTreeListing(TApplication* application, const TUID& parent) {
  TMultiDataSet& dataSet = ApplicationOr(application)->MultiDataSet();
  std::vector<std::string> lines;
  for (const TSmallGroupedListItem* node : dataSet.TableTree.Children(parent)) {
    if (node->Type == glTable) {
      lines.push_back(lu::assert_not_null(dataSet.GetTableByUID(node->Item.UID))->Name());
      continue;
    }
    // Two ids are in play: children hang on the node's id, while the group or table behind the
    // node is found by the item's UID.
    const std::vector<std::string> children = TableTreeListing(application, node->NodeId);
    if (node->Type == glTableGroup) {
      const std::string group = lu::assert_not_null(dataSet.TableGroups.Find(node->Item.UID))->Name;
      lines.push_back("+" + group);
      lines.insert(lines.end(), children.begin(), children.end());
      lines.push_back("-" + group);
    } else {
      // A node that is neither a table nor a group gets no line of its own, but its children still
      // appear in its place.
      lines.insert(lines.end(), children.begin(), children.end());
    }
  }
  return lines;
}

void TTester::CheckTableList(TApplication* application, const std::vector<std::string>& expected, bool ignoreOrder) {
  const std::vector<std::string> listing = TableTreeListing(application, TUID::TreeRootId());
  if (!ignoreOrder) {
    Check(listing == expected, "table list not the same: " + JoinWithComma(listing) + " != " + JoinWithComma(expected));
    return;
  }
  // Without order the lines form a set, so repeated lines in the listing count once and an
  // expected line can be met only once. The group brackets are then matched like any other line
  // and no longer prove which table lies in which group.
  std::set<std::string> left(listing.begin(), listing.end());
  for (const std::string& line : expected) {
    const auto it = left.find(line);
    Check(it != left.end(), "Expected table '" + line + "' is not found");
    left.erase(it);
  }
  Check(left.empty(), "Unexpected table(s) found " + JoinWithComma(std::vector<std::string>(left.begin(), left.end())));
}

void TTester::CheckOneApplicationIssue() {
  // The mask sets one bit for every stage below Count, so the scan covers them all: with a count
  // of 3, 1 shifted by 3 is 8, and less 1 gives 7, three bits set.
  FApplication->ScanForApplicationIssues(nullptr, TIssueScanStages::FromBits((1u << TIssueScanStage::Count) - 1));
  std::vector<TApplicationIssue> issues = FApplication->GetIssues();
  // Tolerated messages are removed from a local copy only. The failure text comes from the
  // application and so still lists them beside the others.
  std::erase_if(issues,
                [](const TApplicationIssue& issue) { return IsToleratedLogMessage(issue.Message).has_value(); });
  Check(issues.size() == 1, FApplication->GetIssuesJSON());
}

}  // namespace DudizezAzevoz
