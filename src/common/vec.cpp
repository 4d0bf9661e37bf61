#include "common/vec.h"
