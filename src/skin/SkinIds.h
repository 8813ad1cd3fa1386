#pragma once
// Skin image ids (PNG resources ":/skin/<id>.png"). Every id any window of the player uses exists in
// the resource set; any other id (for example 130) is absent and loads as a null image.
//
// Roles and natural sizes (w x h) of the set in use. Button images come in the order
// normal, hover, pressed (and disabled where a fourth image exists).
namespace SkinId {
// Shared hover highlight of caption and bottom-bar buttons, 22x22 (drawn behind the icon).
constexpr int HoverHighlight = 132;
// Title strip of the main window and of the dialogs: 158 strip 49x27 (stretched), 189 left cap
// 42x30, 188 right cap 42x30; 178 is a 16x16 product mark loaded with them.
constexpr int TitleStrip = 158, TitleLeftCap = 189, TitleRightCap = 188, TitleMark = 178;
// Caption bar icons, 13x12 each (drawn over the middle column of 158).
constexpr int CaptionClose = 129, CaptionMin = 131, CaptionMax = 147, CaptionRestore = 344, CaptionMenu = 159,
              CaptionPalette = 203, CaptionToolbar = 160;
// Common action buttons of dialogs, 80x36 (squeezed into smaller buttons); for dark text.
constexpr int ActionNormal = 353, ActionHover = 352, ActionPressed = 351, ActionDisabled = 399;
// Accent action buttons (Start, Stop, Add Files, Merge of the stitching dialog), 80x36, for
// white text: normal, hover, pressed, disabled.
constexpr int AccentNormal = 437, AccentHover = 438, AccentPressed = 439, AccentDisabled = 440;
// Tab items: selected 354 (80x28), hover 352, other 353.
constexpr int TabSelected = 354, TabHover = 352, TabOther = 353;
// Combo box face (stretched), 160x30: normal, hover, pressed.
constexpr int ComboNormal = 380, ComboHover = 379, ComboPressed = 378;
// Job list rows, 8x20: selected row, progress fill.
constexpr int ListSelectedRow = 381, ListProgress = 382;
// List header images loaded with the header, 2x24.
constexpr int Header1 = 348, Header2 = 349, Header3 = 350;
// Progress slider: thumb 26x18 (181); 182 played and 191 unplayed track swatches, 4x4.
constexpr int SeekThumb = 181, SeekPlayed = 182, SeekTrack = 191;
// Volume slider: thumb 11x11, track swatch 4x3.
constexpr int VolumeThumb = 305, VolumeTrack = 174;
// Range slider (premultiplied): track 966x20, span with both grips 966x20, marker 3x18.
constexpr int RangeTrack = 434, RangeSpan = 435, RangeMarker = 436;
// Popup menu: left strip 28x175, left foot 28x3, item area 143x173, item foot 143x3,
// selected-row plate 143x25 (327), submenu arrow 8x8 (294).
constexpr int MenuLeft = 329, MenuLeftFoot = 330, MenuItems = 331, MenuItemsFoot = 328, MenuSelection = 327,
              MenuArrow = 294;
// Bottom bar: strip 64x40 (stretched by its first column), centre cluster 255x40, caps 54x40 (left)
// and 35x40 (right).
constexpr int BottomStrip = 161, BottomCluster = 314, BottomLeftCap = 185, BottomRightCap = 184;
// Bottom bar buttons. Play/pause are full 30x30 looks (normal, hover, pressed).
constexpr int PlayNormal = 163, PlayHover = 164, PlayPressed = 162;
constexpr int PauseNormal = 215, PauseHover = 216, PausePressed = 214;
constexpr int Stop = 167, Next = 173, Back = 165, Loop = 172;             // 16x16 icons
constexpr int ForwardNormal = 326, ForwardHover = 325, StepPressed = 321; // 30x13
constexpr int RewindNormal = 323, RewindHover = 322;                      // 30x13
constexpr int OpenNormal = 186, OpenHover = 187, OpenPressed = 194;       // 34x32
constexpr int Converter = 456;                                            // 20x20
constexpr int Flipper = 180;                                              // 18x18
constexpr int Volume = 176, VolumeMuted = 190;                            // 18x18
// Preview panel stop button, 20x20: normal, hover, pressed.
constexpr int PreviewStopNormal = 368, PreviewStopHover = 367, PreviewStopPressed = 363;
// Floating view-mode bar: background 40x30, hover plate 24x24 (stretched behind the icon).
constexpr int FloatBackground = 398, FloatHover = 397;
// View-mode bar icons, 20x20 (normal, selected).
constexpr int SnapShot = 460;
constexpr int Direction = 431, DirectionOn = 430;
constexpr int Reset = 432, ResetPressed = 433;
constexpr int Sphere = 412, SphereSelected = 413;
constexpr int Tile = 418, TileSelected = 419;
constexpr int Planet = 462, PlanetSelected = 461;
constexpr int HalfBall = 416, HalfBallSelected = 417;
// Own in-dome look (the layout tables give the in-dome button the tile images 418/419; these
// two are offered so the in-dome mode can have its own picture).
constexpr int InDome = 414, InDomeSelected = 415;
constexpr int Layer = 420, LayerSelected = 421;
// Stitching dialog: upload 32x32 (normal, hover), rotation buttons 36x36 (UP, DOWN, LEFT, RIGHT).
constexpr int UploadNormal = 457, UploadHover = 458;
constexpr int RotateUp = 422, RotateDown = 423, RotateLeft = 424, RotateRight = 425;
// Upload panel text badges 48x48: YouTube, Facebook, Youku (service names as text).
constexpr int BadgeYoutube = 453, BadgeFacebook = 450, BadgeYouku = 452;
// Media properties dialog: title strip 49x30 (299); "Copy" button 60x30 normal/hover (318, 315);
// "Close" button 60x30 normal/hover (320, 317); close cross 13x12 (316).
constexpr int InfoTitle = 299, InfoCopy = 318, InfoCopyHover = 315, InfoClose = 320, InfoCloseHover = 317,
              InfoCross = 316;
// Idle logo of the main window, 360x240.
constexpr int IdleLogo = 153;
// Application icon, 256x256.
constexpr int AppIcon = 466;
} // namespace SkinId
