// An X client for the tests: a window over the whole screen that prints every pointer, button and
// key event it receives as one line of `name=value` fields, the way a real client sees it: key
// events are translated with the keymap in force (refreshed on every MappingNotify) through an
// input context, into a keysym and UTF-8 text. It prints "ready" once its window is mapped and has
// the keyboard focus, and runs until it is killed or its server goes away.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace input_relay {

namespace {

// Bytes of the text that would split a line or a field are written as \xNN.
std::string escaped(const char* text, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x20 || byte == 0x7F || byte == '\\') {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

void printKey(XIC context, XKeyEvent& event) {
  const char* name = event.type == KeyPress ? "keypress" : "keyrelease";
  char text[64];
  KeySym keysym = NoSymbol;
  int length = 0;
  if (event.type == KeyPress) {
    Status status = 0;
    length = Xutf8LookupString(context, &event, text, sizeof text, &keysym, &status);
    if (status != XLookupChars && status != XLookupBoth) length = 0;
    if (status != XLookupKeySym && status != XLookupBoth) keysym = NoSymbol;
  } else {
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
  }
  std::printf("%s keycode=%u keysym=0x%lx state=0x%x text=%s\n", name, event.keycode, keysym,
              event.state, escaped(text, length).c_str());
}

}  // namespace

int run() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr || !XSupportsLocale()) {
    std::fprintf(stderr, "x11_client: no UTF-8 locale\n");
    return 1;
  }
  // Xlib's own input method, whatever input method server the environment names.
  XSetLocaleModifiers("@im=none");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_client: cannot open the display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                          PointerMotionMask | StructureNotifyMask;
  Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                    DisplayHeight(display, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWEventMask, &attributes);
  XIM method = XOpenIM(display, nullptr, nullptr, nullptr);
  XIC context = method == nullptr
                    ? nullptr
                    : XCreateIC(method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                XNClientWindow, window, XNFocusWindow, window, nullptr);
  if (context == nullptr) {
    std::fprintf(stderr, "x11_client: no input context\n");
    return 1;
  }
  // Real clients read the keymap when they start; Xlib would otherwise read it at the first key
  // event, and could miss a keymap change that arrives while it does.
  XKeysymToKeycode(display, XK_a);
  XMapWindow(display, window);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (XFilterEvent(&event, None)) continue;
    switch (event.type) {
      case MapNotify:
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSetICFocus(context);
        XSync(display, False);
        std::printf("ready\n");
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        std::printf("mapping request=%d first=%d count=%d\n", event.xmapping.request,
                    event.xmapping.first_keycode, event.xmapping.count);
        break;
      case MotionNotify:
        std::printf("motion x=%d y=%d state=0x%x\n", event.xmotion.x, event.xmotion.y,
                    event.xmotion.state);
        break;
      case ButtonPress:
      case ButtonRelease:
        std::printf("%s x=%d y=%d button=%u state=0x%x\n",
                    event.type == ButtonPress ? "buttonpress" : "buttonrelease", event.xbutton.x,
                    event.xbutton.y, event.xbutton.button, event.xbutton.state);
        break;
      case KeyPress:
      case KeyRelease:
        printKey(context, event.xkey);
        break;
      default:
        break;
    }
  }
}

}  // namespace input_relay

int main() { return input_relay::run(); }
