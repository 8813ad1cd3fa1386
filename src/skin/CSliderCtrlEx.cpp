#include "CSliderCtrlEx.h"
