/*
 * Gives tables whose data lies outside the application their settings and their way of reading a
 * source. Loading a document fills TableScope and either a block of reader parameters or two
 * expressions. LoadDataFromSource turns these into a TDatasource, and LoadFromDatasource resolves
 * its path by the scope, reads it and installs the data set. The connection-string table also
 * keeps manual resources between loads, which other tables reach through its UID, and it can take
 * over the settings of the older kind.
 */
#include "data/UTableDatasource.h"

#include "core/UCore.h"
#include "core/UCoreRunContext.h"
#include "data/UAttributeDatasource.h"
#include "datasources/UDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceTable.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelSession.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "ukiv/UKivTokens.h"

#include <memory>
#include <optional>
#include <string>

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings SourceExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet(), genNoHTML);
}

}  // namespace

const char* const ProjectScopeUnsupportedMessage =
    "The 'Project' datasource scope is no longer supported, use 'Workspace' with a path relative to the "
    "workspace root instead.";

void TTableDatasourceExternal::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableDatasourceCommon::tofromXML(ToFrom, node);
  int32_t scope = TableScope.ToInt();
  // The default here is dsNone, while the constructors of the derived tables start with dsServer:
  // a loaded document without the key therefore does not keep the constructor's scope.
  ToFrom.tofromInt(node, scope, "TableScope", dsNone);
  // Any 32-bit value is kept; a scope without a root fails the table's load ("internal error").
  if (ToFrom.isLoading()) TableScope = TDSTableScope(static_cast<TDSTableScopeDef>(scope));
  // The type description goes only into JSON output, or where the context asks for type
  // information; it is never read back here.
  if (ToFrom.isSaving() && (ToFrom.Mode() == lseSaveJson || ToFrom.Mode() == lseSaveFrontEndJson ||
                            (ToFrom.Context() && ToFrom.Context()->WriteTypeInfo))) {
    const bool deprecated = TableScope == dsApplicationBackwardCompat || TableScope == dsCacheDataDir;
    const TBXMLNodePtr description = node->GetOrAddChild("TableScope-$type");
    description->GetOrAddChild("type")->SetValue("EnumValue");
    description->GetOrAddChild("size")->SetValue("5");
    description->GetOrAddChild("name")->SetValue(deprecated ? "TDSTableScope-Deprecated" : "TDSTableScope");
    description->FMergeType = mtDontMerge;
  }
}

void TTableDatasourceExternal::WarningsJson(const TApplicationIssueCallback& callback) {
  TTable::WarningsJson(callback);
  // ScopeRootPath throws this same message for this scope, so the issue announces a load that is
  // bound to fail.
  if (TableScope != dsApplicationBackwardCompat) return;
  TApplicationIssue issue;
  issue.ItemRef.Add("itemid", UID());
  issue.ItemRef.Add("itemtype", "table");
  issue.ItemRef.GetJSON();
  issue.AlternateRef.GetJSON();
  issue.ItemPath = FName;
  issue.Message = ProjectScopeUnsupportedMessage;
  callback(issue);
}

// The parameter block exists from construction on, so saving, loading and LoadDataFromSource use
// it without a null check.
TTableDatasourceOld::TTableDatasourceOld() : DataSource(std::make_unique<TReaderParameters>()) { TableScope = dsServer; }

// Defined here because destroying the unique_ptr needs the complete TReaderParameters, which the
// header only declares.
TTableDatasourceOld::~TTableDatasourceOld() = default;

void TTableDatasourceOld::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableDatasourceExternal::tofromXML(ToFrom, node);
  DataSource->tofromXML(ToFrom, node->GetOrAddChild("DataSource"));
}

bool TTableDatasourceOld::LoadDataFromSource() { return LoadFromDatasource(DataSource->ForType(), TableScope); }

TTableDatasourceGeneric::TTableDatasourceGeneric()
    : ConnectionString(SourceExpressionSettings(), ""), QueryString(SourceExpressionSettings(), "") {
  TableScope = dsServer;
}

TTableDatasourceGeneric::~TTableDatasourceGeneric() = default;

void TTableDatasourceGeneric::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableDatasourceExternal::tofromXML(ToFrom, node);
  ToFrom.tofromExpressionString(node, ConnectionString, "ConnectionString", "");
  ToFrom.tofromExpressionString(node, QueryString, "QueryString", "");
}

