#include "CListCtrlCl.h"
