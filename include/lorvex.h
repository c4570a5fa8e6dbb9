#ifndef LORVEX_LORVEX_H_
#define LORVEX_LORVEX_H_

// Everything that the library exports. A program needs this header, the
// folders include/ and Include/ on its include path, and -llorvex.

#include "assetmgr_mod.h"
#include "client_setup.h"
#include "db_oper.h"
#include "event_log.h"
#include "net_mod.h"
#include "policy.h"
#include "service_process_monitor.h"

#endif  // LORVEX_LORVEX_H_
