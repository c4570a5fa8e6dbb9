#include "event_log.h"
