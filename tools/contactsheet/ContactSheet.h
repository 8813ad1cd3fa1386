#pragma once
#include <QImage>

// Every skin image in a grid on a checkered dark background, each labelled with its id and size.
QImage RenderContactSheet(int columns = 8);
