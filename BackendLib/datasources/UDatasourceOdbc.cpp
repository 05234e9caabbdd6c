#include "datasources/UDatasourceOdbc.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UTextHelpers.h"
#include "UThreadUtils.h"
#include "database/UServerDataPaths.h"
#include "datasources/UDatasourcePassword.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UCommandLineParams.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>

namespace DudizezAzevoz {

namespace {

// Rows travel in blocks, so that the channel costs little per row; it holds at most 10,000 rows,
// as a channel of single records of that capacity would.
constexpr uint32_t BlockRows = 256;
constexpr size_t BlockCapacity = 10000 / BlockRows;

// The texts of up to BlockRows rows, column after column (the text of row r in column c is
// Cells[c * BlockRows + r]). The first block of a load carries the column names and no rows.
struct TRecordBlock {
  std::vector<std::string> Names;
  uint32_t Rows = 0;
  std::vector<std::string> Cells;
};
using TRecordChannel = ThreadChannel<TRecordBlock, BlockCapacity>;

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

constexpr double MillisecondsPerDay = 86400000.0;
constexpr double UnixEpochDays = 25569.0;

// The password values written into a connection text.
std::vector<std::pair<std::string, std::string>> SplitSecrets(const std::string& connection) {
  std::vector<std::pair<std::string, std::string>> secrets;
  size_t start = 0;
  while (start <= connection.size()) {
    size_t end = connection.find(';', start);
    if (end == std::string::npos) end = connection.size();
    const std::string item = connection.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals != std::string::npos) {
      const std::string name = LowerAscii(Trim(item.substr(0, equals)));
      const std::string value = item.substr(equals + 1);
      if ((name == "pwd" || name == "pass" || name == "password") && !value.empty()) secrets.emplace_back(name, value);
    }
    start = end + 1;
  }
  return secrets;
}

// The text of a date or time value as Qt's ODBC driver delivers it.
std::string ValueText(const QVariant& value) {
  if (value.isNull()) return {};
  switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::QDate: {
      const QDateTime midnight(value.toDate(), QTime(0, 0), Qt::UTC);
      return DateToStr(static_cast<double>(midnight.toMSecsSinceEpoch()) / MillisecondsPerDay + UnixEpochDays,
                       StandardFormatSettings);
    }
    case QMetaType::QTime:
      return TimeToStr(value.toTime().msecsSinceStartOfDay() / MillisecondsPerDay, StandardFormatSettings);
    case QMetaType::QDateTime: {
      QDateTime time = value.toDateTime();
      time.setTimeSpec(Qt::UTC);
      return DateTimeToStr(static_cast<double>(time.toMSecsSinceEpoch()) / MillisecondsPerDay + UnixEpochDays,
                           StandardFormatSettings);
    }
    default:
      return Utf8(value.toString());
  }
}

// Driver texts with the source's password, where one is known, shown as "**********": those texts are
// logged and shown to users, and a secret must never be logged in the clear.
std::string Masked(std::string text, const TDatasourceOdbc& source) {
  std::vector<std::string> secrets;
  if (!source.DbPassword.empty()) secrets.push_back(source.DbPassword);
  for (const auto& [name, value] : SplitSecrets(source.Aliasname)) secrets.push_back(value);
  for (const std::string& secret : secrets) {
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 10)) {
      text.replace(at, secret.size(), "**********");
    }
  }
  return text;
}

// How a column's cells are read: after the type that Qt's ODBC driver gives the column, so that
// every cell has the text the driver's value would have.
enum class TFetch { Signed, Unsigned, Double, WideText, NarrowText, Bytes, Date, Time, DateTime };

TFetch FetchOf(const QSqlField& field, bool unicode, QSql::NumericalPrecisionPolicy policy) {
  switch (static_cast<QMetaType::Type>(field.type())) {
    case QMetaType::Int:
    case QMetaType::LongLong:
      return TFetch::Signed;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return TFetch::Unsigned;
    case QMetaType::Double:
      // At high precision the driver hands decimals over as their text.
      return policy == QSql::HighPrecision ? TFetch::NarrowText : TFetch::Double;
    case QMetaType::QString:
      return unicode ? TFetch::WideText : TFetch::NarrowText;
    case QMetaType::QByteArray:
      return TFetch::Bytes;
    case QMetaType::QDate:
      return TFetch::Date;
    case QMetaType::QTime:
      return TFetch::Time;
    case QMetaType::QDateTime:
      return TFetch::DateTime;
    default:
      return TFetch::NarrowText;
  }
}

