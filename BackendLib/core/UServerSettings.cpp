#include "core/UServerSettings.h"

#include "UAssert.h"
#include "UEnumTables.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UCredentialStore.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {
namespace {

// The only names under which a setting may name a credential-store key instead of holding its value.
constexpr std::array<std::string_view, 4> CredentialStoreKeys = {"password", "VentrixAppToken", "bindCredentials",
                                                                 "clientIdentifier"};

std::string_view TextOf(const rapidjson::Value& v) { return {v.GetString(), v.GetStringLength()}; }

std::string WarningText(const char* what, std::string_view key) {
  return "Warning: ServerSettings.json: " + std::string(what) + " '" + std::string(key) + "'.";
}
void Warn(const char* what, std::string_view key) { Log(WarningText(what, key)); }

// An object with a member "credential" means a reference; Load drops those whose key is no text, so
// that a getter never hands the object on as if it were the secret.
bool IsCredentialReference(const rapidjson::Value& v) { return v.IsObject() && v.HasMember("credential"); }

bool MayHoldCredentialReference(std::string_view key) {
  return std::find(CredentialStoreKeys.begin(), CredentialStoreKeys.end(), key) != CredentialStoreKeys.end();
}

// Why a reference under key cannot stay, or nothing.
std::optional<std::string> RefusalOf(const rapidjson::Value& reference, std::string_view key) {
  if (!MayHoldCredentialReference(key))
    return "Error: Key '" + std::string(key) + "' cannot be used with the Credential Store.";
  if (!reference["credential"].IsString()) return WarningText("invalid value for", key);
  return std::nullopt;
}

void DropForbiddenReferences(rapidjson::Value& value, std::string_view key);

// A reference under a name outside the list would hand a secret to a reader that shows or sends
// settings as they are; it is refused wherever it stands and its value is not used.
void DropForbiddenReferencesInObject(rapidjson::Value& object) {
  for (auto it = object.MemberBegin(); it != object.MemberEnd();) {
    const std::string_view name = TextOf(it->name);
    if (const auto refusal = IsCredentialReference(it->value) ? RefusalOf(it->value, name) : std::nullopt) {
      Log(*refusal);
      it = object.EraseMember(it);
    } else {
      DropForbiddenReferences(it->value, name);
      ++it;
    }
  }
}

// The elements of an array stand under the array's key.
void DropForbiddenReferences(rapidjson::Value& value, std::string_view key) {
  if (value.IsObject()) {
    if (!IsCredentialReference(value)) DropForbiddenReferencesInObject(value);
  } else if (value.IsArray()) {
    for (auto it = value.Begin(); it != value.End();) {
      if (const auto refusal = IsCredentialReference(*it) ? RefusalOf(*it, key) : std::nullopt) {
        Log(*refusal);
        it = value.Erase(it);
      } else {
        DropForbiddenReferences(*it, key);
        ++it;
      }
    }
  }
}

// The readers of one value each: false leaves the member as it was, and the caller warns.
bool Read(const rapidjson::Value& v, std::string& out) {
  if (!v.IsString()) return false;
  out = TextOf(v);
  return true;
}

bool Read(const rapidjson::Value& v, bool& out) {
  if (!v.IsBool()) return false;
  out = v.GetBool();
  return true;
}

bool Read(const rapidjson::Value& v, std::optional<bool>& out) {
  if (!v.IsBool()) return false;
  out = v.GetBool();
  return true;
}

bool Read(const rapidjson::Value& v, int32_t& out) {
  if (!v.IsInt()) return false;
  out = v.GetInt();
  return true;
}

bool Read(const rapidjson::Value& v, std::vector<std::string>& out) {
  if (!v.IsArray()) return false;
  std::vector<std::string> texts;
  for (const auto& element : v.GetArray()) {
    if (!element.IsString()) return false;
    texts.emplace_back(TextOf(element));
  }
  out = std::move(texts);
  return true;
}

// Name maps: every member must be a text.
bool Read(const rapidjson::Value& v, TStringMap& out) {
  if (!v.IsObject()) return false;
  TStringMap texts;
  for (const auto& member : v.GetObject()) {
    if (!member.value.IsString()) return false;
    texts.insert_or_assign(std::string(TextOf(member.name)), std::string(TextOf(member.value)));
  }
  out = std::move(texts);
  return true;
}

// Maps whose values are shown or handed on as written: other values become their JSON text.
bool ReadAnyValues(const rapidjson::Value& v, TStringMap& out) {
  if (!v.IsObject()) return false;
  out = JSONObjectToStringMap(v, "");
  return true;
}

bool ReadObjectText(const rapidjson::Value& v, std::string& out) {
  if (!v.IsObject()) return false;
  out = JSONToString(v);
  return true;
}

bool ReadSecretText(const rapidjson::Value& v, std::string& out) {
  if (!v.IsString() && !IsCredentialReference(v)) return false;
  out = JSONToString(v);
  return true;
}

template <auto& Names, class TEnum>
bool ReadNamed(const rapidjson::Value& v, TEnum& out) {
  if (!v.IsString()) return false;
  const TEnum* found = Names.Find(TextOf(v));
  if (found == nullptr) return false;
  out = *found;
  return true;
}

// Providers are kept by name; the checks decide whether a provider that is no object stays.
bool ReadProviders(const rapidjson::Value& v, std::string& out, bool checkProviders) {
  if (!v.IsObject()) return false;
  rapidjson::Document kept;
  kept.SetObject();
  for (const auto& member : v.GetObject()) {
    if (checkProviders && !member.value.IsObject()) {
      Warn("invalid value for", "ExternalAuthenticationProviders." + std::string(TextOf(member.name)));
      continue;
    }
    rapidjson::Value name(member.name, kept.GetAllocator());
    rapidjson::Value value(member.value, kept.GetAllocator());
    kept.AddMember(name, value, kept.GetAllocator());
  }
  out = JSONToString(kept);
  return true;
}

struct TKeyReader {
  std::string_view Key;
  bool (*Read)(const rapidjson::Value& value, TServerSettings& settings);
};

// The key is the member's name, so that the two cannot drift apart.
#define LU_SETTING(Member, Reader) \
  TKeyReader { #Member, [](const rapidjson::Value& v, TServerSettings& s) { return Reader(v, s.Member); } }

const TKeyReader KeyReaders[] = {
    LU_SETTING(DefaultEnvironment, Read),
    LU_SETTING(Environments, Read),
    LU_SETTING(LinkedEnvironments, Read),
    LU_SETTING(CredentialStore, ReadAnyValues),
    LU_SETTING(SharedDataRoot, Read),
    LU_SETTING(ServerScopePath, Read),
    LU_SETTING(DevDatasetPath, Read),
    LU_SETTING(ReportBugPath, Read),
    LU_SETTING(IssueTrackerIssueUrl, Read),
    LU_SETTING(SendMailReportId, Read),
    LU_SETTING(SendMailReportTo, Read),
    LU_SETTING(SendMailReportOnSuccess, Read),
    LU_SETTING(MailSettings, ReadObjectText),
    LU_SETTING(EnableAttrLog, Read),
    LU_SETTING(SendTelemetryData, Read),
    LU_SETTING(TelemetryDestination, ReadNamed<TelemetryDestinationByName>),
    LU_SETTING(TelemetryEnvironment, ReadNamed<TelemetryEnvironmentByName>),
    LU_SETTING(SharedDataMaxAgeHours, Read),
    LU_SETTING(DelayCacheMinutes, Read),
    LU_SETTING(KeepInstancesOk, Read),
    LU_SETTING(KeepInstancesError, Read),
    LU_SETTING(AutocleanStaleUsers, Read),
    LU_SETTING(AutocleanWorkspaceCachesDays, Read),
    LU_SETTING(DisallowLargeDataExports, Read),
    LU_SETTING(MaxPagesPDF, Read),
    LU_SETTING(DisallowedExtensions, Read),
    LU_SETTING(GenericScriptHandlers, Read),
    LU_SETTING(SessionTimeout, Read),
    LU_SETTING(FeatureMode, Read),
    LU_SETTING(DeveloperMode, ReadNamed<DeveloperModeByName>),
    LU_SETTING(EndUserConsentMessageHtml, Read),
    LU_SETTING(SuperAdminTotpEnabled, Read),
    LU_SETTING(AutoLogin, ReadNamed<AutoLoginKindByName>),
    LU_SETTING(UseEdgeActivitySliders, Read),
    LU_SETTING(UseNonProductionBanner, Read),
    LU_SETTING(ShowExportApplicationStructure, Read),
    LU_SETTING(OverrideApplicationSettings, ReadObjectText),
    LU_SETTING(DefaultOrganizationCode, Read),
    LU_SETTING(VentrixUrl, Read),
    LU_SETTING(VentrixAppToken, ReadSecretText),
    LU_SETTING(CustomData, ReadAnyValues),
    LU_SETTING(NoReplyMailSender, Read),
};

#undef LU_SETTING

const TKeyReader* FindKeyReader(std::string_view key) {
  for (const TKeyReader& reader : KeyReaders)
    if (reader.Key == key) return &reader;
  return nullptr;
}

// The references in value, at any depth, each listed under a name of its own for one request to the store.
void CollectReferences(rapidjson::Value& value, std::vector<rapidjson::Value*>& references) {
  if (IsCredentialReference(value)) {
    references.push_back(&value);
  } else if (value.IsObject()) {
    for (auto& member : value.GetObject()) CollectReferences(member.value, references);
  } else if (value.IsArray()) {
    for (auto& element : value.GetArray()) CollectReferences(element, references);
  }
}

// Replaces every reference in the value by its secret text, asking the store once.
void ResolveReferences(rapidjson::Value& value, ICredentialStore& store, TJSONAllocator& allocator) {
  std::vector<rapidjson::Value*> references;
  CollectReferences(value, references);
  if (references.empty()) return;
  TStringMap request;
  for (size_t i = 0; i < references.size(); ++i)
    request.emplace(std::to_string(i), std::string(TextOf((*references[i])["credential"])));
  const TStringMap answer = store.GetCredentials(request);
  for (size_t i = 0; i < references.size(); ++i) {
    const auto secret = answer.find(std::to_string(i));
    LU_ASSERT_MSG(secret != answer.end(), "The credential store answered without a requested secret.");
    references[i]->SetString(secret->second.data(), static_cast<rapidjson::SizeType>(secret->second.size()),
                             allocator);
  }
}

// Texts saved by Load; they are sound JSON objects unless a caller wrote the member by hand.
void ParseSaved(rapidjson::Document& document, const std::string& text) {
  ParseJson(document, text, JsonExpectObject, false);
}

}  // namespace

bool TServerSettings::HasVentrixAppToken() const {
  const std::string stripped = StripJsonComments(FOriginalJsonText);
  if (stripped.find_first_not_of(" \t\r\n") == std::string::npos) return false;
  rapidjson::Document document;
  try {
    ParseJson(document, stripped, JsonExpectObject, true);
  } catch (const lu::exception&) {
    return false;
  }
  return document.HasMember("VentrixAppToken");
}

void TServerSettings::Load(const std::string& jsonText, bool skipProviderChecks) {
  LU_ASSERT(FOriginalJsonText.empty());
  FOriginalJsonText = jsonText;
  const std::string stripped = StripJsonComments(jsonText);
  if (stripped.find_first_not_of(" \t\r\n") == std::string::npos) return;
  rapidjson::Document document;
  try {
    ParseJson(document, stripped, JsonExpectObject, true);
  } catch (const lu::exception& e) {
    // The parser's messages give positions and repeated keys, never values. A repeated key is
    // refused with the rest: which of two values was meant cannot be told.
    std::string_view message = e.what();
    if (message.starts_with("Error: ")) message.remove_prefix(7);
    Log("Warning: ServerSettings.json: " + std::string(message) + (message.ends_with('.') ? "" : ".") +
        " The defaults apply.");
    return;
  }
  DropForbiddenReferencesInObject(document);
  for (const auto& member : document.GetObject()) {
    const std::string_view key = TextOf(member.name);
    if (key == "ExternalAuthenticationProviders") {
      if (!ReadProviders(member.value, ExternalAuthenticationProviders, !skipProviderChecks))
        Warn("invalid value for", key);
      continue;
    }
    const TKeyReader* reader = FindKeyReader(key);
    if (reader == nullptr)
      Warn("unrecognised key", key);
    else if (!reader->Read(member.value, *this))
      Warn("invalid value for", key);
  }
}

TStringMap TServerSettings::GetMailSettings(ICredentialStore& store) const {
  rapidjson::Document document;
  ParseSaved(document, MailSettings);
  ResolveReferences(document, store, document.GetAllocator());
  return JSONObjectToStringMap(document, "");
}

std::string TServerSettings::GetExternalAuthenticationProvider(const std::string& name, ICredentialStore& store) const {
  rapidjson::Document document;
  ParseSaved(document, ExternalAuthenticationProviders);
  const auto provider = document.FindMember(rapidjson::StringRef(name.data(), name.size()));
  if (provider == document.MemberEnd()) return "{}";
  ResolveReferences(provider->value, store, document.GetAllocator());
  return JSONToString(provider->value);
}

}  // namespace DudizezAzevoz
