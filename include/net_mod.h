#ifndef LORVEX_NET_MOD_H_
#define LORVEX_NET_MOD_H_

#include "local_db.h"

#endif  // LORVEX_NET_MOD_H_
