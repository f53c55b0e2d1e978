// HInput: key map, event ring, sampling, masks.
#include "app/input.h"

#include <gtest/gtest.h>

#include "res/heap.h"

namespace {

// Turns an input code into its mask bit: code 7 gives 128.
constexpr uint32_t Bit(int code) { return 1u << code; }
constexpr uint32_t kFirstPress = 1;                  // repeat count 1, not a repeat
constexpr uint32_t kRepeat = kKeyRepeatBit | 1;      // one auto-repeat

struct InputTest : ::testing::Test {
  HInput input;
  // Samples `held` into `state` and derives `pressed` and `released` from the change since the
  // last sampling. Queued events do not wait for it: a test can pop them without a tick.
  void Tick() { input.UpdateInput(10, 10, 640, 480); }
  // Empties the queue as it counts, so a second call in a row gives 0.
  int Drain() {
    int n = 0;
    while (input.PopEvent()) ++n;
    return n;
  }
};

TEST_F(InputTest, KeyMapGivesEveryKnownKeyItsCodeAndIgnoresTheRest) {
  struct Case { uint32_t vk; int code; } cases[] = {
      {kVkShift, 0}, {kVkControl, 1}, {kVkEscape, 6}, {kVkReturn, 7}, {kVkSpace, 8},
      {kVkUp, 9}, {kVkDown, 10}, {kVkLeft, 11}, {kVkRight, 12}, {kVkF1, 13}, {kVkF1 + 11, 24}};
  for (const Case& c : cases) EXPECT_EQ(input.keyMap[c.vk], c.code) << c.vk;
  // 9 named keys (Shift, Ctrl, Escape, Enter, Space and four arrows) and F1 to F12 make 21.
  // Counting over the whole map also catches an entry that the table above does not list.
  int known = 0;
  for (int vk = 0; vk < 256; ++vk) known += input.keyMap[vk] != kInputNoCode;
  EXPECT_EQ(known, 21);
  input.KeyDown('A', kFirstPress);
  input.KeyDown(0x1234, kFirstPress);  // beyond the map: ignored, never read outside it
  input.KeyUp(0x1234);
  Tick();
  EXPECT_EQ(input.state, 0u);
  EXPECT_EQ(Drain(), 0);
}

TEST_F(InputTest, EnterHeldOverTicksIsStateEveryTickPressedOnceAndRepeatsEvents) {
  input.KeyDown(kVkReturn, kFirstPress);
  Tick();
  // Enter sets its own bit and the derived decide bit, so both must appear and vanish together.
  const uint32_t enter = Bit(kInputEnter) | Bit(kInputDecide);
  EXPECT_EQ(input.state, enter);
  EXPECT_EQ(input.pressed, enter);
  for (int tick = 0; tick < 3; ++tick) {
    input.KeyDown(kVkReturn, kRepeat);
    // The count in the message gives the number of events, so each round queues 1 + 2 = 3.
    input.KeyDown(kVkReturn, kKeyRepeatBit | 2);  // two repeats folded into one message
    Tick();
    EXPECT_EQ(input.state, enter);
    EXPECT_EQ(input.pressed, 0u);
    EXPECT_EQ(input.released, 0u);
  }
  // One event from the first press and three rounds of three make 10, well below the ring's limit
  // of 63.
  EXPECT_EQ(Drain(), 1 + 3 * 3);
  input.KeyUp(kVkReturn);
  Tick();
  EXPECT_EQ(input.state, 0u);
  EXPECT_EQ(input.released, enter);
}

TEST_F(InputTest, AnAutoRepeatAloneDoesNotMakeAKeyHeld) {
  // After the state was cleared (a dialog closed) a key still repeating stays out of `held`.
  input.KeyDown(kVkSpace, kRepeat);
  Tick();
  EXPECT_EQ(input.state, 0u);
  // The repeat still queues its event; just the mask ignores it.
  EXPECT_EQ(Drain(), 1);
}

TEST_F(InputTest, ClickWithinOneTickQueuesOneEventAtTheReleaseOnly) {
  input.ButtonDown(kInputLeft, 100, 200);
  EXPECT_EQ(input.PopEvent(), nullptr);
  input.ButtonUp(kInputLeft, 101, 201);
  // Press and release both came before this sampling, so the masks never show the button. Code
  // that must not miss a fast click has to read the queue.
  Tick();
  EXPECT_EQ(input.state, 0u);
  EXPECT_EQ(input.pressed, 0u);
  const InputEvent* e = input.PopEvent();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, kInputLeft);
  // The event has the position of the release, not the 100, 200 of the press.
  EXPECT_EQ(e->x, 101);
  EXPECT_EQ(e->y, 201);
  EXPECT_EQ(input.lastEvent.x, 101);
  EXPECT_EQ(input.PopEvent(), nullptr);
}

