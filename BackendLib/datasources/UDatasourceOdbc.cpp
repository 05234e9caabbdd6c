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
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <atomic>
#include <fstream>
#include <sstream>

namespace DudizezAzevoz {

namespace {

using TRecordChannel = ThreadChannel<QSqlRecord, 10000>;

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

std::string ValueText(const QVariant& value) {
  if (value.isNull()) return {};
  switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Int:
    case QMetaType::LongLong:
      return std::to_string(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return std::to_string(value.toULongLong());
    case QMetaType::Double:
      return FloatToStrF(value.toDouble(), StandardFormatSettings, 0, 15);
    case QMetaType::QString:
      return Utf8(value.toString());
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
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

// Driver texts with the source's password, where one is known, shown as "**********".
std::string Masked(std::string text, const TDatasourceOdbc& source) {
  std::vector<std::string> secrets;
  if (!source.FDbPassword.empty()) secrets.push_back(source.FDbPassword);
  for (const auto& [name, value] : SplitSecrets(source.FAliasname)) secrets.push_back(value);
  for (const std::string& secret : secrets) {
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 10)) {
      text.replace(at, secret.size(), "**********");
    }
  }
  return text;
}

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
    db.setDatabaseName(QString::fromStdString(source.FAliasname));
    db.setConnectOptions("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
    if (!source.FDbUserName.empty()) db.setUserName(QString::fromStdString(source.FDbUserName));
    if (!source.FDbPassword.empty()) db.setPassword(QString::fromStdString(source.FDbPassword));
    struct TClose {
      QSqlDatabase& Db;
      ~TClose() { Db.close(); }
    } close{db};
    if (!db.open()) throw lu::exception(Masked(Utf8(db.lastError().text()), source));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QString::fromStdString(source.FDbQuery));
    if (!query.isActive()) {
      throw lu::exception(
          Masked(Utf8(db.lastError().text()) + "-----" + Utf8(query.lastError().text()), source));
    }
    expected.store(query.size());
    push.push(query.record());
    while (query.next()) push.push(query.record());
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
  auto source = std::make_unique<TDatasourceOdbc>();
  const std::string query = params.GetParam("query");
  const std::string queryFile = params.GetParam("queryfile");
  source->FDbUserName = params.GetParam("user");
  // A converted older table hands its password on enciphered.
  source->FDbPassword = UnprotectPassword(params.GetParam("pass"));
  const std::string dsn = params.GetParam("dsn");
  std::string rest;
  for (const auto& [name, value] : params.TakeAll()) rest += name + "=" + value + ";";
  if (!query.empty() && !queryFile.empty()) throw lu::exception("queryfile= and query= cannot be used together.");
  source->FDbQuery = queryFile.empty() ? query : ReadQueryFile(queryFile, baseDir);
  if (!dsn.empty() && !rest.empty()) {
    Log("Log: Mixing dsn= and other parameters.");
    source->FAliasname = "dsn=" + dsn + ";" + rest;
  } else {
    source->FAliasname = dsn.empty() ? rest : dsn;
  }
  return source;
}

void TDatasourceOdbc::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  std::string stored = ToFrom.isSaving() ? ProtectPassword(FDbPassword) : std::string();
  ToFrom.tofromString(node, stored, "DbPassword", "");
  if (ToFrom.isLoading()) FDbPassword = UnprotectPassword(stored);
  ToFrom.tofromString(node, FDbQuery, "DbQuery", "");
  ToFrom.tofromString(node, FDbUserName, "DbUserName", "");
  ToFrom.tofromString(node, FAliasname, "Aliasname", "");
  ToFrom.tofromString(node, FSelectedTableName, "SelectedTableName", "");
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
    QSqlRecord record;
    if (!channel.Pop(record)) throw lu::exception("no records/columns");
    const int columns = record.count();
    for (int i = 0; i < columns; ++i) loader.AddAttribute(Trim(Utf8(record.fieldName(i))));
    const int64_t total = expected.load();
    if (total > 0) loader.ExpectedRecords = static_cast<uint64_t>(total);
    TProgressIndicator progress = PushProgress(total, "Loading records");
    uint32_t r = 0;
    while (channel.Pop(record)) {
      if (progress.SetPosition(r) || IsCancelRequested()) throw lu::exception("Aborted.");
      for (int c = 0; c < columns; ++c) loader.SetValue(r, static_cast<uint32_t>(c), ValueText(record.value(c)));
      ++r;
    }
    loader.Finish(r);
  } catch (...) {
    channel.Stop();
    throw;
  }
  channel.Stop();
}

}  // namespace DudizezAzevoz
