// The server-data file browser through `Lumora -weblive stdio`, each beside a peer on the same file
// system in the same run: the upload of a 1 GiB file beside `cat src | cat > dst`, its download beside
// `cat dst` into a pipe (bytes compared by SHA-1 on both sides), and the tree of 100,000 entries beside
// `find -printf` of the same folder (the entries compared). The upload is also set beside the copy
// followed by `sync dst`, since the upload's save file is flushed to the disk before it takes the
// target's name. Prints the median times and their ratios.
// Usage: file_browser_transfer_bench [megabytes, default 1024] [entries, default 100000]

#include "BenchTiming.h"

#include "fixtures/common/ProgramFolder.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/program/PipeClient.h"
#include "text/UStringRoutines.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace DudizezAzevoz;
using lu_bench::Fail;
using lu_test::PipeClient;

// Drives the program as a child process through one logged-in session that serves the tree, upload
// and download requests in turn. main sets up a temporary installation, compares the tree with
// find's listing, then repeats the transfers and their shell counterparts and prints medians.
// Hashes of the source, the stored copies and the downloaded streams must agree, so a ratio is
// printed only for transfers that carried the right bytes. Failed checks go to Fail, and the code
// after those calls relies on it not returning.
constexpr const char* Password = "Bench-pass-1";
constexpr int Runs = 3;

class TSha1 {
 public:
  TSha1() : FContext(EVP_MD_CTX_new(), &EVP_MD_CTX_free) { EVP_DigestInit_ex(FContext.get(), EVP_sha1(), nullptr); }
  void Add(const void* data, size_t size) { EVP_DigestUpdate(FContext.get(), data, size); }
  // Finishes the digest, so it is called once, after the last Add; another hash needs a new
  // object.
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(FContext.get(), digest, &size);
    std::string hex;
    // Two hex digits and the terminating zero; the 02 in the format keeps leading zeros, so byte
    // 10 becomes 0a.
    char pair[3];
    for (unsigned int i = 0; i < size; ++i) {
      std::snprintf(pair, sizeof pair, "%02x", digest[i]);
      hex += pair;
    }
    return hex;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> FContext;
};

// Hands each piece of up to size bytes read from the file to take, until the file ends.
template <class TTake>
void ReadPieces(std::FILE* file, size_t size, TTake take) {
  // One buffer serves all pieces, so take must use the bytes before it returns. The last piece may
  // be shorter than size.
  std::vector<char> buffer(size);
  for (size_t n = std::fread(buffer.data(), 1, buffer.size(), file); n > 0;
       n = std::fread(buffer.data(), 1, buffer.size(), file))
    take(buffer.data(), n);
}

std::string FileSha1(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot open " + path);
  TSha1 sha;
  ReadPieces(file, 1 << 20, [&](const char* piece, size_t n) { sha.Add(piece, n); });
  std::fclose(file);
  return sha.Hex();
}