TEST_F(InputTest, QueueOnPressQueuesAtThePressAndNotAtTheRelease) {
  input.queueOnPress = 1;
  input.ButtonDown(kInputRight, 5, 6);
  Tick();
  EXPECT_EQ(input.state, Bit(kInputRight) | Bit(kInputCancel));
  input.ButtonUp(kInputRight, 7, 8);
  const InputEvent* e = input.PopEvent();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, kInputRight);
  // The position of the press; the release at 7, 8 adds no second event.
  EXPECT_EQ(e->x, 5);
  EXPECT_EQ(input.PopEvent(), nullptr);
}

TEST_F(InputTest, ShiftAndCtrlChangeTheMasksButNeverQueue) {
  input.KeyDown(kVkShift, kFirstPress);
  // A message with the repeat bit does not count as a press, so the next line is what makes Ctrl
  // held. Neither the five repeats nor the press may reach the queue.
  input.KeyDown(kVkControl, kKeyRepeatBit | 5);
  input.KeyDown(kVkControl, kFirstPress);
  Tick();
  EXPECT_EQ(input.state, Bit(kInputShift) | Bit(kInputCtrl));
  EXPECT_TRUE(input.SkipHeld());
  EXPECT_EQ(Drain(), 0);
}

TEST_F(InputTest, DerivedCodesFollowButtonsEnterAndEscape) {
  // `source` is a virtual key when `key` is true, otherwise a button code.
  struct Case { bool key; uint32_t source; uint32_t derived; } cases[] = {
      {true, kVkReturn, Bit(kInputDecide)},   {false, kInputLeft, Bit(kInputDecide)},
      {true, kVkEscape, Bit(kInputCancel)},   {false, kInputRight, Bit(kInputCancel)}};
  for (const Case& c : cases) {
    // Without the clear, Enter from the first case would still be held and add its decide bit to
    // the later ones.
    input.ClearInput();
    if (c.key) input.KeyDown(c.source, kFirstPress);
    else input.ButtonDown(static_cast<uint8_t>(c.source), 0, 0);
    Tick();
    // Leaves the source's own bit out of the comparison, and proves that the other derived bit is
    // off.
    EXPECT_EQ(input.state & (Bit(kInputDecide) | Bit(kInputCancel)), c.derived) << c.source;
  }
}

TEST_F(InputTest, TheRingHolds63EventsAndDropsThe64th) {
  // `x` serves as a serial number that shows order and loss: 0 to 62 come back, and 63, the
  // newest, is dropped. The oldest events are kept.
  for (int i = 0; i < 64; ++i) input.PushEvent(static_cast<uint8_t>(i % 25), static_cast<int16_t>(i), 0);
  for (int i = 0; i < 63; ++i) {
    const InputEvent* e = input.PopEvent();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->x, i);
  }
  EXPECT_EQ(input.PopEvent(), nullptr);
  // The ring wraps: after draining, it holds 63 again, in order.
  for (int i = 0; i < 70; ++i) input.PushEvent(1, static_cast<int16_t>(100 + i), 0);
  // Of the 70 pushed, 100 to 162 are kept and 163 to 169 dropped; popping the first leaves 62.
  EXPECT_EQ(input.PopEvent()->x, 100);
  EXPECT_EQ(Drain(), 62);
}

