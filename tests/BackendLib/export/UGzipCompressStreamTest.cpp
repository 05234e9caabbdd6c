/*
 * Checks that a compressing write stream leaves a complete gzip member on its target, ended by
 * Finish or by destruction. Content passes through the stream into memory, and Gunzip unpacks it
 * with zlib for comparison. The compressor owns its target, so the tests keep a raw pointer to it
 * or pass a forwarding stream to see the bytes.
 */
#include "export/UGzipCompressStream.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

namespace {

using namespace DudizezAzevoz;

// The content of every gzip member in the bytes, one after another.
std::string Gunzip(const std::string& compressed) {
  z_stream z{};
  // Adding 32 to the window bits lets zlib recognise a gzip header; 15 alone would expect a zlib
  // header.
  EXPECT_EQ(inflateInit2(&z, 15 + 32), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[4096];
  int rc = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the space inflate left unused, so the difference is the fresh output.
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// Text that compresses poorly, so that the output passes several blocks.
std::string Content(size_t size) {
  std::string text;
  // A fixed seed and the defined wrap of uint32_t give the same text on each run.
  uint32_t x = 12345;
  while (text.size() < size) {
    x = x * 1103515245 + 12345;
    text += static_cast<char>('a' + (x >> 16) % 26);
  }
  return text;
}

TEST(GzipCompressStream, OneMemberOfEverythingWritten) {
  const std::string content = Content(300000);
  auto target = std::make_unique<TStringStream>();
  TStringStream* written = target.get();
  TGzipCompressStream gzip(std::move(target));
  // 300,000 is no multiple of 7,777, so the last piece is cut to the remaining 4,474 bytes.
  for (size_t at = 0; at < content.size(); at += 7777)
    gzip.WriteBuffer(content.data() + at, std::min<size_t>(7777, content.size() - at));
  gzip.Finish();
  // A repeated Finish is allowed and must not raise an error.
  gzip.Finish();
  EXPECT_EQ(written->Data().substr(0, 2), "\x1F\x8B");
  // XFL 2: the writer used the slowest, strongest compression.
  EXPECT_EQ(written->Data()[8], '\x02');
  EXPECT_EQ(Gunzip(written->Data()), content);
  EXPECT_THAT(lu_test::AssertionLine([&] { gzip.WriteBuffer("x", 1); }),
              testing::HasSubstr("Assertion failed: !FFinished."));
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] {
              char c;
              gzip.Read(&c, 1);
            }),
            "Read not supported on TGzipCompressStream");
}

TEST(GzipCompressStream, ANullTargetIsRefused) {
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([] { TGzipCompressStream gzip(nullptr); }), "Object is nullptr");
}

TEST(GzipCompressStream, DestructionEndsTheMember) {
  TStringStream target;
  {
    TGzipCompressStream gzip(std::make_unique<TStreamPointerStream>(&target));
    gzip.WriteString("short");
  }
  EXPECT_EQ(Gunzip(target.Data()), "short");
  TStringStream empty;
  { TGzipCompressStream gzip(std::make_unique<TStreamPointerStream>(&empty)); }
  // Even without a write the target gets a full member, which unpacks to nothing.
  EXPECT_EQ(Gunzip(empty.Data()), "");
}

}  // namespace
