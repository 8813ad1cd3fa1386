#include "CArcEdit.h"
