// The designer's property objects: the visitable object behind a selected tree item, the tables of
// uploaded data files, and the reload of one table's data.

#include "application/document/UApplication.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "DateUtils.h"
#include "application/document/UColorManager.h"
#include "application/document/USerializationVisitors.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceText.h"
#include "lu/on_leave.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

template <class T>
std::unique_ptr<ISerializeBase> Adapter(T* object) {
  return std::make_unique<ISerializableToFrom<T>>(object);
}

TDatasourceType DatasourceTypeOfName(const std::string& fileName) {
  const std::string extension = ExtractFileExt(fileName);
  if (SameText(extension, ".lun")) return dsNative;
  if (SameText(extension, ".xls") || SameText(extension, ".xlsx")) return dsExcel;
  return dsText;
}

// The client's name without any folder of either convention: browsers on some systems send the
// client's whole path.
std::string ClientBaseName(const std::string& clientName) {
  const size_t slash = clientName.find_last_of("/\\");
  return slash == std::string::npos ? clientName : clientName.substr(slash + 1);
}

// The extension an upload keeps: "." and up to 16 ASCII letters and digits, else none, so that
// nothing of the client's name but the source kind reaches the file system.
std::string PlainExtension(const std::string& baseName) {
  const size_t dot = baseName.find_last_of('.');
  if (dot == std::string::npos) return {};
  const std::string extension = baseName.substr(dot);
  if (extension.size() < 2 || extension.size() > 17) return {};
  const bool plain = std::all_of(extension.begin() + 1, extension.end(),
                                 [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  return plain ? extension : std::string();
}

constexpr uint64_t UploadChunkSize = 65536;

// The object written into the document's element "root" in the front-end JSON form, with the version header.
TBXMLNodePtr FrontEndForm(ISerializeBase& object, TMultiDataSet& dataSet, TBXMLDocument& document) {
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  TLoadSaveContext context;
  context.DataSet = &dataSet;
  TLoadSave save = WriteVersionInfo(document, lseSaveFrontEndJson);
  save.SetContext(&context);
  object.tofrom(save, root);
  return root;
}

// The application finds tables, items, dashboards and navigation groups by their UID, and every list,
// save and undo step asks for it: a designer's edit names the object's UID as the object has it (a
// member left out would read as none). Refused before anything is read.
void RefuseChangedUID(const TBXMLNodePtr& current, const TBXMLNodePtr& sent) {
  for (const char* member : {"UID", "FUID"}) {
    const TBXMLNodePtr own = current->FindChild(member);
    TUID uid;
    if (!own || !TUID::TryFromString(own->Value(), uid) || uid.empty()) continue;
    const TBXMLNodePtr given = sent->FindChild(member);
    TUID named;
    if (given && TUID::TryFromString(given->Value(), named) && named == uid) continue;
    std::string label = uid.ToString();
    for (const char* name : {"Name", "DisplayName", "InternalName"})
      if (const TBXMLNodePtr text = current->FindChild(name); text && !text->Value().empty()) {
        label = text->Value();
        break;
      }
    throw lu::exception("Unable to load " + label + ". Its UID cannot be changed");
  }
}

}  // namespace

std::unique_ptr<ISerializeBase> TApplication::GetSerializable(const std::string& text) {
  return GetSerializableOfListItem(ParseListItem(text));
}

std::unique_ptr<ISerializeBase> TApplication::GetSerializableOfListItem(const TSmallGroupedListItem& item) {
  if (TTableItem* attribute = GetTableItemOfListItem(item))
    if (TTableItem* resolved = attribute->ResolveForTable(0, nullptr))
      return std::make_unique<ISerializableToFromTypedAttributeTI>(resolved);
  if (TView* view = FindViewByUID(item.Item.UID)) return Adapter(view);
  if (TTable* table = GetTableOfListItem(item)) return std::make_unique<ISerializableToFromTypedTable>(table);
  if (TAttributeGroup* group = GetAttributeGroupOfListItem(item)) return Adapter(group);
  switch (item.Type.ToInt()) {
    case glApplicationSettings:
      return Adapter(&Settings);
    case glDashboard:
      if (TDashboard* dashboard = GetDashboardOfListItem(item)) return Adapter(dashboard);
      break;
    case glDashboardItem:
      if (TDashboardItem* dashboardItem = GetDashboardItemOfListItem(item, 0)) return Adapter(dashboardItem);
      break;
    case glModuleInfo:
      return Adapter(&Modules);
    default:
      break;
  }
  if (TNavInfoGroup* group = GetNavGroupOfListItem(item)) return Adapter(group);
  if (item.Type == glColorManager) return Adapter(&ColorManager());
  return nullptr;
}

std::string TApplication::SerializableToJson(ISerializeBase& object) {
  TBXMLDocument document;
  const TBXMLNodePtr root = FrontEndForm(object, MultiDataSet(), document);
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  return stream.TakeData();
}

void TApplication::SerializableFromJson(ISerializeBase& object, const std::string& json) {
  const TBXMLNodePtr root = ParseJsonObjectNode(json);
  {
    TBXMLDocument document;
    RefuseChangedUID(FrontEndForm(object, MultiDataSet(), document), root);
  }
  TLoadSaveContext context;
  context.DataSet = &MultiDataSet();
  TLoadSave load = FrontEndLoad();
  load.SetContext(&context);
  object.tofrom(load, root);
}

TTable* TApplication::AddTableForDataFile(const std::string& storedPath, const std::string& clientName) {
  const std::string baseName = ClientBaseName(clientName);
  auto table = std::make_unique<TTableDatasourceOld>();
  table->FUID = TUID::CreateUnique();
  // The stored file lies in the application's data folder, which is what this scope reads. The server's
  // scope would put an organisation's upload in the folder every application of the server reads, open
  // to any table that names its path: outside input handled unsafely.
  table->TableScope = dsNone;
  table->DataSource->ChosenType = DatasourceTypeOfName(baseName);
  table->DataSource->ForType().SetFilename(storedPath);
  table->SetName(ExtractFileBaseName(baseName));
  return MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
}

TTable* TApplication::AddUploadedDataFile(const std::string& clientName,
                                          const std::function<int64_t(void*, uint64_t)>& read) {
  std::string root = DataDir.empty() ? (FileName.empty() ? std::string() : ExtractFilePath(FileName)) : DataDir;
  if (root.empty() || IsRelativePath(root)) throw lu::exception("The application has no data folder for uploads.");
  root = IncludeTrailingPathDelimiter(root);
  if (!ForceDirectories(root + "uploads")) throw lu::exception("Cannot create the folder for uploads.");
  const std::string extension = PlainExtension(ClientBaseName(clientName));
  std::string storedPath;
  do {
    storedPath = "uploads/" + TUID::CreateUnique().ToString() + extension;
  } while (FileExists(root + storedPath));
  {
    TSaveFileStream file(root + storedPath);
    std::vector<uint8_t> buffer(UploadChunkSize);
    for (int64_t count = read(buffer.data(), buffer.size()); count > 0; count = read(buffer.data(), buffer.size()))
      file.WriteBuffer(buffer.data(), static_cast<uint64_t>(count));
    file.Commit();
  }
  // A table that could not be added leaves no file behind.
  bool added = false;
  const lu::on_leave removeFile([&] {
    if (!added) DeleteFile(root + storedPath);
  });
  // A text file's delimiter, quote and escape character are read off its start, so that the first
  // reload splits its columns; encoding and header row keep the new source's defaults.
  TDatasourceText detected;
  const bool text = DatasourceTypeOfName(ClientBaseName(clientName)) == dsText;
  if (text) detected.AutoDetectSettings(std::make_unique<TFileStream>(root + storedPath, fmOpenRead));
  TTable* table = AddTableForDataFile(storedPath, clientName);
  if (text) {
    TDatasourceText& source = *dynamic_cast<TTableDatasourceOld&>(*table).DataSource->TextSource;
    source.Delimiter = detected.Delimiter;
    source.QuoteChar = detected.QuoteChar;
    source.EscapeChar = detected.EscapeChar;
  }
  added = true;
  return table;
}

TJSONObject TApplication::ReloadTableData(TTable& table, bool reinitialize) {
  TJSONObject result;
  // The data must be read again, not only the attributes recomputed.
  table.DeInitialize(doRefreshData, "Reload Data For Table");
  auto* dataSetTable = dynamic_cast<TTableDataSet*>(&table);
  if (!dataSetTable) return result;
  // The marks name records of the data being replaced.
  dataSetTable->FSelectedRecords.Clear();
  const auto start = std::chrono::steady_clock::now();
  if (dynamic_cast<TTableDatasourceCommon*>(&table)) {
    table.DeInitialize(doRefreshData, "Reload Data For Table2");
    table.Initialize();
    LU_ASSERT_REPORT(table.Initialized(), "Initialized()", __LINE__, "");
    result.Add("success", table.FInitMessages.empty()).Add("datacount", table.DataCount());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  result.Add("elapsed", DurationToStr(elapsed.count() / 86400.0, StandardFormatSettings));
  if (reinitialize) table.CreateAttributesForNewColumns();
  return result;
}

}  // namespace DudizezAzevoz
