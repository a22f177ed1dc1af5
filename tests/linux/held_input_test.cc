// What the Linux backends hold and let go of, and the pointer they share, over fake devices that
// record what they are handed: no input system needed.
#include "platform/linux/held_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/linux/pointer.h"

namespace input_relay {

namespace {

// linux/input-event-codes.h
constexpr uint32_t kKeyA = 30;
constexpr uint32_t kKeyLeftShift = 42;
constexpr uint32_t kKeyLeftCtrl = 29;
constexpr uint32_t kKeyLeftAlt = 56;
constexpr uint32_t kBtnLeft = 0x110;
constexpr uint32_t kBtnRight = 0x111;
constexpr uint32_t kBtnMiddle = 0x112;

std::string pressed(uint32_t code) { return "+" + std::to_string(code); }
std::string released(uint32_t code) { return "-" + std::to_string(code); }

struct KeyLog {
  std::vector<std::string>* log;
  void keycode(uint32_t code, Press state) {
    log->push_back(state == Press::pressed ? pressed(code) : released(code));
  }
};

// The keys as a backend has them, whose own keys go through send.
class Keys : public PositionKeys<KeyLog> {
 public:
  explicit Keys(std::vector<std::string>& log) : PositionKeys(KeyLog{&log}) {}
  using PositionKeys::held;
  using PositionKeys::send;
};

TEST(PositionKeys, LatchedModifiersAreHeldAsTheirLeftKeysAndEverythingIsLetGoAtTheEnd) {
  std::vector<std::string> log;
  Keys keys(log);
  keys.holdModifiers(kCGEventFlagMaskShift | kCGEventFlagMaskControl);
  keys.holdModifiers(kCGEventFlagMaskShift | kCGEventFlagMaskControl);  // already held
  keys.holdModifiers(kCGEventFlagMaskControl | kCGEventFlagMaskAlternate);
  keys.send(kKeyA, Press::pressed);
  EXPECT_EQ(log, (std::vector<std::string>{pressed(kKeyLeftShift), pressed(kKeyLeftCtrl),
                                           released(kKeyLeftShift), pressed(kKeyLeftAlt),
                                           pressed(kKeyA)}));
  log.clear();
  keys.releaseAll();
  EXPECT_EQ(log, (std::vector<std::string>{released(kKeyLeftCtrl), released(kKeyA),
                                           released(kKeyLeftAlt)}));
  EXPECT_FALSE(keys.held(kKeyLeftCtrl));
  log.clear();
  keys.releaseAll();
  EXPECT_TRUE(log.empty()) << "a key let go of once is not let go of again";
}

TEST(PositionKeys, KeysTheSystemLetGoOfItselfAreForgotten) {
  std::vector<std::string> log;
  Keys keys(log);
  keys.send(kKeyA, Press::pressed);
  keys.holdModifiers(kCGEventFlagMaskShift);
  keys.forgetHeld();
  log.clear();
  keys.releaseAll();
  EXPECT_TRUE(log.empty());
  // Shift counts as not held: the next latch presses it again.
  keys.holdModifiers(kCGEventFlagMaskShift);
  EXPECT_EQ(log, std::vector<std::string>{pressed(kKeyLeftShift)});
}

TEST(HeldKeys, TextIsLetGoOfBeforeKeysByPositionAndCodesBeyondTheRangeAreIgnored) {
  HeldKeys held;
  held.set(kKeyA, Press::pressed);
  held.set(HeldKeys::kCodes, Press::pressed);
  EXPECT_FALSE(held.held(HeldKeys::kCodes));
  held.holdText(0x1004E2D, 250);
  held.holdText(0x61, 251);
  EXPECT_EQ(held.releaseText(0x61), 251U);
  EXPECT_EQ(held.releaseText(0x61), std::nullopt) << "released once";
  held.holdText(0x62, 252);

  std::vector<std::string> order;
  held.letGoOfAll([&](uint32_t key) { order.push_back("text " + std::to_string(key)); },
                  [&](uint32_t code) { order.push_back("key " + std::to_string(code)); });
  EXPECT_EQ(order, (std::vector<std::string>{"text 250", "text 252", "key 30"}));
  order.clear();
  held.letGoOfAll([&](uint32_t) { order.emplace_back("text"); },
                  [&](uint32_t) { order.emplace_back("key"); });
  EXPECT_TRUE(order.empty());
}

struct PointerLog {
  std::vector<std::string>* log;
  bool movesLand = true;
  bool moveTo(double x, double y) {
    log->push_back("move " + std::to_string(static_cast<int>(x)) + "," +
                   std::to_string(static_cast<int>(y)));
    return movesLand;
  }
  void button(uint32_t code, Press state) {
    log->push_back(state == Press::pressed ? pressed(code) : released(code));
  }
  void scroll(WheelAxis axis, int32_t pixels) {
    log->push_back((axis == WheelAxis::vertical ? "vertical " : "horizontal ") +
                   std::to_string(pixels));
  }
};

EmulatedEvent mouse(CGEventType type, CGMouseButton button, double x, double y) {
  EmulatedEvent event;
  event.kind = EventKind::mouse;
  event.type = type;
  event.button = button;
  event.location = {x, y};
  return event;
}

EmulatedEvent wheel(int32_t vertical, int32_t horizontal) {
  EmulatedEvent event;
  event.kind = EventKind::scrollWheel;
  event.wheel1 = vertical;
  event.wheel2 = horizontal;
  return event;
}

TEST(LinuxPointer, ButtonsGoOutByTheirEvdevCodesWhereTheirEventsSayAndAreLetGoAtTheEnd) {
  std::vector<std::string> log;
  LinuxPointer<PointerLog> pointer(PointerLog{&log});
  // Before the relay's first move a button acts where the pointer is.
  pointer.deliver(mouse(kCGEventLeftMouseDown, kCGMouseButtonLeft, 300, 400));
  pointer.deliver(mouse(kCGEventLeftMouseDragged, kCGMouseButtonLeft, 10, 20));
  // Where the pointer already is: no move first.
  pointer.deliver(mouse(kCGEventRightMouseDown, kCGMouseButtonRight, 10, 20));
  pointer.deliver(mouse(kCGEventOtherMouseDown, kCGMouseButtonCenter, 50, 60));
  pointer.deliver(mouse(kCGEventLeftMouseUp, kCGMouseButtonLeft, 50, 60));
  EXPECT_EQ(log, (std::vector<std::string>{pressed(kBtnLeft), "move 10,20", pressed(kBtnRight),
                                           "move 50,60", pressed(kBtnMiddle), released(kBtnLeft)}));
  log.clear();
  pointer.releaseAll();
  EXPECT_EQ(log, (std::vector<std::string>{released(kBtnRight), released(kBtnMiddle)}));
  log.clear();
  pointer.releaseAll();
  EXPECT_TRUE(log.empty());
}

TEST(LinuxPointer, AMoveThatWentNowhereIsNotTakenForThePointersPlace) {
  std::vector<std::string> log;
  PointerLog device{&log};
  device.movesLand = false;
  LinuxPointer<PointerLog> pointer(device);
  pointer.deliver(mouse(kCGEventMouseMoved, kCGMouseButtonLeft, 10, 20));
  pointer.deliver(mouse(kCGEventLeftMouseDown, kCGMouseButtonLeft, 30, 40));
  EXPECT_EQ(log, (std::vector<std::string>{"move 10,20", pressed(kBtnLeft)}));
}

TEST(LinuxPointer, TheWheelGrowsDownAndRightOnEachAxisThatMovesAndKeysGoElsewhere) {
  std::vector<std::string> log;
  LinuxPointer<PointerLog> pointer(PointerLog{&log});
  pointer.deliver(wheel(120, 0));
  pointer.deliver(wheel(0, -7));
  pointer.deliver(wheel(std::numeric_limits<int32_t>::min(), 1));
  EmulatedEvent key;
  key.kind = EventKind::keyboard;
  pointer.deliver(key);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "vertical -120", "horizontal 7",
                     "vertical " + std::to_string(std::numeric_limits<int32_t>::max()),
                     "horizontal -1"}));
}

}  // namespace

}  // namespace input_relay
