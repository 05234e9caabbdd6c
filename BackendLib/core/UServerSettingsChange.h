#pragma once

// The checks of a change of "ServerSettings.json" that span several keys or need the rest of the
// system; the keys one by one are checked by TServerSettings::Load.

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TCore;
class TServerSettings;

// Whether the key is present in only one of the two settings texts, or in both with different
// texts. Comment lines are allowed; a text that is no JSON object throws its JSON error.
bool SettingChanged(const std::string& key, const std::string& oldText, const std::string& newText);

// The settings text as a change of it is checked and applied: a blank text, or one that is no JSON
// object, counts as "{}", so that a new or broken settings file can still be replaced.
std::string ComparableSettingsText(const std::string& text);

// The problems of the environment links of the settings: a link of an environment to itself, and
// an environment linked on although another environment links to it, pairs in ascending order of
// the linking name; then, per target environment, its group (the target and the environments linked
// to it) in ascending order of names: a code that an earlier environment of the group already runs,
// and a release that cannot be read.
std::vector<std::string> CheckLinkedEnvironments(const TCore& core, const TServerSettings& settings);

// The message about a bug-report folder that does not exist (an empty path included); empty otherwise.
std::vector<std::string> CheckReportBugPath(const TServerSettings& settings);

// The problems of replacing the old settings text by the new one, checking only the keys that the
// change touches ("{}" as the old text checks every key present). Changes nothing. A new text that is
// no JSON object throws; the rules themselves only report.
std::vector<std::string> ValidateServerSettingsChange(const TCore& core, const std::string& oldText,
                                                      const std::string& newText);

}  // namespace DudizezAzevoz
