#ifndef LORVEX_CORE_TIME_TEXT_H_
#define LORVEX_CORE_TIME_TEXT_H_

// The local time as the transfer queue stores it: "%Y-%m-%d %H:%M:%S", 19
// characters, no fraction and no zone, so texts of one zone sort in time
// order.

#include "port/cstring.h"
#include "port/ctime.h"

// The current local time, or "" when it cannot be converted.
CStringA GetCurrentTimeStr();

// `time` in local time in that form, or "" when it cannot be converted.
CStringW FormatTime(const CTime& time);

#endif  // LORVEX_CORE_TIME_TEXT_H_
