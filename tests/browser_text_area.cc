#include "tests/browser_text_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace input_relay {

namespace {

// A text area over the whole window; Escape makes it tell what it holds and empties it.
constexpr const char* kPage = R"(<!doctype html><meta charset="utf-8">
<style>html,body,textarea{margin:0;width:100%;height:100%;box-sizing:border-box}</style>
<textarea id="t" autofocus></textarea>
<script>
const t = document.getElementById('t');
t.addEventListener('keydown', e => {
  if (e.key !== 'Escape') return;
  const hex = Array.from(new TextEncoder().encode(t.value), b => b.toString(16).padStart(2, '0'));
  console.log('text ' + hex.join(''));
  t.value = '';
  e.preventDefault();
});
window.addEventListener('load', () => { t.focus(); console.log('ready '); });
</script>)";

// A fresh profile: no first-run or welcome page, no default-browser question, no telemetry, no
// updates and nothing fetched from the network (every connection goes to a proxy on a closed
// local port), and the page's console on standard output, where the tests read it.
constexpr const char* kFirefoxPreferences = R"(user_pref("devtools.console.stdout.content", true);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.page", 0);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.unified", false);
user_pref("toolkit.telemetry.archive.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("app.shield.optoutstudies.enabled", false);
user_pref("app.update.enabled", false);
user_pref("app.update.auto", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("browser.search.update", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.ping-centre.telemetry", false);
user_pref("media.gmp-manager.updateEnabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("network.http.speculative-parallel-limit", 0);
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.socks", "127.0.0.1");
user_pref("network.proxy.socks_port", 9);
user_pref("network.proxy.no_proxies_on", "");
user_pref("network.proxy.allow_hijacking_localhost", true);
user_pref("network.proxy.socks_remote_dns", true);
user_pref("network.trr.mode", 5);
)";

}  // namespace

std::optional<std::string> after(Process& child, const std::string& marker,
                                 std::chrono::milliseconds wait) {
  Clock::time_point deadline = Clock::now() + wait;
  while (Clock::now() < deadline) {
    std::optional<std::string> line =
        child.readLine(std::chrono::milliseconds(std::max(1, remaining(deadline))));
    if (!line) {
      if (!child.running()) return std::nullopt;
      continue;
    }
    size_t at = line->find(marker);
    if (at == std::string::npos) continue;
    std::string rest = line->substr(at + marker.size());
    return rest.substr(0, rest.find('"'));
  }
  return std::nullopt;
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

bool awaitKeysByProbes(Process& relay, int attempts, const Received& received) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    relay.write("T 120\nK d 27\nK u 27\n");
    std::optional<std::string> probe = received(std::chrono::milliseconds(200));
    if (!probe || probe->empty()) continue;
    // The reports of earlier probes may still come: a last one, told apart, ends them.
    relay.write("T 35\nK d 27\nK u 27\n");
    while (std::optional<std::string> report = received(std::chrono::minutes(1))) {
      if (report->ends_with("#")) return true;
    }
    return false;
  }
  return false;
}

// Chromium's helper processes outlive the browser by a moment and may still write into its profile
// while the folder goes: the removal is tried again, and one that never succeeds leaves the folder
// behind rather than ending the tests.
void removeScratch(const std::string& folder) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// From a fixed sequence of numbers (splitmix64). Chromium keeps 16 bits of a key's character: an
// emoji arrives as another character (U+1F600 as U+F600) whatever the relay does.
std::u32string textOfScripts(size_t length) {
  struct Range {
    char32_t first;
    uint32_t size;
  };
  static const Range kRanges[] = {{0x20, 95},     {0x20, 95},   {0x20, 95},
                                  {0xC0, 64},     {0x3B1, 25},  {0x430, 32},
                                  {0x4E00, 5000}, {0x3041, 86}, {0xAC00, 2000}};
  NumberSequence numbers(31);
  auto next = [&numbers](uint64_t bound) { return numbers.below(bound); };
  std::u32string text;
  while (text.size() < length) {
    const Range& range = kRanges[next(std::size(kRanges))];
    text += static_cast<char32_t>(range.first + next(range.size));
  }
  return text;
}

std::u32string distinctIdeographs(size_t count) {
  std::u32string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char32_t>(0x4E00 + i * 37);
  return text;
}

std::u32string asciiWithEverySymbol(size_t length) {
  std::u32string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char32_t>(0x20 + i % 95);
  return text;
}

void expectTheTextsTheDesktopTypes(Process& relay, DesktopText reach,
                                   const std::function<std::optional<std::string>()>& received) {
  std::vector<std::pair<const char*, std::u32string>> texts = {
      {"ASCII", asciiWithEverySymbol(300)}};
  std::u32string mixed = textOfScripts(1000) + U"\U0001F600\U0001F44B\U0001F389\U0001F680";
  if (reach == DesktopText::everyCharacter) {
    texts.emplace_back("mixed text", mixed);
    texts.emplace_back("ideographs", distinctIdeographs(500));
  } else {
    relay.write(textCommand(mixed) + "\n");
    EXPECT_EQ(relay.readLine().value_or("").rfind("err cannot type U+", 0), 0U);
  }
  for (const auto& [name, text] : texts) {
    relay.write(textCommand(text) + "\nK d 27\nK u 27\n");
    EXPECT_EQ(received(), utf8(text)) << name;
  }
}

BrowserTextArea::BrowserTextArea(Browser browser, std::vector<std::string> platform)
    : browser_(browser),
      platform_(std::move(platform)),
      scratch_(::testing::TempDir() + (browser == Browser::chromium ? "chromium_" : "firefox_") +
               std::to_string(getpid())) {
  removeScratch(scratch_);
  std::filesystem::create_directories(scratch_ + "/profile");
}

BrowserTextArea::~BrowserTextArea() {
  child_.reset();
  removeScratch(scratch_);
}

std::vector<std::string> BrowserTextArea::chromiumArguments() const {
  std::vector<std::string> argv = {"sh", "-c", "exec chromium \"$@\" 2>&1", "chromium"};
  // Chromium's sandbox refuses to run as root.
  if (geteuid() == 0) argv.emplace_back("--no-sandbox");
  argv.insert(argv.end(), platform_.begin(), platform_.end());
  for (const char* argument :
       {"--no-first-run", "--disable-gpu", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--no-default-browser-check",
        "--disable-features=Translate,MediaRouter", "--password-store=basic",
        "--window-position=0,0", "--window-size=1024,768", "--enable-logging=stderr", "--v=0"}) {
    argv.emplace_back(argument);
  }
  argv.push_back("--user-data-dir=" + scratch_ + "/profile");
  return argv;
}

// Its home is the scratch folder too, so that nothing of the user's own is read or written. Firefox
// refuses to run as root with a runtime folder of another user's, as a compositor's is when the
// tests run as root: it gets a runtime folder of its own, and the compositor's socket by its path.
std::vector<std::string> BrowserTextArea::firefoxArguments() const {
  std::ofstream(scratch_ + "/profile/user.js") << kFirefoxPreferences;
  std::string runtime = scratch_ + "/runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* runtimeOfDisplay = std::getenv("XDG_RUNTIME_DIR");
  std::string socket = display != nullptr ? display : "wayland-0";
  if (!socket.starts_with("/") && runtimeOfDisplay != nullptr) {
    socket = std::string(runtimeOfDisplay) + "/" + socket;
  }
  const std::string command =
      "HOME=\"$1\" XDG_RUNTIME_DIR=\"$1/runtime\" WAYLAND_DISPLAY=\"$2\" MOZ_ENABLE_WAYLAND=1 "
      "exec firefox-esr --no-remote --new-instance --profile \"$1/profile\" --width 1024 "
      "--height 768 \"$3\" 2>&1";
  return {"sh", "-c", command, "firefox", scratch_, socket};
}

bool BrowserTextArea::start() {
  std::string page = scratch_ + "/page.html";
  std::ofstream(page) << kPage;
  std::vector<std::string> argv =
      browser_ == Browser::chromium ? chromiumArguments() : firefoxArguments();
  argv.push_back("file://" + page);
  child_ = std::make_unique<Process>(argv);
  return after(*child_, "\"ready ").has_value();
}

bool BrowserTextArea::awaitKeys(Process& relay) {
  return awaitKeysByProbes(relay, 100,
                           [this](std::chrono::milliseconds wait) { return received(wait); });
}

std::optional<std::string> BrowserTextArea::received(std::chrono::milliseconds wait) {
  std::optional<std::string> hex = after(*child_, "\"text ", wait);
  if (!hex) return std::nullopt;
  return fromHex(*hex);
}

}  // namespace input_relay
