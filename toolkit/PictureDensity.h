#pragma once

#include <QSize>
#include <QtGlobal>

// Off-screen pictures are made at the density of the screen they are shown
// on, so that copying them to the screen moves pixels one for one instead of
// blowing them up.

// Device pixels per pixel of a picture for a screen of `screenRatio`. Below
// one a picture keeps one: fewer pixels could not hold a one-pixel line.
qreal PictureRatio(qreal screenRatio);

// The pixels that cover `logical` at `ratio`, rounded up so the last row and
// column are never cut off.
QSize PicturePixels(QSize logical, qreal ratio);

// The size in painter coordinates of a picture of `pixels` made by
// PicturePixels at `ratio`.
QSize PictureLogicalSize(QSize pixels, qreal ratio);

// Whether a picture made at `pictureRatio` suits a screen of `screenRatio`.
bool PictureFits(qreal pictureRatio, qreal screenRatio);
