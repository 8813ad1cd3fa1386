#include "CSkinImage.h"
