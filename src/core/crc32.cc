#include "core/crc32.h"
