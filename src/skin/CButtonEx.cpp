#include "CButtonEx.h"
