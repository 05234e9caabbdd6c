// The resource files of an application set as the web client gets them: read from the resources
// folder or the built-in one, comment lines stripped, the client settings built from
// "ApplicationSettings.json" and the server's facts, and "ludata"/"luurl" references rewritten.

#include "core/UCoreResources.h"

#include "SysUtils.h"
#include "UBase64.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "core/USettingsDeprecations.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "service/UCredentialStore.h"
#include "service/UVersionInfo.h"

#include <QFile>
#include <QString>
#include <boost/regex.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it cannot be called from inside
// one. The back end is a static library: its resources are registered only when asked for.
static void InitBuiltInResources() { Q_INIT_RESOURCE(BuiltInResources); }

namespace DudizezAzevoz {

namespace {

constexpr std::string_view BuiltInFolder = ":/www-lucustom/";
constexpr std::string_view SettingsFile = "ApplicationSettings.json";

// Changes the letters A to Z only, independent of the locale, so the bytes of UTF-8 characters in
// a file name stay intact.
std::string AsciiLowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// Request and reference paths reach the file system: only a plain relative path below the folder.
void CheckResourcePath(const std::string& path) {
  if (!IsValidServerDataPath(path)) throw lu::exception("Invalid path.");
}

// False for the empty folder, which stands for the built-in resources, and for a path in the
// release repository; neither can be resolved by the file system calls that depend on this test.
bool IsFileSystemFolder(const std::string& folder) { return !folder.empty() && !folder.starts_with(GitPathPrefix); }

// A path that passes the check may still run through a link of a checked-out work directory to a
// file elsewhere on the server; such a file is refused like a path that names it directly.
void RefuseFileOutsideFolder(const std::string& folder, const std::string& file) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(file, error);
  if (error) return;  // missing: nothing is read from there
  const std::filesystem::path base = std::filesystem::canonical(folder, error);
  if (error) throw lu::exception("Invalid path.");
  // Compares whole path components, not text: with base "/a/res", the file "/a/res/x.png" passes,
  // while "/a/res2/x.png" differs at the second name and is refused. The folder itself is refused
  // too, as nothing remains after the base.
  const auto [baseEnd, realAt] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  if (baseEnd != base.end() || realAt == real.end()) throw lu::exception("Invalid path.");
}

std::string ReadBuiltInResource(const std::string& path) {
  static std::once_flag registered;
  // Registers the resources on the first read, once per process, even when several threads ask at
  // the same moment.
  std::call_once(registered, InitBuiltInResources);
  const std::string resource = std::string(BuiltInFolder) + path;
  if (!QFile::exists(QString::fromStdString(resource))) return {};
  TResourceStream stream(resource);
  return StreamToString(stream);
}

// The bytes of folder + path, else of the built-in resource, else empty.
std::string ReadResourceBytes(const std::string& folder, const std::string& path) {
  if (!folder.empty()) {
    const std::string file = IncludeTrailingPathDelimiter(folder) + path;
    if (IsFileSystemFolder(folder)) RefuseFileOutsideFolder(folder, file);
    // A repository path is not tested with FileExists but simply opened. A null stream falls
    // through to the built-in file, whereas an existing empty file is returned as empty and hides
    // the built-in one.
    if (!IsFileSystemFolder(folder) || FileExists(file)) {
      if (const std::unique_ptr<TStream> stream = OpenPathStream(file, false)) return StreamToString(*stream);
    }
  }
  return ReadBuiltInResource(path);
}

// Names one file however its reference is written, so that a chain of embeddings recognises it.
std::string EmbeddingKey(const std::string& folder, const std::string& path) {
  std::string_view rest = path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  const std::string file = IncludeTrailingPathDelimiter(folder) + std::string(rest);
  if (IsFileSystemFolder(folder)) {
    std::error_code error;
    // The weak form also accepts a file that does not exist, so a missing resource still gets a
    // key. Links and "." parts are resolved, which gives two spellings of one file the same key.
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, error);
    if (!error) return real.string();
  }
  return folder.empty() ? std::string(BuiltInFolder) + std::string(rest) : file;
}

