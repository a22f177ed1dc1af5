/*
 * Turns what wev prints, and what foot's shell stores, into values that tests can compare.
 * Wev::next() joins output lines into events, the other Wev methods collect them into lists, and
 * the free functions draw points, typed text, wheel steps or held keys from those lists. An event
 * counts as complete only when the next accepted header or a pause follows it, so one may stay in
 * pending_ between calls. Wev::play() sends a marker after the commands through the same relay,
 * and the marker's key event closes the list.
 */
#include "tests/wev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

namespace input_relay {

std::optional<double> WevEvent::number(std::string_view label) const {
  // The colon and space belong to the search: "value" finds "value: 15" but not "value120: 120".
  std::string key = std::string(label) + ": ";
  size_t at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  const char* start = text.c_str() + at + key.size();
  char* end = nullptr;
  double value = std::strtod(start, &end);
  // strtod leaves end at start when it reads no digits; this tells a label without a number from a
  // real 0.
  if (end == start) return std::nullopt;
  return value;
}

std::string WevEvent::utf8() const {
  std::string key = "utf8: '";
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  size_t start = at + key.size();
  // The last quote is the closing one, so a typed apostrophe, printed as ''', comes back as one '.
  // For '' end equals start, and the result is empty.
  size_t end = text.rfind('\'');
  std::string typed = end > start ? text.substr(start, end - start) : "";
  // wev 1.1 prints some control characters as C escapes ("\b"); a key types one character, so a
  // backslash and a letter are one of those.
  static const std::pair<char, char> kEscapes[] = {
      {'a', '\a'}, {'b', '\b'}, {'t', '\t'},   {'n', '\n'},  {'v', '\v'},
      {'f', '\f'}, {'r', '\r'}, {'e', '\x1b'}, {'\\', '\\'}, {'\'', '\''}};
  // A typed backslash alone has size 1 and passes through unchanged; only a pair such as \b is
  // looked up.
  if (typed.size() == 2 && typed[0] == '\\') {
    for (const auto& [letter, character] : kEscapes) {
      if (typed[1] == letter) return std::string(1, character);
    }
  }
  return typed;
}

std::string WevEvent::depressed() const {
  std::smatch match;
  // The capture stops at the line's end, so the masks on later lines stay out: "depressed:
  // 00000001: Shift" gives "Shift", and a mask without names gives "".
  static const std::regex kDepressed("depressed: [0-9a-fA-F]+:?([^\\n]*)");
  if (!std::regex_search(text, match, kDepressed)) return "";
  std::string names = match[1];
  while (!names.empty() && names.back() == ' ') names.pop_back();
  while (!names.empty() && names.front() == ' ') names.erase(0, 1);
  return names;
}

std::optional<double> WevEvent::wheelSteps() const {
  // wev 1.0 prints axis_discrete under another event's name: the fields tell the events apart.
  if (interface != "wl_pointer") return std::nullopt;
  // "value120: -120" gives -1 step, the same as "discrete: -1"; a fraction of a step stays a
  // fraction, so 60 gives 0.5.
  if (std::optional<double> value120 = number("value120")) return *value120 / 120;
  return number("discrete");
}

std::vector<WevEvent> named(const std::vector<WevEvent>& events, std::string_view interface,
                            std::string_view name) {
  std::vector<WevEvent> found;
  for (const WevEvent& event : events) {
    if (event.interface == interface && event.name == name) found.push_back(event);
  }
  return found;
}

std::string typedText(const std::vector<WevEvent>& events) {
  std::string typed;
  for (const WevEvent& event : named(events, "wl_keyboard", "key")) {
    // Presses alone count, as a release would add its character a second time.
    if (event.number("state") == 1) typed += event.utf8();
  }
  return typed;
}

std::ostream& operator<<(std::ostream& out, const Point& point) {
  return out << "(" << point.x << ", " << point.y << ")";
}

std::optional<Point> pointOf(const WevEvent& event) {
  std::optional<double> x = event.number("x, y");
  size_t at = event.text.find("x, y: ");
  // The label "x, y: " has a comma of its own; starting 6 characters on, past the label, finds the
  // one between the two numbers.
  size_t comma = at == std::string::npos ? at : event.text.find(", ", at + 6);
  if (!x || comma == std::string::npos) return std::nullopt;
  return Point{*x, std::strtod(event.text.c_str() + comma + 2, nullptr)};
}

std::optional<Point> lastPoint(const std::vector<WevEvent>& events) {
  std::optional<Point> point;
  for (const WevEvent& event : events) {
    if (event.interface == "wl_pointer" && (event.name == "motion" || event.name == "enter")) {
      // Later events overwrite earlier ones; an enter or motion whose text holds no point leaves
      // the result empty.
      point = pointOf(event);
    }
  }
  return point;
}

std::vector<Axis> axesOf(const std::vector<WevEvent>& events) {
  std::vector<Axis> axes;
  std::optional<double> discrete;
  for (const WevEvent& event : events) {
    if (event.interface != "wl_pointer") continue;
    // Steps are kept until the next axis event takes them, then cleared. "discrete: 1" followed by
    // two axis events gives 1 to the first and none to the second.
    if (std::optional<double> steps = event.wheelSteps()) discrete = steps;
    if (event.name == "axis") {
      axes.push_back(
          Axis{static_cast<int>(*event.number("axis")), *event.number("value"), discrete});
      discrete.reset();
    }
  }
  return axes;
}

bool WevMarker::pressedBy(const WevEvent& event) const {
  if (event.interface != "wl_keyboard" || event.name != "key") return false;
  // The state is not looked at, so a release can match as well; Wev::play() therefore reads on
  // past the marker's release. A key event without a number never equals key, since an empty
  // optional differs from any double.
  return text.empty() ? event.number("key") == key : event.utf8() == text;
}

// On a pipe the C library would hold back wev's output until a block is full; stdbuf -oL makes it
// arrive line by line.
Wev::Wev() : process_({"stdbuf", "-oL", "wev"}, "/dev/null") {}

std::optional<WevEvent> Wev::next(std::chrono::milliseconds wait) {
  // "[12:      wl_pointer] button: serial: 7" gives object 12, interface wl_pointer, name button
  // and text "serial: 7". A line that does not match continues the pending event.
  static const std::regex kHeader(R"(^\[\s*(\d+):\s*(\S+)\]\s*(\w+):?\s?(.*)$)");
  while (true) {
    // An event's indented lines follow at once; a pause ends the event as surely as the next one.
    std::optional<std::string> line =
        process_.readLine(pending_ ? std::min(wait, std::chrono::milliseconds(300)) : wait);
    if (!line) {
      std::optional<WevEvent> event = std::move(pending_);
      // A moved-from optional still counts as holding a value, so without the reset the next call
      // would take an emptied event for a pending one.
      pending_.reset();
      if (!event) return std::nullopt;
      return event;
    }
    std::smatch match;
    if (!std::regex_match(*line, match, kHeader)) {
      if (pending_) pending_->text += "\n" + *line;
      continue;
    }
    WevEvent event{std::stoi(match[1]), match[2], match[3], match[4]};
    // wev asks for the devices anew at each announcement of the seat's, and the devices it had
    // may have gone with a relay: the first of each interface to speak after it is followed.
    if (event.interface == "wl_seat" && event.name == "capabilities") {
      // The seat's own entry stays, so the object followed for wl_seat does not change with an
      // announcement.
      std::erase_if(objects_, [](const auto& object) { return object.first != "wl_seat"; });
    }
    auto known = std::find_if(objects_.begin(), objects_.end(),
                              [&](const auto& object) { return object.first == event.interface; });
    // The first object seen for an interface is the one followed; headers from another object of
    // that interface are skipped.
    if (known == objects_.end()) {
      objects_.emplace_back(event.interface, event.object);
    } else if (known->second != event.object) {
      continue;
    }
    // A new header completes the event before it. The first header after a pause finds nothing
    // pending, so the loop goes on to gather its lines.
    std::optional<WevEvent> done = std::move(pending_);
    pending_ = std::move(event);
    if (done) return done;
  }
}

std::optional<std::vector<WevEvent>> Wev::until(std::string_view interface, std::string_view name) {
  std::vector<WevEvent> events;
  // The default wait applies to each event anew, not to the whole search; when it runs out, the
  // events gathered so far are dropped.
  while (std::optional<WevEvent> event = next()) {
    events.push_back(*event);
    if (event->interface == interface && event->name == name) return events;
  }
  return std::nullopt;
}

std::optional<std::vector<WevEvent>> Wev::untilTyped(size_t count) {
  std::vector<WevEvent> events;
  size_t typed = 0;
  while (typed < count) {
    std::optional<WevEvent> event = next();
    if (!event) return std::nullopt;
    bool press =
        event->interface == "wl_keyboard" && event->name == "key" && event->number("state") == 1;
    // Keys that type nothing, such as Shift, are kept in the list but not counted. A count of 0
    // returns an empty list without reading.
    if (press && !event->utf8().empty()) ++typed;
    events.push_back(std::move(*event));
  }
  return events;
}

std::vector<WevEvent> Wev::rest(std::chrono::milliseconds quiet) {
  std::vector<WevEvent> events;
  while (std::optional<WevEvent> event = next(quiet)) events.push_back(std::move(*event));
  return events;
}

std::string stateName(const ::testing::TestParamInfo<CompositorState>& info) {
  // The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  switch (info.param) {
    case CompositorState::answering:
      return "Answering";
    case CompositorState::frozen:
      return "Frozen";
    case CompositorState::behind:
      return "Behind";
  }
  return "Unknown";
}

