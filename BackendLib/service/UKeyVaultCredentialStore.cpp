/*
 * Reads secrets from Azure Key Vault for a client that identifies itself with a certificate.
 * GetCredentials signs a short-lived JWT, trades it at the login host for an access token and then
 * requests the secrets one after another with that token. The constructor only stores settings, so
 * a wrong or missing one shows up at the first request. No token is kept between calls.
 */
#include "service/UKeyVaultCredentialStore.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UBase64.h"
#include "UExceptions.h"
#include "USslCrypto.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/UHttpQuery.h"
#include "storage/streams/UFileToString.h"
#include "text/UStringRoutines.h"

#include <chrono>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The public cloud's endpoints, for a deployment that names none.
constexpr const char* DefaultLoginHost = "login.microsoftonline.com";
constexpr const char* DefaultResourceHost = "vault.azure.net";
// Equal to the resource host by default but set separately: this one builds the address of the
// vault, the other names what the token is for.
constexpr const char* DefaultVaultHostSuffix = "vault.azure.net";
// Enough because the assertion is used at once. Issued at 1000, it is valid from 1000 to 1060.
constexpr int64_t AssertionLifetimeSeconds = 60;

std::string Member(const TStringMap& settings, const char* name) {
  const auto it = settings.find(name);
  return it == settings.end() ? std::string() : it->second;
}

// An empty setting counts as missing, so it cannot be used to blank out a default.
std::string MemberOr(const TStringMap& settings, const char* name, const char* fallback) {
  std::string value = Member(settings, name);
  return value.empty() ? std::string(fallback) : value;
}

std::string Base64Url(const std::string& bytes) { return Base64Encode(bytes, 1); }

std::string Base64Url(const std::vector<uint8_t>& bytes) { return Base64Url(std::string(bytes.begin(), bytes.end())); }

// 18 random bytes as 36 upper-case hexadecimal digits with four of them turned into dashes.
std::string OneTimeIdentifier() {
  const std::vector<uint8_t> bytes = SslRandomBytes(18);
  std::string id = BytesToHex(bytes.data(), bytes.size());
  // Overwrites digits rather than inserting dashes, which leaves groups of 9, 4, 4, 4 and 11: 32
  // random digits, or 128 bits.
  for (const size_t position : {9, 14, 19, 24}) id[position] = '-';
  return id;
}

}  // namespace

// installRoot is joined without a separator, so it has to end in a slash.
TCredentialStoreAzureKeyVault::TCredentialStoreAzureKeyVault(const TStringMap& settings, const std::string& installRoot,
                                                             int64_t timeoutMs)
    : FTenantId(Member(settings, "TenantId")),
      FClientId(Member(settings, "ClientId")),
      FVaultName(Member(settings, "VaultName")),
      FCertificatePath(installRoot + "databases/" + Member(settings, "CertificateFile")),
      FLoginHost(MemberOr(settings, "LoginHost", DefaultLoginHost)),
      FResourceHost(MemberOr(settings, "ResourceHost", DefaultResourceHost)),
      FVaultHostSuffix(MemberOr(settings, "VaultHostSuffix", DefaultVaultHostSuffix)),
      FTimeoutMs(timeoutMs) {}

// Both the address the token is requested from and the "aud" claim of the assertion. The two must
// agree, or the login service refuses the assertion.
std::string TCredentialStoreAzureKeyVault::TokenEndpoint() const {
  return "https://" + FLoginHost + "/" + FTenantId + "/oauth2/token";
}

std::string TCredentialStoreAzureKeyVault::SecretAddress(const std::string& secretName) const {
  return "https://" + FVaultName + "." + FVaultHostSuffix + "/secrets/" + secretName + "?api-version=2016-10-01";
}

std::string TCredentialStoreAzureKeyVault::ResourceIdentifier() const { return "https://" + FResourceHost; }

std::string TCredentialStoreAzureKeyVault::CreateClientAssertion() const {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return CreateClientAssertion(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Taking the time as a parameter fixes the validity period, but two calls with the same time still
// differ in their "jti".
std::string TCredentialStoreAzureKeyVault::CreateClientAssertion(int64_t issueTime) const {
  // A missing or unreadable certificate fails here, before anything is sent.
  if (!FileExists(FCertificatePath)) throw FileError("File not found: " + FCertificatePath);
  // The same bytes give the fingerprint and the signature, so "x5t" names the certificate that
  // signed. The file must therefore contain the private key too.
  const std::string certificate = FileToBytes(FCertificatePath);
  TJSONObject header;
  header.Add("alg", "RS256").Add("typ", "JWT").Add("x5t", Base64Url(SslCertificateFingerprint(certificate)));
  TJSONObject payload;
  payload.Add("aud", TokenEndpoint())
      .Add("exp", issueTime + AssertionLifetimeSeconds)
      .Add("iss", FClientId)
      .Add("jti", OneTimeIdentifier())
      .Add("nbf", issueTime)
      .Add("sub", FClientId);
  // The signature covers this exact text, so it is built once and then both signed and sent.
  const std::string signingInput = Base64Url(header.GetJSON()) + "." + Base64Url(payload.GetJSON());
  return signingInput + "." + Base64Url(SslSignSha256(certificate, signingInput));
}

TStringMap TCredentialStoreAzureKeyVault::GetCredentials(const TStringMap& request) {
  // Nothing to look up: returns before the certificate is read or a token requested.
  if (request.empty()) return {};
  const THttpNoAuthentication noAuthentication;
  // The assertion is created outside the try block, so a certificate problem reaches the caller
  // with its own message instead of as a failed authorization.
  const std::string body = "client_id=" + URLEncode(FClientId) + "&resource=" + URLEncode(ResourceIdentifier()) +
                           "&grant_type=client_credentials" +
                           "&client_assertion_type=urn:ietf:params:oauth:client-assertion-type:jwt-bearer" +
                           "&client_assertion=" + URLEncode(CreateClientAssertion());
  THttpQueryResult tokenReply;
  try {
    tokenReply = HttpQuery(TokenEndpoint(), {{"content-type", "application/x-www-form-urlencoded"}}, body, hqmPost,
                           FTimeoutMs, {}, noAuthentication);
  } catch (const lu::exception& e) {
    // Only the message is carried over; callers cannot get at the HTTP status any more.
    throw lu::exception(std::string("Authorization for Azure Key Vault failed (") + e.what() + ").");
  }
  TStringMap token = ParseJSONToStringMap(tokenReply.Body);
  const std::string authorization = token["token_type"] + " " + token["access_token"];

  TStringMap answer;
  // The key is the caller's own name, the value the secret's name in the vault: {"db": "prod-db"}
  // fetches "prod-db" and returns it under "db".
  for (const auto& [name, secretName] : request) {
    try {
      const THttpQueryResult reply = HttpQuery(SecretAddress(secretName), {{"Authorization", authorization}}, "",
                                               hqmGet, FTimeoutMs, {}, noAuthentication);
      answer[name] = ParseJSONToStringMap(reply.Body)["value"];
    } catch (const lu::exception& e) {
      // The first failure ends the whole call, and secrets already fetched are discarded with
      // answer.
      throw lu::exception("Credential for '" + secretName + "' not loaded because the request failed (" + e.what() +
                          ")");
    }
  }
  return answer;
}

}  // namespace DudizezAzevoz
