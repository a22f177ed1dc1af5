// The backend for Windows: posted events become keyboard and mouse input of the interactive
// desktop, made with SendInput as if they came from the devices. A process that cannot reach that
// desktop at start-up (a service in session 0, or no input desktop to open) counts as untrusted
// and its events are dropped while that lasts, as the real event services drop the events of a
// process without the Accessibility permission; input that Windows refuses later on fails the
// command that posted it.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/own/linked_backend.h"
#include "platform/windows/keys.h"
#include "platform/windows/pointer.h"
#include "platform/windows/text.h"

namespace input_relay {

namespace {

using windows::appendModifierChanges;
using windows::appendTextInputs;
using windows::KeyMotion;
using windows::kModifierFlags;
using windows::Pixel;
using windows::VirtualScreen;
using windows::WheelAxis;

// Coordinates are then physical pixels on every monitor, whatever its scale; otherwise Windows
// would scale them for this process as for a program from before monitors had a scale. The call
// is looked up, since systems before Windows 10 lack it; on those the process is at least aware
// of the primary monitor's scale.
void becomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC found =
      user32 != nullptr ? GetProcAddress(user32, "SetProcessDpiAwarenessContext") : nullptr;
  // (HANDLE)-4 is DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2.
  auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(found));
  if (setContext != nullptr && setContext(reinterpret_cast<HANDLE>(-4))) return;
  SetProcessDPIAware();
}

// Session 0 holds the services and no user's desktop: input made there reaches no one, ever.
bool inServicesSession() {
  DWORD session = 0;
  return ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0;
}

// Whether the desktop that receives the user's input is one this process may send input to.
bool opensInputDesktop() {
  HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_JOURNALPLAYBACK);
  if (desktop == nullptr) return false;
  CloseDesktop(desktop);
  return true;
}

// Windows refuses this process's input to the windows of processes above its integrity level: a
// relay below high cannot reach programs run as administrator. Empty when at high or above.
std::string integrityNote() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<BYTE> buffer(64);
  DWORD size = 0;
  bool read = GetTokenInformation(token, TokenIntegrityLevel, buffer.data(),
                                  static_cast<DWORD>(buffer.size()), &size) != 0;
  if (!read && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(size);
    read = GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size) != 0;
  }
  CloseHandle(token);
  if (!read) return {};
  auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data());
  PSID sid = label->Label.Sid;
  DWORD level = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
  if (level >= SECURITY_MANDATORY_HIGH_RID) return {};
  return level >= SECURITY_MANDATORY_MEDIUM_RID
             ? "it runs at medium integrity: windows of programs run as administrator refuse its "
               "input (run it as administrator to reach them)"
             : "it runs at low integrity: windows of most programs refuse its input";
}