void expectStopInTime(Process& relay, Wev& wev, CompositorState compositor,
                      const std::function<void(int)>& signalCompositor) {
  const bool frozen = compositor == CompositorState::frozen;
  // Waiting for 20 characters ensures that the relay is in the middle of its typing when the
  // signal comes.
  std::optional<std::vector<WevEvent>> events = wev.untilTyped(20);
  ASSERT_TRUE(events) << "wev saw no text";
  if (compositor != CompositorState::answering) signalCompositor(SIGSTOP);
  if (compositor == CompositorState::behind) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    signalCompositor(SIGCONT);
  }
  // The clock starts after the pause of the behind case, so that second does not count against the
  // relay's limit.
  Clock::time_point signalled = Clock::now();
  relay.signal(SIGTERM);
  std::pair<std::string, int> ended = relay.finish();
  double took = std::chrono::duration<double>(Clock::now() - signalled).count();
  // Thawed only after the relay has ended, so that it had to stop without any answer from the
  // compositor.
  if (frozen) signalCompositor(SIGCONT);
  EXPECT_EQ(ended, std::make_pair(std::string(), 128 + SIGTERM));
  EXPECT_LT(took, frozen ? 2.0 : 1.0);
  if (frozen) return;
  std::vector<WevEvent> rest = wev.rest(std::chrono::milliseconds(1000));
  // The earlier events are needed too: a key pressed before the signal and never released shows
  // only if its press is in the list.
  events->insert(events->end(), rest.begin(), rest.end());
  EXPECT_EQ(leftPressed(*events), std::vector<std::string>{});
}

