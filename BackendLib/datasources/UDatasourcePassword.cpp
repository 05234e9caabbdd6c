/*
 * Turns a password into a prefixed, enciphered text for storage and back again; the prefix alone
 * decides whether a stored text is deciphered.
 */
#include "datasources/UDatasourcePassword.h"

#include "UBase64.h"
#include "USslCrypto.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {
constexpr std::string_view ProtectedPrefix = "lu-enc:";
}

std::string ProtectPassword(const std::string& password) {
  if (password.empty()) return {};
  const std::vector<uint8_t> cipher = SslEncrypt(password);
  // The string is built from the whole byte range, so zero bytes in the cipher reach the encoder
  // too.
  return std::string(ProtectedPrefix) + Base64Encode(std::string(cipher.begin(), cipher.end()), 0);
}

std::string UnprotectPassword(const std::string& stored) {
  if (!std::string_view(stored).starts_with(ProtectedPrefix)) return stored;
  const std::string bytes = Base64Decode(stored.substr(ProtectedPrefix.size()), 0);
  return SslDecrypt(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace DudizezAzevoz