bool HasProvider(const TServerSettings& settings, const char* name) {
  TCredentialStoreDummy unresolved;
  // Only the presence of a provider is wanted, so a dummy credential store is enough: anything
  // other than "{}" counts as configured.
  return settings.GetExternalAuthenticationProvider(name, unresolved) != "{}";
}

void SetMember(rapidjson::Document& document, const char* name, rapidjson::Value value) {
  auto& allocator = document.GetAllocator();
  // AddMember does not look for an existing name and would leave the object with two members of
  // that name, so a present one is overwritten in place.
  if (const auto present = document.FindMember(name); present != document.MemberEnd()) {
    present->value = std::move(value);
    return;
  }
  document.AddMember(rapidjson::Value(name, allocator), std::move(value), allocator);
}

void ParseOrEmpty(rapidjson::Document& document, const std::string& text) {
  try {
    ParseJson(document, text, JsonExpectObject, false);
  } catch (const JsonError&) {
    // A missing, empty or broken settings file gives the settings of an empty object.
    ParseJson(document, "{}", JsonExpectObject, false);
  }
}

const boost::regex& ReferencePattern() {
  // Group 1 is the opening quote, group 2 the kind and group 3 the folder name. A reference
  // without a quote directly before it is not matched and stays as written.
  static const boost::regex pattern(R"((["'])(ludata|luurl):(lucustom|resources)/)", boost::regex::ECMAScript);
  return pattern;
}

}  // namespace

std::string ContentTypeOfExtension(std::string_view extension) {
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".html" || extension == ".htm") return "text/html";
  if (extension == ".css") return "text/css";
  if (extension == ".json") return "application/json";
  return "application/octet-stream";
}

std::string ResourceReferenceToDataUri::operator()(const std::string& value) const {
  if (!value.starts_with("ludata:resources/")) return value;
  // The pattern needs a quoted reference, so quotes are put around the value and cut off again
  // afterwards. A missing file leaves just the two quotes, hence an empty result.
  const std::string rewritten = Core->RewriteResourceUrls("'" + value + "'", Core->ResourcesPath());
  return rewritten.substr(1, rewritten.size() - 2);
}

std::string TCore::GetProductSettingsJson(const std::string& folder, const std::string& path) const {
  TEmbeddingChain chain;
  return PrepareResource(folder, path, chain);
}

// Works in mutual recursion with RewriteResourceUrls: preparing a page, style sheet or the
// settings embeds the files it refers to, and each of those is prepared here in turn. The chain
// holds the keys of the files now being rewritten, outermost first.
std::string TCore::PrepareResource(const std::string& folder, const std::string& path, TEmbeddingChain& chain) const {
  CheckResourcePath(path);
  std::string text = ReadResourceBytes(folder, path);
  const std::string extension = AsciiLowerCase(ExtractFileExt(path));
  if (extension == ".json") text = StripJsonComments(text);
  // Exact name, directly in the folder: a settings file in a subfolder or in other letter case is
  // served as ordinary JSON.
  const bool settings = path == SettingsFile;
  if (settings) text = ClientSettingsJson(text);
  if (settings || extension == ".html" || extension == ".css") {
    chain.push_back(EmbeddingKey(folder, path));
    // Removes the key even when the rewrite throws. It leaves the chain once its file is done, so
    // "a.css" may embed "b.css" twice; only nesting within itself counts as a loop.
    const lu::on_leave leave([&chain] { chain.pop_back(); });
    text = RewriteResourceUrls(text, folder, chain);
  }
  return text;
}

