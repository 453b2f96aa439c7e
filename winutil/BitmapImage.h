// The decoder's bitmap as a QImage for the window.
#pragma once

#include <QImage>

#include "Png2bmp.h"

namespace quenfold {

QImage ToQImage(const Bitmap& bitmap);

}  // namespace quenfold
