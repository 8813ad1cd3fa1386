#include "CBarPainter.h"
