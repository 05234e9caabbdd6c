// Loads N rows of 20 fields from the local RFC gateway stand-in through the SAP source and the
// real bridge library, beside a bare client of the same line protocol that reads the same packages
// and discards them; a round of each alternating in the same run. Prints each round, each side's
// best, and the ratio of the best times. Every row's checksum is compared between the two sides.
//   build/bench/sap_source_peer [--rows N] [--runs N]

#include "UInstallLayout.h"
#include "datasources/UDatasourceFactory.h"
#include "fixtures/service/RfcGatewayStandIn.h"
#include "service/UCommandLineParams.h"
#include "tables/UVisualizationDataSet.h"

#include <QCoreApplication>
#include <QDir>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

// Serves one generated table from a local gateway and, in each round, times a bare protocol client
// and then the SAP source reading it. Both reads reduce every row to a checksum in record order,
// so comparing the two vectors covers contents, order and count at once. The summing falls inside
// both timed spans. Before the first round, main puts the bridge library into a temporary install
// layout.
constexpr int Fields = 20;
// Both sides ask for this many rows at a time, the bare client as packagesize and the source as
// chunksize, so that they split the table alike.
constexpr int Package = 10000;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Order-dependent checksum of one row's texts.
uint64_t RowSum(const std::vector<std::string>& row) {
  uint64_t h = 1469598103934665603ull;
  for (const std::string& v : row) {
    // The cast matters where char is signed: a byte above 127 would otherwise extend its sign into
    // the upper bits of the sum.
    for (const char c : v) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Closes each field, so that "ab","c" and "a","bc" do not sum alike.
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  return h;
}

// The bare client: TLS, logon, one read, every package parsed and its rows summed.
std::vector<uint64_t> BareRead(int port) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // The gateway's certificate must verify against OpenSSL's default locations, or the handshake
  // below fails.
  SSL_CTX_set_default_verify_paths(context);
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) throw std::runtime_error("connect");
  SSL* ssl = SSL_new(context);
  // Chain verification alone does not compare the certificate with the host, so the expected
  // address is set here, before the handshake.
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
  SSL_set_fd(ssl, s);
  if (SSL_connect(ssl) != 1) throw std::runtime_error("handshake");
  const std::string requests =
      R"({"op":"logon","protocol":2,"user":"BENCH","password":"bench-pass","client":"100","language":"EN"})"
      "\n"
      R"({"op":"read","function":"RFC_READ_TABLE","table":"WIDE","fields":[],"where":"","rowcount":0,"packagesize":)" +
      std::to_string(Package) + "}\n";
  // Logon and read go out together without waiting for the logon's reply; the loop below passes
  // over replies that carry no rows, end or error.
  SSL_write(ssl, requests.data(), static_cast<int>(requests.size()));
  std::vector<uint64_t> sums;
  std::string buffer;
  size_t start = 0;
  char chunk[65536];
  for (bool done = false; !done;) {
    const size_t end = buffer.find('\n', start);
    if (end == std::string::npos) {
      // Consumed text is dropped only when no complete line is left, once per refill instead of
      // once per line. With "A\nB\nC" buffered, A and B are parsed in place, then C moves to the
      // front and the next chunk completes it.
      buffer.erase(0, start);
      start = 0;
      const int n = SSL_read(ssl, chunk, sizeof(chunk));
      if (n <= 0) throw std::runtime_error("lost");
      buffer.append(chunk, static_cast<size_t>(n));
      continue;
    }
    rapidjson::Document reply;
    // The length is passed because a line within the buffer has no terminating zero of its own.
    reply.Parse(buffer.data() + start, end - start);
    start = end + 1;
    // An error also ends the read, returning the rows summed so far; rows missing because of it
    // show up in main's count check.
    if (reply.HasMember("end") || reply.HasMember("error")) {
      done = true;
    } else if (reply.HasMember("rows")) {
      std::vector<std::string> row;
      for (const rapidjson::Value& r : reply["rows"].GetArray()) {
        row.clear();
        for (const rapidjson::Value& v : r.GetArray()) row.emplace_back(v.GetString(), v.GetStringLength());
        sums.push_back(RowSum(row));
      }
    }
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
  close(s);
  SSL_CTX_free(context);
  return sums;
}

