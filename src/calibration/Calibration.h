#pragma once
// Umbrella header of the calibration library.
#include "CalibrationCodes.h"
#include "CalibrationReaders.h"
#include "CalibrationRecord.h"
#include "CalibrationSettings.h"
#include "CarrierReaders.h"
#include "LensCurve.h"
#include "LensTables.h"
#include "StitchedFile.h"
