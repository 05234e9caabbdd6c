/*
 * Runs multipart bodies through TMultiPartParser on top of a TBufferedReader and checks the names,
 * the content and the place where reading stops. NextPart reads a part's headers, Read or ReadAll
 * delivers its content up to the delimiter, and after the closing delimiter a line "more" or
 * "last" tells whether another body follows. Parser and reader share one position in the input, so
 * a ReadLine on the reader afterwards shows that the parser took nothing beyond the "last" line.
 */
#include "weblive/UMultiPartParser.h"

#include "fixtures/storage/StreamProbes.h"
#include "weblive/UBufferedReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::MessageOf;
using lu_test::ProbeState;
using lu_test::ProbeStream;

// The input behind a request line whose boundary line "--b" was read already.
struct Upload {
  // With complete set, the parser starts as if the upload had ended already.
  explicit Upload(std::string input, uint64_t maxRead = UINT64_MAX, bool complete = false) {
    auto state = ProbeState(std::move(input));
    state->maxRead = maxRead;
    reader = std::make_unique<TBufferedReader>(std::make_unique<ProbeStream>(state));
    parser = std::make_unique<TMultiPartParser>(reader.get(), "\r\n--b", complete);
  }
  // The parser works through a raw pointer to this reader. Members are destroyed in reverse order,
  // so the reader has to stay declared before the parser.
  std::unique_ptr<TBufferedReader> reader;
  std::unique_ptr<TMultiPartParser> parser;
};

TEST(MultiPartParser, NameAndFilenameFromTheDisposition) {
  const struct {
    const char* line;
    const char* name;
    const char* filename;
  } cases[] = {
      {"Content-Disposition: form-data; name=\"a\"; filename=\"f.txt\"", "a", "f.txt"},
      {"Content-Disposition: form-data; name=a;filename=b", "a", "b"},
      {"Content-Disposition: form-data;  name \t= \"x;y\" junk; filename= q", "x;y", "q"},
      {"Content-Disposition: form-data; filename=\"only\"", "", "only"},
      {"Content-Disposition: form-data; size=3; name=n", "n", ""},
      {"Content-Disposition: form-data; name=\"unclosed", "unclosed", ""},
      {"Content-Disposition: form-data; name=\"\"; filename=", "", ""},
      {"Content-Disposition: form-data; flag; name=n", "n", ""},
      {"Content-Disposition: form-data; Name=a; FILENAME=b", "", ""},
      {"content-disposition: form-data; name=a", "", ""},
      {"Content-Disposition: form-data;name=a", "", ""},
      {"Content-Type: text/plain; name=a", "", ""},
  };
  for (const auto& c : cases) {
    // An unrecognised header gives empty names but no error; the part still opens and its content
    // is readable.
    Upload upload(std::string(c.line) + "\r\n\r\ncontent\r\n--b--\r\nlast\r\n");
    upload.parser->NextPart();
    EXPECT_TRUE(upload.parser->PartOpen()) << c.line;
    EXPECT_EQ(upload.parser->Name(), c.name) << c.line;
    EXPECT_EQ(upload.parser->Filename(), c.filename) << c.line;
    EXPECT_EQ(upload.parser->ReadAll(), "content") << c.line;
    EXPECT_TRUE(upload.parser->Complete()) << c.line;
  }
}

class MultiPartReads : public testing::TestWithParam<uint64_t> {};

