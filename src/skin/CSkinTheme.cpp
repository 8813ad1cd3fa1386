#include "CSkinTheme.h"
