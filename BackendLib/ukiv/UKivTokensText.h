#pragma once

// The two forms of an expression text: the internal one, in which every reference carries its
// target's UID between markers, and the display one with the targets' current names; and the
// builders of single reference texts.

#include "model/UExpressionString.h"
#include "uid/UUID.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class TKivTokenList;
class TLoadSave;
class TMultiDataSet;
class TTable;
class TTableItem;
struct TKivFixedRecord;

// The conversion flags of FormatForInternal.
inline constexpr uint32_t KivInternalUseFixedRecords = 1;
inline constexpr uint32_t KivInternalDetermineTypes = 2;
// Convert an expression with errors instead of throwing TExprErrorException.
inline constexpr uint32_t KivInternalDespiteErrors = 4;

// The text with every marked reference replaced by its target's current name. A text stored with
// errors ("\x1b" "Error" in front) gives the rest of the text without compiling; an expression that
// does not compile loses its attribute, table and dashboard markers and keeps the names after them.
// A reference that cannot be named becomes a call of fatalerror and is logged.
std::string FormatForDisplay(TExpressionString expression, TMultiDataSet* dataSet, const std::vector<TTable*>& tables,
                             const std::vector<TKivFixedRecord>* fixedRecords);
// Internal text again, with the names after the markers brought up to date; an expression with
// errors comes back unchanged.
std::string FormatForDisplayKeepReferences(TExpressionString expression, TMultiDataSet* dataSet,
                                           const std::vector<TTable*>& tables);
// Display text (internal text passes through) with references marked by UID; attribute markers of
// texts read under a load context before major version 28 hold names and are upgraded. An empty
// text stays empty. Throws TExprErrorException for an expression with errors unless flags has
// KivInternalDespiteErrors.
std::string FormatForInternal(const std::string& text, TMultiDataSet* dataSet, const std::vector<TTable*>& tables,
                              uint32_t flags, TLoadSave toFrom, const std::vector<TKivFixedRecord>* fixedRecords);

// ESC, kind, the UID text, ESC, kind, name.
std::string MakeReferenceText(const TUID& uid, const std::string& name, char kind);
// The marker of the item, followed by its name when withName is set (between braces when the name
// is a reserved word); kind is 'A', or 'B' for an attribute parameter.
std::string AttributeReferenceText(const TTableItem& item, bool withName, char kind);
std::string TableReferenceText(const TTable& table);
// True when the name, or one of its "."-separated parts, is a function name, a fixed token text, a
// named constant or a join word, so that it must be written in braces.
bool IsReservedWord(const std::string& name);

// New names of identifiers, keyed by the lower-cased old name.
using TKivRenameMap = std::unordered_map<std::string, std::string>;
// Renames the plain identifiers of the text that the map names, except to a name that the text assigned
// to a variable before; names in braces, strings and markers stay. The key "*selected" renames only a
// selected call whose argument is a selector control of the table (its marker becomes an "A" one).
// One pass of ApplyFunctionMapping. True when the text changed.
bool RenameIdentifiers(TExpressionString& expression, TTable* table, const TLoadSave& toFrom,
                       const TKivRenameMap& renames);
// The text with records replaced by the replacement's tokens and recordcount by count(replacement).
std::string SubstituteRecords(const std::string& text, const std::string& replacement);
// The expression as the argument of Categorycache, with records and children read in the category's
// scope; an expression with errors becomes a call of fatalerror.
TExpressionString ToCategoryCacheExpression(const TExpressionString& expression);

}  // namespace DudizezAzevoz
