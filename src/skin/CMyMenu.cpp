#include "CMyMenu.h"
