#include "stores/policy_element_scan.h"

#include "core/decimal_text.h"

namespace {

constexpr std::string_view kPolicyIdStart = "plcyId=\"";
constexpr std::string_view kElementClose = "\"/>";

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::optional<std::uint32_t> PolicyIdOf(std::string_view element) {
  const std::size_t start = element.find(kPolicyIdStart);
  if (start == std::string_view::npos || !Holds(element, kElementClose)) return std::nullopt;
  // The reader stops at the first byte that is no blank, sign or digit, at
  // the latest at the '>' that ends the element: it never reads past it.
  return static_cast<std::uint32_t>(
      ReadDecimal<std::int32_t>(element.data() + start + kPolicyIdStart.size()));
}

}  // namespace

PolicyElementMatch ScanPolicyElements(std::string_view text, std::string_view name,
                                      std::string_view key) {
  PolicyElementMatch match;
  std::size_t open = text.find('<');
  while (open != std::string_view::npos) {
    const std::size_t close = text.find('>', open);
    if (close == std::string_view::npos) break;
    const std::string_view element = text.substr(open, close - open + 1);
    if (Holds(element, key)) {
      match.result = 1;
      if (Holds(element, name)) {
        match.result = 2;
        match.policy_id = PolicyIdOf(element);
      }
      return match;
    }
    open = text.find('<', close);
  }
  if (Holds(text, name)) match.result = 3;
  return match;
}
