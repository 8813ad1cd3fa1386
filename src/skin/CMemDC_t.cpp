#include "CMemDC_t.h"