TEST_F(InputTest, AKeyRepeatCountBeyondTheRingFillsItAndStops) {
  // A single message may ask for 65535 events, so the count has to be bounded by the ring.
  input.KeyDown(kVkF1 + 2, 0xFFFF);
  EXPECT_EQ(Drain(), 63);
}

TEST_F(InputTest, MaskedCtrlStaysHeldButLeavesTheState) {
  input.ctrlEnabled = false;
  input.KeyDown(kVkControl, kFirstPress);
  Tick();
  EXPECT_EQ(input.state, 0u);
  EXPECT_FALSE(input.SkipHeld());
  // The mask works at the sampling and leaves `held` alone, so Ctrl still down can return to the
  // state once it is enabled again.
  EXPECT_EQ(input.held, Bit(kInputCtrl));
}

TEST_F(InputTest, ThePointerIsInsideOnlyWithinTheClientArea) {
  // The far edges are exclusive: in a 640 x 480 area the last inside point is 639, 479. Positions
  // outside are still stored as given.
  struct Case { int x, y; bool inside; } cases[] = {
      {0, 0, true}, {639, 479, true}, {640, 10, false}, {10, 480, false}, {-1, 10, false}, {10, -30, false}};
  for (const Case& c : cases) {
    input.UpdateInput(c.x, c.y, 640, 480);
    EXPECT_EQ(input.cursorInside, c.inside) << c.x << "," << c.y;
    EXPECT_EQ(input.cursorX, c.x);
    EXPECT_EQ(input.cursorY, c.y);
  }
  input.UpdateInput(70000, -70000, 640, 480);  // cut to 16 bits
  // The value wraps instead of saturating as the wheel does: 70000 - 65536 = 4464, and -70000
  // gives -4464.
  EXPECT_EQ(input.cursorX, static_cast<int16_t>(70000));
  EXPECT_EQ(input.cursorY, static_cast<int16_t>(-70000));
}

TEST_F(InputTest, ClearInputEmptiesQueueAndMasksButKeepsHistoryPointerAndWheel) {
  input.KeyDown(kVkSpace, kFirstPress);
  input.AddWheel(-240);
  input.UpdateInput(33, 44, 640, 480);
  input.ClearInput();
  // The four masks joined by OR are zero only if each of them is.
  EXPECT_EQ(input.held | input.state | input.pressed | input.released, 0u);
  EXPECT_EQ(input.previousState, 0u);  // state before the sampling above
  EXPECT_EQ(input.PopEvent(), nullptr);
  EXPECT_EQ(input.wheel, -240);
  EXPECT_EQ(input.cursorX, 33);
  // Next tick: the key released by the clear is not reported as released.
  Tick();
  EXPECT_EQ(input.released, 0u);
}

TEST_F(InputTest, InitInputRestoresTheDefaults) {
  // Each field is first moved off its default, so the checks fail if InitInput skips one. Unlike
  // ClearInput, it also resets the wheel.
  input.ctrlEnabled = false;
  input.queueOnPress = 1;
  input.AddWheel(120);
  input.InitInput();
  EXPECT_TRUE(input.ctrlEnabled);
  EXPECT_EQ(input.queueOnPress, 0);
  EXPECT_EQ(input.wheel, 0);
}

TEST_F(InputTest, SavedFormIsTheCtrlMaskByte) {
  HByteBuffer buffer;
  input.ctrlEnabled = false;
  input.Save(buffer);
  input.ctrlEnabled = true;
  input.Save(buffer);
  ASSERT_EQ(buffer.position, 2);
  EXPECT_EQ(buffer.data[0], 0);
  EXPECT_EQ(buffer.data[1], 1);
  const uint8_t bytes[] = {0, 7};
  HByteBuffer in;
  in.Write(bytes, 2);
  // Writing and reading share one position, so it goes back to the start before the first Restore;
  // the second then takes the next byte.
  in.position = 0;
  input.Restore(in);
  EXPECT_FALSE(input.ctrlEnabled);
  input.Restore(in);
  EXPECT_TRUE(input.ctrlEnabled);  // any non-zero byte
}

}  // namespace
