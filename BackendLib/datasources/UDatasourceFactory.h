#pragma once

// Connection strings of data sources: splitting them into named parameters, making the source
// they describe, and the reader parameters that older table sources store.

#include "datasources/UDatasource.h"
#include "lu/enums.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace lu {
class NamedCommandlineParams;
}

namespace DudizezAzevoz {

class TCore;
class TDatasourceExcel;
class TDatasourceNativeFile;
class TDatasourceOdbc;
class TDatasourceText;

LU_ENUM(TDatasourceType, dstNone, dsAccess, dsBDE, dsExcel, dsODBC, dsText, dsXML, dsClipboard, dsNative, dsURL,
        dsTree, dsMSOLAP, dsSAP)

// The parameters of a connection string: items separated by ";", each name=value, names
// trimmed and lower-cased unless written with a leading "@". An item without "=" fails with
// "Argument '<item>' is not a valid parameter, perhaps you forgot the '=' ?", except that an item
// following a password is shown as "**********": it is most likely a piece of a password that
// held a ";".
lu::NamedCommandlineParams SplitConnectionString(std::string_view connectionString);

// The connection string with the value of every password parameter replaced by "**********",
// for errors and log lines.
std::string MaskConnectionStringPasswords(std::string_view connectionString);

// A character setting of a text source as a character code: -1 for the empty text (not given),
// 0 for "none", 9 for "\t", a decimal number as that code, a single character as its code. Longer
// texts and codes outside 1 to 127 log a warning and give 0.
int32_t ParseSeparatorChar(const std::string& text);

// What the core lends the sources it has made: reading a path that may lie in the application's
// version store ("lu-git://"), and the server's handlers of script kinds, which scripts may ask
// for. Without a reader such a path cannot be read.
struct TDatasourceContext {
  std::function<std::unique_ptr<TStream>(const std::string& path)> OpenPathStream;
  std::map<std::string, std::string> GenericScriptHandlers;
  // The folder of the load, below which an ODBC source's "queryfile" is read; empty reads only below
  // the configured roots.
  std::string BaseDir;
};

// The context of the core: its OpenPathStream and its server settings' script handlers; the core
// must outlive the sources.
TDatasourceContext DatasourceContextOf(const TCore& core);

// The source that the parameters describe; every parameter it reads is taken out of them, the
// rest stays for the caller to report. Makes the file sources of "{lufile}" (text, workbook and
// native data files) and the internal test source of "{lu-internal-test}". Script sources keep
// the context.
std::unique_ptr<TDatasource> CreateDatasource(lu::NamedCommandlineParams& params,
                                              const TDatasourceContext& context = TDatasourceContext());

// The reader parameters of an older table source: the chosen kind and one embedded source per
// kind that this build reads.
class TReaderParameters {
 public:
  TReaderParameters();
  ~TReaderParameters();

  // The embedded source of the chosen type; "Unsupported datasource type: <n>" for the others.
  TDatasource& ForType();
  // suppressChosenType: a visit that must leave the chosen type out.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, bool suppressChosenType = false);

  TDatasourceType ChosenType = dsText;
  std::unique_ptr<TDatasourceText> TextSource;
  std::unique_ptr<TDatasourceNativeFile> NativeSource;
  std::unique_ptr<TDatasourceExcel> ExcelSource;
  std::unique_ptr<TDatasourceOdbc> OdbcSource;
};

}  // namespace DudizezAzevoz
