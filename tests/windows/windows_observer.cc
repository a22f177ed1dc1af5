/*
 * Turns the input messages of a window into text lines that another thread can wait for. The
 * constructor starts a thread that makes the window and pumps its messages; windowProcedure
 * formats them and hands them to note(), which appends to lines_ and wakes waiters. mutex_ guards
 * lines_ and started_, and changed_ signals both the end of start-up and new lines. A count()
 * taken before sending input is the `from` with which linesWhen() returns only what came after.
 */
#include "tests/windows/windows_observer.h"

#include <cstdio>

namespace input_relay {

namespace {

// GetKeyState follows the messages the calling thread has taken from its queue, not the keyboard
// at this instant, so this must run on the window's thread while it handles the message. A
// negative result means the key is down.
std::string modifiers() {
  std::string mods;
  if (GetKeyState(VK_SHIFT) < 0) mods += 'S';
  if (GetKeyState(VK_CONTROL) < 0) mods += 'C';
  if (GetKeyState(VK_MENU) < 0) mods += 'A';
  if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0) mods += 'W';
  return mods.empty() ? "-" : mods;
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", value);
  return text;
}

std::string at(HWND window, LPARAM lParam) {
  // The words are signed: 0xFFFF is -1, not 65535. They count from the window's corner, so with a
  // virtual screen starting at -1280, client x 1280 becomes screen x 0.
  POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ClientToScreen(window, &point);
  return std::to_string(point.x) + " " + std::to_string(point.y);
}

std::string button(const char* what, char which, HWND window, LPARAM lParam) {
  return std::string(what) + " " + which + " " + at(window, lParam) + " " + modifiers();
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages sent while CreateWindowExW is still running, since run() stores the pointer
  // only afterwards.
  auto* observer = reinterpret_cast<Observer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  std::string line;
  switch (message) {
    case WM_MOUSEMOVE:
      line = "move " + at(window, lParam) + " " + modifiers();
      break;
    case WM_LBUTTONDOWN:
      line = button("down", 'l', window, lParam);
      break;
    case WM_LBUTTONUP:
      line = button("up", 'l', window, lParam);
      break;
    case WM_LBUTTONDBLCLK:
      line = button("double", 'l', window, lParam);
      break;
    case WM_RBUTTONDOWN:
      line = button("down", 'r', window, lParam);
      break;
    case WM_RBUTTONUP:
      line = button("up", 'r', window, lParam);
      break;
    case WM_RBUTTONDBLCLK:
      line = button("double", 'r', window, lParam);
      break;
    case WM_MBUTTONDOWN:
      line = button("down", 'm', window, lParam);
      break;
    case WM_MBUTTONUP:
      line = button("up", 'm', window, lParam);
      break;
    case WM_MBUTTONDBLCLK:
      line = button("double", 'm', window, lParam);
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      line = std::string(message == WM_MOUSEWHEEL ? "wheel " : "hwheel ") +
             std::to_string(GET_WHEEL_DELTA_WPARAM(wParam)) + " " + modifiers();
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Bits 16 to 23 of lParam hold the scan code and bit 24 the extended flag: Left pressed
      // alone gives "key down 25 4b 1 -".
      line = std::string("key ") +
             (message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? "down " : "up ") +
             hex(static_cast<unsigned>(wParam)) + " " +
             hex(static_cast<unsigned>((lParam >> 16) & 0xFF)) + " " +
             std::to_string((lParam >> 24) & 1) + " " + modifiers();
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
      line = "char " + hex(static_cast<unsigned>(wParam));
      break;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
  if (observer != nullptr) observer->note(std::move(line));
  // Nothing reaches the default handling: Alt or F10 would start menu mode, and Alt+F4 close.
  return 0;
}

}  // namespace

Observer::Observer() {
  thread_ = std::thread([this] { run(); });
  // Waiting for started_ ensures threadId_ is set before the destructor can post to it, and that
  // ready_ has its final value.
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return started_; });
}

Observer::~Observer() {
  // WM_QUIT ends the loop in run(), which then destroys the window on the thread that made it, as
  // Windows requires.
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  thread_.join();
}

void Observer::run() {
  // Physical pixels, as the relay's coordinates are.
  SetProcessDPIAware();
  threadId_ = GetCurrentThreadId();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.style = CS_DBLCLKS;  // double clicks arrive as such
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = L"input-relay observer";
  RegisterClassW(&windowClass);
  window_ =
      CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"observer", WS_POPUP | WS_VISIBLE,
                      GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                      nullptr, nullptr, instance, nullptr);
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetForegroundWindow(window_);
    SetFocus(window_);
    // Messages the window gets on its way to the foreground are not the relay's.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  {
    // Start-up lines are dropped in the same locked step that sets started_, so the constructor
    // returns to an empty record.
    std::lock_guard lock(mutex_);
    ready_ = window_ != nullptr && GetForegroundWindow() == window_ && GetFocus() == window_;
    lines_.clear();
    started_ = true;
  }
  changed_.notify_all();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Posts the WM_CHAR for a key press, so its "char" line comes after its "key down" line.
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (window_ != nullptr) DestroyWindow(window_);
}

void Observer::note(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

size_t Observer::count() {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

// `done` runs with mutex_ held, so it must not call back into count() or linesWhen(). `from` must
// not exceed the number of lines. On a timeout the lines so far are returned, perhaps none.
std::vector<std::string> Observer::linesWhen(
    size_t from, const std::function<bool(std::span<const std::string>)>& done,
    std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Built anew on each call, because an append during the wait may move the storage of lines_.
  auto since = [&] { return std::span<const std::string>(lines_).subspan(from); };
  changed_.wait_for(lock, timeout, [&] { return done(since()); });
  std::span<const std::string> lines = since();
  return {lines.begin(), lines.end()};
}

}  // namespace input_relay
