#include "dataserver/ULocaleGeneration.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UApplicationStrings.h"
#include "core/UCore.h"
#include "dataserver/UDataServerFunctions.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "service/UCommandLineParams.h"
#include "tableitems/system/UTableItemLocale.h"
#include "translation/USoftwareLocales.h"

#include <rapidjson/document.h>

#include <optional>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

const char* const SettingsFile = "ApplicationSettings.json";

// A code becomes a file name: nothing in it may lead out of the locales folder.
void CheckLocaleCode(const std::string& code) {
  if (!IsValidLanguageCode(code)) throw std::runtime_error("Invalid locale code: " + code);
}

void EnsureFolder(const std::string& folder, const char* failure) {
  if (!DirectoryExists(folder) && !CreateDir(folder)) throw std::runtime_error(failure);
}

// The existing file's texts (nested members with dotted keys), or none.
TLocaleTexts ReadLocaleFile(const TCore& core, const std::string& relativePath) {
  const std::string resources = core.ResourcesPath();
  if (!FileExists(resources + relativePath) || DirectoryExists(resources + relativePath)) return {};
  return ParseJSONToFlatStringMap(core.GetProductSettingsJson(resources, relativePath));
}

// Sorted, four blanks of indentation, no line feed at the end; replaced only once written whole, so that
// a crash cannot leave a truncated file that fails the next generation.
void WriteLocaleFile(const std::string& path, const TLocaleTexts& texts) {
  const std::string text = PrettyPrintJSON(StringMapToJSON(texts));
  TSaveFileStream file(path);
  file.WriteBuffer(text.data(), text.size());
  file.Commit();
}

TLocaleTexts Merge(const TLocaleTexts& keys, const TLocaleTexts& existing) {
  TLocaleTexts merged;
  for (const auto& [key, unused] : keys) {
    const auto found = existing.find(key);
    merged.emplace(key, found == existing.end() ? std::string() : found->second);
  }
  return merged;
}

// The locale file with exactly the keys of texts; translations of keys it had stay, a new key gets the
// empty text ("en": the key itself).
void WriteApplicationLocale(TCore& core, const std::string& locale, const TLocaleTexts& texts) {
  const std::string relative = "locales/" + locale + ".json";
  TLocaleTexts merged = Merge(texts, ReadLocaleFile(core, relative));
  if (locale == "en")
    for (auto& [key, text] : merged)
      if (text.empty()) text = key;
  WriteLocaleFile(core.ResourcesPath() + relative, merged);
}

// The same keyed by the program's own English texts, without filling.
void WriteSoftwareLocale(TCore& core, const std::string& locale, const TLocaleTexts& english) {
  const std::string relative = "locales/software/" + locale + ".json";
  WriteLocaleFile(core.ResourcesPath() + relative, Merge(english, ReadLocaleFile(core, relative)));
}

// The texts of every application of the workspace, each source opened once, as keys with empty values.
TLocaleTexts CollectApplicationStrings(TCore& core) {
  // Applications that share a source are listed once, under the first code that has it.
  std::map<std::string, std::string> codeBySource;
  for (const TProjectInfo& project : core.GetProjectList(ProjectListWithInactive))
    codeBySource.emplace(project.Config, project.Code);
  TLocaleTexts texts;
  for (const auto& [source, code] : codeBySource) {
    TApplication application(&core);
    lu::NamedCommandlineParams params;
    params.SetParam("app", code);
    OpenOrganizationApplication(application, core, params, ldDoNotLoadData, ProjectListWithInactive);
    for (std::string& text : ListApplicationStrings(application)) texts.emplace(std::move(text), std::string());
  }
  return texts;
}

}  // namespace

void GenerateLocales(TCore& core) { GenerateLocales(core, {}); }

void GenerateLocales(TCore& core, const TLocaleTexts& givenTexts) {
  const std::string resources = core.ResourcesPath();
  rapidjson::Document settings;
  ParseJson(settings, core.GetProductSettingsJson(resources, SettingsFile), JsonExpectObject, false);
  const auto member = settings.FindMember("supportedLocales");
  if (member == settings.MemberEnd())
    throw std::runtime_error(
        "Cannot generate translations if 'supportedLocales' is not defined in application settings.");
  if (!member->value.IsArray()) throw std::runtime_error("Supported locales should be an array");
  const auto locales = member->value.GetArray();
  if (locales.Empty())
    throw std::runtime_error("There should be at least one supported locale in your application settings.");
  for (const auto& locale : locales)
    if (locale.IsString()) CheckLocaleCode(std::string(locale.GetString(), locale.GetStringLength()));
  const std::string folder = resources + "locales";
  EnsureFolder(folder, "Could not create locale directory.");
  const TLocaleTexts texts = givenTexts.empty() ? CollectApplicationStrings(core) : givenTexts;
  // The program's English texts, made once the first locale needs them.
  std::optional<TLocaleTexts> english;
  for (const auto& element : locales) {
    if (!element.IsString()) throw std::runtime_error("Supported locales should be strings.");
    const std::string locale(element.GetString(), element.GetStringLength());
    WriteApplicationLocale(core, locale, texts);
    if (IsOfficiallySupportedLocale(locale)) continue;
    EnsureFolder(folder + "/software", "Could not create software locale directory.");
    if (!english) english = BuiltInEnglishTexts();
    WriteSoftwareLocale(core, locale, *english);
  }
  if (english) WriteLocaleFile(folder + "/software/template.json", *english);
}

void DataServerGenerateLocales(TDataServerCall& call) {
  TCore& core = call.Server.Core;
  LU_ASSERT_REPORT(core.ConfigurationMode() == cmWorkspace, "core->ConfigurationMode() == cmWorkspace", __LINE__,
                   "Loading translations should be done in workspace mode.");
  GenerateLocales(core);
}

}  // namespace DudizezAzevoz
