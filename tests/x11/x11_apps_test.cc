// Text typed into the applications people drive on X11, each reading back what it received: a
// browser (Chromium), a GTK and a Qt text window of the tests' own (tests/x11/), and a terminal
// (xterm). Each translates keys its own way: Chromium and Qt with xkbcommon, from the keymap they
// fetch after a notice of a change; GTK through GDK; xterm through Xlib and its input method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/browser_text_area.h"
#include "tests/x11/x11_harness.h"

namespace input_relay {

namespace {

// Printable ASCII, accented Latin, Greek, Cyrillic, CJK ideographs and emoji, drawn the same way
// on every run: 2,000 of them hold about 400 different characters that the keyboard lacks.
std::u32string mixedText(int length) {
  struct Range {
    char32_t first;
    uint32_t size;
  };
  static const Range kRanges[] = {{0x21, 94},  {0x20, 1},      {0xC0, 64},    {0x3B1, 25},
                                  {0x430, 32}, {0x4E00, 2000}, {0x1F600, 80}, {0x21, 94}};
  std::u32string text;
  uint32_t seed = 12345;
  for (int i = 0; i < length; ++i) {
    seed = seed * 1103515245 + 12345;
    const Range& range = kRanges[(seed >> 16) % std::size(kRanges)];
    seed = seed * 1103515245 + 12345;
    text += static_cast<char32_t>(range.first + (seed >> 16) % range.size);
  }
  return text;
}

// Different ideographs, each once.
std::u32string cjkText(int length) {
  std::u32string text;
  for (int i = 0; i < length; ++i) text += static_cast<char32_t>(0x4E00 + i * 37);
  return text;
}

enum class App : uint8_t { chromium, gtk, qt, xterm };

std::string nameOf(App app) {
  switch (app) {
    case App::chromium:
      return "Chromium";
    case App::gtk:
      return "Gtk";
    case App::qt:
      return "Qt";
    case App::xterm:
      return "Xterm";
  }
  return "";
}

// The program that runs `app`; empty when it is not there.
std::string programOf(App app) {
  switch (app) {
    case App::chromium:
      return installed("chromium") ? "chromium" : "";
    case App::gtk:
      return GTK_TEXT_WINDOW;
    case App::qt:
      return QT_TEXT_WINDOW;
    case App::xterm:
      return installed("xterm") ? "xterm" : "";
  }
  return "";
}

// An application on a display of its own, holding the keyboard: it types what the relay sends and
// tells what it received.
class TextApp {
 public:
  TextApp(App app, const std::string& display) : app_(app), display_(display) {
    std::string scratch = ::testing::TempDir() + "x11_apps_" + std::to_string(getpid());
    removeScratch(scratch);
    std::filesystem::create_directories(scratch);
    scratch_ = scratch;
  }
  ~TextApp() {
    child_.reset();
    removeScratch(scratch_);
  }
  TextApp(const TextApp&) = delete;
  TextApp& operator=(const TextApp&) = delete;

  // Starts it and waits until it can take keys.
  bool start() {
    switch (app_) {
      case App::chromium:
        chromium_ = std::make_unique<BrowserTextArea>();
        return chromium_->start();
      case App::gtk:
      case App::qt:
        child_ = std::make_unique<Process>(std::vector<std::string>{programOf(app_)});
        return child_->readLine() == "ready";
      case App::xterm: {
        // Without echo, what is typed goes only to the file; Control-D ends it.
        std::string ready = scratch_ + "/ready";
        typed_ = scratch_ + "/typed";
        std::filesystem::remove(ready);
        child_ = std::make_unique<Process>(
            std::vector<std::string>{"xterm", "-u8", "-geometry", "80x24+0+0", "-e", "sh", "-c",
                                     "stty -echo; : > \"$1\"; cat > \"$2\"", "sh", ready, typed_});
        Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(ready)) {
          if (Clock::now() > deadline) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
      }
    }
    return false;
  }

  // The commands that make it tell what it has, after the text.
  std::string endCommands() const {
    // Return ends the terminal's line, Control-D its input; Escape is the others' cue.
    return app_ == App::xterm ? "T 13\nK d 162\nK d 68\nK u 68\nK u 162\n" : "K d 27\nK u 27\n";
  }

  // What it received, as UTF-8, once the end commands have been typed; none when it does not say.
  std::optional<std::string> received() {
    switch (app_) {
      case App::chromium:
        return chromium_->received();
      case App::gtk:
      case App::qt: {
        std::optional<std::string> hex = after(*child_, "text ");
        if (!hex) return std::nullopt;
        return fromHex(*hex);
      }
      case App::xterm: {
        if (child_->finish().second != 0) return std::nullopt;
        std::ifstream file(typed_);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.empty() || text.back() != '\n') return std::nullopt;
        text.pop_back();
        return text;
      }
    }
    return std::nullopt;
  }

