#pragma once

// The form in which data sources keep passwords in documents: enciphered under the server's pass
// phrase, so that a document never holds a password in clear text.

#include <string>

namespace DudizezAzevoz {

// "lu-enc:" followed by the base64 text of the enciphered password; the empty text stays empty.
std::string ProtectPassword(const std::string& password);
// The clear password of a protected text; any other text is a clear password written by an earlier
// version and is returned unchanged.
std::string UnprotectPassword(const std::string& stored);

}  // namespace DudizezAzevoz
