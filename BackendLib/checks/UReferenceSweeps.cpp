/*
 * Runs two sweeps over the uses that the application lists and turns doubtful ones into findings.
 * ScanForBrokenReferences sends each use to CheckReference, which looks its UID up according to
 * the kind of use; ScanAllExpressionsSimple sends each to CheckExpressionUse, which judges
 * function names and whole expression texts. Both build the finding's location from the walk's
 * load-save context, so they depend on the walk to supply one. CheckExpressionSimple needs no
 * application and can be called on a text alone.
 */
#include "checks/UReferenceSweeps.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "checks/UApplicationIssueScan.h"
#include "dashboards/UNavInfo.h"
#include "model/UExpressionString.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivRegistry.h"
#include "ukiv/UKivTokens.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// The literal is in two pieces because a hex escape takes in all hex digits that follow it.
// Written as one, the E of "Error" would become part of the escape.
constexpr std::string_view StoredWithErrors =
    "\x1b"
    "Error";
constexpr std::string_view Deprecated = "deprecated";

void ThrowWhenCanceled() {
  if (IsCancelRequested()) throw QueryCanceledException();
}

bool EqualLetters(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts are needed because toupper is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

bool ContainsCategory(const std::string& text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("CATEGORY") != std::string::npos;
}

void Report(const IssueLocation& location, std::string message, TApplicationIssueType type,
            const TApplicationIssueCallback& report) {
  TApplicationIssue issue;
  issue.ItemRef = location.Ref;
  issue.ItemPath = location.Path;
  issue.Message = std::move(message);
  issue.Type = type;
  report(issue);
}

// Whether an attribute reference of a table's member names an attribute outside what that table may
// read: one it cannot find, or one of another table that is not global. The lost-attribute UID never is.
// A step on a persistent table reads that table's attributes beside those of its action's table.
bool InWrongTable(const TUID& uid, TListUsedType kind, const TLoadSaveContext& context) {
  // Left to CheckReference, which has a message of its own for a lost attribute.
  if (uid == TUID::BrokenReference()) return false;
  // With a target table set, an attribute of that table is accepted at once. Any other attribute
  // is then measured against the persistent step's table, or passes here if there is none; without
  // a target table the current table is the measure.
  if (const TTable* target = context.TargetTable; target != nullptr && target->MultiDataSet != nullptr) {
    const TTableItem* item = target->MultiDataSet->GetAttributeByUIDNoCreate(uid);
    if (item != nullptr && item->Table() == target) return false;
  }
  const TTable* current = context.TargetTable != nullptr ? context.PersistentStepTable : context.CurrentTable;
  // A base reference shares the case label in CheckReference but is never judged by its table,
  // only by whether it exists.
  if (kind != ltAttribute || current == nullptr) return false;
  TMultiDataSet* dataSet = current->MultiDataSet;
  const TTableItem* item = dataSet != nullptr ? dataSet->GetAttributeByUIDNoCreate(uid) : nullptr;
  // An attribute unknown to the table's own data set counts as outside it. CheckReference reports
  // it as being in the wrong table only if the reader's data set does know it, and otherwise as
  // not found.
  if (item == nullptr) return true;
  return item->Table() != current && item->Table() != nullptr && !item->Table()->IsGlobal();
}

void CheckReference(IModelReader& reader, IModelSettings& settings, const TUID& uid, const std::string& text,
                    TListUsedType kind, const std::string& xmlTag, const TLoadSaveContext& context,
                    const TApplicationIssueCallback& report) {
  // An empty UID means that nothing is referred to, which is no error.
  if (uid.empty()) return;
  ThrowWhenCanceled();
  std::string message;
  switch (kind) {
    case ltAttribute:
    case ltBaseref: {
      const bool wrongTable = InWrongTable(uid, kind, context);
      const TTableItem* item = reader.MultiDataSet().GetAttributeByUIDNoCreate(uid);
      // The wrong-table message names the attribute, so it needs a found item. Without one the
      // later branches decide between a broken reference and one that is not found.
      if (wrongTable && item != nullptr) {
        message =
            "Invalid attribute reference '" + item->ListName() + "'. The referenced attribute is in the wrong table.";
      } else if (uid == TUID::BrokenReference()) {
        message = "Attribute reference '" + text + "' broken.";
      } else if (item == nullptr) {
        message = "Attribute reference not found.";
      }
      break;
    }
    case ltTable:
      if (reader.MultiDataSet().Tables.Find(uid) == nullptr) message = "Invalid table reference.";
      break;
    case ltDashboard:
      if (NavInfoOf(reader).FindDashboard(uid) == nullptr) message = "Invalid Dashboard reference.";
      break;
    case ltDashboardItem:
      if (NavInfoOf(reader).FindDashboardItem(uid) == nullptr) message = "Invalid Dashboard Item reference.";
      break;
    case ltColorRef:
      if (!settings.NamedColor(uid).has_value()) message = "Invalid color reference.";
      break;
    case ltUnknown:
      // A use has to arrive with a known kind. The kinds under default are valid but are not
      // checked by this sweep.
      LU_ASSERT(false);
      break;
    default:
      break;
  }
  if (message.empty()) return;
  const IssueLocation location = BuildIssueLocation(reader, xmlTag, context);
  Report(location, message + location.Suffix, pmReferenceError, report);
}

// The registry's deprecation message of the function name, its letter case ignored.
const std::string* DeprecationMessage(const std::string& name) {
  for (const auto& [function, message] : DeprecationMessages())
    if (EqualLetters(function, name)) return &message;
  return nullptr;
}

void CheckExpressionUse(IModelReader& application, const std::string& text, TListUsedType kind,
                        const std::string& xmlTag, const TLoadSaveContext& context,
                        const TApplicationIssueCallback& report) {
  ThrowWhenCanceled();
  // The walk delivers whole expressions and function names through the same callback. A whole
  // expression is finished in this branch, and one stored with errors is not searched for usage
  // patterns as well.
  if (kind == ltWholeExpression) {
    if (text.starts_with(StoredWithErrors)) {
      const IssueLocation location = BuildIssueLocation(application, xmlTag, context);
      Report(location, "Expression has errors while editing." + location.Suffix, pmExpressionError, report);
    } else if (const std::optional<std::string> message = CheckExpressionSimple(text)) {
      const IssueLocation location = BuildIssueLocation(application, xmlTag, context);
      Report(location, *message + location.Suffix, pmExpressionUsageWarning, report);
    }
    return;
  }
  // A function name without the prefix is no finding. The size test comes first because a shorter
  // name cannot hold the prefix.
  if (kind != ltFunction || text.size() < Deprecated.size() ||
      !EqualLetters(std::string_view(text).substr(0, Deprecated.size()), Deprecated))
    return;
  const IssueLocation location = BuildIssueLocation(application, xmlTag, context);
  // The bare prefix stands for a function that is gone. A longer name still has an entry in the
  // registry, which is looked up by the full name including the prefix.
  if (text.size() == Deprecated.size()) {
    Report(location, "Function no longer available.", pmExpressionError, report);
    return;
  }
  const std::string* deprecation = DeprecationMessage(text);
  // Every longer name with the prefix must have a registry entry, since the message is
  // dereferenced next. Adding such a function without a message breaks this rule.
  LU_ASSERT_REPORT(deprecation != nullptr, "deprecationMessage != nullptr", __LINE__, "");
  Report(location, *deprecation + (location.Suffix.empty() ? "" : " ") + location.Suffix, pmDeprecated, report);
}

}  // namespace

