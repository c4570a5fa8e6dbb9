#include "core/sha1.h"
