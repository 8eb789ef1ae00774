#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

#include "toolkit/TStaticText.h"

class QWidget;

// Small builders for the fixed-position controls of the pages.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top);
// A sunken read-only value box of fixed size; its accessible name is the caption of its label.
TStaticText* MakeValueBox(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                          const QString& accessibleName);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry);
// Strips the access-key marker for accessible names: "&Velocity (pps):" -> "Velocity (pps)".
QString PlainCaption(const QString& caption);
