#include "CSliderVolume.h"
