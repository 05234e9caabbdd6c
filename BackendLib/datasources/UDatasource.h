#pragma once

// The one interface over every kind of data source: which of the two ways a source delivers its
// data, the two interfaces behind them, and where the file sources may read from.

#include "datasources/URawDataLoader.h"
#include "lu/enums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TStream;

LU_ENUM(TDatasourceInterfaceType, dsiNativeStream, dsiRawLoader)

// A data source: knows where its data lies and how to read it, nothing about tables.
class TDatasource {
 public:
  virtual ~TDatasource() = default;
  // The file name the source reads, as configured; empty for sources without a file.
  virtual std::string SourceName() const { return {}; }
  virtual TDatasourceInterfaceType OutputMethod() const { return dsiRawLoader; }
  // Sources without a file ignore it.
  virtual void SetFilename(const std::string& filename) { static_cast<void>(filename); }
  // Reads or writes the source's settings; a source without settings stores nothing.
  virtual void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
    static_cast<void>(ToFrom);
    static_cast<void>(node);
  }
  // Releases what a source holds outside the program after a load; false when it holds nothing.
  virtual bool ReleaseResources() { return false; }

  // The local path of the source's file below baseDir, or empty (with a logged warning) when the
  // name or baseDir is not acceptable, or when the name is a URL: names must be relative, stay
  // below baseDir, and, once links are followed, lie inside baseDir or an allowed root.
  std::string ResolvePath(const std::string& baseDir) const;
};

// A source that pushes its rows into a raw loader.
class IDataRawLoader {
 public:
  virtual ~IDataRawLoader() = default;
  virtual void Open(const std::string& baseDir, TRawDataLoader loader) const = 0;
};

// A source that hands over a native data file as a stream, positioned at its start.
class IDataNativeStream {
 public:
  virtual ~IDataNativeStream() = default;
  virtual std::unique_ptr<TStream> OpenStream(const std::string& baseDir) const = 0;
};

// Where file sources may read from and what they may fetch, the same for the whole process. They
// change only through SetDatasourceSettings, which no server setting feeds, so an installation runs
// with these defaults: only the table's data folder, URLs of hosts that are not the server itself,
// and no internal test password.
struct TDatasourceSettings {
  // Folders besides the data folder that links inside the data folder may lead into. Empty by
  // default.
  std::vector<std::string> AllowedRoots;
  // Whether a host may resolve to a loopback, link-local or unspecified address.
  bool AllowLocalAddresses = false;
  // A download larger than this is stopped and fails.
  int64_t MaxDownloadBytes = int64_t{1} << 30;
  // A download that receives nothing for this long is aborted and fails.
  int64_t DownloadTimeoutMs = 10 * 60 * 1000;
  // What the internal test source accepts; empty accepts nothing.
  std::string InternalTestPassword;
};

// True for a name beginning "http://" or "https://" (letter case counts).
bool IsUrl(const std::string& name);

// The text with its ASCII letters lower-cased, for extensions, host and parameter names.
std::string LowerAscii(std::string_view text);

// A copy of the current settings, taken under their lock.
TDatasourceSettings DatasourceSettings();
void SetDatasourceSettings(const TDatasourceSettings& settings);

// The source of the built-in tests of credential handling: reads nothing, so a load through it
// gives a table without columns and records.
class TDatasourceInternalTest : public TDatasource, public IDataRawLoader {
 public:
  void Open(const std::string&, TRawDataLoader) const override {}
};

}  // namespace DudizezAzevoz
