#include "CRangeSlider.h"
