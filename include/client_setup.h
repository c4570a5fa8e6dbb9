#ifndef LORVEX_CLIENT_SETUP_H_
#define LORVEX_CLIENT_SETUP_H_

#include "local_db.h"

#endif  // LORVEX_CLIENT_SETUP_H_
