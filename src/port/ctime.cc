/*
 * Reads the system clock and formats a count of seconds as local time, with an empty string for
 * failure.
 */
#include "port/ctime.h"

#include <time.h>

#include <cwchar>

CTime CTime::GetCurrentTime() { return CTime(static_cast<__int64>(time(nullptr))); }

CStringW CTime::Format(const wchar_t* format) const {
  const time_t seconds = static_cast<time_t>(m_time);
  struct tm local;
  if (format == nullptr || localtime_r(&seconds, &local) == nullptr) return CStringW();
  wchar_t buffer[128];
  // On 0 the buffer's contents are unspecified, so they are not used.
  if (std::wcsftime(buffer, sizeof(buffer) / sizeof(buffer[0]), format, &local) == 0) {
    return CStringW();
  }
  return CStringW(buffer);
}
