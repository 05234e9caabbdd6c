#pragma once

// The data-source interface as far as loading a data set needs it: which of the two ways a
// source delivers its data, and the two interfaces behind them. The concrete sources, their
// settings and the raw loader's own operations come with the data-source units.

#include "UFileStreams.h"
#include "UStreams.h"
#include "lu/enums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TVisualizationDataSet;

LU_ENUM(TDatasourceInterfaceType, dsiNativeStream, dsiRawLoader)

// A raw data source; it knows where its data lies and how to read it.
class TDatasource {
 public:
  virtual ~TDatasource() = default;
  // The file name the source reads, as configured; empty for sources without a file.
  virtual std::string SourceName() const { return {}; }
  virtual TDatasourceInterfaceType OutputMethod() const { return dsiRawLoader; }
};

// The receiver of a raw source's rows, aimed at one data set; the source fills the data set's
// columns between BeginUniqueValues and EndUniqueValues and sets its record count.
struct TRawDataLoader {
  TVisualizationDataSet* DS = nullptr;
  std::vector<uint32_t> counts;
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

// A native data file on disk; its file carries its own run information.
class TDatasourceNativeFile : public TDatasource, public IDataNativeStream {
 public:
  void SetFilename(std::string filename) { FFilename = std::move(filename); }
  std::string SourceName() const override { return FFilename; }
  TDatasourceInterfaceType OutputMethod() const override { return dsiNativeStream; }
  // The file name as given; relative names are taken from the current folder.
  std::unique_ptr<TStream> OpenStream(const std::string&) const override {
    return std::make_unique<TFileStream>(FFilename, fmOpenRead);
  }

 private:
  std::string FFilename;
};

// The SAP source; loading only tells it apart from the others, its reading comes with its unit.
class TDatasourceSap : public TDatasource, public IDataRawLoader {};

}  // namespace DudizezAzevoz