 private:
  App app_;
  std::string display_;
  std::string scratch_;
  std::string typed_;
  std::unique_ptr<Process> child_;
  std::unique_ptr<BrowserTextArea> chromium_;
};

// Whether a window manager runs: openbox fetches the keymap on every change too, and gives the
// application's window the keyboard.
enum class Manager : uint8_t { none, openbox };

class X11AppsTest : public ::testing::TestWithParam<std::tuple<App, Manager>> {
 protected:
  void SetUp() override {
    std::vector<std::string> missing;
    if (programOf(app()).empty()) missing.emplace_back(nameOf(app()));
    if (managed() && !installed("openbox")) missing.emplace_back("openbox");
    REQUIRE_PROGRAMS(withXvfb(missing), "INPUT_RELAY_REQUIRE_XVFB");
    server_ = XvfbServer::start();
    ASSERT_NE(server_, nullptr);
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    connection_ = std::make_unique<XConnection>(server_->display());
    ASSERT_TRUE(connection_->open());
    if (managed()) {
      manager_ = std::make_unique<Process>(std::vector<std::string>{"openbox", "--sm-disable"});
      Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
      while (!connection_->selectionOwned("WM_S0")) {
        ASSERT_LT(Clock::now(), deadline) << "openbox did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  void TearDown() override {
    manager_.reset();
    if (connection_) connection_->close();
  }

  App app() const { return std::get<0>(GetParam()); }
  bool managed() const { return std::get<1>(GetParam()) == Manager::openbox; }

  // Starts the application, types `text` into it, and expects it to have received it exactly.
  void expectTyped(const std::u32string& text) {
    TextApp app(this->app(), server_->display());
    ASSERT_TRUE(app.start()) << nameOf(this->app()) << " did not start";
    // Without a window manager, keys go to the window under the pointer.
    connection_->warpPointer(40, 40);
    Process relay({RELAY_BINARY});
    relay.write(textCommand(text) + "\n" + app.endCommands());
    EXPECT_EQ(relay.finish(), std::make_pair(std::string("ready\n"), 0));
    std::optional<std::string> received = app.received();
    ASSERT_TRUE(received.has_value()) << nameOf(this->app()) << " did not tell what it received";
    std::string wanted = utf8(text);
    auto differ = std::mismatch(wanted.begin(), wanted.end(), received->begin(), received->end());
    EXPECT_EQ(*received, wanted) << "the first difference after " << (differ.first - wanted.begin())
                                 << " of " << wanted.size() << " bytes; received "
                                 << received->size();
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<XConnection> connection_;
  std::unique_ptr<Process> manager_;
};

TEST_P(X11AppsTest, MixedTextArrivesExactly) { expectTyped(mixedText(2000)); }

TEST_P(X11AppsTest, IdeographsArriveExactly) { expectTyped(cjkText(500)); }

INSTANTIATE_TEST_SUITE_P(Apps, X11AppsTest,
                         ::testing::Combine(::testing::Values(App::chromium, App::gtk, App::qt,
                                                              App::xterm),
                                            ::testing::Values(Manager::none, Manager::openbox)),
                         [](const ::testing::TestParamInfo<std::tuple<App, Manager>>& param) {
                           return nameOf(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) == Manager::openbox ? "WithOpenbox"
                                                                                : "");
                         });

// With a window manager (openbox), every keymap change costs it a fetch of the keymap too: text
// still arrives exactly, and a window mapped while it is typed still appears.
TEST(X11WindowManager, TextArrivesExactlyAndANewWindowAppearsMeanwhile) {
  REQUIRE_PROGRAMS(notInstalled({"Xvfb", "openbox", "xterm"}), "INPUT_RELAY_REQUIRE_XVFB");
  std::unique_ptr<XvfbServer> server = XvfbServer::start();
  ASSERT_NE(server, nullptr);
  setenv("DISPLAY", server->display().c_str(), 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  XConnection connection(server->display());
  ASSERT_TRUE(connection.open());
  Process manager({"openbox", "--sm-disable"});
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (!connection.selectionOwned("WM_S0")) {
    ASSERT_LT(Clock::now(), deadline) << "openbox did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  {
    TextApp terminal(App::xterm, server->display());
    ASSERT_TRUE(terminal.start());
    connection.warpPointer(100, 100);
    std::u32string text = mixedText(2000);
    Process relay({RELAY_BINARY});
    relay.write(textCommand(text) + "\n" + terminal.endCommands());
    // Into the typing, which starts a tenth of a second after the line's characters are bound.
    ASSERT_EQ(relay.readLine(), "ready");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Clock::time_point mapping = Clock::now();
    EXPECT_TRUE(connection.mapWindow());
    std::cout
        << "a window mapped while text was typed appeared after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - mapping).count()
        << " ms\n";
    EXPECT_EQ(relay.finish(), std::make_pair(std::string(), 0));
    EXPECT_EQ(terminal.received(), utf8(text));
  }
  connection.close();
}

}  // namespace

}  // namespace input_relay
