/*
 * Checks how untrusted SVG markup becomes a picture: the markup is filtered, the end of an element
 * is located in a longer text, and the result is drawn by the external program rsvg-convert. The
 * filter and length tests work on strings alone. The drawing tests run the installed program and
 * are skipped without it, while the fixture tests put a shell script in its place through PATH.
 * Failures are compared as the text of a lu::exception.
 */
#include "rendering/USvgPicture.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportCheckers.h"
#include "lu/exception.h"
#include "lu/on_leave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QtGlobal>

#include <string>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using testing::Not;

// Declares the xlink prefix on the root, so a body may use xlink:href without declaring it and
// still be well-formed.
std::string Svg(const std::string& body) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">)" +
         body + "</svg>";
}

// What a browser would run or fetch goes; what draws the graph stays.
TEST(SvgPictureSanitize, KeepsDrawingAndDropsWhatRunsOrFetches) {
  const struct {
    const char* Name;
    std::string Body;
    // Must be absent from the output. A row that tests survival alone uses "(nothing)", which does
    // not occur in its output, so this check passes.
    const char* Gone;
    // Matched as serialised, not as typed: attributes come out in double quotes, a plain href
    // becomes xlink:href, and quotes inside a value become &quot;.
    const char* Kept;
  } rows[] = {
      {"script", "<script>alert(1)</script><rect width='1' height='1'/>", "alert", "<rect width=\"1\" height=\"1\"/>"},
      {"foreign object", "<foreignObject><div xmlns='http://www.w3.org/1999/xhtml'>x</div></foreignObject><g/>",
       "div", "<g/>"},
      {"event attribute", "<rect onclick='alert(1)' onload='x()' fill='red'/>", "alert", "<rect fill=\"red\"/>"},
      {"external link", "<use xlink:href='http://host/a.svg#x'/><use href='#local'/>", "host",
       "<use xlink:href=\"#local\"/>"},
      {"javascript link", "<a xlink:href='javascript:alert(1)'><rect/></a><circle r='1'/>", "javascript",
       "<circle r=\"1\"/>"},
      {"external paint", "<rect fill='url(http://host/p.svg#g)' stroke='url( \"#g\" )'/>", "host",
       "<rect stroke=\"url( &quot;#g&quot; )\"/>"},
      {"external image", "<image href='http://host/a.png' width='1' height='1'/><line x2='1'/>", "image",
       "<line x2=\"1\"/>"},
      {"imported style", "<style>@import url(http://host/a.css);</style><style>.a{fill:red}</style>", "import",
       "<style>.a{fill:red}</style>"},
      {"style attribute fetching", "<rect style='fill:url(http://host/x)'/><rect style='fill:url(#m)'/>", "host",
       "<rect style=\"fill:url(#m)\"/>"},
      {"markers and clip paths",
       "<defs><marker id='m' refX='1' orient='auto'><path d='M0,0L1,1z'/></marker><clipPath id='c'><rect/>"
       "</clipPath></defs><line marker-end='url(#m)' clip-path='url(#c)'/>",
       "(nothing)", "<line marker-end=\"url(#m)\" clip-path=\"url(#c)\"/>"},
      {"text", "<text x='1' xml:space='preserve'>A &amp; B<tspan dy='2'>c</tspan></text>", "(nothing)",
       "<text x=\"1\" xml:space=\"preserve\">A &amp; B<tspan dy=\"2\">c</tspan></text>"},
      {"comments and processing instructions", "<!-- secret --><?php x ?><g/>", "secret", "<g/>"},
      {"other namespaces", "<x:g xmlns:x='urn:x'><rect/></x:g><g/>", "urn:x", "<g/>"},
  };
  for (const auto& row : rows) {
    const std::string out = SanitizeSvg(Svg(row.Body));
    EXPECT_THAT(out, Not(HasSubstr(row.Gone))) << row.Name;
    EXPECT_THAT(out, HasSubstr(row.Kept)) << row.Name;
    // The match stops before the closing bracket because the root carries further attributes.
    EXPECT_THAT(out, HasSubstr("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << row.Name;
  }
}

TEST(SvgPictureSanitize, RefusesWhatIsNoSvg) {
  const struct {
    const char* Name;
    std::string Markup;
    // Matched as a part of the message. The "broken" row gives the prefix alone, so the parser's
    // own wording stays open there.
    const char* Error;
  } rows[] = {
      {"empty", "", "The picture is no SVG: Premature end of document"},
      {"html", "<div>x</div>", "The picture is no SVG: the root is no svg element"},
      {"broken", "<svg><g></svg>", "The picture is no SVG: "},
      {"document type",
       "<!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><svg>&b;</svg>",
       "The picture is no SVG: a document type is not allowed"},
      {"svg of another namespace", "<svg xmlns='urn:x'/>", "The picture is no SVG: the root is no svg element"},
  };
  for (const auto& row : rows)
    EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { SanitizeSvg(row.Markup); }), HasSubstr(row.Error))
        << row.Name;
}

