#include "storage/UZipPocoDecompress.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "lu/exception.h"
#include "storage/streams/UStdStreams.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/FIFOEvent.h>
#include <Poco/Path.h>
#include <Poco/Zip/Decompress.h>
#include <Poco/Zip/ParseCallback.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipLocalFileHeader.h>
#include <Poco/Zip/ZipStream.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <istream>
#include <map>
#include <random>
#include <streambuf>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace DudizezAzevoz {

std::atomic<int64_t> ZipEntrySizeLimit{int64_t{1} << 30};

namespace detail {

TLimitedSeekStream::TLimitedSeekStream(TStream& stream)
    : FInner(std::make_unique<TStreamPointerStream>(&stream)), FHistory(HistorySize, 0) {}

TLimitedSeekStream::~TLimitedSeekStream() = default;

void TLimitedSeekStream::Remember(const uint8_t* bytes, int64_t count) {
  if (count >= HistorySize) {
    std::memcpy(FHistory.data(), bytes + count - HistorySize, HistorySize);
    FFilled = HistorySize;
    return;
  }
  if (FFilled + count > HistorySize) {
    const int64_t drop = FFilled + count - HistorySize;
    std::memmove(FHistory.data(), FHistory.data() + drop, static_cast<size_t>(FFilled - drop));
    FFilled -= drop;
  }
  std::memcpy(FHistory.data() + FFilled, bytes, static_cast<size_t>(count));
  FFilled += count;
}

int64_t TLimitedSeekStream::Read(void* buffer, uint64_t count) {
  if (FPending > 0) {
    const int64_t n = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(FPending), count));
    std::memcpy(buffer, FHistory.data() + FFilled - FPending, static_cast<size_t>(n));
    FPending -= n;
    FPosition += n;
    return n;
  }
  const int64_t n = FInner->Read(buffer, count);
  if (n <= 0) return n;
  FPosition += n;
  Remember(static_cast<const uint8_t*>(buffer), n);
  return n;
}

int64_t TLimitedSeekStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (origin != soCurrent || offset > 0 || -offset >= FFilled - FPending) {
    throw lu::exception("TLimitedSeekStream::Seek invalid");
  }
  FPending -= offset;
  FPosition += offset;
  return FPosition;
}

int64_t TLimitedSeekStream::Write(const void*, uint64_t) {
  throw lu::exception("TLimitedSeekStream::Write not supported");
}

}  // namespace detail

