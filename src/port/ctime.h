#ifndef LORVEX_PORT_CTIME_H_
#define LORVEX_PORT_CTIME_H_

// Stands in for the class library's CTime: a 64-bit count of seconds since
// 1970, formatted in the local time zone as the system reports it at the
// moment of the call (daylight saving time included).

#include "lorvex/port/win_types.h"
#include "port/cstring.h"

class CTime {
 public:
  explicit CTime(__int64 seconds = 0) : m_time(seconds) {}

  static CTime GetCurrentTime();
  __int64 GetTime() const { return m_time; }

  // The time in local time, written with wcsftime into a buffer of 128 wide
  // characters; empty when the time cannot be converted or does not fit.
  CStringW Format(const wchar_t* format) const;

 private:
  __int64 m_time;
};

#endif  // LORVEX_PORT_CTIME_H_
