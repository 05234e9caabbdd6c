#pragma once

// The console's editor of small server files.

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// Whether the extension, with its dot and compared with case, is one the editor opens as text.
bool IsTextFileExtension(const std::string& extension);

// Files of the server data folder and of workspaces from this size on are not opened as text.
inline constexpr int64_t EditFileSizeLimit = 262144;

// Valid UTF-8 that does not begin with a byte-order mark.
bool IsValidUtf8Text(std::string_view text);

// A settings or remotes text (comment lines allowed) as an audit entry may hold it: compact JSON in
// which every value under a member whose name holds "pass", "secret", "token", "key", "pwd" or
// "credential" (any letter case), every credential reference and the password of every
// "scheme://user:password@host" address is "**********". Comments are dropped, since they may quote
// a secret; a text that is no JSON is masked whole, a blank one stays empty.
std::string MaskedSecretsText(std::string_view json);

}  // namespace DudizezAzevoz