namespace {

constexpr char EndRecordSignature[] = "PK\x05\x06";
constexpr char Zip64EndRecordSignature[] = "PK\x06\x06";
// The fields of an end of central directory record behind its signature, up to the comment length.
constexpr size_t EndRecordFieldsSize = 18;
// The fixed fields of a zip64 end record behind its size field.
constexpr uint64_t Zip64EndRecordFieldsSize = 44;

uint64_t LittleEndian(const char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

lu::exception ZipError(const std::string& reason) { return lu::exception("Zip: " + reason); }

// A standard input stream over a TStream; only relative seeks are passed on.
// The zip reader swallows every error of its input and only sees a stream gone
// bad, so the stream keeps the reason for the caller. It also screens the end
// records that the reader would otherwise trust blindly.
class istream_wrapper : public std::istream {
 public:
  explicit istream_wrapper(TStream& stream) : std::istream(nullptr), FBuffer(stream) { rdbuf(&FBuffer); }
  // Why reading the input failed; empty when it did not.
  const std::string& Failure() const { return FBuffer.Failure(); }
  bool EndRecordSeen() const { return FBuffer.EndRecordSeen(); }
  // Whether an end of central directory record was read with all its bytes, comment included.
  bool EndRecordComplete() const { return FBuffer.EndRecordComplete(); }

 private:
  class TBuffer : public std::streambuf {
   public:
    explicit TBuffer(TStream& stream) : FStream(stream) {}
    const std::string& Failure() const { return FFailure; }
    bool EndRecordSeen() const { return FEndRecordEnd != NoEndRecord; }
    bool EndRecordComplete() const { return EndRecordSeen() && FEndRecordEnd <= FFurthest; }

   protected:
    int_type underflow() override {
      if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
      KeepConsumedTail();
      setg(FBytes, FBytes, FBytes);
      const int64_t n = ReadMore(FBytes, sizeof FBytes);
      if (n <= 0) return traits_type::eof();
      setg(FBytes, FBytes, FBytes + n);
      return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
      if (dir != std::ios_base::cur) Fail("Unsupported seek.");
      if (offset == 0) {
        // The reader asks for its position right after the signature of a record,
        // before it acts on the record's fields.
        const std::string last = LastConsumed();
        if (last == Zip64EndRecordSignature) ScreenZip64EndRecord();
        if (last == EndRecordSignature) NoteEndRecord();
        return pos_type(Position());
      }
      // The bytes still in our buffer were read ahead of the reader's position.
      const int64_t step = static_cast<int64_t>(offset) - (egptr() - gptr());
      setg(FBytes, FBytes, FBytes);
      FTail.clear();
      if (step != 0) {
        try {
          FStream.Seek(0, soCurrent);
          FStream.Seek(step, soCurrent);
        } catch (const std::exception& e) {
          Remember(e.what());
          throw;
        }
      }
      FCounted += step;
      return pos_type(FCounted);
    }

    pos_type seekpos(pos_type, std::ios_base::openmode) override { Fail("Unsupported seek."); }

   private:
    static constexpr int64_t NoEndRecord = -1;

    [[noreturn]] void Fail(const std::string& reason) {
      Remember(reason);
      throw lu::exception(reason);
    }
    void Remember(const std::string& reason) {
      if (FFailure.empty()) FFailure = reason;
    }

    int64_t Position() const { return FCounted - (egptr() - gptr()); }

    // Reads from the stream behind the buffer; every error is kept before the reader swallows it.
    int64_t ReadMore(char* to, size_t count) {
      int64_t n = 0;
      try {
        n = FStream.Read(to, count);
      } catch (const std::exception& e) {
        Remember(e.what());
        throw;
      }
      if (n > static_cast<int64_t>(count)) Fail("Stream read error.");
      if (n > 0) FCounted += n;
      FFurthest = std::max(FFurthest, FCounted);
      return n;
    }

    // The last four bytes handed to the reader, also across a refill of the buffer.
    std::string LastConsumed() const {
      const auto consumed = static_cast<size_t>(gptr() - eback());
      std::string last = consumed >= 4 ? std::string() : FTail;
      last.append(gptr() - std::min<size_t>(consumed, 4), gptr());
      return last.size() > 4 ? last.substr(last.size() - 4) : last;
    }
    void KeepConsumedTail() { FTail = LastConsumed(); }

    // Makes the next count bytes available without handing them out; false at the end of the input.
    bool Peek(size_t count) {
      size_t have = static_cast<size_t>(egptr() - gptr());
      if (have >= count) return true;
      KeepConsumedTail();
      std::memmove(FBytes, gptr(), have);
      setg(FBytes, FBytes, FBytes + have);
      while (have < count) {
        const int64_t n = ReadMore(FBytes + have, sizeof FBytes - have);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        setg(FBytes, FBytes, FBytes + have);
      }
      return have >= count;
    }

    // The reader allocates as many bytes as the record's size field claims, in one
    // piece. The record must hold its fixed fields, and what it claims must follow
    // it; the extensible data behind the fields is reserved and left out by
    // writers, so no more than fits the buffer is accepted.
    void ScreenZip64EndRecord() {
      const char* reason = "damaged zip64 end of central directory record";
      if (!Peek(8)) Fail(reason);
      const uint64_t size = LittleEndian(gptr(), 8);
      if (size < Zip64EndRecordFieldsSize || size > sizeof FBytes - 8 || !Peek(8 + static_cast<size_t>(size))) {
        Fail(reason);
      }
    }

    // The reader reads a cut end record without noticing; remember where it must end.
    void NoteEndRecord() {
      FEndRecordEnd = INT64_MAX;
      if (!Peek(EndRecordFieldsSize)) return;
      const auto commentSize = static_cast<int64_t>(LittleEndian(gptr() + EndRecordFieldsSize - 2, 2));
      FEndRecordEnd = Position() + static_cast<int64_t>(EndRecordFieldsSize) + commentSize;
    }

    TStream& FStream;
    std::string FFailure;
    std::string FTail;      // the last bytes handed out before the current buffer
    int64_t FCounted = 0;   // bytes taken from the stream, less the bytes stepped back
    int64_t FFurthest = 0;  // the most bytes the stream was known to hold
    int64_t FEndRecordEnd = NoEndRecord;
    char FBytes[4096];
  };

  TBuffer FBuffer;
};

using TErrorInfo = std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>;

// Turns the zip reader's error event into an exception. Keeps the first
// message, since the reader may announce follow-up errors while unwinding, and
// the last, whose exception is on its way.
class ErrorDelegateThrower {
 public:
  void onError(const void*, TErrorInfo& info) {
    if (FFirst.empty()) FFirst = info.second;
    FLast = info.second;
    throw ZipError(info.second);
  }
  const std::string& First() const { return FFirst; }
  const std::string& Last() const { return FLast; }

 private:
  std::string FFirst;
  std::string FLast;
};

// Registers a handler on an event for the lifetime of the guard.
template <typename Event, typename Delegate>
class TEventRegistration {
 public:
  TEventRegistration(Event& event, Delegate delegate) : FEvent(event), FDelegate(std::move(delegate)) {
    FEvent += FDelegate;
  }
  ~TEventRegistration() { FEvent -= FDelegate; }
  TEventRegistration(const TEventRegistration&) = delete;
  TEventRegistration& operator=(const TEventRegistration&) = delete;

 private:
  Event& FEvent;
  Delegate FDelegate;
};

// Runs a zip reader and reports each of its failures as "Zip: " + the reason: a
// failure of the input first, since the reader only saw its effects, then the
// message that the reader announced (which one depends on the reader), then
// whatever ended the run.
template <typename Run>
Poco::Zip::ZipArchive RunReader(const istream_wrapper& input, const ErrorDelegateThrower& thrower,
                                const std::string& (ErrorDelegateThrower::*announced)() const, Run run) {
  const auto reason = [&](const std::string& ended) {
    if (!input.Failure().empty()) return input.Failure();
    return (thrower.*announced)().empty() ? ended : (thrower.*announced)();
  };
  try {
    return run();
  } catch (const Poco::Exception& e) {
    throw ZipError(reason(e.displayText()));
  } catch (const lu::AssertionFailure&) {
    throw;  // a broken invariant is no damaged archive
  } catch (const std::exception& e) {
    throw ZipError(reason(e.what()));
  }
}

// The parser stops quietly at the end of its input and skips what it cannot
// read; an archive cut short, an entry hidden from it, or input that is no
// archive at all would pass as complete. Local entries and the central
// directory must name the same entries, and the end record must be whole.
void CheckArchiveComplete(const Poco::Zip::ZipArchive& archive, const istream_wrapper& input) {
  if (!input.Failure().empty()) throw ZipError(input.Failure());
  if (archive.headerBegin() == archive.headerEnd() && archive.fileInfoBegin() == archive.fileInfoEnd() &&
      !input.EndRecordSeen()) {
    throw ZipError("not a zip archive");
  }
  // Both are ordered by name.
  auto header = archive.headerBegin();
  auto info = archive.fileInfoBegin();
  // A directory record cut short before its name reads as one with an empty name, which no read entry
  // has (both readers refuse such a name first); the entry it stood for then shows as not in the directory.
  if (info != archive.fileInfoEnd() && info->first.empty()) ++info;
  for (; header != archive.headerEnd() || info != archive.fileInfoEnd(); ++header, ++info) {
    if (info == archive.fileInfoEnd() || (header != archive.headerEnd() && header->first < info->first)) {
      throw ZipError("the archive is incomplete: " + header->first + " is not in its directory");
    }
    if (header == archive.headerEnd() || info->first < header->first) {
      throw ZipError("the archive is incomplete: its directory lists " + info->first + ", which was not read");
    }
  }
  if (!input.EndRecordComplete()) {
    throw ZipError("the archive is incomplete: its end of central directory record is missing or cut short");
  }
}

// Why an entry name must not be used, or the empty text when it is safe: the
// name must stay below the target folder on every platform, and the zip
// library's own path check (which also takes "~" for the home folder) must pass.
std::string UnsafeEntryName(const std::string& name) {
  if (name.find('\0') != std::string::npos) return "Illegal entry name " + name + " containing a NUL character";
  const bool drive = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
  if (name.empty() || name[0] == '/' || name[0] == '\\' || drive) {
    return "Illegal entry name " + name + " with an absolute path";
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) {
      return "Illegal entry name " + name + " containing parent directory reference";
    }
    start = end + 1;
  }
  if (!Poco::Zip::ZipCommon::isValidPath(name)) {
    return "Illegal entry name " + name + " containing parent directory reference";
  }
  return {};
}

// Why both readers refuse an entry, or the empty text: the name comes first,
// before anything asks whether it names a directory. A directory holds no data
// but the empty stream that some writers deflate for it, which the readers
// consume; anything else there would be taken for the next header.
std::string RefusedEntry(const Poco::Zip::ZipLocalFileHeader& hdr) {
  const std::string& name = hdr.getFileName();
  std::string reason = UnsafeEntryName(name);
  if (!reason.empty() || !hdr.isDirectory() || hdr.searchCRCAndSizesAfterData()) return reason;
  const uint64_t emptyStream = hdr.getCompressionMethod() == Poco::Zip::ZipCommon::CM_DEFLATE ? 2 : 0;
  if (hdr.getCompressedSize() != emptyStream) return "Illegal directory entry " + name + " holding data";
  return {};
}

// Poco's decompressor with the entry checks done before anything is written.
class TCheckedDecompress : public Poco::Zip::Decompress {
 public:
  using Poco::Zip::Decompress::Decompress;

  bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& hdr) override {
    const std::string reason = RefusedEntry(hdr);
    if (!reason.empty()) {
      TErrorInfo info(hdr, reason);
      EError.notify(this, info);
      return false;
    }
    return Poco::Zip::Decompress::handleZipEntry(zipStream, hdr);
  }
};

fs::path MakeStagingFolder(const fs::path& parent) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = parent / (".unzip-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) return candidate;
    if (ec) throw FileError("Zip: cannot create folder " + candidate.string() + ": " + ec.message());
  }
  throw FileError("Zip: cannot create a staging folder in " + parent.string());
}

// Refuses links among the extracted files and links or type clashes on the way
// into the target, before anything is moved.
void CheckMerge(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path source = entry.path();
    const fs::path target = to / source.filename();
    const auto sourceStatus = fs::symlink_status(source);
    const auto targetStatus = fs::symlink_status(target);
    if (fs::is_symlink(sourceStatus)) throw lu::exception("Zip: the archive holds a link: " + target.string());
    if (fs::is_symlink(targetStatus)) {
      throw FileError("Zip: refusing to write through the link " + target.string());
    }
    if (!fs::exists(targetStatus)) continue;
    if (fs::is_directory(sourceStatus) != fs::is_directory(targetStatus)) {
      throw FileError("Zip: cannot replace " + target.string());
    }
    if (fs::is_directory(sourceStatus)) CheckMerge(source, target);
  }
}

