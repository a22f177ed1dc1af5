/*
 * Turns the findings of a backend examination into text that a user can act on, and into an exit
 * status. runCheck examines the backends once and hands the same result to describeExamination for
 * the text and to reachesDesktop for the status. Each report becomes one entry: destination and
 * textReach word a backend in use, reason words one passed over, and wrapped fits the entry under
 * its name. describeObstacles gives the passed-over entries alone. The environment is read while
 * the text is built, so the wording reflects the variables at that moment.
 */
#include "channel/check.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/event_services.h"

namespace input_relay {

namespace {

// An unset variable and an empty one both come back as an empty string, so callers that test with
// empty() report either as not set.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether `program` is found in a directory of PATH.
bool onPath(std::string_view program) {
  std::string dirs = environment("PATH");
#ifdef _WIN32
  constexpr char kSeparator = ';';
#else
  constexpr char kSeparator = ':';
#endif
  size_t start = 0;
  // The bound includes the size itself, which lets an empty PATH or a trailing separator end as
  // one more empty entry. After the last entry `start` is size + 1, and the loop stops.
  while (start <= dirs.size()) {
    size_t end = dirs.find(kSeparator, start);
    if (end == std::string::npos) end = dirs.size();
    std::error_code error;
    // Empty entries are skipped: "/a::/b" looks in /a and /b only. The overload with an error code
    // does not throw for a directory that cannot be examined; the program then counts as not found
    // there.
    if (end > start &&
        std::filesystem::exists(std::filesystem::path(dirs.substr(start, end - start)) / program,
                                error)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// What the relay posts to through the backend of that name.
std::string destination(std::string_view name) {
  // These names must match those in the reports; a name not listed here is shown as it stands.
  // Each phrase completes "posts to " and has no full stop, since describeExamination adds it.
  if (name == "wlroots") {
    return "the Wayland compositor at WAYLAND_DISPLAY=" + environment("WAYLAND_DISPLAY") +
           ", through a virtual pointer and keyboard";
  }
  if (name == "kde") {
    return "KWin at WAYLAND_DISPLAY=" + environment("WAYLAND_DISPLAY") + ", through its fake input";
  }
  if (name == "gnome") return "mutter, through its remote-desktop interface on the session bus";
  if (name == "x11") return "the X server at DISPLAY=" + environment("DISPLAY") + ", through XTest";
  if (name == "macos") return "the window server (the Accessibility permission is held)";
  if (name == "windows") return "the desktop of this session, through SendInput";
  return std::string(name);
}

// Completes "Text: " in the entry of a backend in use, again without the final full stop. `limit`
// is told only for the scope that covers every character, and `layout` only for the scope left
// after both tests.
std::string textReach(const TextReach& text) {
  if (text.scope == TextReach::Scope::everyCharacter) {
    return text.limit.empty() ? "every character" : "every character; " + text.limit;
  }
  if (text.scope == TextReach::Scope::everyButControls) {
    return "every character but the control characters that no key types (U+0000 to U+001F "
           "other than BackSpace, Tab, line feed, Return and Escape, and U+0080 to U+009F), which "
           "are refused";
  }
  if (text.layout.empty()) {
    return "the characters of the desktop's keyboard layout (the seat has announced none yet)";
  }
  return "the characters of the keyboard layout \"" + text.layout + "\"";
}

// Where KWin looks for the desktop files of the user's programs.
std::string applicationsDirectory() {
  std::string data = environment("XDG_DATA_HOME");
  if (!data.empty()) return data + "/applications";
  // The tilde stays unexpanded because the path is only printed for the user to read, and no file
  // is opened through it.
  return "~/.local/share/applications";
}

// The lines of the desktop file start with two spaces on purpose: wrapped keeps such lines whole,
// so a long Exec path is not broken in two. The sentences around them start without a space and
// are wrapped as usual.
std::string kwinAuthorisation(std::string_view programPath) {
  std::string text =
      "KWin has not authorised this program: it offers its fake input only to the programs that a "
      "desktop file names. Put these lines into " +
      applicationsDirectory() +
      "/input-relay.desktop:\n"
      "  [Desktop Entry]\n"
      "  Type=Application\n"
      "  Name=input-relay\n"
      "  Exec=" +
      std::string(programPath) +
      "\n"
      "  NoDisplay=true\n"
      "  X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"
      "then refresh KWin's application database with ";
  bool five = onPath("kbuildsycoca5");
  bool six = onPath("kbuildsycoca6");
  // One tool is named only when it alone is on PATH. With both or neither, nothing here tells
  // which Plasma runs, so both commands are given with their versions.
  if (six && !five) {
    text += "kbuildsycoca6";
  } else if (five && !six) {
    text += "kbuildsycoca5";
  } else {
    text += "kbuildsycoca6 (Plasma 6) or kbuildsycoca5 (Plasma 5)";
  }
  text +=
      " and start the relay again. Every program you run can then post input through this relay; "
      "deleting the file (and refreshing again) withdraws that.";
  return text;
}

// Each text is made of whole sentences with their own full stop, unlike those of destination and
// textReach, because the callers add none. What `detail` holds depends on the obstacle: a
// variable's name, a display, the interfaces that are lacking or an error's text.
std::string reason(const Unreachable& why, std::string_view programPath) {
  const std::string& detail = why.detail;
  switch (why.obstacle) {
    case Obstacle::leftOut:
      return "left out of this build: its development files were missing when it was built, or it "
             "was turned off. Install them and build again (the README lists them).";
    case Obstacle::variableUnset:
      if (detail == "DISPLAY") {
        return "DISPLAY is not set, so no X server is named. Start the relay from a program of the "
               "X session, or set DISPLAY (for an Xvfb, the number it was started with, such as "
               ":99).";
      }
      return detail +
             " is not set, so no Wayland compositor is named. Start the relay from a program of "
             "the "
             "Wayland desktop, or set " +
             detail + " to the name of its socket in XDG_RUNTIME_DIR.";
    case Obstacle::noServer:
      // A Wayland display named without a path is a socket in XDG_RUNTIME_DIR.
      if (!detail.empty() && detail.front() != ':' && detail.front() != '/' &&
          environment("XDG_RUNTIME_DIR").empty()) {
        return "XDG_RUNTIME_DIR is not set, so the socket " + detail +
               " cannot be found: set XDG_RUNTIME_DIR to the runtime directory of the desktop's "
               "session (usually /run/user/ followed by the user's number, as id -u prints it).";
      }
      // An X display such as ":99" or a socket given by its path comes here even without
      // XDG_RUNTIME_DIR, and so does an empty `detail`, which reads "the display named".
      return "nothing answers at the display " + (detail.empty() ? std::string("named") : detail) +
             ". Check that the server runs, and that XDG_RUNTIME_DIR (Wayland) or XAUTHORITY "
             "(X11) is the one of its session.";
    case Obstacle::noVirtualDevices:
      return "the compositor offers no " + detail +
             ": it is not built on wlroots (as sway, labwc and river are), or lacks the virtual "
             "pointer and keyboard.";
    case Obstacle::mirWithoutDevices: {
      std::string list = detail;
      // The message shows the names as prose, but the option takes them joined by colons: "a, b,
      // c" becomes "a:b, c" and then "a:b:c". Each replacement removes one ", " and adds none, so
      // the search from the start comes to an end.
      for (size_t comma = list.find(", "); comma != std::string::npos; comma = list.find(", ")) {
        list.replace(comma, 2, ":");
      }
      return "the compositor is Mir, which offers the " + detail +
             " only when told: start it with --add-wayland-extensions=" + list +
             " (miriway, Ubuntu Frame and other Mir shells take it, or add-wayland-extensions=" +
             list + " in their configuration file).";
    }
    case Obstacle::devicesRefused:
      return "the compositor ended the connection when the relay set up its devices; its log may "
             "say why.";
    case Obstacle::noKeymap:
      return "the keyboard layout named by XKB_DEFAULT_LAYOUT and its kin cannot be compiled: "
             "check them, and that xkb-data is installed.";
    case Obstacle::notKwin:
      return "the compositor offers no fake input: it is not KDE Plasma's KWin.";
    case Obstacle::kwinNotAuthorised:
      return kwinAuthorisation(programPath);
    case Obstacle::noSessionBus: {
      // sd-bus's error names (such as "No medium found") would say nothing to a user; which
      // variable is missing does.
      std::string address = environment("DBUS_SESSION_BUS_ADDRESS");
      std::string runtime = environment("XDG_RUNTIME_DIR");
      std::string which;
      // The address is looked at first and the runtime directory only without it, so that the
      // message names the one place where the bus was expected.
      if (!address.empty()) {
        which = "nothing answers at DBUS_SESSION_BUS_ADDRESS=" + address;
      } else if (!runtime.empty()) {
        which = "DBUS_SESSION_BUS_ADDRESS is not set, and nothing answers at " + runtime + "/bus";
      } else {
        which = "neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set, so no bus is named";
      }
      return "no session bus: " + which +
             ". mutter is reached on the session bus of the GNOME session: start the relay "
             "within that session, or set DBUS_SESSION_BUS_ADDRESS to its bus.";
    }
    case Obstacle::noMutter:
      return "no mutter on the session bus (nothing owns org.gnome.Mutter.RemoteDesktop): the "
             "session is not GNOME's, or the bus is another session's.";
    case Obstacle::sessionRefused:
      return "mutter refused a remote-desktop session" + (detail.empty() ? "" : ": " + detail) +
             ".";
    case Obstacle::noSeat:
      return "the desktop's seat has no pointer or no keyboard, and gained none.";
    case Obstacle::seatless:
      return "the compositor announces no seat (wl_seat): it takes input from no device, so "
             "nothing posted there could reach a program.";
    case Obstacle::noXTest:
      return "the X server at " + detail +
             " lacks the XTest extension, through which the relay posts: start it with XTest "
             "(Xorg and Xvfb have it unless it is disabled).";
    case Obstacle::notTrusted:
      return "this process does not hold the Accessibility permission. The application that "
             "starts the relay needs it (the terminal, when you start it from one; otherwise the "
             "program that starts it): add that application under System Settings > Privacy & "
             "Security > Accessibility and restart it. The relay is " +
             std::string(programPath) + ".";
    case Obstacle::servicesSession:
      return "it runs in session 0, the services' session, which has no user's desktop: start it "
             "in the session of the signed-in user (from a program of theirs, or a scheduled task "
             "that runs only when they are signed in).";
    case Obstacle::noInputDesktop:
      return "another desktop has the input (the sign-in or lock screen, or a prompt of User "
             "Account Control): nothing reaches the user's desktop until it is gone.";
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators points here
  // when an obstacle is added. Until it gets a case, its reason would be empty.
  return {};
}

// `text` with its lines broken between words before `kWidth` columns, each line after the first
// indented by `indent`; a line of the text that starts with a space is kept as it is (the lines of
// a file to write).
std::string wrapped(const std::string& text, size_t firstWidth, const std::string& indent) {
  constexpr size_t kWidth = 100;
  std::string out;
  // `firstWidth` is the number of columns already taken on the first line by the caller's heading.
  // It and the indent must stay below kWidth, as the subtraction is unsigned. After "  x11: " (7
  // columns) 93 are left; after an indent of 4, 96.
  size_t room = kWidth - firstWidth;
  size_t start = 0;
  bool firstLine = true;
  // Goes once more when the text ends in a line feed, which then gives a last line holding the
  // indent alone.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!firstLine) {
      out += "\n" + indent;
      room = kWidth - indent.size();
    }
    firstLine = false;
    // `room` needs no update after a line kept whole, however long it is, since the next line sets
    // it anew.
    if (!line.empty() && line.front() == ' ') {
      out += line;
    } else {
      size_t used = 0;
      size_t word = 0;
      while (word < line.size()) {
        size_t next = line.find(' ', word);
        if (next == std::string::npos) next = line.size();
        std::string piece = line.substr(word, next - word);
        // The 1 is the space before the word, so a line may fill the room exactly. With nothing on
        // the line yet the test is skipped: a word longer than the room goes out whole rather than
        // being split, which keeps long paths and options fit for copying.
        if (used > 0 && used + 1 + piece.size() > room) {
          out += "\n" + indent;
          room = kWidth - indent.size();
          used = 0;
        }
        if (used > 0) {
          out += ' ';
          ++used;
        }
        out += piece;
        used += piece.size();
        word = next + 1;
      }
    }
    start = end + 1;
  }
  return out;
}

// Ends with its own full stop, so describeExamination adds none after it, as it does after a
// report's `note`.
std::string secureInputNote(const SecureInput& secure) {
  std::string text =
      "Secure Event Input is on: while it is, the keys and text that any program posts go "
      "nowhere (the pointer still moves). A password field with the focus turns it on, and so "
      "does a terminal's Secure Keyboard Entry; ";
  // Only a positive number is taken for a process; anything else means that the holder is unknown.
  if (secure.holder > 0) {
    std::string pid = std::to_string(secure.holder);
    text += "process " + pid + " holds it (ps -p " + pid + " names it).";
  } else {
    text += "the system does not tell which program holds it.";
  }
  return text;
}

}  // namespace

// An empty examination reaches no desktop, as any_of is false for an empty range.
bool reachesDesktop(const Examination& found) {
  return std::any_of(found.begin(), found.end(), [](const BackendReport& report) {
    return report.finding == BackendReport::Finding::used;
  });
}

// Gives an empty string when no backend was passed over. Used and untried backends are left out
// without a word.
std::string describeObstacles(const Examination& found, std::string_view programPath) {
  std::string text;
  for (const BackendReport& report : found) {
    if (report.finding != BackendReport::Finding::passedOver) continue;
    std::string head = "  " + report.name + ": ";
    // The heading's own length goes in as the first width, so that the first line breaks at the
    // same column as the indented ones after it.
    text += head + wrapped(reason(report.why, programPath), head.size(), "    ") + "\n";
  }
  return text;
}

std::string describeExamination(const Examination& found, std::string_view programPath,
                                CheckScope scope) {
  std::string text = scope == CheckScope::backendAskedFor
                         ? "The backend asked for:\n"
                         : "The backends of the start-up choice, in order:\n";
  // Filled when the loop meets the used backend, then read by the entries of untried ones. The
  // reports must therefore come in the order of the choice, with the used one before any that was
  // not tried.
  std::string used;
  for (const BackendReport& report : found) {
    std::string head = "  " + report.name + ": ";
    std::string entry;
    switch (report.finding) {
      case BackendReport::Finding::used:
        used = report.name;
        // The line feed forces "Text: " onto a line of its own, which wrapped indents under the
        // backend's name.
        entry = "used: posts to " + destination(report.name) +
                ".\nText: " + textReach(report.text) + ".";
        break;
      case BackendReport::Finding::passedOver:
        entry = "passed over: " + reason(report.why, programPath);
        break;
      case BackendReport::Finding::notTried:
        entry = "not tried: " + used + " comes first (--check --backend " + report.name +
                " looks at it).";
        break;
    }
    if (!report.note.empty()) entry += "\nNote: " + report.note + ".";
    if (report.secureInput.on) entry += "\nNote: " + secureInputNote(report.secureInput);
    text += head + wrapped(entry, head.size(), "    ") + "\n";
  }
  if (!used.empty()) {
    text += "Input reaches a desktop through " + used + ".\n";
  } else {
    // Stands at the left margin, hence the width of 0 and the empty indent.
    text += wrapped(
                "Input reaches no desktop: the relay would answer \"ready\", then "
                "\"err not-trusted\", and drop every event.",
                0, "") +
            "\n";
  }
  return text;
}

// The text goes out in one write and is flushed before the status is returned. Exit status 0 and
// the entry "used" rest on the same finding of the same examination, so they agree.
int runCheck(FILE* out, std::string_view programPath, CheckScope scope) {
  Examination found = platform::examineBackends();
  std::string text = describeExamination(found, programPath, scope);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
  return reachesDesktop(found) ? 0 : 1;
}

}  // namespace input_relay
