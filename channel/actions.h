// The relay called from a shell: actions given as arguments (`input-relay key ctrl+l type 'café'`),
// each turned into the protocol's own command lines, checked as a whole before any is executed,
// then executed in order by one relay that ends afterwards. The standard-input stream is left as it
// is for a relay started without actions.
#ifndef INPUT_RELAY_CHANNEL_ACTIONS_H_
#define INPUT_RELAY_CHANNEL_ACTIONS_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace input_relay {

// Whether `word` names an action, so that a command line switches from options to actions there.
bool isActionName(std::string_view word);

// The Windows virtual-key code of a key name as people write it for the PC keyboard
// (case-insensitive: "ctrl", "Return", "F5", "PageUp", "vk:112"); none for an unknown name.
std::optional<int64_t> keyCodeOfName(std::string_view name);

// The actions turned into protocol lines (`K d 162`, `T 99 97`), or why they cannot be.
struct ActionPlan {
  std::vector<std::string> lines;
  std::string error;  // empty when the actions are sound
};

// `readStandardInput` gives all of standard input, for `type -`; it is called at most once.
ActionPlan planActions(std::span<const std::string> arguments,
                       const std::function<std::string()>& readStandardInput);

// Checks, then executes the actions and ends: the exit status (0 done, 1 the desktop cannot be
// reached or an action failed, 2 the actions are malformed and nothing was done), with the reason
// on `errors`. Nothing is written to standard output.
int runActions(std::span<const std::string> arguments, FILE* errors, std::string_view programPath);

}  // namespace input_relay

#endif  // INPUT_RELAY_CHANNEL_ACTIONS_H_
