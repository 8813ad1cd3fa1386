#pragma once
// Makes a spin button named "spin<id>" at (x, y, 20, 20) with its range and start position, and
// mirrors every step into `edit` as the text TranscodeSpinText gives for the new position.
#include "transcode/TranscodeSpinText.h"

class CSpinCtrl;
class QLineEdit;
class QWidget;

namespace TranscodeSpinLink {
CSpinCtrl* Make(QWidget* parent, int id, int x, int y, int low, int high, int position, QLineEdit* edit,
                TranscodeSpinText::Kind kind);
}
