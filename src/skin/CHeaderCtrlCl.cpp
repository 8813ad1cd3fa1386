#include "CHeaderCtrlCl.h"
