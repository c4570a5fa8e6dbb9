#include "core/md5_checksum.h"