uint32_t LittleEndian(const std::string& bytes) {
  // Unsigned bytes keep values from 0x80 up from turning negative before the shifts. bytes must
  // hold at least four; 00 10 00 00 gives 4096.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// The body of the next reply frame, hashed as it arrives; its size.
uint64_t HashReply(PipeClient& client, TSha1& sha) {
  // The header comes first as a four-byte length and that many bytes; it is read past to reach the
  // body.
  client.ReadExactly(LittleEndian(client.ReadExactly(4)));
  if (LittleEndian(client.ReadExactly(4)) != 0xFFFFFFFF) Fail("no end marker after the header");
  uint64_t total = 0;
  // The body is a row of chunks, each behind its own length, until a length of 0xFFFFFFFF ends it.
  // Chunks of 65536 and 10 bytes give a total of 65546.
  for (uint32_t size = LittleEndian(client.ReadExactly(4)); size != 0xFFFFFFFF;
       size = LittleEndian(client.ReadExactly(4))) {
    const std::string chunk = client.ReadExactly(size);
    sha.Add(chunk.data(), chunk.size());
    total += size;
  }
  return total;
}

// A temporary installation with one super administrator; removed when it goes.
struct TInstallation {
  fs::path Root;

  TInstallation() {
    // A writable array, because mkdtemp puts the generated name in place of the X characters.
    char path[] = "/tmp/file_browser_bench_XXXXXX";
    if (::mkdtemp(path) == nullptr) Fail("mkdtemp");
    Root = path;
    for (const char* folder : {"bin", "databases", "logs", "serverdata"}) fs::create_directories(Root / folder);
    std::ofstream(Root / "databases" / "ServerSettings.json") << R"({"DefaultEnvironment": "_legacy"})";
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    if (!fs::is_regular_file(built)) Fail("program not found: " + built.string());
    std::error_code error;
    // A hard link avoids copying the program but cannot cross file systems; the error_code keeps
    // that failure from throwing, and the copy takes over.
    fs::create_hard_link(built, Root / "bin" / "Lumora", error);
    if (error) fs::copy_file(built, Root / "bin" / "Lumora");
    // Set before Session starts the program, since a child process receives its environment at the
    // start.
    setenv("LUMORA_LOGDIR", (Root / "logs").string().append("/").c_str(), 1);
    lu_test::WriteSuperAdminDatabase(Root / "databases", Password);
  }
  ~TInstallation() { fs::remove_all(Root); }

  std::unique_ptr<PipeClient> Session() const {
    auto client = std::make_unique<PipeClient>((Root / "bin" / "Lumora").string(),
                                               std::vector<std::string>{"-weblive", "stdio"}, (Root / "stderr.txt").string());
    // Login has to succeed before .init is sent, so each reply is checked before the next line
    // goes out.
    for (const std::string& line :
         {"&type=login&task=superadmin&username=root&clientaddress=127.0.0.1&pass=" + std::string(Password) + "&",
          std::string("&type=.init&workspace=_none&tag=bench&")}) {
      const lu_test::ReplyFrame reply = client->Request(line);
      if (reply.body.find("success") == std::string::npos) Fail("session set-up: " + reply.body);
    }
    return client;
  }
};

const std::string Page = "&type=superadmin&subtype=serverdatafiles&";

std::string Item(const std::string& basepath, const std::string& name, const std::string& type = "file") {
  // The JSON is URL-encoded so that its quotes and braces cannot disturb the key=value line. The
  // arguments go in without JSON escaping, so they must hold no quotes or backslashes.
  return URLEncode(R"({"basepath":")" + basepath + R"(","name":")" + name + R"(","type":")" + type + R"("})");
}

std::vector<std::string> TreeIds(const std::string& body) {
  rapidjson::Document document;
  document.Parse(body.c_str(), body.size());
  if (!document.IsObject() || !document.HasMember("data") || !document["data"].HasMember("treedata"))
    Fail("no tree: " + body.substr(0, 200));
  std::vector<std::string> ids;
  for (const auto& node : document["data"]["treedata"].GetArray()) {
    std::string id = node["nodeid"].GetString();
    // Folder ids may end in a slash while find prints none; dropping it lets the two lists match.
    if (id.ends_with("/")) id.pop_back();
    ids.push_back(id);
  }
  // The two sides list entries in different orders, so both are sorted before the comparison.
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string ShellOutput(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) Fail("popen " + command);
  std::string output;
  ReadPieces(pipe, 1 << 20, [&](const char* piece, size_t n) { output.append(piece, n); });
  // pclose waits for the command and returns its status, so a command that fails after printing
  // something is still caught.
  if (pclose(pipe) != 0) Fail(command);
  return output;
}

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) Fail(command);
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
  const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
  // Declared before client, so the session object is destroyed before the folder it runs in is
  // removed.
  TInstallation installation;
  const fs::path data = installation.Root / "serverdata";
  auto client = installation.Session();

  // The tree: folders of 99 files each, the folders counted as entries too.
  const fs::path tree = data / "tree";
  fs::create_directories(tree);
  // made counts folders and files alike: 100,000 entries become 1,000 folders, each counting as 1
  // with its 99 files.
  for (int made = 0, folder = 0; made < entries; ++folder) {
    const fs::path sub = tree / ("folder" + std::to_string(folder));
    fs::create_directories(sub);
    ++made;
    for (int file = 0; file < 99 && made < entries; ++file, ++made)
      std::ofstream(sub / ("file" + std::to_string(file) + ".csv")) << file;
  }
  std::vector<double> treeOurs, treePeer;
  std::vector<std::string> ours, peer;
  for (int run = 0; run < Runs; ++run) {
    // Parsing and sorting are timed here, as they are for find's listing below.
    treeOurs.push_back(lu_bench::TimeMs([&] { ours = TreeIds(client->Request(Page + "task=getInfo&").body); }));
    treePeer.push_back(lu_bench::TimeMs([&] {
      const std::string listing =
          ShellOutput("find '" + data.string() + "' -mindepth 1 -printf '%P\\t%y\\t%s\\t%TY-%Tm-%Td %TH:%TM:%TS\\n'");
      peer.clear();
      for (size_t at = 0; at < listing.size();) {
        const size_t end = listing.find('\n', at);
        // The text before the first tab is the path, so a line starting with tree/folder0 becomes
        // ./tree/folder0, the form of the node ids.
        peer.push_back("./" + listing.substr(at, listing.find('\t', at) - at));
        at = end + 1;
      }
      std::sort(peer.begin(), peer.end());
    }));
  }
  // The extra entry is the tree folder itself, which both listings include.
  if (ours != peer || static_cast<int>(ours.size()) != entries + 1)
    Fail("the tree's entries differ from find's: " + std::to_string(ours.size()) + " and " + std::to_string(peer.size()));
  fs::remove_all(tree);

  // The file to move, of pseudo-random bytes, outside the server data.
  const std::string source = (installation.Root / "src.bin").string();
  {
    std::ofstream out(source, std::ios::binary);
    std::mt19937_64 random(42);
    // 131,072 words of 8 bytes make 1 MiB, so written counts in MiB.
    std::vector<uint64_t> block(1 << 17);
    for (int64_t written = 0; written < megabytes; ++written) {
      for (uint64_t& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  const std::string sourceSha = FileSha1(source);
  const std::string uploaded = (data / "up.bin").string();
  const std::string copied = (installation.Root / "peer.bin").string();
  std::vector<double> upOurs, upPeer, upSynced, downOurs, downPeer;
  for (int run = 0; run < Runs; ++run) {
    // Both targets go first, so each run creates new files instead of overwriting old ones.
    fs::remove(uploaded);
    fs::remove(copied);
    upOurs.push_back(lu_bench::TimeMs([&] {
      // The item names just the folder; the file name up.bin comes with the header of the
      // multipart body.
      client->SendLine(Page + "task=uploadfile&overwrite=confirm&item=" + Item("", "", "dir") + "&upload-type=mime-multipart&");
      const std::string boundary = "--LumoraBenchBoundary";
      client->Send(boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"up.bin\"\r\n\r\n");
      std::FILE* file = std::fopen(source.c_str(), "rb");
      ReadPieces(file, 1 << 20, [&](const char* piece, size_t n) { client->Send(std::string_view(piece, n)); });
      std::fclose(file);
      // The line break before the boundary belongs to the delimiter and not to the file, and the
      // two dashes after it close the multipart body.
      client->Send("\r\n" + boundary + "--\r\nlast\r\n");
      // Waiting for the reply inside the timed call includes the program's work after the last
      // byte was sent.
      const lu_test::ReplyFrame reply = client->ReadReply();
      if (reply.body != R"({"data":{"success":true}})") Fail("upload: " + reply.body);
    }));
    upPeer.push_back(lu_bench::TimeMs([&] { Shell("cat '" + source + "' | cat > '" + copied + "'"); }));
    // The upload's save file reaches the disk before it replaces the target; the same copy made as durable.
    fs::remove(copied);
    upSynced.push_back(lu_bench::TimeMs([&] { Shell("cat '" + source + "' | cat > '" + copied + "' && sync '" + copied + "'"); }));
    // Hashed outside the timed calls. copied is by now the synced copy, the plain one having been
    // removed.
    if (FileSha1(uploaded) != sourceSha || FileSha1(copied) != sourceSha) Fail("the uploaded bytes differ");

    std::string ourSha, peerSha;
    downOurs.push_back(lu_bench::TimeMs([&] {
      client->SendLine(Page + "task=downloadfile&item=" + Item("", "up.bin") + "&");
      TSha1 sha;
      // Both download timings include the SHA-1 work, so it weighs on the two sides alike. The
      // shift turns MiB into bytes: 1024 gives 1,073,741,824.
      if (HashReply(*client, sha) != static_cast<uint64_t>(megabytes) << 20) Fail("short download");
      ourSha = sha.Hex();
    }));
    downPeer.push_back(lu_bench::TimeMs([&] {
      std::FILE* pipe = popen(("cat '" + uploaded + "'").c_str(), "r");
      TSha1 sha;
      ReadPieces(pipe, 1 << 16, [&](const char* piece, size_t n) { sha.Add(piece, n); });
      pclose(pipe);
      peerSha = sha.Hex();
    }));
    if (ourSha != sourceSha || peerSha != sourceSha) Fail("the downloaded bytes differ");
  }
  // The empty line ends the session; the remaining output is drained before the wait, because a
  // child blocked on a full pipe would never exit.
  client->SendLine("");
  client->ReadToEnd();
  client->WaitForExit();

  const auto report = [](const char* what, const std::vector<double>& mine, const std::vector<double>& theirs,
                         const char* peerName) {
    const double a = lu_bench::Median(mine);
    const double b = lu_bench::Median(theirs);
    // A ratio above 1 means the program was slower than its peer: 300 ms against 200 ms prints
    // 1.50.
    std::printf("%-36s %10.1f ms   %-28s %10.1f ms   ratio %.2f\n", what, a, peerName, b, a / b);
  };
  std::printf("%lld MiB, %d tree entries, median of %d runs\n", static_cast<long long>(megabytes), entries, Runs);
  report("upload through the pipe", upOurs, upPeer, "cat src | cat > dst");
  report("upload through the pipe", upOurs, upSynced, "... && sync dst");
  report("download through the pipe", downOurs, downPeer, "cat dst | (reader)");
  report("server-data tree", treeOurs, treePeer, "find -printf");
  return 0;
}