void Merge(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path target = to / entry.path().filename();
    if (entry.is_directory() && fs::exists(target)) {
      Merge(entry.path(), target);
    } else {
      fs::rename(entry.path(), target);
    }
  }
}

}  // namespace

void ExtractZip(TStream& stream, const std::string& folder) {
  const fs::path target = fs::absolute(fs::path(folder));
  // Remember the first folder we create, so that a failure removes it again.
  fs::path created;
  for (fs::path p = target; !p.empty() && !fs::exists(p); p = p.parent_path()) {
    created = p;
    if (p == p.parent_path()) break;
  }
  fs::create_directories(target);
  fs::path staging;
  try {
    staging = MakeStagingFolder(target);
    detail::TLimitedSeekStream limited(stream);
    istream_wrapper input(limited);
    ErrorDelegateThrower thrower;
    const Poco::Zip::ZipArchive archive = RunReader(input, thrower, &ErrorDelegateThrower::First, [&] {
      TCheckedDecompress decompress(input, Poco::Path(staging.string() + "/"), false, false);
      TEventRegistration registration(decompress.EError, Poco::delegate(&thrower, &ErrorDelegateThrower::onError));
      return decompress.decompressAllFiles();
    });
    CheckArchiveComplete(archive, input);
    CheckMerge(staging, target);
    Merge(staging, target);
    fs::remove_all(staging);
  } catch (...) {
    // Cleaning up the staged files is part of every failure; the failure itself goes on.
    std::error_code ignored;
    if (!staging.empty()) fs::remove_all(staging, ignored);
    if (!created.empty()) fs::remove_all(created, ignored);
    throw;
  }
}

