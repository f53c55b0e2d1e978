/*
 * Pins down how a resizable heap block, a byte buffer and an array of pointers to named records
 * grow, fail and keep their order. The buffer adds to a block's data and size a position that
 * writes and reads both advance, so a test sets it back to 0 before reading what it wrote. Errors
 * are thrown as pointers, and a test that catches one deletes it. The array's records belong to
 * the tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"
#include "res_test_util.h"

TEST(HHeapBlock, ResizeKeepsContentsAndFreesAtZero) {
  HHeapBlock b;
  EXPECT_EQ(b.data, nullptr);
  b.Resize(4);
  std::memcpy(b.data, "abcd", 4);
  // Shrinking gives up "cd", so after growing again only the first two bytes are compared.
  b.Resize(2);
  b.Resize(8);
  EXPECT_EQ(std::memcmp(b.data, "ab", 2), 0);
  EXPECT_EQ(b.size, 8);
  b.Resize(0);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.size, 0);
}

TEST(HHeapBlock, ImpossibleSizeRaisesAllocException) {
  HHeapBlock b;
  b.Resize(3);
  try {
    b.Resize(-1);
    ADD_FAILURE();
  } catch (HAllocException* e) {
    EXPECT_STREQ(e->message, kMsgOutOfMemory);
    delete e;
  }
  // The failed resize also gave up the three bytes held before it.
  EXPECT_EQ(b.data, nullptr);
}

TEST(HHeapBlock, CopyFromLeavesBufferPosition) {
  HHeapBlock src;
  src.Resize(3);
  std::memcpy(src.data, "xyz", 3);
  HByteBuffer dst;
  // Deliberately beyond the three bytes copied, to show that the position is not pulled back to
  // the new size.
  dst.position = 7;
  dst.CopyFrom(src);
  EXPECT_EQ(dst.size, 3);
  EXPECT_EQ(dst.position, 7);
  EXPECT_EQ(std::memcmp(dst.data, "xyz", 3), 0);
}

// Growth from the old size in whole steps.
TEST(HByteBuffer, GrowthSteps) {
  // Write lengths in order, then the size expected after them. Steps are 65536 bytes and an exact
  // fit adds none: 65536 takes one step, 65537 two. In {1, 65536} the second write finds 65535
  // bytes free, one too few.
  struct Case {
    std::vector<int32_t> writes;
    int32_t size;
  } cases[] = {
      {{1}, 65536},
      {{65537}, 131072},
      {{65536}, 65536},
      {{65536, 1}, 131072},
      {{1, 65536}, 131072},
      {{100000, 100000}, 262144},  // size + n: 131072 + 100000 rounds up to 262144
  };
  for (const Case& c : cases) {
    HByteBuffer b;
    int32_t total = 0;
    for (int32_t n : c.writes) {
      std::vector<uint8_t> bytes(static_cast<size_t>(n), 0x5A);
      b.Write(bytes.data(), n);
      total += n;
    }
    EXPECT_EQ(b.size, c.size);
    EXPECT_EQ(b.position, total);
  }
}

TEST(HByteBuffer, ScalarsRoundTripLittleEndian) {
  HByteBuffer b;
  b.WriteValue<int32_t>(0x01020304);
  b.WriteValue<int16_t>(-2);
  b.WriteValue<uint8_t>(7);
  b.WriteValue<float>(1.5f);
  // 4 + 2 + 1 + 4 bytes, packed without alignment: the float starts at offset 7.
  EXPECT_EQ(b.position, 11);
  EXPECT_EQ(b.data[0], 0x04);
  EXPECT_EQ(b.data[3], 0x01);
  b.position = 0;
  EXPECT_EQ(b.ReadValue<int32_t>(), 0x01020304);
  EXPECT_EQ(b.ReadValue<int16_t>(), -2);
  EXPECT_EQ(b.ReadValue<uint8_t>(), 7);
  EXPECT_EQ(b.ReadValue<float>(), 1.5f);
}

// A read past the end raises and leaves the cursor where it was.
TEST(HByteBuffer, ReadPastEndRaises) {
  HByteBuffer b;
  b.Resize(6);
  std::memset(b.data, 0, 6);
  // Two of the six bytes remain: too few for the int32_t, just enough for the int16_t read after
  // the failure.
  b.position = 4;
  try {
    b.ReadValue<int32_t>();
    ADD_FAILURE();
  } catch (HException* e) {
    EXPECT_STREQ(e->message, kMsgDataTruncated);
    delete e;
  }
  EXPECT_EQ(b.position, 4);
  EXPECT_EQ(b.ReadValue<int16_t>(), 0);
  b.position = -1;
  EXPECT_EQ(RaisedMessage<HException>([&] { b.ReadValue<uint8_t>(); }), kMsgDataTruncated);
}

struct Named {
  const char* name;
  int id;
};

TEST(HPointerArray, PushReservesInSteps) {
  HPointerArray a;
  Named r{"r", 0};
  a.Push(&r);
  EXPECT_EQ(a.capacity, 32);
  // Makes 33 pushes in all; the last one overflows the 32 slots and adds another 32.
  for (int i = 1; i < 33; ++i) a.Push(&r);
  EXPECT_EQ(a.capacity, 64);
  HPointerArray big;
  big.Reserve(100);
  big.Push(&r);  // never shrinks a larger reservation
  EXPECT_EQ(big.capacity, 100);
  EXPECT_EQ(big.count, 1);
}

TEST(HPointerArray, SortedInsertAndFind) {
  Named records[] = {{"m", 0}, {"b", 1}, {"z", 2}, {"B", 3}, {"b", 4}};
  HPointerArray a;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.InsertSorted(&records[i]), nullptr);
  EXPECT_EQ(a.InsertSorted(&records[4]), &records[1]);  // the name exists: nothing inserted
  ASSERT_EQ(a.count, 4);
  // Names compare by character code, so the capital B comes before b.
  const char* order[] = {"B", "b", "m", "z"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(a.At<Named>(i)->name, order[i]);
  int32_t at = -1;
  EXPECT_EQ(a.Find("m", &at), &records[0]);
  EXPECT_EQ(a.Find("c", &at), nullptr);
  // On a miss the index is where the name would go: "c" after B and b, and "zz" at the end.
  EXPECT_EQ(at, 2);
  EXPECT_EQ(a.Find("zz", &at), nullptr);
  EXPECT_EQ(at, 4);
  Named first{"A", 9};
  // InsertAt takes the place it is given; "A" sorts before "B", so index 0 keeps the order.
  a.InsertAt(0, &first);
  EXPECT_EQ(a.Find("A"), &first);
  EXPECT_EQ(a.count, 5);
}
