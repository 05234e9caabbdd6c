/*
 * Turns the data set's tables and join links into three tab-separated texts and, separately,
 * composes a small JSON reply. WriteDependencyFiles takes the table list and the join graph once
 * at the start, so the table rows and the link rows describe the same set of tables. The helpers
 * answer the True/False columns by plain search. DependencyExportReply touches no file and works
 * from its two arguments alone.
 */
#include "checks/UDependencyExport.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UFileStreams.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "model/UModelReader.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"
#include "text/UStringRoutines.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

const char* Truth(bool value) { return value ? "True" : "False"; }

// Each file is replaced whole: a failed write leaves the file of the previous export.
void WriteTextFile(const std::string& path, const std::string& text) {
  TSaveFileStream stream(path);
  stream.WriteBuffer(text.data(), text.size());
  stream.Commit();
}

bool ShownByADashboardItem(IModelReader& application, const TTable* table) {
  // Tables are matched by address, and the search runs anew for every table exported, so its cost
  // grows with tables times dashboard items. It stops at the first match.
  for (const auto& dashboard : NavInfoOf(application).FDashboards)
    for (const TDashboardItem* item : dashboard->GetDashboardItems())
      if (item->GetTable() == table) return true;
  return false;
}

bool Linked(const TJoinGraph& graph, TTable* join, const TTable* source) {
  // A join that has no entry in the graph counts as not linked. Only the join's own edges are
  // looked at, so a source reached through another table still gives "False".
  const std::vector<TJoinGraphEdge>* edges = graph.Edges(join);
  if (edges == nullptr) return false;
  for (const TJoinGraphEdge& edge : *edges)
    if (edge.Target == source) return true;
  return false;
}

}  // namespace

void WriteDependencyFiles(IModelReader& application, const std::string& applicationName, const std::string& directory) {
  WriteTextFile(directory + "Generic.txt", "ApplicationName\tDateTime\n" + applicationName + "\t" +
                                               DateTimeToStr(Now(), StandardFormatSettings) + "\n");
  TMultiDataSet& dataSet = application.MultiDataSet();
  const TJoinGraph graph(dataSet);
  const std::vector<TTable*> tables = dataSet.GetTables();
  std::string text = "Name\tUID\tRecordCount\tUsedInDashboardItem\tHasUserAttributes\tInLoop\n";
  for (TTable* table : tables)
    text += table->Name() + "\t" + table->UID().ToString() + "\t" + std::to_string(table->DataCount()) + "\t" +
            Truth(ShownByADashboardItem(application, table)) + "\t" + Truth(!table->FViewerAttributesList.empty()) +
            "\t\n";
  WriteTextFile(directory + "Tables.txt", text);
  text = "Item1ID\tItem1Name\tItem2ID\tItem2Name\tItem1Type\tItem2Type\tHasLink\n";
  for (TTable* table : tables) {
    // Tables of other kinds give no row. A join of three sources gives three rows, with the join
    // as Item1 and one source each as Item2.
    const auto* join = dynamic_cast<const TTableJoin*>(table);
    if (join == nullptr) continue;
    for (const TTable* source : join->SourceTables())
      text += table->UID().ToString() + "\t" + table->Name() + "\t" + source->UID().ToString() + "\t" +
              source->Name() + "\tTable\tTable\t" + Truth(Linked(graph, table, source)) + "\n";
  }
  WriteTextFile(directory + "Dependencies.txt", text);
}

std::string DependencyExportReply(const std::string& directory, const std::string& user) {
  std::string workspace = directory;
  if (!workspace.empty() && workspace.back() == '/') workspace.pop_back();
  // "exports/run7" gives "run7". Without any slash rfind returns npos, and npos + 1 wraps to 0, so
  // the whole text is kept; an empty directory stays empty.
  workspace = workspace.substr(workspace.rfind('/') + 1);
  TJSONObject reply;
  reply.Add("workspace", workspace);
  reply.Add("user", StringToHex(user));
  return reply.GetJSON();
}

}  // namespace DudizezAzevoz
