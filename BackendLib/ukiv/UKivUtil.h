#pragma once

#include "model/UExpressionString.h"
#include "ukiv/UKivTokensText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TJSONObject;
class TLoadSave;
class TMultiDataSet;
class TTable;
struct TKivFixedRecord;
struct TKivFunctionEntry;
struct TLoadSaveContext;
using TKivFixedRecords = std::vector<TKivFixedRecord>;

// Text utilities over expressions and the entry points of the expression
// engine that the load/save members call.

// Line ends become line feeds; leading groups of four spaces (or of one to
// three spaces and a tab) become tabs; blanks at line ends and trailing line
// feeds go.
std::string NormalizeExpressionWhitespace(std::string text);

// Whether two internal texts that differ are the same once the names written after their marked
// references are set aside; a text without any marked reference is never the same. Equal texts
// are a broken invariant: the caller compares them plainly first.
bool SameExceptUserTexts(std::string a, std::string b);
// The three-way merge of one expression text. With mode 1 or more: whether a equals b (merged is b).
// Otherwise: true, with b rebuilt from its tokens in merged, when b and c have the same tokens apart
// from the names after attribute references; false when anything else differs.
bool MergeExpressionTexts(int32_t mode, const std::string& a, const std::string& b, const std::string& c,
                          std::string& merged);
// The registry row with exactly this name (no case folding), or null.
const TKivFunctionEntry* FindFunctionEntry(std::string_view name);

// Reports every marked reference of the text through the context's callback and, when the context
// lists the names in expressions, the names that stand for attributes and the application strings
// of translate and displayname calls. The context must be listing; a marked reference whose body is
// no UID throws "Invalid UID.".
void ListExpressionUses(TExpressionString expression, TLoadSaveContext& context, const std::string& memberName);
// Reports the whole text, its function names, comments and string literals through the context's
// callback; currentTable may be null.
void ListExpressionStrings(TExpressionString expression, TLoadSaveContext& context, const std::string& memberName,
                           TTable* currentTable);
// Rewrites a text stored before major version 28 into the current syntax; false,
// leaving the expression alone, when the old text cannot be tokenised.
bool ConvertOldExpressionText(TExpressionString& expression, const TLoadSave& toFrom);
// The internal text with the names after its markers brought up to date against the data set and
// tables (FormatForDisplayKeepReferences).
std::string RewriteExpressionReferences(TExpressionString expression, TMultiDataSet* dataSet,
                                        const std::vector<TTable*>& tables);

// The expression editor's support.

// Adds the members "function" (the names offered to users, in registry order), "keyword" and
// "constant" to json and leaves it open for the caller's own members.
void BuildSyntaxWordLists(TJSONObject& json);
// The registry index of the name in any letter case, -1 when no function has it.
int32_t FindFunctionIndex(std::string_view name);
// The public function names that are not among the documented ones, in registry order.
std::vector<std::string> MissingHelpFunctions(const std::vector<std::string>& documented);
// The documented names, in their order and repeats, that are neither functions, constants nor
// keywords (compared byte for byte).
std::vector<std::string> AdditionalHelpNames(const std::vector<std::string>& documented);
// The reply to the editor's help check: {"missing": [...], "additional": [...]} for data, a JSON
// array of the documented names; data that is not a JSON array throws JsonError.
TJSONObject TestExpressionHelp(std::string_view data);

}  // namespace DudizezAzevoz
