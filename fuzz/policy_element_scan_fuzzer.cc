// The policy-element scan of a run parameter's ps1 against a reference
// written here from the rules: an element runs from a '<' to the first '>'
// after it, a '<' without a '>' ends the scan, the first element holding
// the key decides, and its policy number counts only when plcyId=" and "/>
// both stand inside it.
//
// The input is the text, the name and the key, split at the first two
// bytes 0xFF.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "stores/policy_element_scan.h"

namespace {

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The number a 32-bit atol reads at `text`, clamped to the 32-bit range.
std::int32_t Atol32(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::strchr(" \t\n\v\f\r", text[at]) != nullptr && text[at] != '\0') {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long long magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > 2147483648LL) magnitude = 2147483648LL;
  }
  if (negative) return static_cast<std::int32_t>(-magnitude);
  return magnitude > 2147483647LL ? 2147483647 : static_cast<std::int32_t>(magnitude);
}

PolicyElementMatch Reference(std::string_view text, std::string_view name, std::string_view key) {
  PolicyElementMatch match;
  for (std::size_t from = 0;;) {
    const std::size_t open = text.find('<', from);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view element = text.substr(open, close - open + 1);
    if (Holds(element, key)) {
      match.result = Holds(element, name) ? 2 : 1;
      const std::size_t number = element.find("plcyId=\"");
      if (match.result == 2 && number != std::string_view::npos && Holds(element, "\"/>")) {
        match.policy_id = static_cast<std::uint32_t>(Atol32(element.substr(number + 8)));
      }
      return match;
    }
    from = close + 1;
  }
  match.result = Holds(text, name) ? 3 : 0;
  return match;
}

std::string Describe(const PolicyElementMatch& match) {
  return std::to_string(match.result) + "/" +
         (match.policy_id ? std::to_string(*match.policy_id) : std::string("none"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\xff');
  const std::size_t second =
      first == std::string_view::npos ? first : input.find('\xff', first + 1);
  const std::string_view text = input.substr(0, first);
  const std::string_view name = first == std::string_view::npos
                                    ? std::string_view()
                                    : input.substr(first + 1, second - first - 1);
  const std::string_view key =
      second == std::string_view::npos ? std::string_view() : input.substr(second + 1);
  const PolicyElementMatch expected = Reference(text, name, key);
  const PolicyElementMatch actual = ScanPolicyElements(text, name, key);
  if (expected.result != actual.result || expected.policy_id != actual.policy_id) {
    FuzzFailure("scan of \"" + Printable(std::string(text)) + "\" for name \"" +
                Printable(std::string(name)) + "\" and key \"" + Printable(std::string(key)) +
                "\": expected " + Describe(expected) + ", got " + Describe(actual));
  }
  return 0;
}
