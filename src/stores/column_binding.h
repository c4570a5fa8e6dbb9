#ifndef LORVEX_STORES_COLUMN_BINDING_H_
#define LORVEX_STORES_COLUMN_BINDING_H_

// A record's columns bound to its members, the one table from which a
// store both reads the record and writes it.

#include <cstddef>
#include <string>
#include <variant>

#include "lorvex/port/win_types.h"

// One column of a record's table and the member that holds it. Text members
// are read with GetFieldValue, int members with GetFieldInt, bool members
// with GetFieldInt (true when greater than 0), __int64 members with
// GetFieldInt64.
template <typename Record>
struct ColumnBinding {
  const char* column;
  std::variant<std::string Record::*, int Record::*, bool Record::*, __int64 Record::*> member;
};

// Calls `visit(field)` with the member of `record` that `binding` names,
// as the member's own type (std::string, int, bool or __int64); `record` is
// a Record or a const Record.
template <typename Record, typename Object, typename Visit>
void VisitBoundField(const ColumnBinding<Record>& binding, Object& record, Visit&& visit) {
  std::visit([&](auto member) { visit(record.*member); }, binding.member);
}

// The binding of `column` in `columns`, for a table that lists some of a
// record's columns in an order of its own by their names. REQUIRES: used to
// initialise a constexpr table, where a name that `columns` lacks is a
// compile error.
template <typename Record, std::size_t N>
constexpr ColumnBinding<Record> BindingOf(const ColumnBinding<Record> (&columns)[N],
                                          const char* column) {
  for (const ColumnBinding<Record>& binding : columns) {
    const char* a = binding.column;
    const char* b = column;
    while (*a != '\0' && *a == *b) {
      ++a;
      ++b;
    }
    if (*a == *b) return binding;
  }
  throw "no such column";
}

#endif  // LORVEX_STORES_COLUMN_BINDING_H_
