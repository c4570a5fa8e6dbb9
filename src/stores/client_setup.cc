#include "client_setup.h"