namespace detail {

namespace {

lu::exception EntryTooLarge(const std::string& name, uint64_t limit) {
  return lu::exception("zip entry " + name + " is larger than " + std::to_string(limit) + " bytes");
}

// Hands out an entry's bytes as they are unpacked, and refuses them as soon as more than the limit
// have been read: an archive of a few hundred kilobytes can unpack to gigabytes.
class TLimitedEntryBuffer : public std::streambuf {
 public:
  TLimitedEntryBuffer(std::istream& entry, std::string name, uint64_t limit)
      : FEntry(entry), FName(std::move(name)), FLimit(limit) {}

  uint64_t Count() const { return FCount; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // What the entry's own buffer holds, else one byte to make it fill again: the zip stream fails its
    // last fill on a bad checksum, and a larger read would lose the bytes it had already handed over.
    auto count = static_cast<uint64_t>(std::max<std::streamsize>(FEntry.readsome(FBlock, sizeof FBlock), 0));
    if (count == 0 && FEntry.read(FBlock, 1)) {
      count = 1 + static_cast<uint64_t>(std::max<std::streamsize>(FEntry.readsome(FBlock + 1, sizeof FBlock - 1), 0));
    }
    if (count == 0) return traits_type::eof();
    if (count > FLimit - FCount) throw EntryTooLarge(FName, FLimit);
    FCount += count;
    setg(FBlock, FBlock, FBlock + count);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::istream& FEntry;
  std::string FName;
  uint64_t FLimit;
  uint64_t FCount = 0;
  char FBlock[65536];
};

}  // namespace

// The per-entry handler of Decompress: checks each entry's name, hands its data on as it is unpacked,
// then checks that it was read to the end and its checksum.
class Decompress : public Poco::Zip::ParseCallback {
 public:
  using TEntryFunction = std::function<void(const std::string&, std::istream&)>;
  using TFinishedInfo = std::pair<const Poco::Zip::ZipLocalFileHeader, const Poco::Path>;

  Poco::FIFOEvent<TErrorInfo> EError;
  Poco::FIFOEvent<TFinishedInfo> EOk;
  // The entries finished so far, by name.
  std::map<std::string, Poco::Path> _mapping;

  Decompress(std::istream& in, TEntryFunction entryFunction) : FIn(in), FEntryFunction(std::move(entryFunction)) {
    EOk += Poco::delegate(this, &Decompress::onOk);
  }
  ~Decompress() override { EOk -= Poco::delegate(this, &Decompress::onOk); }
  Decompress(const Decompress&) = delete;
  Decompress& operator=(const Decompress&) = delete;

