#include "port/named_mutex.h"

#include <gtest/gtest.h>
