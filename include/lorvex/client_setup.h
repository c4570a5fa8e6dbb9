#ifndef LORVEX_CLIENT_SETUP_H_
#define LORVEX_CLIENT_SETUP_H_

// What the client's set-up module stores.

#include "lorvex/local_db.h"
#include "lorvex/policy.h"
#include "lorvex/sys_infor.h"

namespace CLIENT_SETUP {

// Stores the policy that the client runs with: POLICY::SetPolicy for
// `policy` and the record's own computer_guid, whose result it returns (1
// written, -2 the database cannot be opened, -1 a statement failed). An
// empty `policy` throws KtNullHandleException before the database is
// opened.
LORVEX_EXPORT int SaveRunPolicy(const KtHandle<Local_DB::SecPolicy>& policy);

// Stores `computer` in sys_computer: when no row has the record's
// computer_guid, inserts it with all 18 columns; otherwise rewrites every
// row of that guid from the record, all columns but install_mode, which
// keeps its stored value. Returns 1 when written, 0 when `computer` is empty
// (the database is not opened), when the database cannot be opened and when
// the look-up or the write fails (nothing written then).
LORVEX_EXPORT int SaveComputerInfo(const KtHandle<Local_DB::SysComputer>& computer);

}  // namespace CLIENT_SETUP

#endif  // LORVEX_CLIENT_SETUP_H_
