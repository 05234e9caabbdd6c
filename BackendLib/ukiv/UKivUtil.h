#pragma once

#include "ukiv/UExpressionString.h"
#include "ukiv/UKivTokensText.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TMultiDataSet;
class TTable;
struct TLoadSaveContext;

// Text utilities over expressions and the entry points of the expression
// engine that the load/save members call.

// Line ends become line feeds; leading groups of four spaces (or of one to
// three spaces and a tab) become tabs; blanks at line ends and trailing line
// feeds go.
std::string NormalizeExpressionWhitespace(std::string text);

// Reports every attribute, table, dashboard, item and function the expression uses
// through the context's used-item callback; the context must be listing.
void ListExpressionUses(TExpressionString expression, TLoadSaveContext& context, const std::string& memberName);
// Reports the whole text and its string literals through the context's callback.
void ListExpressionStrings(TExpressionString expression, TLoadSaveContext& context, const std::string& memberName,
                           TTable* currentTable);
// Rewrites a text stored before major version 28 into the current syntax; false,
// leaving the expression alone, when the old text cannot be tokenised.
bool ConvertOldExpressionText(TExpressionString& expression, const TLoadSave& toFrom);
// The internal text with the names after its markers brought up to date against the data set and
// tables (FormatForDisplayKeepReferences).
std::string RewriteExpressionReferences(TExpressionString expression, TMultiDataSet* dataSet,
                                        const std::vector<TTable*>& tables);

}  // namespace DudizezAzevoz