  Poco::Zip::ZipArchive Run() {
    LU_ASSERT(_mapping.empty());
    return Poco::Zip::ZipArchive(FIn, *this);
  }

  bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& hdr) override {
    const std::string name = hdr.getFileName();
    try {
      const std::string reason = RefusedEntry(hdr);
      if (!reason.empty()) throw lu::exception(reason);
      if (hdr.isDirectory()) {
        SkipDirectory(zipStream, hdr);
        return true;
      }
      const auto limit = static_cast<uint64_t>(std::max<int64_t>(ZipEntrySizeLimit.load(), 0));
      if (!hdr.searchCRCAndSizesAfterData() && hdr.getUncompressedSize() > limit) throw EntryTooLarge(name, limit);
      Poco::Zip::ZipInputStream entry(zipStream, hdr, false);
      TLimitedEntryBuffer buffer(entry, name, limit);
      std::istream content(&buffer);
      // The limit's refusal ends the run with its reason; by default the stream would only go bad.
      content.exceptions(std::ios::badbit);
      FEntryFunction(name, content);
      if (content.peek() != std::char_traits<char>::eof()) throw lu::exception("zip entry stream not consumed");
      if (!entry.crcValid()) {
        TErrorInfo info(hdr, "CRC mismatch. Corrupt file: " + name);
        EError.notify(this, info);
        return false;
      }
      if (!hdr.searchCRCAndSizesAfterData() && buffer.Count() != hdr.getUncompressedSize()) {
        TErrorInfo info(hdr, "Filesizes do not match. Corrupt file: " + name);
        EError.notify(this, info);
        return false;
      }
      TFinishedInfo finished(hdr, Poco::Path(name));
      EOk.notify(this, finished);
    } catch (const Poco::Exception& e) {
      TErrorInfo info(hdr, "Exception: " + e.displayText());
      EError.notify(this, info);
      return false;
    } catch (const lu::AssertionFailure&) {
      throw;  // a broken invariant is no damaged entry
    } catch (const std::exception& e) {
      TErrorInfo info(hdr, std::string("Exception: ") + e.what());
      EError.notify(this, info);
      return false;
    }
    return true;
  }

 private:
  // The zip reader leaves a directory's data alone; a deflated directory holds
  // the two bytes of an empty stream, which would otherwise hide the next header.
  static void SkipDirectory(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& hdr) {
    if (hdr.getCompressionMethod() != Poco::Zip::ZipCommon::CM_DEFLATE) return;
    char emptyStream[2];
    zipStream.read(emptyStream, sizeof emptyStream);
  }

  void onOk(const void*, TFinishedInfo& info) { _mapping.emplace(info.first.getFileName(), info.second); }

  std::istream& FIn;
  TEntryFunction FEntryFunction;
};

}  // namespace detail

struct Decompress::impl_t {
  impl_t(TStream& stream, TEntryFunction entryFunction)
      : limited(stream),
        input(limited),
        decompress(input, [function = std::move(entryFunction)](const std::string& name, std::istream& in) {
          TStdStreamReader reader(&in);
          function(name, &reader);
        }) {}

  detail::TLimitedSeekStream limited;
  istream_wrapper input;
  detail::Decompress decompress;
};

Decompress::Decompress(TStream& stream, TEntryFunction entryFunction)
    : FImpl(std::make_unique<impl_t>(stream, std::move(entryFunction))) {
  ErrorDelegateThrower thrower;
  // A failed entry is reported as announced last, with the reason it failed.
  const Poco::Zip::ZipArchive archive = RunReader(FImpl->input, thrower, &ErrorDelegateThrower::Last, [&] {
    TEventRegistration registration(FImpl->decompress.EError, Poco::delegate(&thrower, &ErrorDelegateThrower::onError));
    return FImpl->decompress.Run();
  });
  CheckArchiveComplete(archive, FImpl->input);
}

Decompress::~Decompress() = default;

}  // namespace DudizezAzevoz
