#ifndef LORVEX_STORES_POLICY_ELEMENT_SCAN_H_
#define LORVEX_STORES_POLICY_ELEMENT_SCAN_H_

// The policy elements that a module's run parameter ps1 may list, such as
//   <net plcyId="123"/><usb plcyId="7"/>
// An element runs from a '<' to the first '>' after it; text between
// elements is ignored.

#include <cstdint>
#include <optional>
#include <string_view>

struct PolicyElementMatch {
  // 1: the first element holding `key` does not hold `name`; 2: it holds
  // both; 3: no element holds `key`, but `name` occurs somewhere in the
  // text; 0: neither.
  int result = 0;
  // Set only for result 2, when that element carries a policy number.
  std::optional<std::uint32_t> policy_id;
};

// Looks through the elements of `text` in order for the first that holds
// `key` (a case-sensitive substring; an empty key is in every element) and
// stops there. A '>' before the first '<' is ignored, and a '<' without a
// '>' after it is no element and ends the scan.
//
// The policy number of an element is read only when the element holds both
// the text plcyId=" and a double quote followed by "/>": it is the decimal
// number after the first plcyId=", read as a 32-bit atol reads it (a number
// beyond the 32-bit range clamps to its limit), kept as the 32 bits of that
// value ("-1" gives 4294967295).
PolicyElementMatch ScanPolicyElements(std::string_view text, std::string_view name,
                                      std::string_view key);

#endif  // LORVEX_STORES_POLICY_ELEMENT_SCAN_H_