// The order of the steps matters: the server block goes in first, then the configured override is
// merged, then old keys are renamed in the merged result, and the theme is compiled last from the
// final colours. References in the result are still unresolved; PrepareResource rewrites them
// next.
std::string TCore::ClientSettingsJson(const std::string& settingsText) const {
  rapidjson::Document settings;
  ParseOrEmpty(settings, settingsText);
  auto& allocator = settings.GetAllocator();

  TCredentialStoreDummy unresolved;
  const TStringMap mail = ServerSettings.GetMailSettings(unresolved);
  const auto smtp = mail.find("SMTP");
  bool hasSmtp = smtp != mail.end() && !smtp->second.empty();
  // A boolean in the settings file wins over what the mail settings say; a value of any other type
  // is ignored.
  if (const rapidjson::Value* own = JSONFindMember(settings, "HasSMTP"); own && own->IsBool()) hasSmtp = own->GetBool();

  if (!JSONFindMember(settings, "favicon") && ConfigurationMode() == cmLegacy)
    settings.AddMember("favicon", "ludata:resources/favicon.png", allocator);

  TJSONObject server;
  server.Add("HasSMTP", hasSmtp)
      .Add("SessionTimeout", ServerSettings.SessionTimeout)
      .Add("InstallId", MailReportId())
      .Add("FeatureMode", ServerSettings.FeatureMode.empty() ? std::string("stable") : ServerSettings.FeatureMode)
      .Add("DeveloperMode", enums::EnumName(ServerSettings.DeveloperMode))
      .Add("DisallowLargeDataExports", ServerSettings.DisallowLargeDataExports)
      .Add("HasLDAP", HasProvider(ServerSettings, "ldap"))
      .Add("HasAzureAD", HasProvider(ServerSettings, "azureAd"))
      .Add("HasIntegratedWindowsAuthentication", HasProvider(ServerSettings, "integratedWindowsAuthentication"))
      .Add("HasSaml", HasProvider(ServerSettings, "saml"))
      .Add("EndUserConsentMessageHtml", ServerSettings.EndUserConsentMessageHtml)
      .Add("SuperAdminTotpEnabled", ServerSettings.SuperAdminTotpEnabled)
      .Add("AutoLogin", enums::EnumName(ServerSettings.AutoLogin))
      .Add("IsPreviewRelease", IsPreviewRelease())
      .Add("IsTestBuild", IsTestBuild())
      .Add("UseEdgeActivitySliders", ServerSettings.UseEdgeActivitySliders)
      .Add("UseNonProductionBanner", ServerSettings.UseNonProductionBanner)
      .Add("ShowExportApplicationStructure", ServerSettings.ShowExportApplicationStructure);
  rapidjson::Document block;
  ParseJson(block, server.GetJSON(), JsonExpectObject, true);
  // A deep copy into the allocator of the settings, because the parsed block owns its memory and
  // ends with this function. A member of this name from the settings file is replaced.
  SetMember(settings, "_ServerSettings", rapidjson::Value(block, allocator));

  rapidjson::Document override;
  // No fallback here: a broken override raises the parse error, where a broken settings file is
  // treated as an empty object.
  ParseJson(override, ServerSettings.OverrideApplicationSettings, JsonExpectObject, false);
  MergeJSONObjects(settings, override, allocator);

  // The client knows only the new names: an old key moves there unless the new one is written too.
  ApplyDeprecations(settings, allocator, ApplicationSettingsDeprecations(), RenameDeprecatedKey);
  if (const auto texts = settings.FindMember("texts"); texts != settings.MemberEnd() && texts->value.IsObject())
    ApplyDeprecations(texts->value, allocator, ApplicationTextsDeprecations(), RenameDeprecatedKey);

  const std::string cssDir = CompileThemeCss(JSONObjectToStringMap(settings, "ColorTheme"));
  // The allocator makes rapidjson copy the text; without it the value would point into the local
  // string.
  if (!cssDir.empty()) SetMember(settings, "_CssDir", rapidjson::Value(cssDir.c_str(), allocator));
  return JSONToString(settings);
}

std::string TCore::RewriteResourceUrls(const std::string& text, const std::string& folder) const {
  TEmbeddingChain chain;
  return RewriteResourceUrls(text, folder, chain);
}

