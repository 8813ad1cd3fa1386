#pragma once
// Umbrella header of the calibration library.
#include "calibration/CalibrationCodes.h"
#include "calibration/CalibrationReaders.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CalibrationSettings.h"
#include "calibration/CarrierReaders.h"
#include "calibration/LensCurve.h"
#include "calibration/LensTables.h"
#include "calibration/StitchedFile.h"
