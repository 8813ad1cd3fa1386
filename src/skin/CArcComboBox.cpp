#include "CArcComboBox.h"
