#include "translation/USoftwareLocales.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace DudizezAzevoz {
namespace {

TEST(SoftwareLocales, TheLocalesRowByRow) {
  EXPECT_THAT(OfficiallySupportedLocales, testing::ElementsAre("de", "en", "es", "es-MX", "fr", "ja", "ko", "nl", "pt",
                                                               "pt-BR", "ru", "tr", "zh-CN"));
}

}  // namespace
}  // namespace DudizezAzevoz
