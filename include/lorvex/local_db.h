#ifndef LORVEX_LOCAL_DB_H_
#define LORVEX_LOCAL_DB_H_

// The shape that every record of namespace Local_DB shares.
//
// A record is one row of its table: a struct derived from KtObject (and
// through it from CObject and, virtually, from KtRef), with one member per
// column named after it (text as std::string, integers as int, flags as
// bool, large numbers as __int64), every text empty and every number 0 when
// made. It names itself in `kRecordName` for the null-handle exception,
// declares no virtual operation of its own, and defines its destructor in
// the library, so that whichever module drops the last reference, the
// library that made the record frees it. Records are made with `new` and
// owned through KtHandle<Record>:
//
//   struct LORVEX_EXPORT SecEventType : public KtObject {
//     static constexpr const char kRecordName[] = "Local_DB::SecEventType";
//     ~SecEventType() override;
//     int evt_type_id = 0;
//     std::string type_name;
//     ...
//   };

#include <string>

#include "KtUtil/Handle"
#include "lorvex/lorvex_export.h"
#include "lorvex/port/kt_base.h"
#include "lorvex/port/win_types.h"

#endif  // LORVEX_LOCAL_DB_H_