static_assert(sizeof(SQLWCHAR) == 2, "ODBC wide characters are UTF-16 units");

void AppendUtf8(const SQLWCHAR* units, size_t count, std::string& out) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = units[i];
    if (code < 0x80) {
      out += static_cast<char>(code);
      continue;
    }
    if (code >= 0xD800 && code <= 0xDFFF) {
      // A lone half of a surrogate pair becomes U+FFFD, as Qt's conversion makes it.
      if (code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
        ++i;
      } else {
        code = 0xFFFD;
      }
    }
    if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads the rows of an executed statement straight from its ODBC handle. Qt's driver reads every
// text cell into a fresh buffer of the column's declared size (64 K characters for a SQLite
// text column), which cost most of a load; these buffers are small, kept for the whole load and
// read a longer value in pieces.
class TRowReader {
 public:
  TRowReader(SQLHSTMT statement, const TDatasourceOdbc& source) : FStatement(statement), FSource(source) {}

  // False after the last row.
  bool Fetch() {
    const SQLRETURN result = SQLFetch(FStatement);
    if (result == SQL_NO_DATA) return false;
    Check(result);
    return true;
  }

  void Read(SQLUSMALLINT column, TFetch fetch, std::string& out) {
    out.clear();
    SQLLEN indicator = 0;
    switch (fetch) {
      case TFetch::Signed: {
        SQLBIGINT value = 0;
        Check(SQLGetData(FStatement, column, SQL_C_SBIGINT, &value, 0, &indicator));
        if (indicator != SQL_NULL_DATA) AppendNumber(value, out);
        return;
      }
      case TFetch::Unsigned: {
        SQLUBIGINT value = 0;
        Check(SQLGetData(FStatement, column, SQL_C_UBIGINT, &value, 0, &indicator));
        if (indicator != SQL_NULL_DATA) AppendNumber(value, out);
        return;
      }
      case TFetch::Double: {
        SQLDOUBLE value = 0;
        Check(SQLGetData(FStatement, column, SQL_C_DOUBLE, &value, 0, &indicator));
        if (indicator != SQL_NULL_DATA) out = FloatToStrF(value, StandardFormatSettings, 0, 15);
        return;
      }
      case TFetch::WideText:
        ReadWide(column, out);
        return;
      case TFetch::NarrowText:
        ReadPieces(column, SQL_C_CHAR, 1, out);
        return;
      case TFetch::Bytes:
        ReadPieces(column, SQL_C_BINARY, 0, out);
        return;
      case TFetch::Date: {
        DATE_STRUCT value{};
        Check(SQLGetData(FStatement, column, SQL_C_DATE, &value, sizeof(value), &indicator));
        if (indicator != SQL_NULL_DATA) out = ValueText(QVariant(QDate(value.year, value.month, value.day)));
        return;
      }
      case TFetch::Time: {
        TIME_STRUCT value{};
        Check(SQLGetData(FStatement, column, SQL_C_TIME, &value, sizeof(value), &indicator));
        if (indicator != SQL_NULL_DATA) out = ValueText(QVariant(QTime(value.hour, value.minute, value.second)));
        return;
      }
      case TFetch::DateTime: {
        TIMESTAMP_STRUCT value{};
        Check(SQLGetData(FStatement, column, SQL_C_TIMESTAMP, &value, sizeof(value), &indicator));
        if (indicator != SQL_NULL_DATA) {
          const QDateTime time(QDate(value.year, value.month, value.day),
                               QTime(value.hour, value.minute, value.second, static_cast<int>(value.fraction / 1000000)));
          out = ValueText(QVariant(time));
        }
        return;
      }
    }
  }

