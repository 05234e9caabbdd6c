#pragma once

// What the file sources share: the configured file name, how a URL is fetched, and the folder of
// the last download; and the source that hands over a native data file.

#include "datasources/UDatasource.h"

#include <memory>
#include <string>

namespace lu {
class NamedCommandlineParams;
}

namespace DudizezAzevoz {

class THttpAuthenticationInterface;
class TTempDir;

// The base of the text, Excel and native-file sources.
class TDatasourceFile : public TDatasource {
 public:
  TDatasourceFile();
  ~TDatasourceFile() override;

  std::string SourceName() const override { return FFilename; }
  void SetFilename(const std::string& filename) override;
  void SetAuthentication(std::unique_ptr<THttpAuthenticationInterface> authentication);

  // A URL name is downloaded and the copy's path returned; any other name gives ResolvePath.
  std::string ResolveFilename(const std::string& baseDir) const;
  // Fetches the URL into a new download folder as "file.data" and returns that path. Refused,
  // unless the settings allow it, when any address of the host is a loopback, link-local or
  // unspecified one; the body is written as it arrives, and a body beyond the size limit or a
  // download beyond the time limit stops it. Without an authentication object nothing is added
  // to the request.
  std::string Download(const std::string& url) const;

  std::unique_ptr<THttpAuthenticationInterface> AuthenticationObject;
  // Replaced by every download; the folder is removed in the background once released.
  mutable std::unique_ptr<TTempDir> FDownloadDir;

 protected:
  std::string FFilename;
};

// Older documents and JSON settings may name files with backslashes: after loading, those become
// forward slashes. Saving leaves the name alone.
void NormalizeLoadedPath(const TLoadSave& ToFrom, std::string& filename);

// Basic authentication when the parameters hold both "user" and "pass" (both are taken out);
// otherwise none, and the parameters stay as they are.
std::unique_ptr<THttpAuthenticationInterface> CreateDatasourceAuthentication(lu::NamedCommandlineParams& params);

// A table whose data already lies in a native data file: the load reads the stream it hands over.
class TDatasourceNativeFile : public TDatasourceFile, public IDataNativeStream {
 public:
  TDatasourceInterfaceType OutputMethod() const override { return dsiNativeStream; }
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Fails with "LUN filename not set." when the name is empty or not acceptable (the warning of
  // ResolvePath says why), and with the file error when the file cannot be opened.
  std::unique_ptr<TStream> OpenStream(const std::string& baseDir) const override;
};

}  // namespace DudizezAzevoz
