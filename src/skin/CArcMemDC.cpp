#include "CArcMemDC.h"
