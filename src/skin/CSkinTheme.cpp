/*
 * Holds a theme number and the images LegacyImageIds lists for it. SetNumber maps -1 to 2 and
 * reloads, and Apply replaces the whole list each time.
 */
#include "skin/CSkinTheme.h"

#include "skin/CSkinImage.h"

void CSkinTheme::SetNumber(int number) {
    m_number = number == -1 ? 2 : number;
    Apply();
}

QList<int> CSkinTheme::LegacyImageIds(int number) {
    switch (number) {
    case 2:
        return {161, 184, 185, 189, 188, 307, 306, 304};
    case 1:
        return {265, 245, 245, 247, 264, 266, 309, 310, 308};
    default:
        return {230};
    }
}

void CSkinTheme::Apply() {
    m_images.clear();
    for (int id : LegacyImageIds(m_number))
        m_images.append(CSkinImage::Load(id));
}