VirtualScreen virtualScreen() {
  return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::optional<Pixel> cursorPixel() {
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return std::nullopt;
  return Pixel{cursor.x, cursor.y};
}

class WindowsInput {
 public:
  WindowsInput() {
    becomeDpiAware();
    servicesSession_ = inServicesSession();
    trusted_ = !servicesSession_ && opensInputDesktop();
  }

  bool trusted() const { return trusted_; }

  void deliver(const EmulatedEvent& event) {
    // Untrusted at start-up, the relay drops its events until it can reach the input desktop: one
    // started while a secure desktop had the input (the screen locked, say) works once it is gone.
    if (!trusted_ && (servicesSession_ || !(trusted_ = opensInputDesktop()))) return;
    inputs_.clear();
    // Latched modifiers are held down while the events that carry them arrive, and let go once an
    // event comes without them.
    CGEventFlags held = heldModifiers_;
    CGEventFlags wanted = event.flags & kModifierFlags;
    appendModifierChanges(held, wanted, inputs_);
    heldModifiers_ = wanted;
    std::optional<Pixel> target;
    switch (event.kind) {
      case EventKind::mouse:
        target = mouse(event);
        break;
      case EventKind::scrollWheel:
        scroll(event);
        break;
      case EventKind::keyboard:
        keyboard(event);
        break;
      case EventKind::empty:
        break;
    }
    if (inputs_.empty()) return;
    UINT sent = SendInput(static_cast<UINT>(inputs_.size()), inputs_.data(), sizeof(INPUT));
    // Windows refuses input to the windows of a process at a higher integrity level, and all input
    // while another desktop (the secure desktop of a UAC prompt, the lock screen) has the input.
    if (sent != inputs_.size()) {
      // With none of the input taken, the modifier keys are as they were.
      if (sent == 0) heldModifiers_ = held;
      backend::refuseDelivery();
      return;
    }
    if (target) settle(*target);
  }

 private:
  // Moves and drags alike go to the pixel: Windows knows which buttons are held, and makes its
  // own double clicks from the timing and place of the presses.
  std::optional<Pixel> mouse(const EmulatedEvent& event) {
    VirtualScreen screen = virtualScreen();
    Pixel target = windows::pixelAt(event.location, screen);
    std::optional<INPUT> button = windows::buttonInput(event.type);
    // A button acts where its event says, though the pointer may have been moved since by hand. A
    // move to where the pointer is would still reach programs, so it is made only when needed.
    if (!button || cursorPixel() != target) inputs_.push_back(windows::moveInput(target, screen));
    if (button) inputs_.push_back(*button);
    return target;
  }

  void scroll(const EmulatedEvent& event) {
    // Positive values of the first wheel scroll up, which is forward on Windows' wheel; positive
    // values of the second scroll left, which is backward on its horizontal wheel.
    int32_t vertical = vertical_.units(event.wheel1);
    int32_t horizontal = horizontal_.units(-int64_t{event.wheel2});
    if (vertical != 0) inputs_.push_back(windows::wheelInput(MOUSEEVENTF_WHEEL, vertical));
    if (horizontal != 0) inputs_.push_back(windows::wheelInput(MOUSEEVENTF_HWHEEL, horizontal));
  }

  void keyboard(const EmulatedEvent& event) {
    KeyMotion motion = event.keyDown ? KeyMotion::press : KeyMotion::release;
    if (event.text) {
      appendTextInputs(*event.text, motion, inputs_);
      return;
    }
    // A flags-changed event has done its work: the modifier keys match its flags.
    if (event.type == kCGEventFlagsChanged) return;
    if (std::optional<windows::PcKey> key = windows::pcKeyAt(event.key)) {
      inputs_.push_back(windows::keyInput(*key, motion));
    }
  }

  // Windows versions differ in how they map normalised coordinates back to pixels; where the
  // pointer did not land on the pixel, it is put there.
  static void settle(Pixel target) {
    if (cursorPixel() != target) SetCursorPos(target.x, target.y);
  }

  bool servicesSession_ = false;
  bool trusted_ = false;
  CGEventFlags heldModifiers_ = 0;
  WheelAxis vertical_;
  WheelAxis horizontal_;
  std::vector<INPUT> inputs_;  // kept, so that an event allocates nothing
};

WindowsInput& windowsInput() {
  static WindowsInput instance;
  return instance;
}

}  // namespace

namespace backend {

bool sourceAvailable() { return true; }

std::optional<CGPoint> pointerLocation() {
  windowsInput();
  std::optional<Pixel> cursor = cursorPixel();
  if (!cursor) return std::nullopt;
  return CGPoint{static_cast<double>(cursor->x), static_cast<double>(cursor->y)};
}

bool trusted() { return windowsInput().trusted(); }

double doubleClickInterval() { return GetDoubleClickTime() / 1000.0; }

double systemUptime() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool creationSucceeds() { return true; }

void deliver(const EmulatedEvent& event) { windowsInput().deliver(event); }

// Each event reaches the system as it is delivered.
void flush() {}

// Text is posted as the characters themselves (platform/own/text_as_is.cc answers for it).

// Windows repeats no key that input injection holds down, so what is held may stay held.
void unplug() {}

std::vector<std::string> names() { return {"windows"}; }
void useOnly(std::string_view /*name*/) {}

Examination examine() {
  BackendReport report("windows", BackendReport::Finding::used);
  if (inServicesSession()) {
    report.finding = BackendReport::Finding::passedOver;
    report.why.obstacle = Obstacle::servicesSession;
  } else if (!opensInputDesktop()) {
    report.finding = BackendReport::Finding::passedOver;
    report.why.obstacle = Obstacle::noInputDesktop;
  }
  report.note = integrityNote();
  return {report};
}

}  // namespace backend

}  // namespace input_relay
