#pragma once

// Tests and combinations of paths that come from requests, settings and folder listings.
// Whether a path is relative at all is IsRelativePath of the runtime library.

#include <string>

namespace DudizezAzevoz {

// Accepts only a harmless relative path strictly below a base folder: not empty, no drive,
// root or "lu-git://" prefix, no step that names the base folder itself ("." or "./") or
// leaves it (".."), none of the characters " : * | < > ? and no control character (tab and C1
// included: they would become parts of file names), and no "\", repeated "/" or "."
// step that cleaning would change. A leading "./" (or ".\") and one trailing "/" are allowed.
bool IsValidServerDataPath(const std::string& path);

// A name that can be a file name in a folder as it stands: one path component, none of "." and
// "..", without separators or control characters (C1 included). Names of tables and datasets that become paths.
bool IsPlainFileName(const std::string& name);

// The path relative to the base folder when it lies below it (both normalised, compared
// case-sensitively, as Linux names are), else the normalised path.
std::string ExtractRelativePath(const std::string& path, const std::string& baseFolder);

// A relative path placed directly after the base folder (no separator is added); any other
// path unchanged.
std::string ResolveRelativePath(const std::string& path, const std::string& baseFolder);

}  // namespace DudizezAzevoz
