#include "platform/x11/pointer.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/linux/evdev_buttons.h"

namespace input_relay::x11 {

namespace {

// A wheel value of billions of pixels would otherwise keep the server busy for minutes.
constexpr int64_t kMostNotchesPerEvent = 10000;

constexpr unsigned kLeftButton = 1;
constexpr unsigned kMiddleButton = 2;
constexpr unsigned kRightButton = 3;

// Rounded to whole pixels on the screen; a value that is not a number counts as 0.
int onScreen(double value, int size) {
  double highest = static_cast<double>(size - 1);
  if (!(value >= 0)) return 0;
  if (value >= highest) return size - 1;
  return static_cast<int>(std::lround(value));
}

}  // namespace

X11Pointer::X11Pointer(Display* display) : display_(display) {
  screenResized(DisplayWidth(display, DefaultScreen(display)),
                DisplayHeight(display, DefaultScreen(display)));
}

void X11Pointer::screenResized(int width, int height) {
  width_ = width;
  height_ = height;
}

std::optional<X11Pointer::Position> X11Pointer::query() {
  Window root = 0;
  Window child = 0;
  Position position;
  int windowX = 0;
  int windowY = 0;
  unsigned mask = 0;
  if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &position.x, &position.y,
                     &windowX, &windowY, &mask)) {
    return std::nullopt;
  }
  return position;
}

std::optional<CGPoint> X11Pointer::position() {
  std::optional<Position> position = query();
  if (!position) return std::nullopt;
  return CGPoint{static_cast<double>(position->x), static_cast<double>(position->y)};
}

void X11Pointer::mouse(const EmulatedEvent& event) {
  Position target{onScreen(event.location.x, width_), onScreen(event.location.y, height_)};
  ButtonChange change = buttonChangeOf(event.type);
  if (change == ButtonChange::none) {
    // Moves and drags alike: X knows which buttons are held.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), target.x, target.y, CurrentTime);
    return;
  }
  // A button acts where its event says, as on the real platform, though the pointer may have
  // been moved since by hand. A move to where the pointer is would still reach clients, so it is
  // made only when needed.
  std::optional<Position> position = query();
  if (!position || position->x != target.x || position->y != target.y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), target.x, target.y, CurrentTime);
  }
  unsigned button = kLeftButton;
  if (event.button == kCGMouseButtonRight) button = kRightButton;
  if (event.button == kCGMouseButtonCenter) button = kMiddleButton;
  bool press = change == ButtonChange::press;
  buttonsDown_.set(button, press);
  XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
}

// Whole notches of the pixels gathered on one axis; what is left waits for the next scroll.
void X11Pointer::notches(StepCounter& axis, int32_t pixels, WheelButtons buttons) {
  int64_t count = axis.add(pixels);
  unsigned button = count > 0 ? buttons.positive : buttons.negative;
  int64_t clicks = std::min(std::abs(count), kMostNotchesPerEvent);
  for (int64_t i = 0; i < clicks; ++i) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
  }
}

void X11Pointer::scroll(const EmulatedEvent& event) {
  constexpr WheelButtons kVerticalWheel{4, 5};    // up, down
  constexpr WheelButtons kHorizontalWheel{6, 7};  // left, right
  notches(vertical_, event.wheel1, kVerticalWheel);
  notches(horizontal_, event.wheel2, kHorizontalWheel);
}

void X11Pointer::releaseAll() {
  for (unsigned button = 0; button < buttonsDown_.size(); ++button) {
    if (buttonsDown_.test(button)) XTestFakeButtonEvent(display_, button, False, CurrentTime);
  }
  buttonsDown_.reset();
}

}  // namespace input_relay::x11
