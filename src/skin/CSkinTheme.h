#pragma once
// The main window's theme state: a theme number (2 from construction) and the legacy images of
// that theme. Only the main window's UM_SET_THEME changes the number; the visible skin (bars,
// buttons, dialogs) does not depend on it.
#include <QImage>
#include <QList>

class CSkinTheme {
public:
    int Number() const { return m_number; }
    // Sets the number (-1 is taken as 2) and reloads the legacy images.
    void SetNumber(int number);
    // Ids of the legacy images of a theme: 2 -> 161 184 185 189 188 307 306 304;
    // 1 -> 265 245 245 247 264 266 309 310 308; any other -> 230.
    static QList<int> LegacyImageIds(int number);
    // Frees the images held and loads those of the current number (missing ids stay null).
    void Apply();
    const QList<QImage>& Images() const { return m_images; }

private:
    int m_number = 2;
    QList<QImage> m_images;
};