 private:
  template <typename T>
  static void AppendNumber(T value, std::string& out) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.assign(digits, end);
  }

  // A text in UTF-16 pieces, turned into UTF-8 once it is whole (a piece may end inside a pair).
  void ReadWide(SQLUSMALLINT column, std::string& out) {
    FWide.clear();
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN result =
          SQLGetData(FStatement, column, SQL_C_WCHAR, FWideBuffer, sizeof(FWideBuffer), &indicator);
      if (result == SQL_NO_DATA) break;
      Check(result);
      if (indicator == SQL_NULL_DATA) break;
      const size_t room = std::size(FWideBuffer) - 1;
      const bool whole = indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) / sizeof(SQLWCHAR) <= room;
      const size_t units = whole ? static_cast<size_t>(indicator) / sizeof(SQLWCHAR) : room;
      if (whole && FWide.empty()) {
        AppendUtf8(FWideBuffer, units, out);
        return;
      }
      FWide.insert(FWide.end(), FWideBuffer, FWideBuffer + units);
      if (whole) break;
    }
    AppendUtf8(FWide.data(), FWide.size(), out);
  }

  // Bytes in pieces; terminator is the room a piece leaves for the driver's closing zero.
  void ReadPieces(SQLUSMALLINT column, SQLSMALLINT type, size_t terminator, std::string& out) {
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN result = SQLGetData(FStatement, column, type, FBuffer, sizeof(FBuffer), &indicator);
      if (result == SQL_NO_DATA) return;
      Check(result);
      if (indicator == SQL_NULL_DATA) return;
      const size_t room = sizeof(FBuffer) - terminator;
      const bool whole = indicator != SQL_NO_TOTAL && static_cast<size_t>(indicator) <= room;
      out.append(FBuffer, whole ? static_cast<size_t>(indicator) : room);
      if (whole) return;
    }
  }

  void Check(SQLRETURN result) {
    if (SQL_SUCCEEDED(result)) return;
    std::string text;
    SQLCHAR state[6] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1;
         SQLGetDiagRec(SQL_HANDLE_STMT, FStatement, record, state, &native, message, sizeof(message), &length) ==
         SQL_SUCCESS;
         ++record) {
      if (!text.empty()) text += ' ';
      text += reinterpret_cast<const char*>(message);
    }
    if (text.empty()) text = "Reading the query's rows failed.";
    throw lu::exception(Masked(text, FSource));
  }

  SQLHSTMT FStatement;
  const TDatasourceOdbc& FSource;
  char FBuffer[4096];
  SQLWCHAR FWideBuffer[2048];
  std::vector<SQLWCHAR> FWide;
};

// The producer: owns the connection for its whole life and removes it at the end, also when the
// load is aborted or fails.
void ReadRecords(const TDatasourceOdbc& source, TRecordChannel::push_t& push, std::atomic<int64_t>& expected) {
  const QString name = QString::fromStdString("QODBC-" + TUID::CreateUnique().ToString());
  struct TRemoveConnection {
    QString Name;
    ~TRemoveConnection() { QSqlDatabase::removeDatabase(Name); }
  } remove{name};
  QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", name);
  {
    db.setDatabaseName(QString::fromStdString(source.Aliasname));
    db.setConnectOptions("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
    if (!source.DbUserName.empty()) db.setUserName(QString::fromStdString(source.DbUserName));
    if (!source.DbPassword.empty()) db.setPassword(QString::fromStdString(source.DbPassword));
    struct TClose {
      QSqlDatabase& Db;
      ~TClose() { Db.close(); }
    } close{db};
    if (!db.open()) throw lu::exception(Masked(Utf8(db.lastError().text()), source));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QString::fromStdString(source.DbQuery));
    if (!query.isActive()) {
      throw lu::exception(
          Masked(Utf8(db.lastError().text()) + "-----" + Utf8(query.lastError().text()), source));
    }
    expected.store(query.size());
    const QSqlRecord record = query.record();
    const int columns = record.count();
    const bool unicode = db.driver()->hasFeature(QSqlDriver::Unicode);
    std::vector<TFetch> fetches;
    TRecordBlock header;
    for (int c = 0; c < columns; ++c) {
      header.Names.push_back(Utf8(record.fieldName(c)));
      fetches.push_back(FetchOf(record.field(c), unicode, query.numericalPrecisionPolicy()));
    }
    push.push(std::move(header));
    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || handle.data() == nullptr) throw lu::exception("The ODBC driver gave no statement.");
    TRowReader rows(*static_cast<const SQLHSTMT*>(handle.constData()), source);
    const auto cells = static_cast<size_t>(columns) * BlockRows;
    TRecordBlock block;
    block.Cells.resize(cells);
    while (rows.Fetch()) {
      for (int c = 0; c < columns; ++c) {
        rows.Read(static_cast<SQLUSMALLINT>(c + 1), fetches[static_cast<size_t>(c)],
                  block.Cells[static_cast<size_t>(c) * BlockRows + block.Rows]);
      }
      if (++block.Rows == BlockRows) {
        push.push(std::move(block));
        block = TRecordBlock();
        block.Cells.resize(cells);
      }
    }
    if (block.Rows > 0) push.push(std::move(block));
  }
  // The query and the handle are gone before the connection is removed.
  db = QSqlDatabase();
}

