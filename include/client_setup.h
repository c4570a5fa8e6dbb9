#ifndef LORVEX_CLIENT_SETUP_H_
#define LORVEX_CLIENT_SETUP_H_

// What the client's set-up module stores.

#include "local_db.h"
#include "policy.h"

namespace CLIENT_SETUP {

// Stores the policy that the client runs with: POLICY::SetPolicy for
// `policy` and the record's own computer_guid, whose result it returns (1
// written, -2 the database cannot be opened, -1 a statement failed). An
// empty `policy` throws KtNullHandleException before the database is
// opened.
LORVEX_EXPORT int SaveRunPolicy(const KtHandle<Local_DB::SecPolicy>& policy);

}  // namespace CLIENT_SETUP

#endif  // LORVEX_CLIENT_SETUP_H_
