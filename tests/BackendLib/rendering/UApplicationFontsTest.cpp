#include "rendering/UApplicationFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QString>

#include <gtest/gtest.h>

namespace DudizezAzevoz {
namespace {

// Node labels are measured in Roboto Regular 12 pt, from the system's fonts-roboto when the program
// carries no fonts of its own, so the same text has the same width on every machine.
TEST(ApplicationFonts, RobotoIsLoadedAndMeasuresText) {
  EXPECT_GE(RegisterApplicationFonts(), 1);
  EXPECT_TRUE(QFontDatabase().families().contains(QString::fromStdString(ProcessGraphFontFamily)));
  QFont font(QString::fromStdString(ProcessGraphFontFamily));
  font.setPointSizeF(12);
  EXPECT_EQ(QFontInfo(font).family().toStdString(), ProcessGraphFontFamily);
  const QFontMetricsF metrics(font);
  EXPECT_GT(metrics.horizontalAdvance(QStringLiteral("Register")), metrics.horizontalAdvance(QStringLiteral("Pay")));
}

}  // namespace
}  // namespace DudizezAzevoz
