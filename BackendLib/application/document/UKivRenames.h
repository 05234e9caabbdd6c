#pragma once

// Old Kiv function names in the expressions of an application read from an older document.

#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TLoadSave;

// Old name in lower case, replacement text.
using TKivRenameTable = std::unordered_map<std::string, std::string>;

// One rename pass: its renames (the first entry of a name counts) and the names it retires.
struct TKivRenamePass {
  TKivRenameTable Renames;
  std::vector<std::string> Retired;
};

// The passes whose gates hold for a document of that version, in table order.
std::vector<TKivRenamePass> KivRenamePassesFor(const TLoadSave& document);

// Brings every expression of the application up to today's function names: the passes of the
// document's version, each seeing what the one before wrote. Nothing for a current document.
void RenameOldKivFunctions(TApplication& application, const TLoadSave& document);

// One pass over every expression of the application; each retired name becomes a call of
// deprecated behind a comment that names it.
void ApplyKivRenames(TApplication& application, TKivRenameTable renames, std::vector<std::string> retired);

}  // namespace DudizezAzevoz
