#include "service/UCredentialStore.h"

#include "SysUtils.h"
#include "UFileStreams.h"
#include "USslCrypto.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UKeyVaultCredentialStore.h"
#include "storage/streams/UFileToString.h"
#include "text/UStringRoutines.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The store text as one object; a repeated key is refused, since which of two secrets wins would be a guess.
void ParseStoreText(rapidjson::Document& document, const std::string& storeText) {
  ParseJson(document, StripJsonComments(storeText), JsonExpectObject, true);
}

// Whether every member name and text in the value, at any depth, is valid UTF-8: only such text comes
// back unchanged through the JSON writer, which replaces malformed bytes, encoded surrogates and
// overlong forms.
bool HoldsOnlyUTF8(const rapidjson::Value& value) {
  if (value.IsString()) return IsValidUTF8(std::string_view(value.GetString(), value.GetStringLength()));
  if (value.IsArray()) {
    for (const auto& element : value.GetArray())
      if (!HoldsOnlyUTF8(element)) return false;
  } else if (value.IsObject()) {
    for (const auto& member : value.GetObject())
      if (!HoldsOnlyUTF8(member.name) || !HoldsOnlyUTF8(member.value)) return false;
  }
  return true;
}

// Rewriting the store must not change the entries it keeps. The message names the entry by its place
// in the file alone: its key may be the malformed part, and its secret is never shown. The entry that
// the new secret replaces is not kept, so a damaged secret can be repaired by adding it again.
void RefuseEntriesTheWriterWouldChange(const rapidjson::Document& document, const std::string& replacedKey) {
  size_t position = 0;
  for (const auto& member : document.GetObject()) {
    ++position;
    const std::string_view name(member.name.GetString(), member.name.GetStringLength());
    if (name == replacedKey) continue;
    if (!HoldsOnlyUTF8(member.name) || !HoldsOnlyUTF8(member.value))
      throw lu::exception("Credential not added because stored entry " + std::to_string(position) +
                          " is not valid UTF-8.");
  }
}

TStringMap LookUpCredentials(const std::string& storeText, const TStringMap& request) {
  rapidjson::Document document;
  ParseStoreText(document, storeText);
  TStringMap answer;
  for (const auto& [name, key] : request) {
    const auto member = document.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
    if (member == document.MemberEnd()) {
      throw lu::exception("Credential for '" + key + "' not loaded because it does not exist in the key store file.");
    }
    if (!member->value.IsString()) {
      throw lu::exception("Credential for '" + key + "' not loaded because it is not a string value.");
    }
    answer[name] = std::string(member->value.GetString(), member->value.GetStringLength());
  }
  return answer;
}

}  // namespace

TStringMap TCredentialStoreFile::GetCredentials(const TStringMap& request) {
  if (request.empty()) return {};
  return LookUpCredentials(FileToBytes(FPath), request);
}

std::string TCredentialStoreEncrypted::ReadStoreText() const {
  if (!FileExists(FPath)) return "{}";
  const std::string bytes = FileToBytes(FPath);
  return SslDecrypt(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TStringMap TCredentialStoreEncrypted::GetCredentials(const TStringMap& request) {
  return LookUpCredentials(ReadStoreText(), request);
}

void TCredentialStoreEncrypted::AddCredential(const std::string& key, const std::string& secret) {
  // The JSON writer replaces malformed bytes, which would change the secret or make the key unfindable.
  if (!IsValidUTF8(key)) throw lu::exception("Credential not added because its key is not valid UTF-8.");
  if (!IsValidUTF8(secret))
    throw lu::exception("Credential for '" + key + "' not added because its secret is not valid UTF-8.");
  rapidjson::Document document;
  ParseStoreText(document, ReadStoreText());
  RefuseEntriesTheWriterWouldChange(document, key);
  TStringMap entries = JSONObjectToStringMap(document, "");
  entries[key] = secret;
  const std::vector<uint8_t> cipherText = SslEncrypt(StringMapToJSON(entries));
  TSaveFileStream file(FPath);
  file.WriteBuffer(cipherText.data(), cipherText.size());
  file.Commit();
}

TStringMap TCredentialStoreDummy::GetCredentials(const TStringMap& request) {
  TStringMap answer;
  for (const auto& entry : request) answer[entry.first] = std::string();
  return answer;
}

TStringMap TCredentialStoreInvalid::GetCredentials(const TStringMap& request) {
  if (request.empty()) return {};
  throw lu::exception("No credential store configured. Please set one in the server settings.");
}

std::unique_ptr<ICredentialStore> CreateCredentialStore(const TStringMap& settings, const std::string& configRoot,
                                                        const std::string& installRoot) {
  const auto type = settings.find("Type");
  if (type == settings.end() || type->second.empty()) return std::make_unique<TCredentialStoreInvalid>();
  if (type->second == "File") {
    auto store = std::make_unique<TCredentialStoreFile>();
    store->SetPath(configRoot + "databases/credential_store.json");
    return store;
  }
  if (type->second == "Encrypted") {
    auto store = std::make_unique<TCredentialStoreEncrypted>();
    store->SetPath(configRoot + "databases/credential_store.enc");
    return store;
  }
  if (type->second == "AzureKeyVault") return std::make_unique<TCredentialStoreAzureKeyVault>(settings, installRoot);
  Log("Warning: Invalid credential store setting: " + type->second);
  return std::make_unique<TCredentialStoreDummy>();
}

}  // namespace DudizezAzevoz
