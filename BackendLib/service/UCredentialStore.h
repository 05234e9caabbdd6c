#pragma once

// Secrets that settings name by key instead of holding them: the store interface, the stores on the
// local disk and the store of an installation that has none.

#include "json/UJSONRoutines.h"

#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

// Turns keys into secret texts. A request maps names that the caller chooses to keys, the answer maps
// the same names to the secrets; keys and names compare byte for byte. Every failure throws, with no
// partial answer, and its text names keys, never secrets.
class ICredentialStore {
 public:
  virtual TStringMap GetCredentials(const TStringMap& request) = 0;
  virtual ~ICredentialStore() = default;
};

// A JSON file of key-to-secret members, read anew at every call so that edits take effect at the next
// load of the settings. Comment lines ("//") are allowed; a repeated key, a missing key or a member that
// is not a string is an error.
class TCredentialStoreFile final : public ICredentialStore {
 public:
  void SetPath(std::string path) { FPath = std::move(path); }
  const std::string& Path() const { return FPath; }
  // An empty request is answered without touching the file; otherwise a missing file throws FileError.
  TStringMap GetCredentials(const TStringMap& request) override;

 private:
  std::string FPath;
};

// The same JSON text enciphered with the store pass phrase (SslEncrypt); no file is an empty store. A
// wrong pass phrase or a damaged file throws SslException or a JSON error, also for an empty request.
class TCredentialStoreEncrypted final : public ICredentialStore {
 public:
  void SetPath(std::string path) { FPath = std::move(path); }
  const std::string& Path() const { return FPath; }
  TStringMap GetCredentials(const TStringMap& request) override;
  // Adds or replaces one entry; the old file stays unless the whole new one was written. Members
  // that are not strings are kept as their text. A key or secret that is not valid UTF-8 is refused
  // before the file is read. So is a store in which another entry holds text that is not valid UTF-8
  // (the message names that entry's position only), since writing it again would change that entry;
  // the file is then left as it was.
  void AddCredential(const std::string& key, const std::string& secret);

 private:
  std::string ReadStoreText() const;

  std::string FPath;
};

// What an installation without a configured store has: only an empty request succeeds.
class TCredentialStoreInvalid final : public ICredentialStore {
 public:
  TStringMap GetCredentials(const TStringMap& request) override;
};

// Answers every name with an empty text and reads nothing: the store of an installation whose store
// type names no known store, and of settings whose references need not be resolved.
class TCredentialStoreDummy final : public ICredentialStore {
 public:
  TStringMap GetCredentials(const TStringMap& request) override;
};

// The store that the settings object "CredentialStore" names by its member "Type" (exact): "File" and
// "Encrypted" read "databases/credential_store.json" and ".enc" below configRoot, "AzureKeyVault" asks
// the key vault that the other members describe (certificate below installRoot); an empty or missing
// type gives TCredentialStoreInvalid. Any other type logs "Warning: Invalid credential store setting:
// <type>" and gives TCredentialStoreDummy. Both roots end with "/".
std::unique_ptr<ICredentialStore> CreateCredentialStore(const TStringMap& settings, const std::string& configRoot,
                                                        const std::string& installRoot);

}  // namespace DudizezAzevoz
