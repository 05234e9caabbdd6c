// The settings check of the application checks: the server settings, an old product settings file
// and the application settings, with their deprecated keys.

#include "core/UCore.h"

#include "SysUtils.h"
#include "core/UServerSettingsChange.h"
#include "core/USettingsDeprecations.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "model/UApplicationIssue.h"
#include "storage/streams/UFileToString.h"

#include <rapidjson/document.h>

#include <exception>
#include <string>

namespace DudizezAzevoz {

namespace {

using TIssueReport = std::function<void(const TApplicationIssue&)>;

bool IsPlainFile(const std::string& path) { return FileExists(path) && !DirectoryExists(path); }

void ReportIssue(const TIssueReport& report, std::string message, TApplicationIssueType type) {
  TApplicationIssue issue;
  issue.Message = std::move(message);
  issue.Type = type;
  report(issue);
}

// The file's text without its comment lines, parsed; any failure names the file.
void ParseSettingsFile(rapidjson::Document& document, const std::string& path, const std::string& fileName) {
  try {
    ParseJson(document, StripJsonComments(FileToString(path)), JsonExpectObject, false);
  } catch (const std::exception& error) {
    throw lu::exception(fileName + ": " + error.what());
  }
}

// Reports each deprecated key of the object under the label; the object stays as it is.
void ReportDeprecations(rapidjson::Value& object, TJSONAllocator& allocator, const TDeprecationTable& table,
                        const std::string& label, const TIssueReport& report) {
  ApplyDeprecations(object, allocator, table,
                    [&](rapidjson::Value&, TJSONAllocator&, const std::string& oldKey, const rapidjson::Value&,
                        const std::string& newKey, const rapidjson::Value*, const TDeprecationActions& actions) {
                      if ((actions.Flags & 1) != 0) return;
                      const bool supported = actions.Message.has_value() || !newKey.empty();
                      std::string message =
                          actions.Message   ? *actions.Message
                          : !newKey.empty() ? label + " '" + oldKey + "' is deprecated, use '" + newKey + "' instead."
                                            : label + " '" + oldKey + "' is no longer supported, please remove it.";
                      ReportIssue(report, std::move(message), supported ? pmDeprecated : pmGenericWarning);
                    });
}

}  // namespace

void TCore::ScanSettingFilesForApplicationIssues(const std::function<void(const TApplicationIssue&)>& report) const {
  const std::string serverSettings = DatabasesPath() + "ServerSettings.json";
  if (IsPlainFile(serverSettings)) {
    rapidjson::Document document;
    ParseSettingsFile(document, serverSettings, "ServerSettings.json");
    // Every key present counts as changed against the empty settings.
    for (const std::string& problem :
         ValidateServerSettingsChange(*this, "{}", StripJsonComments(FileToString(serverSettings))))
      ReportIssue(report, "ServerSettings.json: " + problem, pmGenericError);
    ReportDeprecations(document, document.GetAllocator(), ServerSettingsDeprecations(), "ServerSettings.json field",
                       report);
  }
  // The checks below look at the file system only: a resources folder inside a release has no such file.
  const std::string resources = ResourcesPath();
  if (IsPlainFile(resources + "ProductSettings.json"))
    ReportIssue(report,
                "Setting application settings in workspace file 'resources/ProductSettings.json' is no longer "
                "supported. Rename it to 'resources/ApplicationSettings.json' instead.",
                pmGenericError);
  const std::string applicationSettings = resources + "ApplicationSettings.json";
  if (IsPlainFile(applicationSettings)) {
    rapidjson::Document document;
    ParseSettingsFile(document, applicationSettings, "ApplicationSettings.json");
    ReportDeprecations(document, document.GetAllocator(), ApplicationSettingsDeprecations(),
                       "ApplicationSettings.json field", report);
    const auto texts = document.FindMember("texts");
    if (texts != document.MemberEnd() && texts->value.IsObject())
      ReportDeprecations(texts->value, document.GetAllocator(), ApplicationTextsDeprecations(),
                         "ApplicationSettings.json texts subfield", report);
  }
}

}  // namespace DudizezAzevoz
