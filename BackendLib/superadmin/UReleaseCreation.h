#pragma once

// What making and listing application releases decide without a repository: the naming rules an
// application's "BranchOverridePrefix" imposes, and the order release tags are offered in.

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The refusal of the naming rules for a release of the branch, empty when it passes: with a
// non-empty prefix that differs from the branch, the branch is the prefix, "-" and a postfix, and
// the release name is "v" and a version that continues the postfix component by component.
std::string ReleaseNamingError(const std::string& prefix, const std::string& branch, const std::string& releaseName);

// The "BranchOverridePrefix" of the application settings in the commit's "resources/"; empty without
// that file or setting.
std::string BranchOverridePrefix(const std::string& commitId);

// The tags sorted by natural order (digit runs by value, letters without case), highest first.
std::vector<std::string> NewestTagsFirst(std::vector<std::string> tags);

// The whole seconds since 1970 of a release time text, rounded; throws the date parser's error.
int64_t ReleaseTimeSeconds(const std::string& text);

}  // namespace DudizezAzevoz
