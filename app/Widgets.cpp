#include "app/Widgets.h"

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel* MakeValueBox(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                     const QString& accessibleName)
{
    auto* box = new QLabel(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(1);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box->setContentsMargins(2, 0, 2, 0);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    return text.simplified();
}
