#ifndef LORVEX_EVENT_LOG_H_
#define LORVEX_EVENT_LOG_H_

#include "local_db.h"

#endif  // LORVEX_EVENT_LOG_H_
