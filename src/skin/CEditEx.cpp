#include "CEditEx.h"
