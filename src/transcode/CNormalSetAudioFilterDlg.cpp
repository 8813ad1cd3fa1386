/*
 * Makes the audio filter sub-page as a CTranscodeFilterList with id 1144 and a fixed list of
 * fourteen audio filter names, in the order shown; all list behaviour comes from the base class.
 */
#include "transcode/CNormalSetAudioFilterDlg.h"

CNormalSetAudioFilterDlg::CNormalSetAudioFilterDlg(QWidget* parent)
    : CTranscodeFilterList(
          parent, 1144,
          {"Audio channel remapper", "Audio filter for stereo to mono conversion",
           "Audio part of the BarGraph function", "Audio Spatializer", "Audio tempo scaler synched with rate",
           "Dynamic range compressor", "Equalizer with 10 bands", "Gain control filter",
           "Headphone virtual spatialization effect", "Parametric Equalizer", "Simple Karaoke filter",
           "Simple stereo widening effect", "Sound Delay", "Volume normalizer"}) {
    setObjectName("CNormalSetAudioFilterDlg");
}
