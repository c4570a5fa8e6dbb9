#ifndef LORVEX_POLICY_H_
#define LORVEX_POLICY_H_

#include "local_db.h"

#endif  // LORVEX_POLICY_H_