std::vector<uint64_t> SourceRead(int port) {
  // The query part comes out as {"table":"WIDE","chunksize":"10000"}, with the size as a JSON
  // string.
  lu::NamedCommandlineParams params = SplitConnectionString(
      "driver={SAP};host=127.0.0.1:" + std::to_string(port) +
      ";systemnumber=00;username=BENCH;pass=bench-pass;client=100;language=EN;functionmodule=Z_XTRACT_IS_TABLE;"
      "query=" + R"({"table":"WIDE","chunksize":")" + std::to_string(Package) + "\"}");
  const std::unique_ptr<TDatasource> source = CreateDatasource(params);
  TVisualizationDataSet ds;
  // The cast to a reference throws when the created source is not a raw loader.
  dynamic_cast<const IDataRawLoader&>(*source).Open("", TRawDataLoader(&ds));
  std::vector<uint64_t> sums(static_cast<size_t>(ds.FRecordCount));
  std::vector<std::string> row(Fields);
  for (uint32_t r = 0; r < static_cast<uint32_t>(ds.FRecordCount); ++r) {
    // A load with fewer than 20 columns throws in at() instead of reading past the end.
    for (uint32_t c = 0; c < Fields; ++c) row[c] = ds.FColumns.at(c)->Values.ValueString(static_cast<int32_t>(r));
    sums[r] = RowSum(row);
  }
  return sums;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int64_t rows = 1000000;
  int runs = 2;
  // Flags are read in pairs with their values; a last flag without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rows") rows = std::stoll(argv[i + 1]);
    if (flag == "--runs") runs = std::stoi(argv[i + 1]);
  }
  std::string fields;
  for (int f = 0; f < Fields; ++f) fields += std::string(f ? "," : "") + R"({"name":"F)" + std::to_string(f) + R"(","length":12})";
  // The user and password here must match those that BareRead and SourceRead send.
  lu_test::RfcGatewayStandIn gateway(R"({"users":{"BENCH":"bench-pass"},"modules":["Z_XTRACT_IS_TABLE","RFC_READ_TABLE"],)"
                                     R"("tables":{"WIDE":{"fields":[)" + fields + "],\"generate\":" +
                                     std::to_string(rows) + "}}}");
  // The process id keeps simultaneous runs in separate directories.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("sap-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "bin");
  std::filesystem::copy_file(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "../bin/libOstrel.so",
                             root / "bin/libOstrel.so", std::filesystem::copy_options::overwrite_existing);
  // Set before the first SourceRead; the program path lies in the same bin directory as the copied
  // library.
  SetInstallLayout(std::make_unique<TInstallLayout>((root / "bin/Lumora").string()));
  double bestBare = 1e9;
  double bestSource = 1e9;
  bool same = true;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    const std::vector<uint64_t> bare = BareRead(gateway.Port());
    const double bareSeconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    const std::vector<uint64_t> loaded = SourceRead(gateway.Port());
    const double sourceSeconds = Seconds(start);
    // One differing round keeps this false for good. The size test also catches both sides falling
    // equally short of the requested rows.
    same = same && bare == loaded && static_cast<int64_t>(bare.size()) == rows;
    bestBare = std::min(bestBare, bareSeconds);
    bestSource = std::min(bestSource, sourceSeconds);
    std::cout << "round " << run + 1 << ": bare client " << bareSeconds << " s, SAP source " << sourceSeconds
              << " s\n";
  }
  std::filesystem::remove_all(root);
  std::cout << rows << " rows of " << Fields << " fields: bare client " << bestBare << " s, SAP source " << bestSource
            << " s, ratio " << bestSource / bestBare << (same ? ", every row's checksum equal" : ", CHECKSUMS DIFFER")
            << "\n";
  return same ? 0 : 1;
}
