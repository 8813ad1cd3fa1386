#include "CSkinFonts.h"
