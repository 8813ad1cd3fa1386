#include "CTabCtrlEx.h"