std::vector<std::string> leftPressed(const std::vector<WevEvent>& events) {
  // Held names are a set: a repeated press counts once, and the result is in text order, with
  // "button 272" before "key 38".
  std::set<std::string> pressed;
  for (const WevEvent& event : events) {
    bool key = event.interface == "wl_keyboard";
    bool button = event.interface == "wl_pointer";
    if (!key && !button) continue;
    std::string prefix = key ? "key " : "button ";
    if (event.name == "leave") {
      // The prefix limits a leave to its own device: the keyboard's drops "key 38" but keeps
      // "button 272".
      std::erase_if(pressed, [&](const std::string& held) { return held.starts_with(prefix); });
      continue;
    }
    if (event.name != (key ? "key" : "button")) continue;
    std::optional<double> code = event.number(key ? "key" : "button");
    std::optional<double> state = event.number("state");
    if (!code || !state) continue;
    std::string name = prefix + std::to_string(static_cast<int>(*code));
    if (*state == 1) {
      pressed.insert(name);
    } else {
      pressed.erase(name);
    }
  }
  return {pressed.begin(), pressed.end()};
}

std::vector<WevEvent> Wev::play(Process& relay, const std::string& commands,
                                const WevMarker& marker) {
  // The added line feed ends the last command, so the marker starts on a line of its own; with no
  // commands, no blank line is sent.
  relay.write((commands.empty() ? "" : commands + "\n") + marker.commands);
  std::vector<WevEvent> events;
  while (std::optional<WevEvent> event = next()) {
    if (marker.pressedBy(*event)) {
      // Reads the marker's release, which would otherwise be the first event of the next call.
      until("wl_keyboard", "key");
      return events;
    }
    events.push_back(*event);
  }
  ADD_FAILURE() << "wev saw no marker after: " << commands;
  return events;
}

void WevTest::startRelay() {
  relay_ = std::make_unique<Process>(std::vector<std::string>{RELAY_BINARY});
  // Waits for the relay's first line, so that it is out of the way before a test reads any answer.
  ASSERT_EQ(relay_->readLine(), "ready");
}

void WevTest::TearDown() {
  if (relay_ && relay_->running() && expectCleanEnd_) {
    // Output left unread fails the test as surely as a bad exit status: the rest must be empty and
    // the status 0.
    EXPECT_EQ(relay_->finish(), std::make_pair(std::string(), 0));
  }
  relay_.reset();
  wev_.reset();
}

// A file of its own for each terminal: one that an earlier terminal left would look started.
FootTerminal::FootTerminal(const std::string& directory)
    : output_(directory + "/typed-" + std::to_string(++terminals_)),
      foot_({"foot", "-e", "sh", "-c", "stty raw -echo; exec cat > " + output_},
            directory + "/foot.log") {}

// Polls the file every 20 ms and returns what is there, which may be shorter than size after a
// timeout, or longer. Size counts bytes: "§" is two in UTF-8.
std::string FootTerminal::typed(size_t size, std::chrono::milliseconds wait) const {
  Clock::time_point deadline = Clock::now() + wait;
  std::string text = contents(output_);
  while (text.size() < size && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = contents(output_);
  }
  return text;
}

}  // namespace input_relay
