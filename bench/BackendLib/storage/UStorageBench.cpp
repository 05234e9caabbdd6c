// Throughput of the storage road: document tree to binary form, enciphered
// compressed streams, buffered small writes.

#include "storage/document/UBXMLDocument.h"
#include "storage/streams/UBufferedStream.h"
#include "storage/streams/UEncryptedCompressedStream.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace DudizezAzevoz;

// Times a document tree going to and from a memory stream, an enciphered compressed stream in both
// directions, and a million tiny writes through a buffer. The sample tree and text are made before
// the timing loops, so these measure stream work alone. A TStreamPointerStream is given the
// address of a local stream, which is therefore declared before the reader or writer that uses it.
// Document rates count bytes of the binary form, while the enciphered rates count plain bytes.
TBXMLDocumentPtr SampleDocument(int items) {
  auto doc = NewBXMLDocument();
  auto list = doc->DocumentElementByName("LumoraProjectFile")->AddChild("Items", lutArray);
  for (int i = 0; i < items; ++i) {
    auto item = list->AddChild("");
    item->AddChild("$type")->SetValue("TAttribute");
    item->AddChild("UID")->SetValue("0123456789ABCDEF0123456789ABCDEF");
    item->AddChild("Name")->SetValue("Attribute " + std::to_string(i));
    item->AddChild("Size")->SetValue(std::to_string(i * 7));
  }
  return doc;
}

void BM_DocumentWriteRead(benchmark::State& state) {
  const auto doc = SampleDocument(static_cast<int>(state.range(0)));
  int64_t bytes = 0;
  for (auto _ : state) {
    TStringStream s;
    doc->WriteToStream(s);
    // Writing leaves the position at the end, so without this the read would start behind the
    // data.
    s.Seek(0, soBeginning);
    auto back = NewBXMLDocument();
    back->ReadFromStream(s);
    // The size is added once per pass although the bytes are both written and read, so the rate is
    // that of a full round trip.
    bytes += s.GetSize();
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DocumentWriteRead)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DocumentWrite(benchmark::State& state) {
  const auto doc = SampleDocument(static_cast<int>(state.range(0)));
  int64_t bytes = 0;
  for (auto _ : state) {
    TStringStream s;
    doc->WriteToStream(s);
    bytes += s.GetSize();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DocumentWrite)->Arg(100000)->Unit(benchmark::kMillisecond);

std::string Text(size_t n) {
  std::string s;
  // Varied but repeatable digits: i = 1 gives "record 35761;" and i = 2 gives "record 71522;". The
  // last record may overshoot n, hence the resize.
  for (size_t i = 0; s.size() < n; ++i) s += "record " + std::to_string(i * 2654435761u % 100000) + ";";
  s.resize(n);
  return s;
}

void BM_EncipheredWrite(benchmark::State& state) {
  const std::string plain = Text(16 << 20);
  for (auto _ : state) {
    TStringStream target;
    TEncryptedCompressedStreamWriter w(std::make_unique<TStreamPointerStream>(&target), "");
    w.WriteString(plain);
    // Finish comes before the size is taken, so that the cost of ending the stream is timed too.
    w.Finish();
    benchmark::DoNotOptimize(target.Data().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_EncipheredWrite)->Unit(benchmark::kMillisecond);

void BM_EncipheredRead(benchmark::State& state) {
  const std::string plain = Text(16 << 20);
  TStringStream stored;
  {
    // The inner block destroys the writer before the first read; with no Finish call here, the end
    // of the stream depends on that destructor.
    TEncryptedCompressedStreamWriter w(std::make_unique<TStreamPointerStream>(&stored), "");
    w.WriteString(plain);
  }
  for (auto _ : state) {
    stored.Seek(0, soBeginning);
    TEncryptedCompressedStreamReader r(std::make_unique<TStreamPointerStream>(&stored), "");
    benchmark::DoNotOptimize(StreamToString(r).size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_EncipheredRead)->Unit(benchmark::kMillisecond);

void BM_BufferedSmallWrites(benchmark::State& state) {
  for (auto _ : state) {
    TBufferedStreamWriter w(std::make_unique<TStringStream>());
    // A million writes of 4 bytes make the 4,000,000 bytes reported per pass.
    for (int i = 0; i < 1000000; ++i) w.WriteBuffer(&i, 4);
    w.Flush();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4000000);
}
BENCHMARK(BM_BufferedSmallWrites)->Unit(benchmark::kMillisecond);

}  // namespace
