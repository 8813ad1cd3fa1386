#pragma once
// Resolution sub-page: a scale, or a width and/or a height in pixels ("自动" = 0). UI thread only.
#include "transcode/CTranscodePage.h"

class CArcComboBox;
class CArcEdit;
class CSpinCtrl;

class CNormalSetResolutionDlg : public CTranscodePage {
    Q_OBJECT
public:
    explicit CNormalSetResolutionDlg(QWidget* parent = nullptr);
    double Scale() const; // 0 for "自动"
    int Width() const;
    int Height() const;
    CArcComboBox* ScaleCombo() const { return m_scale; }
    CArcEdit* WidthEdit() const { return m_width; }
    CArcEdit* HeightEdit() const { return m_height; }
    CSpinCtrl* WidthSpin() const { return m_widthSpin; }
    CSpinCtrl* HeightSpin() const { return m_heightSpin; }

private:
    CArcComboBox* m_scale;
    CArcEdit* m_width;
    CArcEdit* m_height;
    CSpinCtrl* m_widthSpin;
    CSpinCtrl* m_heightSpin;
};
