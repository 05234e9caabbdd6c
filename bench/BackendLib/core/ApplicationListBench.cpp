// The application list of a workspace and of a release whose application files are large, beside the
// least any reader of those files does: decipher and inflate each once. Every file defines two
// modules; every list is checked against them. The first list of each kind is printed beside the
// bare loop, and a repeated list with no file changed beside it.
//
//   application_list_bench [--files 20] [--megabytes 50] [--rounds 3]

#include "BenchTiming.h"
#include "BenchWorkspace.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "fixtures/core/ReleaseRepository.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/streams/UFileToString.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

using lu_bench::Clock;
using lu_bench::Median;
using lu_bench::MillisecondsSince;

// Ends the process with status 1. The results are printed only after the last round, so a run with
// a failed check prints no timings.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "application_list_bench: %s\n", message.c_str());
  std::exit(1);
}

// Check rebuilds this name from a module's code, so the two must change together.
std::string FileName(int32_t i) { return "app" + std::to_string(i) + ".lup"; }

// An application with the modules "m<i>a" and "m<i>b" and a payload of printable random text that
// leaves the enciphered container at about the size asked: a large application compresses little.
void WriteApplicationFile(const std::string& path, int32_t i, int64_t bytes, std::mt19937_64& random) {
  {
    // The inner scope destroys the stream and the application before the file is opened again for
    // reading below.
    TApplication app(nullptr);
    app.InitNewApplication();
    for (const char* suffix : {"a", "b"}) {
      const std::string code = "m" + std::to_string(i) + suffix;
      app.Modules.Modules.push_back(TModuleSettings{TUID::CreateUnique(), code, "Module " + code, "", "", ""});
    }
    TFileStream file(path, fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", nullptr);
  }
  // The payload is added to the document tree read back from the small file, and the whole
  // container is then written again over the same path. The modules written above thus stay in the
  // document beside the payload.
  TFileStream small(path, fmOpenRead);
  TBXMLDocumentPtr document = ReadBXMLContainer(small, "");
  const TBXMLNodePtr payload = document->DocumentElement()->AddChild("BenchPayload", lutArray);
  constexpr int64_t chunk = 64 * 1024;
  // Printable characters carry about 6.5 bits of 8: the compressed size is about 0.82 of the text.
  const int64_t text = bytes * 100 / 82;
  // The text is split into children of one chunk each, and the last chunk is written whole, so the
  // payload rounds up. For 50 MB, bytes is 52428800 and text is 63937560, which takes 976 chunks
  // of 65536, or 63963136 characters.
  std::string value(chunk, ' ');
  for (int64_t done = 0; done < text; done += chunk) {
    // Gives the codes 33 to 126, the printable ASCII characters without the space.
    for (char& c : value) c = static_cast<char>(33 + random() % 94);
    payload->AddChild("", lutString)->SetValue(value);
  }
  TFileStream file(path, fmCreate);
  WriteBXMLContainer(*document, file, "BXML", "");
}

// Deciphers and inflates the container at path to its end.
int64_t InflateOnce(const std::string& path) {
  TFileStream file(path, fmOpenRead);
  char tag[4];
  // The four-byte tag stands before the enciphered data, so it is read off first and the reader
  // starts right behind it.
  file.ReadBuffer(tag, 4);
  TEncryptedCompressedStreamReader reader(std::make_unique<TStreamPointerStream>(&file), "");
  std::vector<char> buffer(1 << 20);
  int64_t total = 0;
  // The inflated bytes are only counted and each read overwrites the buffer, so memory stays at 1
  // MiB whatever the size of the file.
  for (int64_t got; (got = reader.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0;) total += got;
  return total;
}

void Check(const std::vector<TProjectInfo>& list, const std::set<std::string>& expected, const char* what) {
  std::set<std::string> codes;
  for (const TProjectInfo& p : list) {
    codes.insert(p.Code);
    // Drops the leading "m" and the closing "a" or "b": "m12a" gives "12", so its Config must be
    // "app12.lup".
    const std::string file = p.Code.substr(1, p.Code.size() - 2);
    if (p.Config != "app" + file + ".lup") Fail(std::string(what) + ": " + p.Code + " in " + p.Config);
  }
  // Comparing whole sets catches a missing module as well as an unexpected one.
  if (codes != expected) Fail(std::string(what) + ": the list does not hold the modules written");
}

}  // namespace

int main(int argc, char** argv) {
  int32_t files = 20, megabytes = 50, rounds = 3;
  // Arguments are taken in pairs. An unknown option is skipped with its value, and a last option
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const int32_t value = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--files")) files = value;
    if (!std::strcmp(argv[i], "--megabytes")) megabytes = value;
    if (!std::strcmp(argv[i], "--rounds")) rounds = value;
  }
  // This also stops values that are not numbers, because atoi turns them into 0.
  if (files <= 0 || megabytes <= 0 || rounds <= 0) Fail("files, megabytes and rounds must be positive");
  // Seeded before the first application is made, since the modules take their UIDs from
  // CreateUnique.
  SetUUIDSeed(FixedUUIDSeed());
  QTemporaryDir temp;
  if (!temp.isValid()) Fail("no temporary folder");
  const std::string root = temp.path().toStdString() + "/";
  const std::string apps = root + "apps/";
  ForceDirectories(apps);
  // A fixed seed repeats the same payloads in each run, while sharing one generator across the
  // files gives each file a different text.
  std::mt19937_64 random(88);
  std::set<std::string> expected;
  lu_test::TReleaseFiles release;
  int64_t fileBytes = 0;
  for (int32_t i = 0; i < files; ++i) {
    // Widened before the shift: 2048 megabytes would already overflow 32 bits.
    WriteApplicationFile(apps + FileName(i), i, int64_t{megabytes} << 20, random);
    expected.insert("m" + std::to_string(i) + "a");
    expected.insert("m" + std::to_string(i) + "b");
    // The release gets the same bytes as the workspace folder, so both lists are checked against
    // one expected set and compared with one bare loop.
    release[FileName(i)] = FileToBytes(apps + FileName(i));
    fileBytes += static_cast<int64_t>(release[FileName(i)].size());
  }
  const std::unique_ptr<TCore> workspace = BenchWorkspaceCore(root, apps);
  const std::string tag = lu_test::WriteRelease(root, "prod", release);
  // Frees the copies of all files, about a gigabyte at the default sizes, before the timing
  // starts.
  release.clear();
  auto environment = std::make_unique<TCore>(atDataServer, std::string(R"({"Environments": ["prod"]})"));
  environment->UserSession.OrganizationId = "1";
  environment->UserSession.UserId = "1";
  // Needs the tag returned by WriteRelease, so the release must be written first.
  environment->SetEnvironment("prod", tag);

  std::vector<double> bare, firstWorkspace, repeatedWorkspace, firstRelease, repeatedRelease;
  int64_t inflated = 0;
  for (int32_t round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    // Reset in each round, so the size printed at the end is that of one pass over the files and
    // not the sum of the rounds.
    inflated = 0;
    for (int32_t i = 0; i < files; ++i) inflated += InflateOnce(apps + FileName(i));
    bare.push_back(MillisecondsSince(start));

    start = Clock::now();
    // The check runs inside the timed span. It handles just two short entries per file, little
    // beside inflating megabytes.
    Check(workspace->GetProjectList(0), expected, "workspace");
    firstWorkspace.push_back(MillisecondsSince(start));
    start = Clock::now();
    Check(workspace->GetProjectList(0), expected, "workspace again");
    repeatedWorkspace.push_back(MillisecondsSince(start));

    start = Clock::now();
    Check(environment->GetProjectList(0), expected, "release");
    firstRelease.push_back(MillisecondsSince(start));
    start = Clock::now();
    Check(environment->GetProjectList(0), expected, "release again");
    repeatedRelease.push_back(MillisecondsSince(start));
  }
  // The common divisor of the ratios below: a list at 2.00x takes twice as long as deciphering and
  // inflating each file once.
  const double loop = Median(bare);
  std::printf("%d application files, %.1f MB enciphered in all, %.1f MB inflated, %d rounds (median ms)\n", files,
              static_cast<double>(fileBytes) / 1048576.0, static_cast<double>(inflated) / 1048576.0, rounds);
  std::printf("bare decipher+inflate loop   %9.1f\n", loop);
  std::printf("workspace list, first        %9.1f  (%.2fx the loop)\n", Median(firstWorkspace),
              Median(firstWorkspace) / loop);
  std::printf("workspace list, repeated     %9.1f  (%.2fx)\n", Median(repeatedWorkspace), Median(repeatedWorkspace) / loop);
  std::printf("release list, first          %9.1f  (%.2fx)\n", Median(firstRelease), Median(firstRelease) / loop);
  std::printf("release list, repeated       %9.1f  (%.2fx)\n", Median(repeatedRelease), Median(repeatedRelease) / loop);
  return 0;
}
