// Our side of the generated-log comparison with DuckDB, driven by peer/generated-log-vs-duckdb.mjs:
// the program writes an event log with "-generateprocessdata FILE EVENTS 40 300 8" into the workspace
// of a temporary installation, an application over it (its table, a process graph, a chart and a
// filter), then opens it in "-weblive stdio" as a designer and asks for the process graph under the
// frequency metric (the table loaded from the CSV, the log mined and laid out), then at full
// complexity. It prints one JSON line: the CSV's path, the number of events, the seconds of the
// generator, of the first graph request and of the full-complexity one, and the counts that graph shows
// (cases, events per activity, transitions with "start" and "end"). End of input removes the
// installation.
//
//   generated_log_peer [--events 1000000] [--program PATH]

#include "application/document/UApplication.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/processmining/GeneratedLogApplication.h"
#include "fixtures/program/PipeClient.h"
#include "json/UJSONRoutines.h"
#include "UFileStreams.h"
#include "model/UApplicationModules.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <QGuiApplication>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace DudizezAzevoz;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The JSON text of the reply's "data"; the reply itself when it has none.
std::string DataOf(const std::string& reply) {
  rapidjson::Document document;
  document.Parse(reply.c_str(), reply.size());
  if (document.HasParseError() || !document.IsObject() || !document.HasMember("data")) return reply;
  return JSONToString(document["data"]);
}

void Expect(lu_test::PipeClient& client, const std::string& line, const std::string& body) {
  const lu_test::ReplyFrame reply = client.Request(line);
  if (reply.body != body) throw std::runtime_error(line + " answered " + reply.body.substr(0, 400));
}

std::string Quoted(const std::string& text) {
  return JSONToString(rapidjson::Value(rapidjson::StringRef(text.c_str(), text.size())));
}

int Run(const std::string& events, const fs::path& program) {
  char pattern[] = "/tmp/generated_log_peer_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
  const fs::path root(pattern);
  struct TRemove {
    fs::path folder;
    ~TRemove() { fs::remove_all(folder); }
  } remove{root};
  for (const char* folder : {"bin", "databases", "logs", "workspaces/alice/ws1"}) fs::create_directories(root / folder);
  std::error_code error;
  fs::create_hard_link(program, root / "bin" / "Lumora", error);
  if (error) fs::copy_file(program, root / "bin" / "Lumora");
  setenv("LUMORA_LOGDIR", (root / "logs").string().append("/").c_str(), 1);
  std::ofstream(root / "databases" / "ServerSettings.json") << R"({"DefaultEnvironment": "_legacy"})";
  const std::string password = "bench-pass-1";
  lu_test::WriteSuperAdminDatabase(root / "databases", password);
  lu_test::WriteAuthenticationDatabase((root / "databases" / "authentication.db").string(),
                                       lu_test::OneOrganizationAndUser);
  const fs::path workspace = root / "workspaces" / "alice" / "ws1";
  const std::string lumora = (root / "bin" / "Lumora").string();

  const auto generateStart = std::chrono::steady_clock::now();
  {
    lu_test::PipeClient generator(lumora, {"-generateprocessdata", (workspace / "events.csv").string(), events, "40",
                                           "300", "8"},
                                  (root / "generator-stderr.txt").string());
    generator.CloseInput();
    generator.ReadToEnd();
    if (generator.WaitForExit() != 0) throw std::runtime_error(lu_test::FileText((root / "generator-stderr.txt").string()));
  }
  const double generate = Seconds(generateStart);
  int64_t lines = -1;
  {
    std::ifstream in(workspace / "events.csv");
    for (std::string line; std::getline(in, line);) ++lines;
  }

  {
    TApplication source(nullptr);
    source.InitNewApplication();
    source.Modules.Modules.push_back(TModuleSettings{TUID::CreateUnique(), "flow", "Flow", "", "", ""});
    lu_test::AddGeneratedLogApplication(source, "events.csv");
    TFileStream file((workspace / "apps.lup").string(), fmCreate);
    source.WriteProjectDocument(file, "BPLN", "", nullptr);
  }

  lu_test::PipeClient client(lumora, {"-weblive", "stdio"}, (root / "stderr.txt").string());
  Expect(client,
         "&type=login&task=superadmin&username=root&clientaddress=127.0.0.1&pass=" + password + "&",
         R"({"data":{"success":true}})");
  Expect(client, "&type=.init&workspace=alice/ws1&designer=true&tag=bench&", R"({"data":{"success":true}})");
  Expect(client, "&type=.configure&app=flow&", R"({"data":{"code":"flow","name":"Flow","AllowSaving":true}})");
  const std::string graph = "&type=handleProcessGraphTask&dashboardItemId=" + lu_test::generated_log::Graph.ToString();
  const auto firstStart = std::chrono::steady_clock::now();
  client.Request(graph + "&task=setEdgeMetric&value=2&");
  const double first = Seconds(firstStart);
  const auto fullStart = std::chrono::steady_clock::now();
  const lu_test::ReplyFrame full = client.Request(graph + "&task=setComplexitySliderPercentage&value=100&");
  const double complete = Seconds(fullStart);
  const lu_test::TFlowCounts counts = lu_test::FlowCountsOfGraph(DataOf(full.body));
  client.SendLine("");
  client.ReadToEnd();
  client.WaitForExit();

  std::string activities, edges;
  for (const auto& [name, count] : counts.activities)
    activities += (activities.empty() ? "" : ",") + Quoted(name) + ":" + std::to_string(count);
  for (const auto& [pair, count] : counts.edges)
    edges += (edges.empty() ? "[" : ",[") + Quoted(pair.first) + "," + Quoted(pair.second) + "," +
             std::to_string(count) + "]";
  std::cout << "{\"csv\":" << Quoted((workspace / "events.csv").string()) << ",\"events\":" << lines
            << ",\"generate\":" << generate << ",\"graph\":" << first << ",\"full\":" << complete
            << ",\"cases\":" << counts.cases << ",\"activities\":{" << activities << "},\"edges\":[" << edges
            << "]}" << std::endl;
  // The CSV stays for the peer until the input ends.
  std::string rest;
  while (std::getline(std::cin, rest)) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication qt(argc, argv);
  DudizezAzevoz::SetUUIDSeed(DudizezAzevoz::FixedUUIDSeed());
  std::string events = "1000000";
  fs::path program = fs::canonical("/proc/self/exe").parent_path() / ".." / "Lumora" / "Lumora";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--events") {
      events = argv[i + 1];
    } else if (name == "--program") {
      program = argv[i + 1];
    } else {
      std::cerr << "usage: generated_log_peer [--events 1000000] [--program PATH]\n";
      return 2;
    }
  }
  try {
    return Run(events, program);
  } catch (const std::exception& e) {
    std::cerr << "generated_log_peer: " << e.what() << "\n";
    return 1;
  }
}
