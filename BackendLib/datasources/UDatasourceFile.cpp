#include "datasources/UDatasourceFile.h"

#include "UAssert.h"
#include "UFileStreams.h"
#include "core/UCore.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UCommandLineParams.h"
#include "service/UHttpQuery.h"
#include "storage/UDirectory.h"
#include "storage/document/UStreamLoadSave.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QUrl>

#include <algorithm>

namespace DudizezAzevoz {

namespace {

// Application files of this major version and later store forward slashes already.
constexpr int32_t MajorForwardSlashFileNames = 67;

// Loopback, link-local, or the unspecified address (0.0.0.0, ::), which a connection on Linux
// takes to the server's own local services just as loopback does.
bool IsLocalAddress(const QHostAddress& address) {
  if (address.isLoopback() || address.isLinkLocal()) return true;
  // An IPv6 form of an IPv4 address is judged by the IPv4 address.
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) {
    const QHostAddress plain(v4);
    return v4 == 0 || plain.isLoopback() || plain.isLinkLocal();
  }
  const Q_IPV6ADDR v6 = address.toIPv6Address();
  return std::all_of(std::begin(v6.c), std::end(v6.c), [](quint8 byte) { return byte == 0; });
}

// Refuses, before anything is sent, a URL whose host is the server itself (loopback or the
// unspecified address) or a link-local address such as the cloud metadata service at
// 169.254.169.254: any designer names the URL, and the server would fetch its own local services
// for them (request forgery). Every address the name resolves to is checked.
void CheckUrlAllowed(const std::string& url, const TDatasourceSettings& settings) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  const std::string host = LowerAscii(parsed.host().toStdString());
  if (!parsed.isValid() || host.empty()) throw lu::exception("Invalid URL of a data source.");
  if (settings.AllowLocalAddresses) return;
  const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
  if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
    throw lu::exception("The host " + host + " cannot be resolved.");
  }
  for (const QHostAddress& address : info.addresses()) {
    if (IsLocalAddress(address)) {
      throw lu::exception("The host " + host + " resolves to a loopback, link-local or unspecified address, which is not allowed.");
    }
  }
}

}  // namespace

TDatasourceFile::TDatasourceFile() = default;

TDatasourceFile::~TDatasourceFile() = default;

void TDatasourceFile::SetFilename(const std::string& filename) {
  if (&filename != &FFilename) FFilename = filename;
}

void TDatasourceFile::SetAuthentication(std::unique_ptr<THttpAuthenticationInterface> authentication) {
  AuthenticationObject = std::move(authentication);
}

std::string TDatasourceFile::ResolveFilename(const std::string& baseDir) const {
  if (IsUrl(FFilename)) return Download(FFilename);
  return ResolvePath(baseDir);
}

std::string TDatasourceFile::Download(const std::string& url) const {
  LU_ASSERT(IsUrl(url));
  const TDatasourceSettings settings = DatasourceSettings();
  CheckUrlAllowed(url, settings);
  FDownloadDir = std::make_unique<TTempDir>("downloads");
  const std::string path = FDownloadDir->CreatePath() + "file.data";
  // A source read from an application document has no authentication object; it fetches without
  // instead of asserting one, so that document input does not reach an assertion and stored URL
  // sources load.
  const THttpNoAuthentication none;
  // Bounded in size and in time: a server that never ends its reply would hold the load forever.
  HttpDownloadToFile(url, AuthenticationObject ? *AuthenticationObject : static_cast<const THttpAuthenticationInterface&>(none),
                     path, settings.MaxDownloadBytes, settings.DownloadTimeoutMs);
  return path;
}

void NormalizeLoadedPath(const TLoadSave& ToFrom, std::string& filename) {
  if (!ToFrom.isLoading()) return;
  const bool json = ToFrom.Mode() == lseLoadJson || ToFrom.Mode() == lseLoadFrontEndJson;
  if (json || ToFrom.excludesMajor(MajorForwardSlashFileNames)) std::replace(filename.begin(), filename.end(), '\\', '/');
}

std::unique_ptr<THttpAuthenticationInterface> CreateDatasourceAuthentication(lu::NamedCommandlineParams& params) {
  // Present counts, also with an empty value: a user may have an empty password.
  const std::vector<std::string> names = params.Names();
  const auto given = [&names](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  if (given("user") && given("pass")) {
    std::string user = params.GetParam("user");
    std::string pass = params.GetParam("pass");
    return std::make_unique<THttpBasicAuthentication>(std::move(user), std::move(pass));
  }
  return std::make_unique<THttpNoAuthentication>();
}

void TDatasourceNativeFile::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  ToFrom.tofromString(node, FFilename, "SourceFilename", "");
  NormalizeLoadedPath(ToFrom, FFilename);
}

std::unique_ptr<TStream> TDatasourceNativeFile::OpenStream(const std::string& baseDir) const {
  const std::string path = ResolveFilename(baseDir);
  if (path.empty()) throw lu::exception("LUN filename not set.");
  // A release's files are read from the repository, others from the disk.
  return OpenPathStream(path);
}

}  // namespace DudizezAzevoz
