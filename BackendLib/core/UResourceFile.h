#pragma once

#include <string>
#include <string_view>

namespace DudizezAzevoz {

// The text of a resource: the file folder + path when it exists, else the built-in resource
// ":/www-lucustom/" + path, else the empty text. A path with a ".." component (between "/" or "\"),
// one of the characters :*|<>?, a line break or a NUL byte is refused with lu::exception "Invalid
// path." before anything is opened; "./" components are dropped. Text of a ".json" file comes
// without its // comments.
std::string ReadResourceFile(const std::string& folder, const std::string& relativePath);

// The text without its // comments: each runs to the end of its line, and a line left blank by one
// goes entirely. Inside a double-quoted string "//" is text (a URL, say), not a comment.
std::string StripJsonLineComments(std::string_view text);

}  // namespace DudizezAzevoz
