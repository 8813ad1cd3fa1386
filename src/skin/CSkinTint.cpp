#include "CSkinTint.h"
