// The relay's remote-desktop session with mutter over the session bus (sd-bus): a session of
// org.gnome.Mutter.RemoteDesktop, a screen-cast session linked to it that gives absolute motion
// its streams, one per monitor, and the calls that carry the input. Mutter ends the session when
// the connection that created it closes, so the relay's input lives exactly as long as it does.
#ifndef INPUT_RELAY_PLATFORM_GNOME_SESSION_H_
#define INPUT_RELAY_PLATFORM_GNOME_SESSION_H_

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gnome/monitors.h"
#include "platform/linux/held_input.h"
#include "platform/reachability.h"

namespace input_relay::gnome {

// NotifyPointerAxis's flags: where the scrolling comes from.
inline constexpr uint32_t kAxisSourceContinuous = 8;
// NotifyPointerAxisDiscrete's axes.
inline constexpr uint32_t kAxisVertical = 0;
inline constexpr uint32_t kAxisHorizontal = 1;

class Session {
 public:
  // None unless the session bus has org.gnome.Mutter.RemoteDesktop and it starts a session;
  // `why` then says what stopped it.
  static std::unique_ptr<Session> open(Unreachable& why);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The monitors, each with the stream that motion over it is relative to. Reads the bus first:
  // after a change of monitors, the streams follow the new layout.
  const std::vector<Monitor>& monitors();

  void motionAbsolute(const std::string& stream, double x, double y);
  void motionRelative(double dx, double dy);
  void button(int32_t code, Press state);
  void axis(double dx, double dy, uint32_t flags);
  void axisDiscrete(uint32_t axis, int32_t steps);
  void keycode(uint32_t code, Press state);
  void keysym(uint32_t keysym, Press state);

  // Whether the session can install a keymap (SetKeymap, mutter 50 and later).
  bool offersKeymaps() const { return offersKeymaps_; }
  // Makes `text` (xkb's text format) the desktop's keymap once mutter has handled every call made
  // before; false when mutter refused it.
  bool setKeymap(const std::string& text);
  // Gives the desktop its own keymap back: mutter keeps an installed one after the session ends.
  void resetKeymap();

  // Hands every call made so far to the bus, and reads what came meanwhile.
  void flush();
  // Reads what came from the bus without waiting.
  void process();
  // Whether mutter closed the session, as it does when the monitors of its streams change.
  bool closedByMutter() const { return closedByMutter_; }
  // Opens a new session in place of one that mutter closed; false when that fails.
  bool reopen();
  // Ends the session once mutter has handled every call made before; after a stop request, or
  // when mutter does not answer within the bus's timeout, without waiting for it.
  void stop();
  // Mutter closed the session, or the bus is gone: nothing reaches the desktop any more.
  bool lost();

 private:
  Session() = default;
  bool start();
  bool readMonitors();
  template <class... Values>
  void notify(const char* method, const char* types, Values... values);
  void send(sd_bus_message* message);
  // Sends `message` asking for mutter's answer, which awaitAnswer() waits for; false when it could
  // not be sent.
  bool ask(sd_bus_message* message);
  // Waits until the call asked last is answered, failed or timed out, the bus is gone, or a stop
  // ended the wait.
  void awaitAnswer();
  // Hands every queued message to the bus, waiting while its socket is full; false when the bus
  // is gone or a stop ended the wait (platform/linux/waiting.h).
  bool drain();
  // Waits for what the bus is due to do next; false when a stop ended the wait.
  bool waitForBus();
  friend struct Signals;

  sd_bus* bus_ = nullptr;
  sd_bus_slot* monitorsSlot_ = nullptr;
  sd_bus_slot* closedSlot_ = nullptr;
  std::string remoteDesktop_;
  std::string refusal_;  // mutter's answer when it created no session
  std::string screenCast_;
  std::vector<Monitor> monitors_;
  bool monitorsChanged_ = false;
  bool closed_ = false;
  bool closedByMutter_ = false;
  bool offersKeymaps_ = false;
  sd_bus_slot* answer_ = nullptr;
  bool answerPending_ = false;
  uint32_t callsSinceAnswer_ = 0;
};

}  // namespace input_relay::gnome

#endif  // INPUT_RELAY_PLATFORM_GNOME_SESSION_H_
