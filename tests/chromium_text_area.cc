#include "tests/chromium_text_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace

std::optional<std::string> after(Process& child, const std::string& marker) {
  Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
  while (Clock::now() < deadline) {
    std::optional<std::string> line = child.readLine();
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

ChromiumTextArea::ChromiumTextArea(std::vector<std::string> platform)
    : platform_(std::move(platform)),
      scratch_(::testing::TempDir() + "chromium_" + std::to_string(getpid())) {
  removeScratch(scratch_);
  std::filesystem::create_directories(scratch_);
}

ChromiumTextArea::~ChromiumTextArea() {
  child_.reset();
  removeScratch(scratch_);
}

bool ChromiumTextArea::start() {
  std::string page = scratch_ + "/page.html";
  std::ofstream(page) << kPage;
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
  argv.push_back("file://" + page);
  child_ = std::make_unique<Process>(argv);
  return after(*child_, "\"ready ").has_value();
}

std::optional<std::string> ChromiumTextArea::received() {
  std::optional<std::string> hex = after(*child_, "\"text ");
  if (!hex) return std::nullopt;
  return fromHex(*hex);
}

}  // namespace input_relay