// A stand-in that lets the path checks of file sources judge a query file's name.
class TQueryFileName : public TDatasource {
 public:
  explicit TQueryFileName(std::string name) : FName(std::move(name)) {}
  std::string SourceName() const override { return FName; }

 private:
  std::string FName;
};

// The name comes from a connection string, outside input: it is read only below the data folder or a
// configured root, never from anywhere else on the server (path traversal).
std::string ReadQueryFile(const std::string& name, const std::string& baseDir) {
  const TQueryFileName file(name);
  std::vector<std::string> roots;
  if (!baseDir.empty()) roots.push_back(baseDir);
  for (const std::string& root : DatasourceSettings().AllowedRoots) roots.push_back(root);
  for (const std::string& root : roots) {
    const std::string path = file.ResolvePath(root);
    if (path.empty() || !FileExists(path)) continue;
    std::ifstream in(path, std::ios::binary);
    if (!in) break;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  throw lu::exception("Cannot read the query file '" + name + "'.");
}

}  // namespace

std::unique_ptr<TDatasourceOdbc> TDatasourceOdbc::FromParams(lu::NamedCommandlineParams& params,
                                                             const std::string& baseDir) {
  const std::string query = params.GetParam("query");
  const std::string queryFile = params.GetParam("queryfile");
  // Refused, and the file read, before anything else is read, so that the caller still reports the other parameters.
  if (!query.empty() && !queryFile.empty()) throw lu::exception("queryfile= and query= cannot be used together.");
  auto source = std::make_unique<TDatasourceOdbc>();
  source->DbQuery = queryFile.empty() ? query : ReadQueryFile(queryFile, baseDir);
  source->DbUserName = params.GetParam("user");
  // A converted older table hands its password on enciphered.
  source->DbPassword = UnprotectPassword(params.GetParam("pass"));
  const std::string dsn = params.GetParam("dsn");
  std::string rest;
  for (const auto& [name, value] : params.TakeAll()) rest += name + "=" + value + ";";
  if (!dsn.empty() && !rest.empty()) {
    Log("Log: Mixing dsn= and other parameters.");
    source->Aliasname = "dsn=" + dsn + ";" + rest;
  } else {
    source->Aliasname = dsn.empty() ? rest : dsn;
  }
  return source;
}

void TDatasourceOdbc::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  std::string stored = ToFrom.isSaving() ? ProtectPassword(DbPassword) : std::string();
  ToFrom.tofromString(node, stored, "DbPassword", "");
  if (ToFrom.isLoading()) DbPassword = UnprotectPassword(stored);
  ToFrom.tofromString(node, DbQuery, "DbQuery", "");
  ToFrom.tofromString(node, DbUserName, "DbUserName", "");
  ToFrom.tofromString(node, Aliasname, "Aliasname", "");
  ToFrom.tofromString(node, SelectedTableName, "SelectedTableName", "");
  ToFrom.SetMergeType(node, "DbQuery", mtQueryString);
}

void TDatasourceOdbc::Open(const std::string& baseDir, TRawDataLoader loader) const {
  static_cast<void>(baseDir);
  doOpen(std::move(loader));
}

void TDatasourceOdbc::doOpen(TRawDataLoader loader) const {
  TRecordChannel channel;
  std::atomic<int64_t> expected{-1};
  channel.StartPushThread([this, &expected](TRecordChannel::push_t& push) { ReadRecords(*this, push, expected); });
  try {
    TRecordBlock block;
    if (!channel.Pop(block)) throw lu::exception("no records/columns");
    const size_t columns = block.Names.size();
    for (const std::string& name : block.Names) loader.AddAttribute(Trim(name));
    const int64_t total = expected.load();
    if (total > 0) loader.ExpectedRecords = static_cast<uint64_t>(total);
    TProgressIndicator progress = PushProgress(total, "Loading records");
    uint32_t r = 0;
    std::vector<std::string_view> values;
    while (channel.Pop(block)) {
      if (progress.SetPosition(r) || IsCancelRequested()) throw lu::exception("Aborted.");
      // A column's cells of the block at once: its unique values are looked up in one pass.
      for (size_t c = 0; c < columns; ++c) {
        const auto first = block.Cells.begin() + static_cast<std::ptrdiff_t>(c * BlockRows);
        values.assign(first, first + block.Rows);
        loader.SetValues(r, static_cast<uint32_t>(c), values);
      }
      r += block.Rows;
    }
    loader.Finish(r);
  } catch (...) {
    channel.Stop();
    throw;
  }
  channel.Stop();
}

}  // namespace DudizezAzevoz
