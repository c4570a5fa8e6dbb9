#include "net_mod.h"
