// The item-by-item pool, for sources that include it by its old place.
#pragma once

#include "cli/pool.h"
