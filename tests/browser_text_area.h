// A browser (Chromium, Firefox) showing a text area of the tests' own, for the desktop tests that
// type into a browser (tests/x11/, tests/wlroots/, tests/gnome/, tests/kde/): the page reports
// what the text area received, on Escape, in the browser's log of its console.
#ifndef INPUT_RELAY_TESTS_BROWSER_TEXT_AREA_H_
#define INPUT_RELAY_TESTS_BROWSER_TEXT_AREA_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/process_helpers.h"

namespace input_relay {

// The first line of `child` from now on that holds `marker`, and what follows it up to the end of
// the line or a double quote; none when the child ends or `wait` passes.
std::optional<std::string> after(Process& child, const std::string& marker,
                                 std::chrono::milliseconds wait = std::chrono::minutes(1));

// Bytes from their hexadecimal digits, two to a byte.
std::string fromHex(const std::string& hex);

// What a window that reports its text on Escape received, waiting at most `wait`.
using Received = std::function<std::optional<std::string>(std::chrono::milliseconds wait)>;
// Types a probe and Escape through `relay`, at most `attempts` times, until the window reports
// something; then a last probe, told apart, whose report ends those of the earlier ones. False
// when the window never reports.
bool awaitKeysByProbes(Process& relay, int attempts, const Received& received);

// Removes a folder that a browser's helper processes may still be writing into.
void removeScratch(const std::string& folder);

// The texts the desktop tests type into applications.
// Mixed text of the scripts people write: ASCII, accented Latin, Greek, Cyrillic, CJK ideographs,
// kana and Hangul; nothing beyond U+FFFF, which Chromium cuts to 16 bits.
std::u32string textOfScripts(size_t length);
// Different ideographs, each once: more than one keymap of the relay's holds.
std::u32string distinctIdeographs(size_t count);
// Printable ASCII over and over: every symbol that takes Shift, and those on several keys.
std::u32string asciiWithEverySymbol(size_t length);

// What a desktop types of those texts.
enum class DesktopText : uint8_t { everyCharacter, layoutOnly };
// Types the ASCII, then, where the desktop types every character, the mixed text with emoji and
// the ideographs, each line followed by Escape, and compares each with what `received` then
// reads; where the desktop types only its layout, the mixed text must be refused whole.
void expectTheTextsTheDesktopTypes(Process& relay, DesktopText reach,
                                   const std::function<std::optional<std::string>()>& received);

enum class Browser : uint8_t { chromium, firefox };

class BrowserTextArea {
 public:
  // `platform` holds Chromium's arguments that choose the display system (none: X11); Firefox is
  // always started for Wayland.
  explicit BrowserTextArea(Browser browser = Browser::chromium,
                           std::vector<std::string> platform = {});
  ~BrowserTextArea();
  BrowserTextArea(const BrowserTextArea&) = delete;
  BrowserTextArea& operator=(const BrowserTextArea&) = delete;

  // Starts the browser and waits until the page has loaded.
  bool start();
  // What the text area held when Escape was typed, as UTF-8, which empties it; none when the page
  // does not say within `wait`.
  std::optional<std::string> received(std::chrono::milliseconds wait = std::chrono::minutes(1));
  // Types through `relay` until the text area receives keys (a desktop that shows a new window
  // with an animation gives it the focus late); false when it never does.
  bool awaitKeys(Process& relay);

 private:
  std::vector<std::string> chromiumArguments() const;
  std::vector<std::string> firefoxArguments() const;

  Browser browser_;
  std::vector<std::string> platform_;
  std::string scratch_;
  std::unique_ptr<Process> child_;
};

}  // namespace input_relay

#endif  // INPUT_RELAY_TESTS_BROWSER_TEXT_AREA_H_