std::string TCore::RewriteResourceUrls(const std::string& text, const std::string& folder,
                                       TEmbeddingChain& chain) const {
  std::string output;
  auto position = text.cbegin();
  boost::smatch match;
  // Each round copies the text before the match, then writes the replacement. The search resumes
  // in the source text, so embedded content is not scanned a second time here.
  while (boost::regex_search(position, text.cend(), match, ReferencePattern())) {
    output.append(position, match[0].first);
    const char quote = *match[1].first;
    const size_t pathStart = static_cast<size_t>(match[0].second - text.cbegin());
    // The path runs to the next quote of the same kind as the opening one: in
    // "ludata:resources/a.png" the match ends after "resources/" and the path is a.png.
    const size_t pathEnd = text.find(quote, pathStart);
    // Without a closing quote the matched prefix is copied unchanged and the search goes on behind
    // it, which keeps the loop moving forward.
    if (pathEnd == std::string::npos) {
      output.append(match[0].first, match[0].second);
      position = match[0].second;
      continue;
    }
    const std::string path = text.substr(pathStart, pathEnd - pathStart);
    position = text.cbegin() + static_cast<std::ptrdiff_t>(pathEnd + 1);
    // The match includes the opening quote, so it has to be written again. When the file is
    // missing or embeds itself, nothing follows and an empty pair of quotes remains.
    output += quote;
    if (match[2] == "ludata") {
      // A failed path check throws here, before the file is looked for.
      CheckResourcePath(path);
      const std::string key = EmbeddingKey(folder, path);
      // A file that embeds itself, directly or through others, would be read again without end.
      if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
        Log("Error: resource embeds itself: " + path);
      } else if (const std::string content = PrepareResource(folder, path, chain); !content.empty()) {
        output += "data:" + ContentTypeOfExtension(ExtractFileExt(path)) + ";base64," + Base64Encode(content, 0);
      } else {
        Log("Error: path for the resource does not exist: " + path + ".");
      }
    } else {
      // Only the address is rewritten; the file is neither checked nor read. With client tag "t1",
      // 'luurl:lucustom/a.png' becomes 't1/resources/a.png', and without a tag 'resources/a.png'.
      if (!FClientTag.empty()) output += FClientTag + "/";
      output += "resources/" + path;
    }
    output += quote;
    if (match[3] == "lucustom")
      Log("Warning: 'lucustom/' url prefix is deprecated, use 'resources/' instead (" + path + ").");
  }
  output.append(position, text.cend());
  return output;
}

std::string TCore::GetResourceText(const std::string& path) const { return GetProductSettingsJson(ResourcesPath(), path); }

TWebResponse TCore::GetResourceResponse(const std::string& path) const {
  TWebResponse response(GetResourceText(path));
  // ContentTypeOfExtension compares the extension exactly, so it is lowered first: "LOGO.PNG" is
  // sent as image/png.
  response.Headers["Content-Type"] = ContentTypeOfExtension(AsciiLowerCase(ExtractFileExt(path)));
  return response;
}

std::string TCore::InlineResourceUrls(const std::string& text) const { return RewriteResourceUrls(text, ResourcesPath()); }

std::string TCore::BaseUrlOverride() const {
  TCredentialStoreDummy unresolved;
  const TStringMap mail = ServerSettings.GetMailSettings(unresolved);
  const auto setting = mail.find("BaseUrlOverride");
  std::string url = setting == mail.end() ? std::string() : setting->second;
  // The setting wins; otherwise the session's address is used up to its query, so "host/app?x=1"
  // gives "host/app/". An address without "?" is taken whole.
  if (url.empty()) url = UserSession.SessionUrl.substr(0, UserSession.SessionUrl.find('?'));
  // Returns before the slash is added, so that an unknown address stays empty instead of becoming
  // "/".
  if (url.empty()) return {};
  if (!url.ends_with('/')) url += '/';
  return url;
}

}  // namespace DudizezAzevoz