TEST_P(MultiPartReads, ContentRunsToTheDelimiterAndNotABytePast) {
  // Near misses of the delimiter "\r\n--b": another letter, a broken-off start followed by a new
  // one, a doubled carriage return and a capital B. The final "\r\n-" stands directly before the
  // real delimiter, so the parser must give up one partial match and begin the next without losing
  // bytes.
  const std::string near = "x\r\n--a\r\n-\r\n--\r\r\n--B" + std::string(20000, 'q') + "\r\n-";
  Upload upload("Content-Disposition: form-data; name=one\r\n\r\n" + near +
                    "\r\n--b\r\nContent-Disposition: form-data; name=two\r\nX-Other: 1\r\n\r\n\r\n--b--\r\n"
                    "last\r\nnext line\r\n",
                GetParam());
  TMultiPartParser& parser = *upload.parser;
  parser.NextPart();
  std::string content;
  // Five bytes, just the length of the delimiter, so the content takes thousands of calls.
  char block[5];
  for (int64_t n = parser.Read(block, sizeof block); n > 0; n = parser.Read(block, sizeof block))
    content.append(block, static_cast<size_t>(n));
  EXPECT_EQ(content, near);
  EXPECT_FALSE(parser.PartOpen());
  EXPECT_EQ(parser.Read(block, sizeof block), 0);
  parser.NextPart();
  EXPECT_EQ(parser.Name(), "two");
  // The blank line after the headers is followed at once by the delimiter, which makes the content
  // empty rather than missing.
  EXPECT_EQ(parser.ReadAll(), "");
  EXPECT_TRUE(parser.Complete());
  EXPECT_EQ(upload.reader->ReadLine(), "next line");
}

INSTANTIATE_TEST_SUITE_P(ReadSizes, MultiPartReads, testing::Values(1, 3, 7, 8192, UINT64_MAX));

TEST(MultiPartParser, FurtherBodiesAfterMoreUntilLast) {
  // The bodies use different boundaries: the first ends with "--b--", the second is only
  // "--empty--", and the third opens with "--c", which the parser has to take over from the line
  // after "more".
  Upload upload(
      "Content-Disposition: form-data; name=a; filename=1\r\n\r\nunread\r\n--b--\r\n"
      "more\r\n--empty--\r\nmore\r\n--c\r\nContent-Disposition: form-data; name=c1\r\n\r\nC\r\n--c--\r\n"
      "last\r\nnext\r\n");
  TMultiPartParser& parser = *upload.parser;
  parser.NextPart();
  EXPECT_EQ(parser.Filename(), "1");
  // Skips the unread content and the empty body.
  parser.NextPart();
  EXPECT_EQ(parser.Name(), "c1");
  EXPECT_EQ(parser.Filename(), "");
  EXPECT_EQ(parser.ReadAll(), "C");
  EXPECT_TRUE(parser.Complete());
  // After "last" a further call is allowed and leaves the part closed.
  parser.NextPart();
  EXPECT_FALSE(parser.PartOpen());
  EXPECT_EQ(upload.reader->ReadLine(), "next");
}

TEST(MultiPartParser, CompleteUploadReadsNothing) {
  Upload upload("next\r\n", UINT64_MAX, true);
  char c;
  upload.parser->NextPart();
  EXPECT_FALSE(upload.parser->PartOpen());
  EXPECT_EQ(upload.parser->Read(&c, 1), 0);
  EXPECT_EQ(upload.parser->ReadAll(), "");
  EXPECT_EQ(upload.reader->ReadLine(), "next");
}

TEST(MultiPartParser, BrokenBodiesAreRefused) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"OtherRestAfterTheDelimiter", "Content-Disposition: form-data; name=a\r\n\r\n1\r\n--b-\r\n"},
      {"InputEndsBeforeTheDelimiter", "Content-Disposition: form-data; name=a\r\n\r\n1\r\n--"},
      {"NeitherMoreNorLast", "Content-Disposition: form-data; name=a\r\n\r\n1\r\n--b--\r\nLast\r\n"},
      {"BoundaryAfterMoreBeyondTheBuffer",
       "Content-Disposition: form-data; name=a\r\n\r\n1\r\n--b--\r\nmore\r\n" + std::string(9000, '-') + "\r\n"},
  };
  for (const auto& c : cases) {
    Upload upload(c.input);
    // The headers are sound in these inputs, so NextPart must succeed and the error may come only
    // from ReadAll, which runs into the delimiter or the end of the input.
    upload.parser->NextPart();
    EXPECT_EQ(MessageOf([&] { upload.parser->ReadAll(); }), "Invalid multipart request.") << c.name;
  }
  // A boundary too long for the reader is refused by the constructor already, before anything is
  // read.
  TBufferedReader reader(std::make_unique<TStringStream>(""));
  EXPECT_EQ(MessageOf([&] { TMultiPartParser parser(&reader, "\r\n" + std::string(9000, '-'), false); }),
            "Invalid multipart request.");
}

}  // namespace
