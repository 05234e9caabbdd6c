/*
 * Checks arrays indexed by value or by record, whose storage can be handed over as a shared
 * buffer. The first tests fix how an index maps to a storage slot. The later ones follow a buffer
 * through sharing, adopting, writing and swapping, and tell the shared state from the private one
 * by IsFileMapped and the data pointer. Broken preconditions surface as lu::AssertionFailure,
 * whose text is compared.
 */
#include "storage/arrays/UTypedIndexedVector.h"

#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "lu/bool_t.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;

template <class F>
std::string AssertionText(F&& f) {
  // gtest allows one stderr capture at a time, so f must not start one itself. The captured report
  // is dropped; only the exception's text counts.
  testing::internal::CaptureStderr();
  std::string text = ErrorText<lu::AssertionFailure>(f);
  testing::internal::GetCapturedStderr();
  return text;
}

TEST(ValueIndexedArray, SpecialsComeFirst) {
  // Seven elements leave a positive size of 3 because four special slots come first: index 0 is
  // slot 4, and array[2] reads slot 6.
  TValueIndexedMemoryMappedFileArray<int32_t> array(std::vector<int32_t>{40, 30, 20, 10, 0, 1, 2});
  EXPECT_EQ(array.positive_size(), 3u);
  EXPECT_EQ(array[CircularReferenceValueIndex], 40);
  EXPECT_EQ(array[UnknownValueIndex], 10);
  EXPECT_EQ(array[0], 0);
  EXPECT_EQ(array[2], 2);
  array[EmptyValueIndex] = 25;
  EXPECT_EQ(array.data()[2], 25);

  // Three elements cannot fill the four special slots, so the constructor itself fails. The
  // default-constructed array below fails only once its size is asked for.
  EXPECT_THAT(AssertionText([] { TValueIndexedMemoryMappedFileArray<int32_t> shorter(std::vector<int32_t>(3)); }),
              HasSubstr("Assertion failed: inherited::size() >= offset."));
  TValueIndexedMemoryMappedFileArray<lu::bool_t> empty;
  EXPECT_THAT(AssertionText([&] { empty.positive_size(); }),
              HasSubstr("Assertion failed: inherited::size() >= offset."));
}

TEST(RecordIndexedArray, OneElementPerRecord) {
  TRecordIndexedMemoryMappedVector<lu::bool_t> flags(std::vector<lu::bool_t>{true, false, true});
  EXPECT_EQ(flags.positive_size(), 3u);
  EXPECT_TRUE(flags[TDataRecord(0)]);
  EXPECT_FALSE(flags[TDataRecord(1)]);
  flags[TDataRecord(1)] = true;
  EXPECT_TRUE(flags[TDataRecord(1)]);
  static_assert(sizeof(lu::bool_t) == 1);
}

// Sharing hands the storage over without copying; the first write copies it back.
TEST(SharedArray, CopyOnWrite) {
  TRecordIndexedMemoryMappedVector<int32_t> values(std::vector<int32_t>{1, 2, 3});
  const int32_t* storage = values.data();
  const TSharedBuffer first = values.GetSharedBuffer();
  EXPECT_TRUE(values.IsFileMapped());
  EXPECT_EQ(first.data, reinterpret_cast<const uint8_t*>(storage));
  EXPECT_EQ(first.size, 12u);
  const TSharedBuffer second = values.GetSharedBuffer();
  EXPECT_EQ(second.owner, first.owner);

  TRecordIndexedMemoryMappedVector<int32_t> reader;
  // The length has to be set before a buffer is adopted, since the buffer's 12 bytes are checked
  // against 3 elements of 4 bytes.
  reader.SetLength(3);
  reader.SetSharedBuffer(first);
  EXPECT_EQ(reader.data(), storage);
  EXPECT_EQ(reader[TDataRecord(2)], 3);

  // The writer gets its own copy; the reader keeps the shared data.
  values[TDataRecord(0)] = 10;
  EXPECT_FALSE(values.IsFileMapped());
  EXPECT_NE(values.data(), storage);
  EXPECT_EQ(reader[TDataRecord(0)], 1);
  EXPECT_EQ(values[TDataRecord(0)], 10);
  EXPECT_EQ(values[TDataRecord(2)], 3);

  TMemoryMappedFileArray<int32_t> longer;
  longer.SetLength(4);
  EXPECT_THAT(AssertionText([&] { reader.SetSharedBuffer(longer.GetSharedBuffer()); }),
              HasSubstr("Assertion failed: buf.size == FLength * sizeof(T)."));

  reader.SetLength(0);
  EXPECT_FALSE(reader.IsFileMapped());
  EXPECT_TRUE(reader.empty());
}

TEST(SharedArray, SwapExchangesSharedAndPrivate) {
  TMemoryMappedFileArray<int32_t> shared(std::vector<int32_t>{1, 2});
  shared.GetSharedBuffer();
  TMemoryMappedFileArray<int32_t> own(std::vector<int32_t>{7});
  shared.Swap(own);
  EXPECT_FALSE(shared.IsFileMapped());
  EXPECT_EQ(shared.size(), 1u);
  EXPECT_TRUE(own.IsFileMapped());
  EXPECT_EQ(own[1], 2);
  EXPECT_THAT(AssertionText([&] { own.UpdateFromVector(); }), HasSubstr("Assertion failed: !IsFileMapped()."));
}

}  // namespace
}  // namespace DudizezAzevoz
