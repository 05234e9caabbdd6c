// A rendering bitmap survives its binary stream form pixel for pixel, whether the bitmap it is
// loaded into is new or already holds another picture, and can be drawn on after loading.
#include "application/document/UApplication.h"
#include "gr32/UBitmap32.h"
#include "gr32/UImageToPNG.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <memory>
#include <string>

namespace DudizezAzevoz::UTestSerializeRenderView {

// Draws a small picture, writes it to an in-memory stream and reads it back twice from that same
// stream: into a bitmap that was given no size, then into a larger one that already holds text.
// The PNG bytes taken before saving are the reference for both comparisons, so the save has to
// come first, and both loads depend on the stream being rewound.
struct MyTester : TTester {
  void TestSerializeBitmap32() {
    StartTest("Serialize Bitmap32.");
    NewApplication();
    auto stream = std::make_unique<TChunkedMemoryStream>();
    // Saving and loading go through the same tofromStream method; this object decides the
    // direction. Both objects carry the current version, so no older format is exercised.
    const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);

    StartSubTest("Save TBitmap32 to stream");
    std::string expected;
    {
      TBitmap32 bitmap(QImage::Format_RGB32);
      bitmap.SetSize(100, 100);
      bitmap.Clear(0xFFFFFFFFu);
      bitmap.Line(10, 10, 50, 20, 0xFF0000FFu);
      expected = ImageToPNGBytes(bitmap);
      bitmap.tofromStream(save, *stream);
    }

    StartSubTest("Load empty TBitmap32 to stream, check for differences (in pixels)");
    {
      TBitmap32 bitmap(QImage::Format_RGB32);
      stream->Seek(0, soBeginning);
      bitmap.tofromStream(load, *stream);
      CheckEqualText(expected, ImageToPNGBytes(bitmap), "");
    }

    StartSubTest("Load existing TBitmap32 to stream, check for differences (in pixels)");
    {
      // The old content is 200 by 200 with text, the saved one 100 by 100 with a line, so a load
      // that kept the old size or left old pixels standing would give other PNG bytes.
      TBitmap32 bitmap(QImage::Format_RGB32);
      bitmap.SetSize(200, 200);
      bitmap.Clear(0xFFFFFFFFu);
      bitmap.SetFontColor(FApplication);
      bitmap.painter->drawText(QPoint(10, 10), QString("Test"));
      stream->Seek(0, soBeginning);
      bitmap.tofromStream(load, *stream);
      CheckEqualText(expected, ImageToPNGBytes(bitmap), "");

      StartSubTest("And try to continue using it.");
      // Nothing is compared after this line; the step only requires that drawing on the loaded
      // bitmap does not fail.
      bitmap.Line(10, 50, 50, 10, 0xFF00FF00u);
    }
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestSerializeBitmap32(); });
}

}  // namespace DudizezAzevoz::UTestSerializeRenderView
