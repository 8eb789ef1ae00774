#include "toolkit/TSpinEdit.h"

#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "toolkit/TextFit.h"

namespace {

bool ParseInteger(const QString& text, std::int64_t& value)
{
    bool ok = false;
    const qlonglong v = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (!ok)
        return false;
    value = v;
    return true;
}

bool ParseDouble(const QString& text, double& value)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The arrows offer only the steps that stay within the range.
template <typename T>
QAbstractSpinBox::StepEnabled StepsWithin(bool readOnly, T value, T minimum, T maximum)
{
    QAbstractSpinBox::StepEnabled e = QAbstractSpinBox::StepNone;
    if (readOnly)
        return e;
    if (value < maximum)
        e |= QAbstractSpinBox::StepUpEnabled;
    if (value > minimum)
        e |= QAbstractSpinBox::StepDownEnabled;
    return e;
}

// Some ranges need more digits than the edit's width holds in the window's
// font: the text gives up the line edit's inner margins first, then gets a
// smaller font, rather than the edit a new place.
void FitEditFont(const QAbstractSpinBox* box, QLineEdit* edit, const QStringList& texts)
{
    const auto fitsAll = [&](const QFont& font) {
        const int room = LineEditTextRoom(edit);
        return std::all_of(texts.begin(), texts.end(),
                           [&](const QString& t) { return LineEditTextNeed(font, t) <= room; });
    };
    QFont font = box->font();
    edit->setTextMargins(0, 0, 0, 0);
    if (!fitsAll(font)) {
        edit->setTextMargins(-kLineEditInnerMargin, 0, -kLineEditInnerMargin, 0);
        for (int px = PixelSizeOf(font); px > kMinFitPixelSize && !fitsAll(font); --px)
            font.setPixelSize(px - 1);
    }
    if (edit->font() != font)
        edit->setFont(font);
}

// Whether `after` is `before` with one stretch of it deleted (or nothing
// changed): what any edit of a text already too long may still do.
bool OnlyDeletes(const QString& before, const QString& after)
{
    if (after.size() > before.size())
        return false;
    qsizetype head = 0;
    while (head < after.size() && after.at(head) == before.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < after.size() - head && after.at(after.size() - 1 - tail) == before.at(before.size() - 1 - tail))
        ++tail;
    return head + tail == after.size();
}

bool RefitsOn(const QEvent* event)
{
    return event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget* parent)
    : QAbstractSpinBox(parent)
{
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        FitFont();
        emit Change();
    });
}

void TSpinEdit::SetRange(std::int64_t minimum, std::int64_t maximum)
{
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    FitFont();
}

QStringList TSpinEdit::ExtremeTexts() const
{
    return {QString::number(minimum_), QString::number(maximum_)};
}

void TSpinEdit::FitFont()
{
    // The text shown, not the longest the range allows: a column of edits
    // keeps one font while their values fit, whatever their ranges.
    FitEditFont(this, lineEdit(), {lineEdit()->text()});
}

void TSpinEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractSpinBox::resizeEvent(event);  // places the line edit first
    FitFont();
}

void TSpinEdit::changeEvent(QEvent* event)
{
    QAbstractSpinBox::changeEvent(event);
    if (RefitsOn(event))
        FitFont();
}

std::int64_t TSpinEdit::Value() const
{
    std::int64_t v = 0;
    if (!ParseInteger(lineEdit()->text(), v))
        return minimum_;
    return v;
}

void TSpinEdit::SetValue(std::int64_t value)
{
    const std::int64_t v = std::clamp(value, minimum_, maximum_);
    const QString text = QString::number(v);
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

QString TSpinEdit::Text() const
{
    return lineEdit()->text();
}

void TSpinEdit::SetText(const QString& text)
{
    lineEdit()->setText(text);
}

void TSpinEdit::stepBy(int steps)
{
    SetValue(std::clamp(Value(), minimum_, maximum_) + steps);
    lineEdit()->selectAll();
}

QValidator::State TSpinEdit::validate(QString& input, int&) const
{
    // Only what can become an integer may be typed; range checks wait for focus-out.
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if ((c == u'-' || c == u'+') && i == 0)
            continue;
        return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    return StepsWithin(isReadOnly(), Value(), minimum_, maximum_);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    SetValue(Value());
}

TFloatSpinEdit::TFloatSpinEdit(QWidget* parent)
    : QAbstractSpinBox(parent)
{
    setKeyboardTracking(true);
    SetTextFromProgram(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        shownText_ = text;
        emit Change();
    });
}

void TFloatSpinEdit::SetTextFromProgram(const QString& text)
{
    programText_ = true;
    lineEdit()->setText(text);
    programText_ = false;
}

void TFloatSpinEdit::SetRange(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    FitFont();
}

void TFloatSpinEdit::SetMaxTypedLength(int length)
{
    maxTypedLength_ = length;
    FitFont();
}

QStringList TFloatSpinEdit::ExtremeTexts() const
{
    QStringList texts{FormatValue(minimum_), FormatValue(maximum_)};
    // A short limit: the longest number that can be typed.
    if (maxTypedLength_ >= 3 && maxTypedLength_ <= 16)
        texts << QStringLiteral("0.") + QString(maxTypedLength_ - 2, u'8');
    return texts;
}

void TFloatSpinEdit::FitFont()
{
    FitEditFont(this, lineEdit(), ExtremeTexts());
}

void TFloatSpinEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractSpinBox::resizeEvent(event);
    FitFont();
}

void TFloatSpinEdit::changeEvent(QEvent* event)
{
    QAbstractSpinBox::changeEvent(event);
    if (RefitsOn(event))
        FitFont();
}

QString TFloatSpinEdit::FormatValue(double value)
{
    // Shortest text that reads back as the same value, always with ".".
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

double TFloatSpinEdit::Value() const
{
    double v = 0;
    if (!ParseDouble(lineEdit()->text(), v))
        return minimum_;
    return v;
}

void TFloatSpinEdit::SetValue(double value)
{
    if (!std::isfinite(value))
        value = minimum_;
    const double v = std::clamp(value, minimum_, maximum_);
    const QString text = FormatValue(v);
    if (lineEdit()->text() != text)
        SetTextFromProgram(text);
}

QString TFloatSpinEdit::Text() const
{
    return lineEdit()->text();
}

void TFloatSpinEdit::SetText(const QString& text)
{
    SetTextFromProgram(text);
}

void TFloatSpinEdit::stepBy(int steps)
{
    // Round to the step so repeated clicks do not collect binary noise.
    const double v = std::clamp(Value(), minimum_, maximum_) + steps * increment_;
    SetValue(std::round(v / increment_) * increment_);
    lineEdit()->selectAll();
}

QValidator::State TFloatSpinEdit::validate(QString& input, int&) const
{
    // Every edit by the user passes here, keys, pastes and drops alike.
    if (!programText_) {
        input.replace(u',', u'.');
        if (maxTypedLength_ > 0 && input.size() > maxTypedLength_ && !OnlyDeletes(shownText_, input))
            return QValidator::Invalid;
    }
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if ((c.isDigit() && c.unicode() < 128) || c == u'.' || c == u'e' || c == u'E')
            continue;
        if (c == u'-' || c == u'+')
            continue;
        return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TFloatSpinEdit::stepEnabled() const
{
    return StepsWithin(isReadOnly(), Value(), minimum_, maximum_);
}

void TFloatSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    const double v = Value();
    if (v < minimum_ || v > maximum_)
        SetValue(v);
}
