/*
 * Renders a time with one fixed format, and narrows the current time's text to bytes.
 */
#include "core/time_text.h"

namespace {

constexpr const wchar_t kTimeFormat[] = L"%Y-%m-%d %H:%M:%S";

}  // namespace

CStringW FormatTime(const CTime& time) { return time.Format(kTimeFormat); }

CStringA GetCurrentTimeStr() { return CStringA(FormatTime(CTime::GetCurrentTime())); }
