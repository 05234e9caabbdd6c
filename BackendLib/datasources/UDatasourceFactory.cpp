#include "datasources/UDatasourceFactory.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UTextHelpers.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "datasources/UDatasourceExcel.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceOdbc.h"
#include "datasources/UDatasourceSap.h"
#include "datasources/UDatasourceScript.h"
#include "datasources/UDatasourceText.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UCommandLineParams.h"
#include "service/UHttpQuery.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr std::string_view Masked = "**********";

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

bool IsPasswordName(std::string_view name) {
  const std::string lower = LowerAscii(Trim(name));
  return lower == "pass" || lower == "password" || lower == "pwd";
}

// The items of a connection string, trimmed, and those that the trimming leaves empty left out, as
// the issue scan reads a table's script from them. A table's own connection string refuses an item
// of blanks alone before it is split here (ParseConnectionString).
std::vector<std::string> Items(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    std::string item = Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!item.empty()) items.push_back(std::move(item));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

std::unique_ptr<TDatasource> CreateTextSource(lu::NamedCommandlineParams& params, const std::string& filename,
                                              std::unique_ptr<THttpAuthenticationInterface> authentication) {
  auto source = std::make_unique<TDatasourceText>();
  source->SetFilename(filename);
  source->SetAuthentication(std::move(authentication));
  bool header = true;
  if (!TryStrToBool(params.GetParam("hasheader"), header)) header = true;
  source->FirstRowContainsHeader = header;
  source->Delimiter = ParseSeparatorChar(params.GetParam("delim"));
  source->QuoteChar = ParseSeparatorChar(params.GetParam("quote"));
  source->EscapeChar = ParseSeparatorChar(params.GetParam("escape"));
  // Missing or empty, the encoding is UTF-8: that is how connection strings define the key, and the
  // text source's own account, which would refuse an empty value, follows that definition.
  const std::string encoding = UpperAscii(params.GetParam("encoding"));
  if (encoding.empty() || encoding == "UTF8") {
    source->Encoding = ftUTF8;
  } else if (encoding == "ANSI" || encoding == "LATIN1") {
    source->Encoding = ftANSI;
  } else {
    throw lu::exception("Invalid encoding: " + encoding);
  }
  return source;
}

// A decimal integer, "-" allowed in front and "," between groups of three digits, within 32 bits;
// anything else (also nothing) is -1, no override.
int32_t ParseOverride(const std::string& text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value, ",") || value < INT32_MIN || value > INT32_MAX) return -1;
  return static_cast<int32_t>(value);
}

std::unique_ptr<TDatasource> CreateExcelSource(lu::NamedCommandlineParams& params, const std::string& filename,
                                               std::unique_ptr<THttpAuthenticationInterface> authentication) {
  auto source = std::make_unique<TDatasourceExcel>();
  source->SetFilename(filename);
  source->SetAuthentication(std::move(authentication));
  source->ExcelSheet = params.GetParam("sheet");
  source->OverrideFirstColumn = ParseOverride(params.GetParam("firstcolumn"));
  source->OverrideFirstRow = ParseOverride(params.GetParam("firstrow"));
  return source;
}

std::unique_ptr<TDatasource> CreateFileSource(lu::NamedCommandlineParams& params) {
  std::string filename = params.GetParam("filename");
  std::replace(filename.begin(), filename.end(), '\\', '/');
  std::string type = LowerAscii(ExtractFileExt(filename));
  if (!type.empty() && type.front() == '.') type.erase(0, 1);
  std::string ext = params.GetParam("ext");
  if (!ext.empty()) type = ext.front() == '.' ? ext.substr(1) : ext;
  std::unique_ptr<THttpAuthenticationInterface> authentication = CreateDatasourceAuthentication(params);
  if (type == "lun") {
    auto source = std::make_unique<TDatasourceNativeFile>();
    source->SetFilename(filename);
    source->SetAuthentication(std::move(authentication));
    return source;
  }
  if (type == "txt" || type == "csv" || type == "tsv") return CreateTextSource(params, filename, std::move(authentication));
  if (type == "xls" || type == "xlsx") return CreateExcelSource(params, filename, std::move(authentication));
  throw lu::exception("Unknown extension: '" + type + "'. Use 'ext' parameter to hint the file type.");
}

std::unique_ptr<TDatasource> CreateInternalTestSource(lu::NamedCommandlineParams& params) {
  // The source takes every remaining parameter over; those it does not read are reported here.
  lu::NamedCommandlineParams taken(std::move(params));
  const std::string pass = taken.GetParam("pass");
  const std::string expected = DatasourceSettings().InternalTestPassword;
  // An installation without a configured password has no built-in one and refuses every connection:
  // compared as it is, an empty "pass=" in a connection string would pass without knowing any password.
  if (expected.empty() || pass != expected) throw lu::exception("Passwords not equal");
  return std::make_unique<TDatasourceInternalTest>();
}

}  // namespace

