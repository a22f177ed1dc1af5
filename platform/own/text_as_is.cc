// The text answers of a backend whose system takes every character as it stands: Windows, whose
// Unicode keyboard input types any of them, and the dropping backend, which takes nothing and so
// refuses nothing. No character is untypable, and nothing is bound ahead of the text's events.
#include "platform/own/linked_backend.h"

namespace input_relay::backend {

std::optional<char32_t> firstUntypable(std::span<const uint16_t> /*units*/) { return std::nullopt; }
std::optional<char32_t> prepareText(std::span<const uint16_t> /*units*/) { return std::nullopt; }

}  // namespace input_relay::backend
