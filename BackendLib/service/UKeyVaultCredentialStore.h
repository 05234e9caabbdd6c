#pragma once

// The credential store of installations that keep their secrets in an Azure Key Vault.

#include "service/UCredentialStore.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// Signs in to the directory's token endpoint as an application with a certificate (OAuth 2.0 client
// credentials with an RS256 client assertion), then reads each requested key as a secret of the vault.
// Every call fetches a new token and every secret anew; nothing is cached. Certificate errors of the
// endpoints always fail the transfer.
class TCredentialStoreAzureKeyVault final : public ICredentialStore {
 public:
  // settings: the members of the "CredentialStore" object, a missing one read as the empty text:
  // "TenantId", "ClientId", "VaultName", "CertificateFile" (a PEM file with the certificate and its
  // private key, below "databases/" of installRoot, which ends with "/"). The deployment's endpoints:
  // "LoginHost" and "ResourceHost" (the vault service's host, sent as the token's resource) and
  // "VaultHostSuffix" (the vault's host after its name), all of the public cloud when empty. Each
  // request waits at most timeoutMs (by default long enough for a slow directory): a transfer of the
  // HTTP client cannot be cancelled, so a vault that never answers would otherwise hold the loading of
  // the settings, or the request that needs a secret, for ever.
  static constexpr int64_t DefaultTimeoutMs = 60000;
  TCredentialStoreAzureKeyVault(const TStringMap& settings, const std::string& installRoot,
                                int64_t timeoutMs = DefaultTimeoutMs);

  // An empty request sends nothing and needs no certificate. A failing token request throws
  // "Authorization for Azure Key Vault failed (<error>).", a failing secret request or reply "Credential
  // for '<secret name>' not loaded because the request failed (<error>)"; a reply without "value" gives
  // an empty secret.
  TStringMap GetCredentials(const TStringMap& request) override;

  // The signed JSON Web Token that stands for the client secret, issued now; valid for 60 seconds.
  std::string CreateClientAssertion() const;
  // The same, issued at the given whole seconds since 1970-01-01 UTC.
  std::string CreateClientAssertion(int64_t issueTime) const;

  std::string TokenEndpoint() const;
  // The address of the secret of that name, the name inserted as it is.
  std::string SecretAddress(const std::string& secretName) const;
  // The resource that the token is requested for.
  std::string ResourceIdentifier() const;

 private:
  std::string FTenantId;
  std::string FClientId;
  std::string FVaultName;
  std::string FCertificatePath;
  std::string FLoginHost;
  std::string FResourceHost;
  std::string FVaultHostSuffix;
  int64_t FTimeoutMs;
};

}  // namespace DudizezAzevoz
