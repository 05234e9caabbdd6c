#include "storage/UZipPocoDecompress.h"

#include "UAssert.h"
#include "storage/UStdStreams.h"
#include "lu/exception.h"
#include "UExceptions.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/FIFOEvent.h>
#include <Poco/Path.h>
#include <Poco/Zip/Decompress.h>
#include <Poco/Zip/ParseCallback.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipLocalFileHeader.h>
#include <Poco/Zip/ZipStream.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <istream>
#include <map>
#include <sstream>
#include <random>
#include <streambuf>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace DudizezAzevoz {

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

// A standard input stream over a TStream; only relative seeks are passed on.
class istream_wrapper : public std::istream {
 public:
  explicit istream_wrapper(TStream& stream) : std::istream(nullptr), FBuffer(stream) { rdbuf(&FBuffer); }
  const std::string& Start() const { return FBuffer.Start(); }

 private:
  class TBuffer : public std::streambuf {
   public:
    explicit TBuffer(TStream& stream) : FStream(stream) {}
    const std::string& Start() const { return FStart; }

   protected:
    int_type underflow() override {
      if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
      const int64_t n = FStream.Read(FBytes, sizeof FBytes);
      if (n > static_cast<int64_t>(sizeof FBytes)) throw lu::exception("Stream read error.");
      if (n <= 0) return traits_type::eof();
      if (FStart.size() < 4) FStart.append(FBytes, std::min<size_t>(4 - FStart.size(), static_cast<size_t>(n)));
      FCounted += n;
      setg(FBytes, FBytes, FBytes + n);
      return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
      if (dir != std::ios_base::cur) throw lu::exception("Unsupported seek.");
      const int64_t unread = egptr() - gptr();
      if (offset == 0) return pos_type(FCounted - unread);
      // The bytes still in our buffer were read ahead of the reader's position.
      const int64_t step = static_cast<int64_t>(offset) - unread;
      setg(FBytes, FBytes, FBytes);
      if (step != 0) {
        FStream.Seek(0, soCurrent);
        FStream.Seek(step, soCurrent);
      }
      FCounted += step;
      return pos_type(FCounted);
    }

    pos_type seekpos(pos_type, std::ios_base::openmode) override { throw lu::exception("Unsupported seek."); }

   private:
    TStream& FStream;
    std::string FStart;  // the first bytes of the input, to recognise an empty archive
    int64_t FCounted = 0;
    char FBytes[4096];
  };

  TBuffer FBuffer;
};

using TErrorInfo = std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>;

// Turns the zip reader's error event into an exception; keeps the first
// message, since the reader may announce follow-up errors while unwinding.
class ErrorDelegateThrower {
 public:
  void onError(const void*, TErrorInfo& info) {
    if (FFirst.empty()) FFirst = info.second;
    throw lu::exception("Zip: " + info.second);
  }
  const std::string& First() const { return FFirst; }

 private:
  std::string FFirst;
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

// The parser stops quietly at the end of its input; an archive cut short
// between two entries, or input that is no archive at all, would pass as
// complete. Every local entry must also be listed in the central directory.
void CheckArchiveComplete(const Poco::Zip::ZipArchive& archive, const istream_wrapper& input) {
  if (archive.headerBegin() == archive.headerEnd() && archive.fileInfoBegin() == archive.fileInfoEnd()) {
    if (input.Start() != std::string("PK\x05\x06", 4)) throw lu::exception("Zip: not a zip archive");
    return;
  }
  for (auto it = archive.headerBegin(); it != archive.headerEnd(); ++it) {
    bool listed = false;
    for (auto info = archive.fileInfoBegin(); info != archive.fileInfoEnd() && !listed; ++info) {
      listed = info->second.getFileName() == it->first;
    }
    if (!listed) throw lu::exception("Zip: the archive is incomplete: " + it->first + " is not in its directory");
  }
}

// Why an entry name must not be used, or the empty text when it is safe: the
// name must stay below the target folder on every platform.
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
  return {};
}

