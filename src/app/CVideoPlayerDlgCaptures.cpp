// Captures (view screenshots, source snapshots, recordings) and the process tint.
#include "app/CVideoPlayerDlg.h"

#include "app/CBOTTOMDLG.h"
#include "app/CCaptionDlg.h"
#include "app/CFloatDlg.h"
#include "base/CaptureNames.h"
#include "base/Folders.h"
#include "skin/AppMessageBox.h"
#include "skin/AppMessages.h"
#include "skin/CSkinTint.h"
#include "skin/CSliderVolume.h"

using namespace orbi::app;
using namespace orbi::base;

// Does nothing while the engine has no media. When the first-record-pending mark is set, the
// request is made to start a recording; otherwise each call flips recording on or off. Any error
// text the engine then holds is shown.
void CVideoPlayerDlg::OnToggleRecord() {
    (void)Folders::programSubfolder("caches");
    if (m_engine->State() == EngineState::None) {
        return;
    }
    if (m_engine->FirstRecordPending() != 0) {
        // After an open or a stop the recording flag may still say "recording" from an earlier
        // player; clear it first so that this request always starts a recording.
        if (m_engine->Recording() != 0 && m_engine->State() != EngineState::None) {
            m_engine->ToggleRecording();
        }
        if (m_engine->State() != EngineState::None) {
            m_engine->ToggleRecording();
        }
        // Cleared so that later requests toggle plainly and the surface menu can offer to stop
        // again.
        m_engine->SetFirstRecordPending(0);
    } else {
        m_engine->ToggleRecording();
    }
    if (!m_engine->LastError().empty()) {
        AppMessageBox::show(this, QString::fromStdString(m_engine->LastError()));
    }
    UpdateRecordingMark();
}

// Hue picks one of six 30-wide sectors by integer division: 45 lands in sector 1, giving r 0.5, g
// (45-30)/60 = 0.25, b 0; 170 falls to the default branch, giving r about 0.33, b 0.5.
void CVideoPlayerDlg::OnSetTint(int which, int value) {
    if (which == kTintHue) {
        const float h = static_cast<float>(value);
        float r = 0, g = 0, b = 0;
        switch (value / 30) {
        case 0:
            r = h / 60;
            break;
        case 1:
            r = 0.5f;
            g = (h - 30) / 60;
            break;
        case 2:
            r = 0.5f - (h - 60) / 60;
            g = 0.5f;
            break;
        case 3:
            g = 0.5f;
            b = (h - 90) / 60;
            break;
        case 4:
            g = 0.5f - (h - 120) / 60;
            b = 0.5f;
            break;
        default:
            r = (h - 150) / 60;
            b = 0.5f;
            break;
        }
        CSkinTint::SetOffsets(r, g, b);
    } else if (which == kTintSaturation) {
        // Linear: 25 gives 1.0, 50 gives 2.0.
        CSkinTint::SetSaturation(static_cast<float>(value) / 25.0f);
    } else if (which == kTintBrightness) {
        // Zero at 80; 180 gives +0.1.
        CSkinTint::SetBrightness(static_cast<float>(value - 80) / 1000.0f);
    }
    // The tint lives in CSkinTint for the whole process, so every skinned window is repainted.
    m_bottom->VolumeSlider()->ResetBackground();
    update();
    m_caption->update();
    m_bottom->update();
    m_toolbar->update();
}

void CVideoPlayerDlg::OnScreenshot() {
    const EngineState s = m_engine->State();
    const bool pictureShown = m_photo && m_engine->PhotoShown() && m_photoTimer.isActive();
    // Needs a playing or paused video, or a picture shown with its tick running.
    if (s != EngineState::Playing && s != EngineState::Paused && !pictureShown) {
        return;
    }
    m_screenshotPath =
        m_outputFolder + QString::fromStdString(CaptureNames::screenshotName(CaptureNames::localNow()));
    COpenglRender* renderer = m_engine->Renderer();
    // Without a renderer of GL major 2 or above, nothing is requested and no message follows.
    if (renderer != nullptr && renderer->GlMajor() >= 2) {
        renderer->RequestSnapshot(m_screenshotPath.toStdString());
    }
}

void CVideoPlayerDlg::OnScreenshotSaved(qintptr lParam) {
    // Only code 2 counts as failure; any other value reports the path as saved.
    if (lParam == 2) {
        AppMessageBox::show(this, QString("Screenshot could not be saved to: %1").arg(m_screenshotPath),
                            "Finish");
        return;
    }
    AppMessageBox::show(this, QString("Screenshot saved to: %1").arg(m_screenshotPath), "Finish");
}
