#ifndef LORVEX_LORVEX_H_
#define LORVEX_LORVEX_H_

// Everything that the library exports, included as <lorvex/lorvex.h>. A
// program built in the source tree needs the folders include/ and Include/
// on its include path and -llorvex; against the installed package,
// find_package(lorvex) or `pkg-config --cflags --libs lorvex` gives both.

#include "lorvex/assetmgr_mod.h"
#include "lorvex/client_setup.h"
#include "lorvex/db_oper.h"
#include "lorvex/doc_safe.h"
#include "lorvex/event_log.h"
#include "lorvex/frame_service.h"
#include "lorvex/lorvex_version.h"
#include "lorvex/net_mod.h"
#include "lorvex/policy.h"
#include "lorvex/service_process_monitor.h"
#include "lorvex/sys_infor.h"

#endif  // LORVEX_LORVEX_H_