lu::NamedCommandlineParams SplitConnectionString(std::string_view connectionString) {
  lu::NamedCommandlineParams params;
  bool afterPassword = false;
  for (const std::string& item : Items(connectionString)) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) {
      // After a password the item is most likely the rest of a password that held a ";": never shown.
      const std::string shown = afterPassword ? std::string(Masked) : item;
      throw lu::CommandParameterError("Argument '" + shown + "' is not a valid parameter, perhaps you forgot the '=' ?");
    }
    const std::string_view name = std::string_view(item).substr(0, equals);
    afterPassword = IsPasswordName(name);
    params.SetParam(Trim(name), item.substr(equals + 1));
  }
  return params;
}

std::string MaskConnectionStringPasswords(std::string_view connectionString) {
  std::string result;
  bool afterPassword = false;
  size_t start = 0;
  for (;;) {
    const size_t end = connectionString.find(';', start);
    const std::string_view item =
        connectionString.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t equals = item.find('=');
    if (equals != std::string_view::npos) {
      afterPassword = IsPasswordName(item.substr(0, equals));
      result += afterPassword ? std::string(item.substr(0, equals + 1)) + std::string(Masked) : std::string(item);
    } else {
      // A piece without "=" after a password is the rest of a password that held a ";".
      result += afterPassword && !Trim(item).empty() ? std::string(Masked) : std::string(item);
    }
    if (end == std::string_view::npos) break;
    result += ';';
    start = end + 1;
  }
  return result;
}

int32_t ParseSeparatorChar(const std::string& text) {
  if (text.empty()) return -1;
  if (text == "none") return 0;
  if (text == "\\t") return 9;
  int64_t code = 0;
  if (TryStrToInt64(text, code) && code >= INT32_MIN && code <= INT32_MAX) {
    // A number within 32 bits.
  } else if (text.size() == 1) {
    code = static_cast<unsigned char>(text[0]);
  } else {
    Log("Warning: Ignoring multi-character/utf8 delim/quote: " + text + ".");
    return 0;
  }
  if (code < 1 || code > 127) {
    Log("Warning: Ignoring non-ascii delim/quote: " + text + ".");
    return 0;
  }
  return static_cast<int32_t>(code);
}

TDatasourceContext DatasourceContextOf(const TCore& core) {
  return {[](const std::string& path) { return OpenPathStream(path); }, core.ServerSettings.GenericScriptHandlers, {}};
}

std::unique_ptr<TDatasource> CreateDatasource(lu::NamedCommandlineParams& params, const TDatasourceContext& context) {
  const std::string driver = params.GetParam("driver");
  if (driver == "{lufile}") return CreateFileSource(params);
  if (driver == "{lu-internal-test}") return CreateInternalTestSource(params);
  if (driver == "{luscript}") return std::make_unique<TDatasourceScript>(params, context);
  if (driver == "{SAP}") {
    // The source takes every remaining parameter over; those it does not read are reported here.
    lu::NamedCommandlineParams taken(std::move(params));
    return std::make_unique<TDatasourceSap>(taken);
  }
  // Every other driver is an ODBC driver; it belongs to the connection text.
  if (!driver.empty()) params.SetParam("driver", driver);
  return TDatasourceOdbc::FromParams(params, context.BaseDir);
}

TReaderParameters::TReaderParameters()
    : TextSource(std::make_unique<TDatasourceText>()),
      NativeSource(std::make_unique<TDatasourceNativeFile>()),
      ExcelSource(std::make_unique<TDatasourceExcel>()),
      OdbcSource(std::make_unique<TDatasourceOdbc>()) {}

TReaderParameters::~TReaderParameters() = default;

TDatasource& TReaderParameters::ForType() {
  if (ChosenType == dsExcel) return *ExcelSource;
  if (ChosenType == dsODBC) return *OdbcSource;
  if (ChosenType == dsText) return *TextSource;
  if (ChosenType == dsNative) return *NativeSource;
  throw lu::exception("Unsupported datasource type: " + std::to_string(ChosenType.ToInt()));
}

void TReaderParameters::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node,
                                  bool suppressChosenType) {
  if (!suppressChosenType) ToFrom.tofromEnum(node, ChosenType, "LumoraProjectChosenParameters", TDatasourceType(dsText));
  ExcelSource->tofromXML(ToFrom, node->GetOrAddChild("LumoraExcelReaderParameters"));
  OdbcSource->tofromXML(ToFrom, node->GetOrAddChild("LumoraODBCReaderParameters"));
  TextSource->tofromXML(ToFrom, node->GetOrAddChild("LumoraTextReaderParameters"));
  NativeSource->tofromXML(ToFrom, node->GetOrAddChild("LumoraNativeReaderParameters"));
}

}  // namespace DudizezAzevoz
