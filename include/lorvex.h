#ifndef LORVEX_LORVEX_H_
#define LORVEX_LORVEX_H_

// Everything that the library exports. A program built in the source tree
// needs the folders include/ and Include/ on its include path and -llorvex;
// against the installed package, find_package(lorvex) or
// `pkg-config --cflags --libs lorvex` gives both.

#include "assetmgr_mod.h"
#include "client_setup.h"
#include "db_oper.h"
#include "doc_safe.h"
#include "event_log.h"
#include "frame_service.h"
#include "lorvex_version.h"
#include "net_mod.h"
#include "policy.h"
#include "service_process_monitor.h"
#include "sys_infor.h"

#endif  // LORVEX_LORVEX_H_