// Poco's decompressor with the entry-name check done before anything is written.
class TCheckedDecompress : public Poco::Zip::Decompress {
 public:
  using Poco::Zip::Decompress::Decompress;

  bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& hdr) override {
    const std::string reason = UnsafeEntryName(hdr.getFileName());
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
    try {
      TCheckedDecompress decompress(input, Poco::Path(staging.string() + "/"), false, false);
      TEventRegistration registration(decompress.EError, Poco::delegate(&thrower, &ErrorDelegateThrower::onError));
      const Poco::Zip::ZipArchive archive = decompress.decompressAllFiles();
      CheckArchiveComplete(archive, input);
    } catch (const Poco::Exception& e) {
      throw lu::exception("Zip: " + (thrower.First().empty() ? e.displayText() : thrower.First()));
    } catch (const lu::AssertionFailure&) {
      throw;  // a broken invariant is no damaged archive
    } catch (const std::exception& e) {
      if (!thrower.First().empty()) throw lu::exception("Zip: " + thrower.First());
      throw lu::exception(std::string("Zip: ") + e.what());
    }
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

// The per-entry handler of Decompress: checks each entry, then hands it on.
class Decompress : public Poco::Zip::ParseCallback {
 public:
  using TEntryFunction = std::function<void(const std::string&, std::istream&)>;

  Poco::FIFOEvent<TErrorInfo> EError;
  Poco::FIFOEvent<std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>> EOk;

  Decompress(std::istream& in, TEntryFunction entryFunction) : FIn(in), FEntryFunction(std::move(entryFunction)) {
    EOk += Poco::delegate(this, &Decompress::onOk);
  }
  ~Decompress() override { EOk -= Poco::delegate(this, &Decompress::onOk); }

  Poco::Zip::ZipArchive Run() {
    LU_ASSERT(_mapping.empty());
    return Poco::Zip::ZipArchive(FIn, *this);
  }

  bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& hdr) override {
    if (hdr.isDirectory()) {
      Drain(zipStream, hdr);
      return true;
    }
    const std::string name = hdr.getFileName();
    try {
      const std::string reason = UnsafeEntryName(name);
      if (!reason.empty()) throw lu::exception(reason);
      // The whole entry is read and its checksum checked before anyone sees its data.
      std::string data;
      Poco::Zip::ZipInputStream entry(zipStream, hdr, false);
      char block[65536];
      while (entry.read(block, sizeof block) || entry.gcount() > 0) data.append(block, entry.gcount());
      if (!entry.crcValid()) {
        TErrorInfo info(hdr, "CRC mismatch. Corrupt file: " + name);
        EError.notify(this, info);
        return false;
      }
      std::istringstream content(std::move(data));
      FEntryFunction(name, content);
      if (content.peek() != std::char_traits<char>::eof()) throw lu::exception("zip entry stream not consumed");
      std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string> done(hdr, name);
      EOk.notify(this, done);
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
  static void Drain(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& hdr) {
    Poco::Zip::ZipInputStream entry(zipStream, hdr, false);
    char block[4096];
    while (entry.read(block, sizeof block)) {
    }
  }

  void onOk(const void*, std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>& done) {
    _mapping.try_emplace(done.first.getFileName(), done.second);
  }

  std::istream& FIn;
  TEntryFunction FEntryFunction;
  std::map<std::string, std::string> _mapping;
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
  try {
    TEventRegistration registration(FImpl->decompress.EError,
                                    Poco::delegate(&thrower, &ErrorDelegateThrower::onError));
    CheckArchiveComplete(FImpl->decompress.Run(), FImpl->input);
  } catch (const Poco::Exception& e) {
    throw lu::exception("Zip: " + (thrower.First().empty() ? e.displayText() : thrower.First()));
  }
}

Decompress::~Decompress() = default;

}  // namespace DudizezAzevoz