bool TTableDatasourceGeneric::LoadDataFromSource() {
  IModelSession* application = ModelSession();
  TCore* core = application ? application->Core() : nullptr;
  if (core) {
    TJSONObject table;
    table.Add("name", FName).Add("uid", UID());
    TJSONObject entry;
    entry.Add("category", "Data access").Add("task", "Reload table data").AddObject("table", table).Add("live", FLiveData);
    core->WriteAuditLogEntry(std::move(entry));
  }
  // Created once and kept for later loads. It may already exist before the first load, when
  // another table's unlock lookup made it.
  if (!FManualResources) FManualResources = std::make_unique<TManualResources>();

  TConnectionStringLoad load;
  load.ConnectionString = &ConnectionString;
  load.QueryString = &QueryString;
  load.Table = this;
  // Declared outside the if because load keeps a pointer to the callback, which must stay alive
  // until LoadThroughConnectionString returns. Dependencies are registered only while the table is
  // initializing.
  std::optional<TDependencyCallback> callback;
  if (Initializing()) {
    callback.emplace(RegisterDependencyCallback());
    load.Callback = &*callback;
  }
  load.Scheduler = core;
  if (core) load.Credentials = &core->CredentialStore();
  // A switched-off source still gives the columns its data-source attributes read.
  for (const auto& attribute : FAttributeArray)
    if (const auto* source = dynamic_cast<const TAttributeDatasource*>(attribute.get()))
      load.DatasourceColumns.push_back(source->FInputDataAttribute);
  load.LockOwner = "Table:" + FName + ":" + UID().ToString();
  // Finds the resource holder of the table that a UID literal names. Null means there is no such
  // table or it is of another class. A table that has not loaded yet gets an empty holder, so the
  // caller still receives a usable pointer.
  load.FindUnlockTable = [this](const std::string& literal) -> TManualResources* {
    const TUID uid = ParseUIDLiteral(literal, 'T', nullptr);
    auto* other = MultiDataSet ? dynamic_cast<TTableDatasourceGeneric*>(MultiDataSet->GetTableByUID(uid)) : nullptr;
    if (!other) return nullptr;
    if (!other->FManualResources) other->FManualResources = std::make_unique<TManualResources>();
    return other->FManualResources.get();
  };
  load.Own = FManualResources.get();
  if (core) load.Context = DatasourceContextOf(*core);
  bool readSource = false;
  load.LoadSource = [&](TDatasource& source) {
    readSource = true;
    return LoadFromDatasource(source, TableScope);
  };
  // Receives the columns of a switched-off source. It is dropped unless the load succeeds without
  // calling LoadSource.
  auto switchedOff = std::make_unique<TVisualizationDataSet>();
  // A source made from a connection string is loaded through the table (LoadSource); the run
  // context only describes the data of a switched-off source.
  const TCoreRunContext run(core);
  const bool loaded = LoadThroughConnectionString(load, run, ScopeRootPath(TableScope), FName, *switchedOff);
  // A switched-off source leaves its empty columns in the data set it was given.
  if (loaded && !readSource) SetDataSet(std::move(switchedOff));
  return loaded;
}

// The holder itself stays in place for the next load; only its contents are released. The
// qualified name is needed because this method hides the free function.
bool TTableDatasourceGeneric::ReleaseManualResources() {
  return FManualResources && DudizezAzevoz::ReleaseManualResources(*FManualResources, FName);
}

bool TTableDatasourceGeneric::BuildDriverConnectionString(const TTableDatasourceOld& old) {
  std::string connection;
  std::string query;
  // The strings are built into locals first, so an unsupported reader kind leaves this table
  // untouched.
  if (!DudizezAzevoz::BuildDriverConnectionString(*old.DataSource, connection, query)) return false;
  // Taking over the UID lets lookups by UID, such as the unlock lookup above, find this table
  // under the old identity. FName is not copied.
  FUID = old.FUID;
  FLiveData = old.FLiveData;
  QueryPriority = old.QueryPriority;
  OrganizationUnionExpr = old.OrganizationUnionExpr;
  ShareId = old.ShareId;
  AddOrganizationCodeAttr = old.AddOrganizationCodeAttr;
  TableScope = old.TableScope;
  ConnectionString.SetText(connection);
  QueryString.SetText(query);
  return true;
}

}  // namespace DudizezAzevoz
