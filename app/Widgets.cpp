/*
 * Builders that create a child control at a fixed place and give it the object name that other
 * code finds it by.
 */
#include "app/Widgets.h"

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    // The label is sized to its caption after the move, so only its top-left corner is fixed.
    label->adjustSize();
    return label;
}

TStaticText* MakeValueBox(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                          const QString& accessibleName)
{
    auto* box = new TStaticText(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setAccessibleName(PlainCaption(accessibleName));
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

QString PlainCaption(const QString& caption)
{
    QString text = caption;
    text.remove(u'&');
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    // " Max & min :" loses "&", is trimmed to "Max  min :", then loses ":" to give "Max  min ";
    // simplified() then yields "Max min".
    return text.simplified();
}