void ScanForBrokenReferences(IModelReader& reader, IModelSettings& settings, const TApplicationIssueCallback& report) {
  // The callback receives the text as a non-const reference but leaves it unchanged, so the sweep
  // does not alter the application.
  reader.ScanApplicationUsesWith(
      TReplaceOptions{roSkipDependencyValues, roFullAttributesInExpressions},
      [&](const TUID& uid, std::string& text, TListUsedType kind, const std::string& xmlTag,
          TLoadSaveContext* context) { CheckReference(reader, settings, uid, text, kind, xmlTag, *context, report); });
}

void ScanAllExpressionsSimple(IModelReader& application, const TApplicationIssueCallback& report) {
  application.ScanApplicationUsesWith(
      TReplaceOptions{roSkipDisabledValues, roAlsoListUsedStrings},
      [&](const TUID&, std::string& text, TListUsedType kind, const std::string& xmlTag, TLoadSaveContext* context) {
        CheckExpressionUse(application, text, kind, xmlTag, *context, report);
      });
}

std::optional<std::string> CheckExpressionSimple(const std::string& text) {
  // A text with neither word cannot give a finding, so the tokenizer is spared for it. '<All>' has
  // to match in letter case, while the category words match in any.
  if (text.find("<All>") == std::string::npos && !ContainsCategory(text)) return std::nullopt;
  const std::vector<TTable*> none;
  // The tokenizer needs an expression object to work with. This one has an empty expression and an
  // empty table list and serves no other purpose.
  TKiv scratch(TExpressionString(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), std::string()),
               TDashboardItemOrSettings(), &StandardFormatSettings, nullptr, &none, nullptr, TExprOptions{},
               DefaultLoadSave());
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression(text, &scratch, true);
  bool cacheSeen = false;
  for (const TKivToken& token : tokens->Tokens()) {
    // A cache seen at any earlier token clears all later uses of categoryscope. With scope first
    // and cache second, the scope is reported before the cache is reached. The first finding ends
    // the search, so a text gives at most one message.
    if (EqualLetters(token.Text, "Categorycache")) cacheSeen = true;
    if (!cacheSeen && EqualLetters(token.Text, "categoryscope")) return "Uses categoryscope without categorycache.";
    // The first and last characters, normally the quotes, are cut off: a seven-character token
    // '<All>' leaves exactly the five in between. A longer string that merely contains <All> does
    // not match. The size test keeps substr from throwing on an empty token and the length from
    // wrapping around.
    if (token.Text.size() >= 3 && std::string_view(token.Text).substr(1, token.Text.size() - 2) == "<All>")
      return "Uses '<ALL>'. Use 'HasAnySelectedValue(control)' to check if something is selected instead.";
  }
  return std::nullopt;
}

}  // namespace DudizezAzevoz