TEST(SvgPictureSanitize, FindsWhereTheElementEndsInBytes) {
  // The offset 3 skips "<x>". The two characters inside text take 2 and 3 bytes, so the element is
  // 29 bytes long but 26 characters; a count in characters would fail. The unmatched </div> behind
  // it shows that the scan must stop at the end of the element.
  const std::string page = "<x><svg><text>\xC3\xBC\xE2\x82\xAC</text></svg></div><div>";
  EXPECT_EQ(XmlElementLength(page, 3), std::string("<svg><text>\xC3\xBC\xE2\x82\xAC</text></svg>").size());
  // The length runs from the offset, so the prolog counts: 21 bytes of declaration, 1 newline, 10
  // of comment and 6 of <svg/> make 38, and "tail" is left out.
  EXPECT_EQ(XmlElementLength("<?xml version='1.0'?>\n<!-- c --><svg/>tail", 0), 38u);
  EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { XmlElementLength("<svg><g></svg>", 0); }),
              HasSubstr("The picture is no SVG"));
}

// The graph draws arrowheads as markers and clips its labels: both must reach the picture.
TEST(SvgPictureRaster, DrawsMarkerArrowheadsAndClipPaths) {
  if (lu_test::InstalledProgram("rsvg-convert").empty())
    GTEST_SKIP() << "rsvg-convert is not installed (scripts/install-test-peers)";
  // The raw string needs the svg delimiter because url(#arrow)" contains the sequence that would
  // end a plain one. Sanitising first means that a marker or clip path lost there fails the pixel
  // checks below.
  const std::string svg = SanitizeSvg(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
    <defs>
      <marker id="arrow" markerWidth="10" markerHeight="10" refX="10" refY="5" orient="auto"
              markerUnits="userSpaceOnUse"><path d="M0,0 L10,5 L0,10 z" fill="#ff0000"/></marker>
      <clipPath id="clip"><rect x="0" y="0" width="50" height="100"/></clipPath>
    </defs>
    <line x1="20" y1="50" x2="180" y2="50" stroke="#000000" stroke-width="2" marker-end="url(#arrow)"/>
    <rect x="0" y="70" width="100" height="30" fill="#0000ff" clip-path="url(#clip)"/>
  </svg>)svg");
  const QImage image = RasteriseSvg(svg, 200, 100, 30000);
  ASSERT_EQ(image.size(), QSize(200, 100));
  // refX 10 puts the arrow's tip on the line's end at x=180, so the head spans 170 to 180. At 175
  // it is about 5 pixels high and covers the black line.
  EXPECT_EQ(image.pixelColor(175, 50), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(100, 50), QColor(0, 0, 0));
  // The blue rectangle is 100 wide but clipped at x=50: 25 is painted, and 75 stays fully
  // transparent.
  EXPECT_EQ(image.pixelColor(25, 85), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(75, 85).alpha(), 0);
  // The aspect is kept inside a box of another shape.
  EXPECT_EQ(RasteriseSvg(svg, 100, 100, 30000).size(), QSize(100, 50));
}

TEST(SvgPictureRaster, AFailedDrawingIsAnErrorWithItsReason) {
  if (lu_test::InstalledProgram("rsvg-convert").empty())
    GTEST_SKIP() << "rsvg-convert is not installed (scripts/install-test-peers)";
  // Without a size of its own rsvg-convert has nothing to scale from.
  EXPECT_THAT(lu_test::ErrorText<lu::exception>(
                  [&] { RasteriseSvg(SanitizeSvg(R"(<svg xmlns="http://www.w3.org/2000/svg"/>)"), 0, 0, 30000); }),
              HasSubstr("rsvg-convert failed: ("));
}

// A stand-in rsvg-convert first on PATH: what the real one does when it hangs or fails.
class SvgPictureStandIn : public lu_test::TempFolderTest {
 protected:
  // Can be called again within a test to change the script's behaviour; the folder stays first on
  // PATH.
  void StandIn(const std::string& script) {
    WriteFile(At("rsvg-convert"), "#!/bin/sh\n" + script + "\n");
    // The script needs the execute bit to be started and the read bit for sh to load it.
    QFile::setPermissions(QString::fromStdString(At("rsvg-convert")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Saved on the first call alone, so a later call does not take the already extended PATH for
    // the original.
    if (FPath.isEmpty()) FPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(FTemp.path().toStdString() + ":") + FPath);
  }
  // The environment belongs to the whole process, so a changed PATH would reach the tests that run
  // afterwards.
  void TearDown() override {
    if (!FPath.isEmpty()) qputenv("PATH", FPath);
  }
  QByteArray FPath;
};

TEST_F(SvgPictureStandIn, AHangingRendererIsEndedAndReported) {
  // With exec the sleep replaces the shell and keeps its process id, so ending the started process
  // ends the sleep too. It would last 30 s against a limit of 300 ms.
  StandIn("exec sleep 30");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { RasteriseSvg("<svg/>", 10, 10, 300); }),
            "rsvg-convert did not finish within 300 ms");
}

TEST_F(SvgPictureStandIn, AFailedRunIsReportedBeforeItsFileIsRead) {
  // The stand-in leaves a picture behind and fails: the failure counts.
  StandIn(R"(for a in "$@"; do case "$a" in --output=*) printf x > "${a#--output=}";; esac; done
echo "cannot draw" >&2; exit 3)");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { RasteriseSvg("<svg/>", 10, 10, 30000); }),
            "rsvg-convert failed: (3) cannot draw");
  // Exit code 0 is not enough for success: this script writes no file, which has an error of its
  // own.
  StandIn("exit 0");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { RasteriseSvg("<svg/>", 10, 10, 30000); }),
            "rsvg-convert wrote no picture");
}

}  // namespace
}  // namespace DudizezAzevoz
